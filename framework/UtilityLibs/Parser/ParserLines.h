// Internal to the text compilers: lines and tokens of a tokenizer text read through a cursor, the
// small value tests they share, and the way a callee's failure is carried into the compiler's own
// error domain.
#ifndef PARSER_LINES_H
#define PARSER_LINES_H

#include <cstdint>
#include <string>
#include <type_traits>

#include "KolmCheckpoint.h"

namespace kolm::prs {

// How a compiler takes a callee's failure: convert rewrites the callee's code into the compiler's
// domain in place, and the compiler's message is then delivered. quiet keeps the callee's own
// message from the error callback, so that a failure delivers the compiler's message alone.
struct CalleeFailure {
  void (*convert)(USNBlock*);
  KolmFourCharCode domain;
  int32_t count;
  bool quiet;
};

// Runs call() (a call into a callee library) under the policy: a failure it leaves in the block
// is converted and reported once. A block that already failed is not touched.
template <typename Call>
auto CallCallee(const CalleeFailure& how, USNBlock* usn, Call&& call) -> decltype(call()) {
  const bool failedBefore = KOLM_FAILED(usn);
  USNMessageProc proc = usn->errorProc;
  if (how.quiet) usn->errorProc = nullptr;
  auto restore = [&] {
    usn->errorProc = proc;
    if (!failedBefore && KOLM_FAILED(usn)) {
      how.convert(usn);
      kolm::Report(usn, how.domain, how.count);
    }
  };
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    restore();
  } else {
    auto result = call();
    restore();
    return result;
  }
}

bool BeginsWithWhiteSpace(const std::string& line);
bool BeginsWithDigit(const std::string& line);
// The token begins with the keyword (a token may be longer than its keyword).
bool BeginsWith(const std::string& token, const char* keyword);

// The next line that is not empty or made only of blanks, tabs and "-". False at the end of the
// text (a failure unless endAllowed) or after a failure.
bool NextLine(char** cursor, bool endAllowed, std::string& line, const CalleeFailure& how,
              USNBlock* usn);
// As NextLine, with the lines after it that begin with "+" joined to it.
bool NextLongLine(char** cursor, bool endAllowed, std::string& line, const CalleeFailure& how,
                  USNBlock* usn);

// Takes a line, or the text itself, apart token by token; empty tokens at its end.
class Tokens {
 public:
  Tokens(const std::string& line, const CalleeFailure& how) : line_(line), how_(how) {}
  // Reads from the cursor and moves it (tokens run across lines there).
  Tokens(char** cursor, const CalleeFailure& how) : cursor_(cursor), how_(how) {}
  std::string Next(bool fold, USNBlock* usn);
  // The rest of the line after the tokens read.
  const char* Rest() const { return line_.c_str() + offset_; }

 private:
  std::string line_;
  size_t offset_ = 0;
  char** cursor_ = nullptr;
  CalleeFailure how_;
};

// 1 for a folded token that begins with "y", 0 for "n", -1 otherwise.
int YesNo(const std::string& foldedToken);
// Decimal digits stored in 16 bits; an empty token is 0. False for anything else.
bool TryNumber(const std::string& token, uint16_t& value);

}  // namespace kolm::prs

#endif
