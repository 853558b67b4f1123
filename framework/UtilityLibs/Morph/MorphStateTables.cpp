// The sections every Morph Input File subtable or state-table subtable begins with: the eight
// header lines, the glyph classes, the state matrix and the action lines of each kind.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmMorph.h"
#include "Morph/MorphParserInternal.h"
#include "Parser/ParserCommon.h"

// Reads the text at the context's cursor line by line and appends what it finds to the analysis as
// 16-bit values and padded text. The class, state and action sections count their lines in a first
// pass, put the cursor back, write the count and then read the lines again. The order of calls
// matters: ParseClasses returns the names that ParseStates checks its columns against, and
// ParseStates fills stateNames and actionCount, which the action routines need. Those in turn
// collect the list or ligature-action names that the later sections must define. The failure block
// usn runs through every step, and the loops stop once it holds a failure.
KOLM_SOURCE_FILE("UtilityLibs/Morph/MorphStateTables");

namespace kolm::morph {

namespace {

// The four columns every state row has before the classes: the predefined classes.
constexpr uint32_t kFixedColumns = kFirstUserClass;
// Class numbers are 16 bits and start after the four fixed classes.
constexpr uint32_t kMaxClasses = 0xFFFF - kFixedColumns;
// ClassGlyphs turns this number away even when the conversion that gave it reported no failure.
constexpr uint16_t kRefusedGlyph = 0xFFFF;

// ---- header ----------------------------------------------------------------------------------

// A header line whose folded first token begins with the keyword; empty after a failure.
std::string HeaderLine(PMFContext* c, const char* keyword, int32_t error, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return {};
  // Folding applies to this token alone. The line itself keeps its case, so a name or setting read
  // from it later is stored as written.
  std::string token = Tokens(line).Next(true, usn);
  if (KOLM_FAILED(usn)) return {};
  // A prefix match: a longer token that starts with the keyword passes too.
  if (!BeginsWith(token, keyword)) {
    KOLM_FAIL_EXTRA(usn, error, line);
    return {};
  }
  // The keyword is still in the line, so callers must take one token off before they read the
  // value.
  return line;
}

std::string ParseHeaderStringLine(PMFContext* c, const char* keyword, int32_t error,
                                  USNBlock* usn) {
  Tokens tokens(HeaderLine(c, keyword, error, usn));
  tokens.Next(true, usn);
  if (KOLM_FAILED(usn)) return {};
  char text[kPRSTokenSize];
  // Takes everything after the keyword, not one token, so a name made of several words stays
  // whole.
  PRSGetRestOfLine(tokens.Rest(), text, usn);
  if (KOLM_FAILED(usn)) {
    // This call reports in the line parser's own domain, so its failure has to be converted before
    // it is reported here.
    KolmConvertPRSError(usn);
    kolm::Report(usn);
    return {};
  }
  return text;
}

// The folded value token of a header line.
std::string ParseHeaderTokenLine(PMFContext* c, const char* keyword, int32_t error, USNBlock* usn) {
  Tokens tokens(HeaderLine(c, keyword, error, usn));
  tokens.Next(true, usn);
  // A line that holds the keyword alone gives an empty string here, and the caller decides what
  // that means.
  return tokens.Next(true, usn);
}

uint16_t HeaderYesNo(PMFContext* c, const char* keyword, int32_t error, USNBlock* usn) {
  std::string value = ParseHeaderTokenLine(c, keyword, error, usn);
  if (KOLM_FAILED(usn)) return 0;
  int yes = YesNo(value);
  // A wrong keyword and a wrong value share one code; the extra text tells them apart, being the
  // whole line for the first and the value for the second.
  if (yes < 0) KOLM_FAIL_EXTRA(usn, error, value);
  return uint16_t(yes > 0);
}

// "h" and "v" must match exactly, while "hv" may have more after it. "horizontal" therefore fails,
// and so does an empty value.
uint16_t Orientation(const std::string& value, USNBlock* usn) {
  if (value == "h") return kMIFHorizontal;
  if (value == "v") return kMIFVertical;
  if (BeginsWith(value, "hv")) return kMIFBothOrientations;
  KOLM_FAIL_EXTRA(usn, kErrBadOrientationLine, value);
  return 0;
}

// ---- classes ---------------------------------------------------------------------------------

uint32_t CountClassLines(PMFContext* c, USNBlock* usn) {
  // The class list ends at the first line that begins with white space, the state header. Lines
  // that begin with "+" continue the class above and are not counted: "A ...", "+ ...", "B ..."
  // and then an indented line give 2.
  char* start = c->cursor;
  uint32_t count = 0;
  std::string line;
  while (NextLine(c, true, line, usn) && !BeginsWithWhiteSpace(line))
    if (line[0] != '+') ++count;
  if (!KOLM_FAILED(usn) && line.empty()) KOLM_FAIL(usn, kErrBadClassList);  // the text ended among the classes
  c->cursor = start;
  return count;
}

// The glyphs of one class line after its name. A "-" token joins the glyph before it, added on
// its own, to the next nonzero glyph.
std::vector<uint16_t> ClassGlyphs(PMFContext* c, Tokens& tokens, USNBlock* usn) {
  std::vector<uint16_t> glyphs;
  // True while the last glyph was added by itself, which is what a "-" needs before it. It is
  // false at the start of the line, after a finished range and after a glyph 0 outside a range.
  bool lastStandsAlone = false;
  // True from a "-" until the nonzero glyph that closes the range.
  bool rangeOpen = false;
  while (!KOLM_FAILED(usn)) {
    std::string token = tokens.Next(false, usn);
    if (token.empty()) break;
    Trace(usn, "\tParsing class token \"%s\"\n", token.c_str());
    if (token[0] == '-') {
      // Ranges can't be chained: in "5 - 8 - 10" the second "-" fails, because 8 closed a range
      // and doesn't stand alone.
      if (!lastStandsAlone) {
        KOLM_FAIL_EXTRA(usn, kErrGlyphListHyphen, token);
        break;
      }
      rangeOpen = true;
      lastStandsAlone = false;
      continue;
    }
    uint16_t glyph = Glyph(c, token, false, usn);
    if (KOLM_FAILED(usn)) break;
    if (glyph == kRefusedGlyph) {
      KOLM_FAIL_EXTRA(usn, kErrNoGlyphForName, token);
      break;
    }
    Trace(usn, "\tParses as name for glyph \"%d\"\n", int(glyph));
    // Glyph 0 is not added to the class. Inside an open range it is passed over and the range
    // waits for the next glyph; outside one it also bars a "-" from following.
    if (glyph == 0) {
      if (!rangeOpen) lastStandsAlone = false;
      continue;
    }
    if (rangeOpen) {
      // A range opens only after a glyph has been added, so the list is not empty here and its
      // last element is the start of the range.
      uint16_t first = glyphs.back();
      if (glyph <= first) {
        KOLM_FAIL_EXTRA(usn, kErrGlyphListDescending, token);
        break;
      }
      // The start is already in the list, so the loop begins one past it: for "5 - 8" the 5 is
      // there and 6, 7 and 8 are added.
      for (uint32_t g = uint32_t(first) + 1; g <= glyph; ++g) glyphs.push_back(uint16_t(g));
      rangeOpen = false;
    } else {
      glyphs.push_back(glyph);
      lastStandsAlone = true;
    }
    // Checked after each token because the caller writes the size in 16 bits. Repeated glyphs are
    // kept and count each time.
    if (!CountFits(uint32_t(glyphs.size()), usn)) break;
  }
  return glyphs;
}

// ---- state matrix ----------------------------------------------------------------------------

// The name's place among the classes; -1 when it is none of them.
int64_t LookUpClassName(const std::vector<std::string>& classNames, const std::string& name) {
  auto it = std::find(classNames.begin(), classNames.end(), name);
  return it == classNames.end() ? -1 : int64_t(it - classNames.begin());
}

void VerifyStateHeaderLine(PMFContext* c, const std::vector<std::string>& classNames,
                           USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return;
  Tokens tokens(line);
  // The order here is the order of the columns in every state row, and each keyword has its own
  // code. The tokens are folded and matched by prefix.
  static constexpr std::array<std::pair<const char*, int32_t>, kFixedColumns> kFixed = {
      {{"eot", -159}, {"oob", -160}, {"del", -164}, {"eol", -165}}};
  for (const auto& [keyword, error] : kFixed) {
    std::string token = tokens.Next(true, usn);
    if (KOLM_FAILED(usn)) return;
    if (!BeginsWith(token, keyword)) {
      KOLM_FAIL_EXTRA(usn, error, token);
      return;
    }
  }
  // The line may stop early; tokens after the last class are not read.
  for (size_t i = 0; i < classNames.size(); ++i) {
    std::string token = tokens.Next(false, usn);
    if (KOLM_FAILED(usn) || token.empty()) return;
    // The lookup gives the first place of a name, so a name shared by two classes fails at its
    // second column: with classes A, B, A the third token finds 0, not 2.
    if (LookUpClassName(classNames, token) != int64_t(i)) {
      KOLM_FAIL_EXTRA(usn, kErrStateLineClassMismatch, token);
      return;
    }
  }
}

// The lines from the cursor up to the first that begins with white space; the cursor stays.
uint32_t CountStateLines(PMFContext* c, USNBlock* usn) {
  // An indented line, the action header, must follow the states; if the text ends first, NextLine
  // fails.
  char* start = c->cursor;
  uint32_t count = 0;
  std::string line;
  while (NextLine(c, false, line, usn) && !BeginsWithWhiteSpace(line)) ++count;
  c->cursor = start;
  return count;
}

// The matrix must use exactly the action numbers 1 to its largest: a 0 or a gap would leave an
// entry without an action line or an action line without a number.
void VerifyTightActionNumberSet(PMFContext* c, const std::vector<uint16_t>& cells, USNBlock* usn) {
  // After a failure the cells may be incomplete, and checking them would raise a second,
  // misleading failure.
  if (KOLM_FAILED(usn)) return;
  uint16_t largest = cells.empty() ? 0 : *std::max_element(cells.begin(), cells.end());
  std::vector<bool> met(size_t(largest) + 1, false);
  uint32_t distinct = 0;
  for (uint16_t n : cells)
    if (!met[n]) {
      met[n] = true;
      ++distinct;
    }
  // With 0 ruled out, the distinct numbers all lie in 1 to largest, so equal counts mean no gap.
  // Cells 2, 1, 2 pass with 2 distinct and largest 2; cells 1, 3 fail with 2 against 3. The test
  // for 0 is needed by itself, since 0, 2 also gives 2 and 2.
  if (met[0] || distinct != largest) {
    KOLM_FAIL(usn, kErrActionNumbersNotTight);
    return;
  }
  // CountActionLines later requires exactly this many action lines.
  c->actionCount = largest;
}

// ---- actions ---------------------------------------------------------------------------------

struct ActionColumns {
  // Keyword prefix and failure code of each column after "goto". A null keyword ends the list
  // early, for kinds with fewer than four columns.
  std::array<std::pair<const char*, int32_t>, 4> columns;
};

void VerifyActionHeaderLine(PMFContext* c, const ActionColumns& header, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return;
  Tokens tokens(line);
  std::string token = tokens.Next(true, usn);
  if (KOLM_FAILED(usn)) return;
  if (!BeginsWith(token, "goto")) {
    KOLM_FAIL_EXTRA(usn, kErrActionGoToNotFirst, token);
    return;
  }
  for (const auto& [keyword, error] : header.columns) {
    if (!keyword) break;
    token = tokens.Next(true, usn);
    if (KOLM_FAILED(usn)) return;
    if (!BeginsWith(token, keyword)) {
      KOLM_FAIL_EXTRA(usn, error, token);
      return;
    }
  }
}

// The lines after the header that begin with a digit; the cursor stays. Their count must be the
// largest action number. Only a subtable that may end with its actions lets the text end here.
uint32_t CountActionLines(PMFContext* c, bool endAllowed, USNBlock* usn) {
  char* start = c->cursor;
  uint32_t count = 0;
  std::string line;
  while (NextLine(c, endAllowed, line, usn) && BeginsWithDigit(line)) ++count;
  c->cursor = start;
  // The extra text is the last line read, normally the one that stopped the count. A reading
  // failure keeps its own code.
  if (!KOLM_FAILED(usn) && count != c->actionCount) KOLM_FAIL_EXTRA(usn, kErrActionLineCountMismatch, line);
  c->actionLineCount = count;
  return count;
}

// The header and each action line's number and GoTo state; kindColumns reads the rest of a line
// into the analysis. Names "none" (exact) are kMIFNone.
template <typename Columns>
void ParseActions(PMFContext* c, const ActionColumns& header, bool endAllowed, USNBlock* usn,
                  Columns kindColumns) {
  VerifyActionHeaderLine(c, header, usn);
  uint32_t count = CountActionLines(c, endAllowed, usn);
  if (KOLM_FAILED(usn)) return;
  c->actionOffset = Length(c);
  Put16(c, uint16_t(count), usn);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    std::string line;
    if (!NextLine(c, false, line, usn)) return;
    Tokens tokens(line);
    std::string number = tokens.Next(false, usn);
    // Number runs before the failure test, so a token that is no number keeps its own code and is
    // not reported as out of order.
    if (Number(number, usn) != i + 1 && !KOLM_FAILED(usn)) {
      KOLM_FAIL_EXTRA(usn, kErrActionLineOutOfOrder, number);
      return;
    }
    std::string state = tokens.Next(false, usn);
    if (KOLM_FAILED(usn)) return;
    if (state.empty()) {
      KOLM_FAIL_EXTRA(usn, kErrActionLineTooShort, line);
      return;
    }
    uint32_t next = 0;
    if (!ListFind(c->stateNames, state, next, usn)) {
      // ListFind also answers false when it fails itself; only a name that is really absent
      // becomes an unknown state.
      if (!KOLM_FAILED(usn)) KOLM_FAIL_EXTRA(usn, kErrUnknownState, state);
      return;
    }
    // The GoTo is stored as an index into stateNames, which ParseStates fills row by row. The
    // states must therefore be parsed before any actions.
    Put16(c, uint16_t(next), usn);
    // The callback must read the remaining columns in order and write one value for each, as the
    // analysis holds no separator between action lines.
    kindColumns(tokens, uint16_t(i + 1), state, line);
  }
}

// The next column of an action line; -98 when the line has no more.
std::string Column(Tokens& tokens, bool fold, const std::string& line, USNBlock* usn) {
  std::string token = tokens.Next(fold, usn);
  if (!KOLM_FAILED(usn) && token.empty()) KOLM_FAIL_EXTRA(usn, kErrActionLineTooShort, line);
  return token;
}

void PutYesNo(PMFContext* c, Tokens& tokens, int32_t error, const std::string& line,
              USNBlock* usn) {
  std::string token = Column(tokens, true, line, usn);
  if (KOLM_FAILED(usn)) return;
  int yes = YesNo(token);
  if (yes < 0) {
    KOLM_FAIL_EXTRA(usn, error, token);
    return;
  }
  // On a bad or absent token nothing is written, and the failure ends the action loop.
  Put16(c, uint16_t(yes), usn);
}

// A list or ligature-action column: "none", or a name given its index in order of first use.
void PutNameIndex(PMFContext* c, Tokens& tokens, StringListHandle names, ListFailure how,
                  const std::string& line, USNBlock* usn) {
  std::string token = Column(tokens, false, line, usn);
  if (KOLM_FAILED(usn)) return;
  // Indices that would reach this value are refused by ListAppend, so a real name can't be
  // mistaken for "none".
  uint16_t index = uint16_t(kMIFNone);
  // The token isn't folded, so "None" counts as a name. Repeats share an index: A, B, A are stored
  // as 0, 1, 0.
  if (token != "none") index = uint16_t(ListAppend(names, token, true, how, usn));
  Put16(c, index, usn);
}

// Contextual and insertion actions: Mark?, Advance?, then a list for the marked glyph and one
// for the current glyph.
void ParseListActions(PMFContext* c, const ActionColumns& header, USNBlock* usn) {
  ParseActions(c, header, false, usn,
               [&](Tokens& tokens, uint16_t, const std::string&, const std::string& line) {
                 // The values per line are GoTo, mark, advance, marked list and current list. Both
                 // list columns draw on listNames, so they share one numbering, and the list
                 // section that follows must define every name gathered here.
                 PutYesNo(c, tokens, -100, line, usn);
                 PutYesNo(c, tokens, -101, line, usn);
                 for (int column = 0; column < 2; ++column)
                   PutNameIndex(c, tokens, c->listNames, ListFailure::kNoMemory, line, usn);
               });
}

uint16_t ParseRearrangementVerb(const std::string& token, USNBlock* usn) {
  // The position in this array is the value stored, so the order must not change: "none" gives 0
  // and "xD->Dx" gives 2. The case of the letters counts.
  static constexpr std::array<std::string_view, 16> kVerbs = {
      "none",         "Ax->xA",       "xD->Dx",       "AxD->DxA",    "ABx->xAB",    "ABx->xBA",
      "xCD->CDx",     "xCD->DCx",     "AxCD->CDxA",   "AxCD->DCxA",  "ABxD->DxAB",  "ABxD->DxBA",
      "ABxCD->CDxAB", "ABxCD->CDxBA", "ABxCD->DCxAB", "ABxCD->DCxBA"};
  auto it = std::find(kVerbs.begin(), kVerbs.end(), token);
  if (it == kVerbs.end()) {
    KOLM_FAIL_EXTRA(usn, kErrBadRearrangementVerb, token);
    return 0;
  }
  return uint16_t(it - kVerbs.begin());
}

}  // namespace

void ParseHeader(PMFContext* c, USNBlock* usn) {
  HeaderValues h;
  // The eight lines must come in this order, as each call reads the next line. After a failure the
  // later reads give empty values.
  h.name = ParseHeaderStringLine(c, "name", -102, usn);
  h.featureType = Number(ParseHeaderTokenLine(c, "namecode", -103, usn), usn);
  h.setting = ParseHeaderStringLine(c, "setting", -104, usn);
  h.selector = Number(ParseHeaderTokenLine(c, "settingcode", -105, usn), usn);
  h.isDefault = HeaderYesNo(c, "default", -106, usn);
  std::string orientation = ParseHeaderTokenLine(c, "orientation", -107, usn);
  // A failed read leaves the value empty, which Orientation would report as a failure of its own,
  // so it is not called then.
  if (!KOLM_FAILED(usn)) h.orientation = Orientation(orientation, usn);
  h.forward = HeaderYesNo(c, "forward", -111, usn);
  h.exclusive = HeaderYesNo(c, "exclusive", -112, usn);
  PutHeader(c, h, usn);
}

void PutHeader(PMFContext* c, const HeaderValues& h, USNBlock* usn) {
  // The order of these writes is the layout of the header. PutText pads odd lengths, so a name of
  // 3 bytes takes 2 + 3 + 1 = 6 and the values after it stay on 16-bit steps.
  PutText(c, h.name, usn);
  Put16(c, h.featureType, usn);
  PutText(c, h.setting, usn);
  for (uint16_t value : {h.selector, h.isDefault, h.orientation, h.forward, h.exclusive})
    Put16(c, value, usn);
}

std::vector<std::string> ParseClasses(PMFContext* c, USNBlock* usn) {
  std::vector<std::string> names;
  uint32_t count = CountClassLines(c, usn);
  if (KOLM_FAILED(usn)) return names;
  // Class numbers begin after the fixed classes, so a larger count would push the last number past
  // 16 bits.
  if (count > kMaxClasses) {
    KOLM_FAIL(usn, kErrBadClassList);
    return names;
  }
  c->classOffset = Length(c);
  c->classCount = count;
  Put16(c, uint16_t(count), usn);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    std::string line;
    // Joins the "+" lines to their class, so one pass of the loop matches one line counted by
    // CountClassLines.
    if (!NextLongLine(c, false, line, usn)) break;
    Tokens tokens(line);
    std::string name = tokens.Next(false, usn);
    std::vector<uint16_t> glyphs = ClassGlyphs(c, tokens, usn);
    PutText(c, name, usn);
    Put16(c, uint16_t(glyphs.size()), usn);
    for (uint16_t g : glyphs) Put16(c, g, usn);
    // A name's place in this list is its class order, which ParseStates relies on for the columns.
    // On failure the list may be partial, so the caller must look at usn first.
    names.push_back(name);
  }
  return names;
}

void ParseStates(PMFContext* c, const std::vector<std::string>& classNames, USNBlock* usn) {
  VerifyStateHeaderLine(c, classNames, usn);
  uint32_t count = CountStateLines(c, usn);
  if (KOLM_FAILED(usn) || !CountFits(count, usn)) return;
  // The width of every row: three classes, for example, require 4 + 3 = 7 numbers after the state
  // name, even if the header line stopped early.
  const uint32_t columns = kFixedColumns + uint32_t(classNames.size());
  // Gathers the numbers of all rows, since gaps can be judged only over the whole matrix.
  std::vector<uint16_t> cells;
  c->stateOffset = Length(c);
  c->stateCount = count;
  Put16(c, uint16_t(count), usn);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    std::string line;
    if (!NextLine(c, false, line, usn)) return;
    Tokens tokens(line);
    std::string name = tokens.Next(false, usn);
    Trace(usn, "Processing state matrix state: \"%s\"\n", name.c_str());
    uint32_t known = 0;
    // GoTo columns find states by name, so two rows with one name would be ambiguous. The check
    // comes first, which is why the append below need not ask for uniqueness.
    if (ListFind(c->stateNames, name, known, usn)) {
      KOLM_FAIL_EXTRA(usn, kErrDuplicateStateName, name);
      return;
    }
    ListAppend(c->stateNames, name, false, ListFailure::kNoMemory, usn);
    for (uint32_t column = 0; column < columns && !KOLM_FAILED(usn); ++column) {
      std::string token = tokens.Next(false, usn);
      if (!KOLM_FAILED(usn) && token.empty()) {
        KOLM_FAIL_EXTRA(usn, kErrStateLineTooShort, line);
        return;
      }
      cells.push_back(Number(token, usn));
      // The analysis receives just the numbers of the row; the state's name goes to stateNames
      // alone.
      Put16(c, cells.back(), usn);
    }
  }
  VerifyTightActionNumberSet(c, cells, usn);
}

void ParseContextualActions(PMFContext* c, USNBlock* usn) {
  static const ActionColumns kHeader{
      {{{"mark?", -147}, {"advance?", -148}, {"substmark", -149}, {"substcurrent", -150}}}};
  ParseListActions(c, kHeader, usn);
}

void ParseRearrangementActions(PMFContext* c, USNBlock* usn) {
  static const ActionColumns kHeader{
      {{{"markfirst?", -151}, {"marklast?", -152}, {"advance?", -153}, {"dothis", -154}}}};
  // True lets the text end after the last action, as this kind refers to no lists that would have
  // to follow.
  ParseActions(c, kHeader, true, usn,
               [&](Tokens& tokens, uint16_t number, const std::string& state,
                   const std::string& line) {
                 Trace(usn, "Action %d, new state == %s\n", int(number), state.c_str());
                 PutYesNo(c, tokens, -100, line, usn);
                 PutYesNo(c, tokens, -100, line, usn);
                 PutYesNo(c, tokens, -101, line, usn);
                 // Read without folding, because upper and lower case letters differ in the verbs.
                 std::string verb = Column(tokens, false, line, usn);
                 if (!KOLM_FAILED(usn)) Put16(c, ParseRearrangementVerb(verb, usn), usn);
               });
}

void ParseInsertionActions(PMFContext* c, USNBlock* usn) {
  static const ActionColumns kHeader{
      {{{"mark?", -155}, {"advance?", -156}, {"insertmark", -157}, {"insertcurrent", -161}}}};
  // Lines have the same columns as contextual actions and are stored alike; only the header
  // keywords and their codes differ.
  ParseListActions(c, kHeader, usn);
}

void ParseLigatureActions(PMFContext* c, USNBlock* usn) {
  static const ActionColumns kHeader{
      {{{"push?", -162}, {"advance?", -163}, {"ligaction", -158}, {nullptr, 0}}}};
  ParseActions(c, kHeader, false, usn,
               [&](Tokens& tokens, uint16_t, const std::string&, const std::string& line) {
                 PutYesNo(c, tokens, -119, line, usn);
                 PutYesNo(c, tokens, -101, line, usn);
                 // Names go to ligActionNames, not listNames. ParseLigatureLigActions then expects
                 // one definition for each and stores them in this index order.
                 PutNameIndex(c, tokens, c->ligActionNames, ListFailure::kConverted, line, usn);
               });
}

}  // namespace kolm::morph
