// Lines and tokens of a tokenizer text for the text compilers, and their shared value tests.
#include "Parser/ParserLines.h"

#include <cstring>

#include "KolmMemory.h"
#include "Parser/ParserCommon.h"

namespace kolm::prs {

namespace {

// Takes a line the tokenizer handed out.
bool TakeLine(char* copy, std::string& line) {
  // ReadLine has already returned on failure, so a null copy here means the text ended where that
  // was allowed.
  if (!copy) return false;
  line = copy;
  // The line now holds its own copy, so the tokenizer's pointer is released here; the scratch
  // block keeps the disposal's status out of the caller's.
  kolm::ScratchUSN scratch;
  KmemDisposePtr(copy, &scratch);
  return true;
}

template <typename Read>
bool ReadLine(char** cursor, bool endAllowed, std::string& line, const CalleeFailure& how,
              USNBlock* usn, Read read) {
  // Cleared first, so that a failure or the end of the text leaves an empty line, not the previous
  // one.
  line.clear();
  if (KOLM_FAILED(usn)) return false;
  char* copy = CallCallee(how, usn, [&] { return read(cursor, uint8_t(endAllowed), usn); });
  if (KOLM_FAILED(usn)) return false;
  return TakeLine(copy, line);
}

}  // namespace

bool BeginsWithWhiteSpace(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool BeginsWithDigit(const std::string& line) {
  return !line.empty() && line[0] >= '0' && line[0] <= '9';
}

// A token shorter than the keyword does not match: "ab" fails against "abc".
bool BeginsWith(const std::string& token, const char* keyword) {
  return token.compare(0, std::strlen(keyword), keyword) == 0;
}

bool NextLine(char** cursor, bool endAllowed, std::string& line, const CalleeFailure& how,
              USNBlock* usn) {
  return ReadLine(cursor, endAllowed, line, how, usn, PRSGetALine);
}

// The "+" is dropped with no blank put in its place: "ab" followed by "+cd" gives "abcd".
bool NextLongLine(char** cursor, bool endAllowed, std::string& line, const CalleeFailure& how,
                  USNBlock* usn) {
  return ReadLine(cursor, endAllowed, line, how, usn, PRSGetALongLine);
}

std::string Tokens::Next(bool fold, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return {};
  char token[kPRSTokenSize];
  token[0] = '\0';
  CallCallee(how_, usn, [&] {
    if (cursor_) {
      PRSGetToken(cursor_, token, uint8_t(fold), usn);
    } else {
      // The position is kept as an offset into line_, which Rest() also uses; at the NUL it stays
      // put and further calls give empty tokens.
      char* position = line_.data() + offset_;
      PRSGetToken(&position, token, uint8_t(fold), usn);
      offset_ = size_t(position - line_.data());
    }
  });
  if (KOLM_FAILED(usn)) return {};
  return token;
}

// Only the first letter counts, and only in lower case: "yes" gives 1, "Yes" gives -1.
int YesNo(const std::string& foldedToken) {
  if (foldedToken.empty()) return -1;
  if (foldedToken[0] == 'y') return 1;
  if (foldedToken[0] == 'n') return 0;
  return -1;
}

bool TryNumber(const std::string& token, uint16_t& value) {
  // A failed conversion stays in this scratch block, and value keeps its old content.
  // PRSConvertNumber accepts no sign, so only the upper bound needs a test: 65535 passes, 65536
  // does not.
  kolm::ScratchUSN attempt;
  int32_t number = PRSConvertNumber(token.c_str(), &attempt);
  // The analysis holds 16 bits; a larger value is refused rather than cut to another number.
  if ((&attempt)->code != 0 || number > 0xFFFF) return false;
  value = uint16_t(number);
  return true;
}

}  // namespace kolm::prs
