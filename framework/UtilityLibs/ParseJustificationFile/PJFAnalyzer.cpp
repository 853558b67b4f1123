// The Justification Input File parser: the direction sections and their Factors, Classes and
// Postcomp parts, written into the analysis in file order.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ParseJustificationFile/PJFInternal.h"

// Turns the text of a justification input file into a flat analysis buffer, reading it line by
// line from the context's cursor and appending values as they are read. BuildJustAnalysis walks
// the direction sections and hands each table part to ParseFactors, ParseJustClasses or
// ParsePostcomp, which record where their part starts. Lists whose length must be known first are
// counted by reading ahead and setting the cursor back; other counts are written as 0 and patched
// once the list ends. The context carries what later steps need, such as group and state names,
// the class count and the largest entry number, so the steps within a part must run in order.
// Errors collect in usn, and loops test it to stop at the first failure.
KOLM_SOURCE_FILE("UtilityLibs/ParseJustificationFile/PJFAnalyzer");

namespace kolm::pjf {

namespace {

using kolm::prs::BeginsWith;
using kolm::prs::BeginsWithDigit;
using kolm::prs::BeginsWithWhiteSpace;
using kolm::prs::TryNumber;
using kolm::prs::YesNo;

// Upper bound given to Number for the class of a factor block and for the mark and current classes
// of an action line: 127 is accepted, 128 fails with the caller's "too large" code. Postcomp
// action classes are not held to it.
constexpr uint16_t kMaxJustClass = 127;
// Must stay equal to the number of fixed columns that VerifyStateHeaderLine checks, since
// ParseStates adds it to the class count to get the width of a state row.
constexpr uint16_t kFixedClassCount = 4;  // end of text, out of bounds, deleted glyph, end of line

// A line that holds only its keyword gives no values; the empty string then goes on to the value
// reader or check instead of an access past the end.
std::string First(const std::vector<std::string>& values) {
  return values.empty() ? std::string() : values[0];
}

// Reads a keyword line: its first token, folded, must begin with the keyword (else code). values
// receives the tokens after it, case kept.
bool KeywordLine(PJFContext* c, const char* keyword, int32_t code,
                 std::vector<std::string>& values, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return false;
  // The match is on the beginning of the token, so a longer word that starts with the keyword is
  // accepted too. Only this token is folded; glyph names and axis tags among the values need their
  // case.
  const std::string word = Tokens(line).Next(true, usn);
  if (KOLM_FAILED(usn)) return false;
  if (!BeginsWith(word, keyword)) {
    PJF_FAIL_EXTRA(usn, code, word);
    return false;
  }
  values = TokensAfter(line, 1, usn);
  return !KOLM_FAILED(usn);
}

// Returns 0 when the line fails, which is also a valid value, so callers must go by usn and not by
// the result.
KolmFixed FixedLine(PJFContext* c, const char* keyword, int32_t code, USNBlock* usn) {
  std::vector<std::string> values;
  if (!KeywordLine(c, keyword, code, values, usn)) return 0;
  return Fixed(First(values), usn);
}

// Like FixedLine, 0 on failure is no signal by itself. The true passed to Glyph lets "(none)"
// through as kPJFNoGlyph.
uint16_t GlyphLine(PJFContext* c, const char* keyword, int32_t code, USNBlock* usn) {
  std::vector<std::string> values;
  if (!KeywordLine(c, keyword, code, values, usn)) return 0;
  return Glyph(c, First(values), true, usn);
}

// Folds ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale. Needed for flag words, which KeywordLine returns with their case kept.
std::string Folded(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return text;
}

// Writes the count before the glyphs so that a reader can step over the list: three glyphs take 2
// + 3 * 2 = 8 bytes. The size is tested before the cast, which would otherwise cut a larger count
// down to its low 16 bits.
void PutGlyphs(PJFContext* c, const std::vector<uint16_t>& glyphs, USNBlock* usn) {
  if (!Fits16(glyphs.size(), usn)) return;
  Put16(c->analysis, uint16_t(glyphs.size()), usn);
  for (uint16_t glyph : glyphs) Put16(c->analysis, glyph, usn);
}

// A line of glyphs after its name: the count and the glyphs.
void PutGroupRecord(PJFContext* c, const std::string& line, USNBlock* usn) {
  PutGlyphs(c, Glyphs(c, TokensAfter(line, 1, usn), usn), usn);
}

// The next line when its first token names a group of the list (its index in group); otherwise
// the cursor stays before the line (or at the end of the text) and the part ends.
bool NextGroupLine(PJFContext* c, StringListHandle groups, std::string& line, uint32_t& group,
                   USNBlock* usn) {
  // Tested first because the calling loops have no check of their own: a failure inside one block
  // ends the loop here.
  if (KOLM_FAILED(usn)) return false;
  char* const before = c->cursor;
  if (!NextLine(c, true, line, usn)) return false;
  if (FindName(groups, Tokens(line).Next(false, usn), group, usn)) return true;
  // The line is given back because it belongs to the caller's caller: BuildJustAnalysis reads it
  // again as a "tablepart" or "direction" line.
  c->cursor = before;
  return false;
}

// ---- Factors --------------------------------------------------------------------------------

constexpr struct {
  const char* word;
  // Values are combined with OR, so "unlimited" with "intercharacterpriority" gives 0x1000 | 2 =
  // 0x1002. "kashidapriority" adds no bit and gives the same result as leaving the priority out.
  uint16_t value;
} kFlagWords[] = {{"unlimited", 0x1000},
                  {"kashidapriority", 0},
                  {"whitespacepriority", 1},
                  {"intercharacterpriority", 2},
                  {"nullpriority", 3}};

// Only the second token decides, and its case is kept, so "(ALL" does not end the group list.
bool IsCatchAll(const std::string& line, USNBlock* usn) {
  Tokens tokens(line);
  tokens.Next(false, usn);
  return tokens.Next(false, usn) == "(all";
}

// Reads the group lines ahead (the cursor stays) into the name list; the group count.
void MakeFactorGroupNames(PJFContext* c, USNBlock* usn) {
  DisposeNames(c->factorGroupNames);
  c->factorGroupNames = NewNames(usn);
  char* const start = c->cursor;
  uint32_t lines = 0;
  std::string line;
  // The text ending before a catch-all line is an error here, because the catch-all is the only
  // thing that ends the group list.
  while (!KOLM_FAILED(usn) && NextLongLine(c, false, line, usn)) {
    AddName(c->factorGroupNames, Tokens(line).Next(false, usn), usn);
    ++lines;
    if (IsCatchAll(line, usn)) break;
  }
  // Set back even after a failure, and needed on success because MakeFactorGroupMembers reads the
  // same lines again for their glyphs.
  c->cursor = start;
  if (KOLM_FAILED(usn)) return;
  // A repeated name does not add to the list, so fewer names than lines means a duplicate: the
  // lines A, B, A give 2 names for 3 lines.
  if (NameCount(c->factorGroupNames, usn) < lines) {
    PJF_FAIL(usn, kPJFErrDuplicateFactorGroup);
    return;
  }
  if (!Fits16(lines, usn)) return;
  c->factorGroupCount = lines;
  // The count includes the catch-all, yet no glyph record is written for it. With a count of 3,
  // two records follow, and a reader must expect one fewer than the count.
  Put16(c->analysis, uint16_t(lines), usn);
}

void MakeFactorGroupMembers(PJFContext* c, USNBlock* usn) {
  std::string line;
  for (uint32_t i = 0; i < c->factorGroupCount && !KOLM_FAILED(usn); ++i) {
    // The catch-all line is read as well, which leaves the cursor on the first factor block for
    // NextGroupLine.
    if (!NextLongLine(c, false, line, usn)) return;
    // The catch-all lists no glyph: its line is only passed.
    if (i + 1 < c->factorGroupCount) PutGroupRecord(c, line, usn);
  }
}

void ParseFactorFixedLine(PJFContext* c, const char* keyword, USNBlock* usn) {
  KolmFixed value = FixedLine(c, keyword, kPJFErrUnexpectedKeyword, usn);
  Put32(c->analysis, uint32_t(value), usn);
}

// Each word must match a table entry in full once folded, unlike the keyword, which is matched by
// its beginning. A line without words writes 0.
void ParseFactorFlagsLine(PJFContext* c, const char* keyword, USNBlock* usn) {
  std::vector<std::string> words;
  if (!KeywordLine(c, keyword, kPJFErrUnexpectedKeyword, words, usn)) return;
  uint16_t flags = 0;
  for (const std::string& word : words) {
    const std::string folded = Folded(word);
    auto known = std::find_if(std::begin(kFlagWords), std::end(kFlagWords),
                              [&](const auto& w) { return folded == w.word; });
    if (known == std::end(kFlagWords)) {
      PJF_FAIL_EXTRA(usn, kPJFErrBadFlag, word);
      return;
    }
    flags |= known->value;
  }
  Put16(c->analysis, flags, usn);
}

// The keyword order is both the order required in the text and the layout of the record. A block
// is always 24 bytes: group and class (4), four fixed values (16) and two flag words (4).
void DoAFactorGroup(PJFContext* c, uint16_t group, uint16_t justClass, USNBlock* usn) {
  Put16(c->analysis, group, usn);
  Put16(c->analysis, justClass, usn);
  for (const char* keyword : {"beforegrow", "beforeshrink", "aftergrow", "aftershrink"})
    ParseFactorFixedLine(c, keyword, usn);
  for (const char* keyword : {"growflags", "shrinkflags"}) ParseFactorFlagsLine(c, keyword, usn);
}

// ---- Classes --------------------------------------------------------------------------------

void ParseYesNoLine(PJFContext* c, const char* keyword, USNBlock* usn) {
  std::vector<std::string> values;
  if (!KeywordLine(c, keyword, kPJFErrUnexpectedKeyword, values, usn)) return;
  // The value is read as written: only small letters count.
  const std::string value = First(values);
  // Only the first letter is looked at, so "y" and "yes" are the same while "Yes" fails.
  if (value.empty() || (value[0] != 'y' && value[0] != 'n')) {
    PJF_FAIL_EXTRA(usn, kPJFErrBadForward, value);
    return;
  }
  Put16(c->analysis, value[0] == 'y' ? 1 : 0, usn);
}

// Looks ahead: the class lines before the state header (the first line that begins with a blank
// or tab), continuation lines not counted. Any failure (the text ending first) is -29.
uint32_t CountClassLines(PJFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  // A separate error block keeps the read-ahead's own error out of usn, so that the caller sees
  // the missing state header rather than a plain end of text.
  kolm::ScratchUSN attempt;
  char* const start = c->cursor;
  uint32_t count = 0;
  std::string line;
  while (NextLine(c, false, line, &attempt) && !BeginsWithWhiteSpace(line))
    if (line[0] != '+') ++count;
  c->cursor = start;
  if ((&attempt)->code != 0) PJF_FAIL(usn, kPJFErrNoStateHeader);
  return count;
}

std::vector<std::string> ParseClasses(PJFContext* c, USNBlock* usn) {
  std::vector<std::string> names;
  const uint32_t count = CountClassLines(c, usn);
  // The count must be known before any record is written, because it stands in front of them;
  // hence the separate counting pass.
  if (!Fits16(count, usn)) return names;
  c->classCount = count;
  c->classListOffset = Length(c->analysis);
  Put16(c->analysis, uint16_t(count), usn);
  std::string line;
  for (uint32_t i = 0; i < count && NextLongLine(c, false, line, usn); ++i) {
    const std::string name = Tokens(line).Next(false, usn);
    // Names come from tokens of at most 255 bytes.
    Put16(c->analysis, uint16_t(name.size()), usn);
    PutBytes(c->analysis, name.data(), uint32_t(name.size()), usn);
    // Pads an odd name to an even length, so the glyph count after it stays on a 16-bit boundary
    // of the record. "abc" takes 2 + 3 + 1 = 6 bytes, but the stored length remains 3, so a reader
    // must round up when it skips the name.
    if (name.size() & 1) Put8(c->analysis, 0, usn);
    PutGroupRecord(c, line, usn);
    // Kept in file order, which is the order in which VerifyStateHeaderLine expects the class
    // columns after the fixed ones.
    names.push_back(name);
  }
  return names;
}

struct Column {
  const char* keyword;
  int32_t code;
};

// Header columns: each token, folded, must begin with its column's keyword (else its code).
void CheckColumns(Tokens& tokens, const Column* columns, size_t count, USNBlock* usn) {
  for (size_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    const std::string word = tokens.Next(true, usn);
    if (!KOLM_FAILED(usn) && !BeginsWith(word, columns[i].keyword))
      PJF_FAIL_EXTRA(usn, columns[i].code, word);
  }
}

void VerifyStateHeaderLine(const std::string& line, const std::vector<std::string>& classNames,
                           USNBlock* usn) {
  static constexpr Column kFixed[] = {{"eot", kPJFErrStateHeaderEOT},
                                      {"oob", kPJFErrStateHeaderOOB},
                                      {"del", kPJFErrStateHeaderDEL},
                                      {"eol", kPJFErrStateHeaderEOL}};
  Tokens tokens(line);
  CheckColumns(tokens, kFixed, std::size(kFixed), usn);
  // The line may stop early; tokens beyond the classes are ignored.
  for (const std::string& name : classNames) {
    // Class names are compared whole and with their case, in contrast to the fixed columns before
    // them.
    const std::string word = tokens.Next(false, usn);
    if (KOLM_FAILED(usn) || word.empty()) return;
    if (word != name) {
      PJF_FAIL_EXTRA(usn, kPJFErrStateHeaderClass, word);
      return;
    }
  }
}

// Reads the state header, then looks ahead and counts the state rows after it.
uint32_t CountStateLines(PJFContext* c, const std::vector<std::string>& classNames,
                         USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return 0;
  VerifyStateHeaderLine(line, classNames, usn);
  char* const rows = c->cursor;
  uint32_t count = 0;
  // The rows end at the first line that begins with a blank or tab, which is the action header.
  // The text ending before such a line is an error.
  while (!KOLM_FAILED(usn) && NextLine(c, false, line, usn) && !BeginsWithWhiteSpace(line))
    ++count;
  // Back to just after the state header, so ParseStates starts on the first row.
  c->cursor = rows;
  return count;
}

// The rows must use every entry number from 1 to the largest and never 0.
void VerifyTightActionNumberSet(const std::vector<uint16_t>& used, uint16_t largest,
                                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  // One slot for each number from 0 to the largest, so indexing by a used number stays in range.
  // The numbers 1, 2, 4 leave slot 3 false and fail; 1, 1, 2 pass, since repeats do no harm. With
  // no rows the largest is 0, the counted range is empty and the check passes.
  std::vector<bool> seen(size_t(largest) + 1, false);
  for (uint16_t number : used) seen[number] = true;
  if (seen[0] || std::count(seen.begin() + 1, seen.end(), false) != 0)
    PJF_FAIL(usn, kPJFErrEntryNumbersNotTight);
}

void ParseStates(PJFContext* c, const std::vector<std::string>& classNames, USNBlock* usn) {
  DisposeNames(c->stateNames);
  c->stateNames = NewNames(usn);
  const uint32_t count = CountStateLines(c, classNames, usn);
  if (!Fits16(count, usn)) return;
  // Taken before the count is written, so the offset points at the state count and the first row
  // starts 2 bytes later.
  c->stateRowsOffset = Length(c->analysis);
  c->stateCount = int32_t(count);
  Put16(c->analysis, uint16_t(count), usn);
  // The width each row must have. With 3 classes a row holds 7 entry numbers, or 14 bytes; tokens
  // beyond that are not read. The state's name is not written, only kept in stateNames for the
  // goto column.
  const size_t columns = classNames.size() + kFixedClassCount;
  std::vector<uint16_t> used;
  uint16_t largest = 0;
  std::string line;
  for (uint32_t row = 0; row < count && NextLine(c, false, line, usn); ++row) {
    Tokens tokens(line);
    AddName(c->stateNames, tokens.Next(false, usn), usn);
    for (size_t k = 0; k < columns && !KOLM_FAILED(usn); ++k) {
      const std::string token = tokens.Next(false, usn);
      // Tested before the empty check, so an error from reading the token is not replaced by the
      // short row error.
      if (KOLM_FAILED(usn)) return;
      if (token.empty()) {
        PJF_FAIL(usn, kPJFErrShortStateRow);
        return;
      }
      const uint16_t number = Number(token, 0xFFFF, kPJFErrNotDigit, kPJFErrNotDigit, usn);
      Put16(c->analysis, number, usn);
      used.push_back(number);
      largest = std::max(largest, number);
    }
  }
  if (KOLM_FAILED(usn)) return;
  // As with factor groups, a name count below the row count reveals a repeated state. It has to be
  // ruled out before ParseActions, where a goto name must lead to one row.
  if (NameCount(c->stateNames, usn) < count) {
    PJF_FAIL(usn, kPJFErrDuplicateState);
    return;
  }
  VerifyTightActionNumberSet(used, largest, usn);
  // ParseActions requires exactly this many action lines.
  c->entryCount = largest;
}

void VerifyActionHeaderLine(const std::string& line, USNBlock* usn) {
  static constexpr Column kColumns[] = {{"goto", kPJFErrActionHeaderGoto},
                                        {"mark?", kPJFErrActionHeaderMark},
                                        {"advance?", kPJFErrActionHeaderAdvance},
                                        {"markclass", kPJFErrActionHeaderMarkClass},
                                        {"currentclass", kPJFErrActionHeaderCurrentClass}};
  Tokens tokens(line);
  CheckColumns(tokens, kColumns, std::size(kColumns), usn);
}

// Reads the action header, then looks ahead and counts the action lines (those that begin with
// a digit); a line must follow them.
uint32_t CountActionLines(PJFContext* c, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return 0;
  VerifyActionHeaderLine(line, usn);
  char* const actions = c->cursor;
  uint32_t count = 0;
  while (!KOLM_FAILED(usn) && NextLine(c, false, line, usn) && BeginsWithDigit(line)) ++count;
  // Back to the first action line, since ParseActions reads the counted lines again.
  c->cursor = actions;
  return count;
}

// A column of an action line, which must be present.
std::string RequiredColumn(Tokens& tokens, bool fold, USNBlock* usn) {
  // A failure already in usn is left as it is, so "missing column" is reported only when the token
  // was read without error and came back empty.
  std::string token = tokens.Next(fold, usn);
  if (!KOLM_FAILED(usn) && token.empty()) PJF_FAIL(usn, kPJFErrActionColumn);
  return token;
}

void ParseActions(PJFContext* c, USNBlock* usn) {
  const uint32_t count = CountActionLines(c, usn);
  if (KOLM_FAILED(usn)) return;
  // Entry numbers run from 1 to entryCount without gaps, so an equal number of lines, numbered in
  // sequence below, gives each entry used by the state rows its action.
  if (count != c->entryCount) {
    PJF_FAIL(usn, kPJFErrActionCount);
    return;
  }
  c->actionLineCount = int32_t(count);
  Put16(c->analysis, uint16_t(count), usn);
  std::string line;
  for (uint32_t i = 1; i <= count && NextLine(c, false, line, usn); ++i) {
    Tokens tokens(line);
    const std::string number = tokens.Next(false, usn);
    uint16_t value = 0;
    // Line numbers must be 1, 2, 3 and so on. The number itself is not stored: the n-th record is
    // entry n, and each record is 10 bytes, made of goto state, mark, advance, mark class and
    // current class.
    if (!KOLM_FAILED(usn) && (!TryNumber(number, value) || value != i)) {
      PJF_FAIL_EXTRA(usn, kPJFErrActionNumber, number);
      return;
    }
    const std::string state = RequiredColumn(tokens, false, usn);
    uint32_t row = 0;
    if (!KOLM_FAILED(usn) && !FindName(c->stateNames, state, row, usn)) {
      // FindName can return false because of an error as well as an unknown name; only the second
      // case may set the unknown state error.
      if (!KOLM_FAILED(usn)) PJF_FAIL_EXTRA(usn, kPJFErrUnknownState, state);
      return;
    }
    Put16(c->analysis, uint16_t(row), usn);
    for (int32_t code : {kPJFErrBadMark, kPJFErrBadAdvance}) {
      // YesNo may be handed the empty string of a missing column here. The failure test that
      // follows comes first, so the missing column is reported rather than a bad mark or advance
      // value.
      const int yes = YesNo(RequiredColumn(tokens, true, usn));
      if (KOLM_FAILED(usn)) return;
      if (yes < 0) {
        PJF_FAIL(usn, code);
        return;
      }
      Put16(c->analysis, uint16_t(yes), usn);
    }
    for (int32_t code : {kPJFErrMarkClassTooLarge, kPJFErrCurrentClassTooLarge}) {
      const std::string token = RequiredColumn(tokens, false, usn);
      Put16(c->analysis, Number(token, kMaxJustClass, code, kPJFErrNotDigit, usn), usn);
    }
  }
  // The goto column is the last user of the state names. When an error leaves the method early
  // they stay in the context and are freed with it.
  DisposeNames(c->stateNames);
}

// ---- Postcomp -------------------------------------------------------------------------------

constexpr const char* kActionTypes[] = {"decomposition", "unconditionaladd", "conditionaladd",
                                        "stretch",       "ductility",        "repeat"};

void ParsePostcompGroups(PJFContext* c, USNBlock* usn) {
  DisposeNames(c->postcompGroupNames);
  c->postcompGroupNames = NewNames(usn);
  // Kept as an offset rather than an address, because the buffer grows as the group records are
  // appended before the count is patched.
  const uint32_t countAt = Length(c->analysis);
  Put16(c->analysis, 0, usn);
  uint32_t count = 0;
  std::string line;
  // Unlike the factor groups, this list has no closing line: it runs until a name comes up a
  // second time. Lines starting A, B, A give two groups, with the third line as the first action.
  // The text ending before a name repeats is an error.
  while (!KOLM_FAILED(usn)) {
    char* const before = c->cursor;
    if (!NextLongLine(c, false, line, usn)) return;
    const std::string name = Tokens(line).Next(false, usn);
    uint32_t index = 0;
    // A name listed already is the first action.
    if (FindName(c->postcompGroupNames, name, index, usn) || KOLM_FAILED(usn)) {
      // Given back so that ParsePostcomp reads this line as an action.
      c->cursor = before;
      break;
    }
    AddName(c->postcompGroupNames, name, usn);
    PutGroupRecord(c, line, usn);
    ++count;
  }
  if (Fits16(count, usn)) Patch16(c->analysis, countAt, uint16_t(count), usn);
}

// Writes lower limit, upper limit, order, glyph count and glyphs, which is 4 + 4 + 2 + 2 = 12
// bytes plus 2 per glyph. The text must have the lines in this order, and a change of layout must
// be matched in SizeOfAction.
void ParseDecomp(PJFContext* c, USNBlock* usn) {
  Put32(c->analysis, uint32_t(FixedLine(c, "lowerlimit", kPJFErrNoLowerLimit, usn)), usn);
  Put32(c->analysis, uint32_t(FixedLine(c, "upperlimit", kPJFErrNoUpperLimit, usn)), usn);
  std::vector<std::string> values;
  if (!KeywordLine(c, "order", kPJFErrNoOrder, values, usn)) return;
  Put16(c->analysis, Number(First(values), 0xFFFF, kPJFErrNotDigit, kPJFErrNotDigit, usn), usn);
  if (!KeywordLine(c, "decomposeinto", kPJFErrNoDecomposeInto, values, usn)) return;
  std::vector<uint16_t> glyphs;
  for (const std::string& token : values) glyphs.push_back(Glyph(c, token, true, usn));
  PutGlyphs(c, glyphs, usn);
}

void ParseUncondAdd(PJFContext* c, USNBlock* usn) {
  Put16(c->analysis, GlyphLine(c, "addglyph", kPJFErrNoAddGlyph, usn), usn);
}

// Adds 4 + 2 + 2 = 8 bytes after the common 6, the 14 that SizeOfAction gives. Either glyph may be
// "(none)".
void ParseCondAdd(PJFContext* c, USNBlock* usn) {
  Put32(c->analysis, uint32_t(FixedLine(c, "threshold", kPJFErrNoThreshold, usn)), usn);
  Put16(c->analysis, GlyphLine(c, "addglyph", kPJFErrNoConditionalAddGlyph, usn), usn);
  Put16(c->analysis, GlyphLine(c, "substglyph", kPJFErrNoSubstituteGlyph, usn), usn);
}

void ParseDuctility(PJFContext* c, USNBlock* usn) {
  std::vector<std::string> values;
  if (!KeywordLine(c, "variationaxis", kPJFErrNoVariationAxis, values, usn)) return;
  const std::string tag = First(values);
  // The tag is copied as 4 raw bytes with no length in front and its case kept, so another length
  // would shift the values after it.
  if (tag.size() != 4) {
    PJF_FAIL_EXTRA(usn, kPJFErrBadAxisTag, tag);
    return;
  }
  PutBytes(c->analysis, tag.data(), 4, usn);
  Put32(c->analysis, uint32_t(FixedLine(c, "minimum", kPJFErrNoMinimum, usn)), usn);
  Put32(c->analysis, uint32_t(FixedLine(c, "nostretch", kPJFErrNoNoStretch, usn)), usn);
  Put32(c->analysis, uint32_t(FixedLine(c, "maximum", kPJFErrNoMaximum, usn)), usn);
}

void ParseRepeat(PJFContext* c, USNBlock* usn) {
  // The flags value is read by the glyph rule: a number as it is, "(none)" 65535, a name its glyph.
  Put16(c->analysis, GlyphLine(c, "flags", kPJFErrNoRepeatFlags, usn), usn);
  Put16(c->analysis, GlyphLine(c, "glyph", kPJFErrNoRepeatGlyph, usn), usn);
}

}  // namespace

void ParseFactors(PJFContext* c, uint16_t direction, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  // Marks the group count. It cannot be 0, the value for an absent part, because BuildJustAnalysis
  // has already written the direction word.
  c->factorsOffset[direction] = Length(c->analysis);
  MakeFactorGroupNames(c, usn);
  MakeFactorGroupMembers(c, usn);
  const uint32_t countAt = Length(c->analysis);
  Put16(c->analysis, 0, usn);
  uint32_t blocks = 0;
  std::string line;
  uint32_t group = 0;
  while (NextGroupLine(c, c->factorGroupNames, line, group, usn)) {
    Tokens tokens(line);
    tokens.Next(false, usn);
    const std::string classToken = tokens.Next(false, usn);
    const uint16_t justClass =
        Number(classToken, kMaxJustClass, kPJFErrFactorClassTooLarge, kPJFErrNotDigit, usn);
    DoAFactorGroup(c, uint16_t(group), justClass, usn);
    ++blocks;
  }
  // A Factors part needs at least one block, whereas a Postcomp part may have group records and a
  // count checked by other means.
  if (!KOLM_FAILED(usn) && blocks == 0) PJF_FAIL(usn, kPJFErrNoFactorBlock);
  if (Fits16(blocks, usn)) Patch16(c->analysis, countAt, uint16_t(blocks), usn);
  DisposeNames(c->factorGroupNames);
}

void ParseJustClasses(PJFContext* c, uint16_t direction, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  c->classesOffset[direction] = Length(c->analysis);
  ParseYesNoLine(c, "forward", usn);
  // The order of these calls is fixed: the class names set the columns for ParseStates, which in
  // turn leaves the state names and entry count for ParseActions.
  const std::vector<std::string> classNames = ParseClasses(c, usn);
  ParseStates(c, classNames, usn);
  ParseActions(c, usn);
}

void ParsePostcomp(PJFContext* c, uint16_t direction, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  c->postcompOffset[direction] = Length(c->analysis);
  ParsePostcompGroups(c, usn);
  const uint32_t countAt = Length(c->analysis);
  Put16(c->analysis, 0, usn);
  uint32_t count = 0;
  std::string line;
  uint32_t group = 0;
  while (NextGroupLine(c, c->postcompGroupNames, line, group, usn)) {
    Tokens tokens(line);
    tokens.Next(false, usn);
    const uint16_t actionClass =
        Number(tokens.Next(false, usn), 0xFFFF, kPJFErrNotDigit, kPJFErrNotDigit, usn);
    const std::string typeWord = tokens.Next(true, usn);
    if (KOLM_FAILED(usn)) break;
    auto type = std::find_if(std::begin(kActionTypes), std::end(kActionTypes),
                             [&](const char* word) { return typeWord == word; });
    if (type == std::end(kActionTypes)) {
      PJF_FAIL_EXTRA(usn, kPJFErrBadActionType, typeWord);
      // Leaves the loop rather than the method, so the group names are still disposed of below.
      break;
    }
    Put16(c->analysis, uint16_t(group), usn);
    Put16(c->analysis, actionClass, usn);
    const auto typeCode = uint16_t(type - std::begin(kActionTypes));
    Put16(c->analysis, typeCode, usn);
    switch (typeCode) {
      case kPJFDecomposition: ParseDecomp(c, usn); break;
      case kPJFUnconditionalAdd: ParseUncondAdd(c, usn); break;
      case kPJFConditionalAdd: ParseCondAdd(c, usn); break;
      case kPJFDuctility: ParseDuctility(c, usn); break;
      case kPJFRepeat: ParseRepeat(c, usn); break;
      default: break;  // stretch has no data
    }
    ++count;
  }
  if (Fits16(count, usn)) Patch16(c->analysis, countAt, uint16_t(count), usn);
  DisposeNames(c->postcompGroupNames);
}

}  // namespace kolm::pjf

extern "C" {

// Every record starts with group, class and type, 6 bytes, which is also the whole of a stretch
// record. The cases add their data: ductility has a 4-byte tag and three 4-byte values, 6 + 4 + 12
// = 22. A decomposition into 3 glyphs takes 18 + 3 * 2 = 24 bytes.
uint32_t SizeOfAction(uint16_t type) {
  switch (type) {
    case kPJFDecomposition: return 18;  // plus 2 per glyph, which the record itself counts
    case kPJFUnconditionalAdd: return 8;
    case kPJFConditionalAdd: return 14;
    case kPJFDuctility: return 22;
    case kPJFRepeat: return 10;
    default: return 6;
  }
}

void BuildJustAnalysis(PJFContext* c, USNBlock* usn) {
  using namespace kolm::pjf;
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  std::string line;
  if (!NextLine(c, true, line, usn)) return;
  Tokens section(line);
  // Only the first line is a keyword line; later section words must be exact.
  const std::string first = section.Next(true, usn);
  if (KOLM_FAILED(usn)) return;
  if (!kolm::prs::BeginsWith(first, "direction")) {
    PJF_FAIL_EXTRA(usn, kPJFErrNoDirectionLine, first);
    return;
  }
  while (!KOLM_FAILED(usn)) {
    // The tokenizer still stands on the direction line, just after its first word, both on the
    // first pass and when the inner loop has met a new direction line.
    const std::string word = section.Next(true, usn);
    if (KOLM_FAILED(usn)) return;
    // Only the first letter of the folded word counts, so "H" and "horizontal" are the same. A
    // missing word becomes the NUL character and fails.
    const char letter = word.empty() ? '\0' : word[0];
    if (letter != 'h' && letter != 'v') {
      PJF_FAIL_EXTRA(usn, kPJFErrBadDirection, word);
      return;
    }
    const uint16_t direction = letter == 'h' ? kPJFHorizontal : kPJFVertical;
    Put16(c->analysis, direction, usn);
    // The parts of this direction, up to the next direction line or the end of the text.
    bool nextSection = false;
    while (!KOLM_FAILED(usn) && !nextSection) {
      // The end of the text is the normal way out here and sets no error; the parts have already
      // patched their counts.
      if (!NextLine(c, true, line, usn)) return;
      section = Tokens(line);
      const std::string keyword = section.Next(true, usn);
      if (keyword == "direction") {
        nextSection = true;
      } else if (keyword == "tablepart") {
        const std::string part = section.Next(true, usn);
        if (part == "factors") ParseFactors(c, direction, usn);
        else if (part == "classes") ParseJustClasses(c, direction, usn);
        else if (part == "postcomp") ParsePostcomp(c, direction, usn);
        else if (!KOLM_FAILED(usn)) PJF_FAIL_EXTRA(usn, kPJFErrBadTablePart, part);
      } else if (!KOLM_FAILED(usn)) {
        PJF_FAIL_EXTRA(usn, kPJFErrBadSectionLine, keyword);
      }
    }
  }
}

}  // extern "C"
