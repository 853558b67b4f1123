// The sections that follow the actions of each kind (substitution and insertion lists, the
// ligature actions, groups and ligature table), the noncontextual pairs and the ligature lists.
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "Morph/MorphParserInternal.h"

KOLM_SOURCE_FILE("UtilityLibs/Morph/MorphLists");

namespace kolm::morph {

namespace {

constexpr uint32_t kMaxInsertedGlyphs = 31;
constexpr uint32_t kMaxComponents = 128;

// The next line when it begins with white space; otherwise the cursor is put back before it
// (the line is kept in line) and the answer is false, as it is at the end of the text.
bool NextIndentedLine(PMFContext* c, bool endAllowed, std::string& line, USNBlock* usn) {
  char* start = c->cursor;
  if (!NextLine(c, endAllowed, line, usn)) return false;
  if (BeginsWithWhiteSpace(line)) return true;
  c->cursor = start;
  return false;
}

// The index of a name that the action lines used, each to be given once; false (with the code
// unknown or repeated) otherwise.
bool TakeName(StringListHandle names, const std::string& name, std::vector<bool>& given,
              int32_t unknown, int32_t repeated, uint32_t& index, USNBlock* usn) {
  if (!ListFind(names, name, index, usn) || index >= given.size()) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL_EXTRA(usn, unknown, name);
    return false;
  }
  if (given[index]) {
    KOLM_FAIL_EXTRA(usn, repeated, name);
    return false;
  }
  given[index] = true;
  return true;
}

// The index of a list named in the action lines, taken once: its first token names it.
uint32_t ListNameLine(PMFContext* c, std::vector<bool>& given, int32_t unknown, int32_t repeated,
                      USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return 0;
  uint32_t index = 0;
  TakeName(c->listNames, Tokens(line).Next(false, usn), given, unknown, repeated, index, usn);
  return index;
}

// Pairs of input and output glyphs on the indented lines that follow; those with glyph 0 on
// either side are left out.
uint32_t AddSubstitutionEntries(PMFContext* c, USNBlock* usn) {
  uint32_t pairs = 0;
  std::string line;
  while (!KOLM_FAILED(usn) && NextIndentedLine(c, true, line, usn)) {
    Tokens tokens(line);
    uint16_t input = Glyph(c, tokens.Next(false, usn), true, usn);
    uint16_t output = Glyph(c, tokens.Next(false, usn), true, usn);
    if (KOLM_FAILED(usn) || input == 0 || output == 0) continue;
    if (!CountFits(++pairs, usn)) break;
    Put16(c, input, usn);
    Put16(c, output, usn);
  }
  return pairs;
}

// A header line of an insertion list: the keyword, then a yes/no value.
uint16_t InsertionYesNo(PMFContext* c, const char* keyword, int32_t keywordError,
                        int32_t valueError, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return 0;
  Tokens tokens(line);
  std::string token = tokens.Next(true, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (!BeginsWith(token, keyword)) {
    KOLM_FAIL_EXTRA(usn, keywordError, line);
    return 0;
  }
  std::string value = tokens.Next(true, usn);
  int yes = YesNo(value);
  if (!KOLM_FAILED(usn) && yes < 0) KOLM_FAIL_EXTRA(usn, valueError, value);
  return uint16_t(yes > 0);
}

std::vector<uint16_t> InsertedGlyphs(PMFContext* c, USNBlock* usn) {
  std::vector<uint16_t> glyphs;
  std::string line;
  if (!NextLine(c, false, line, usn)) return glyphs;
  Tokens tokens(line);
  std::string token = tokens.Next(true, usn);
  if (KOLM_FAILED(usn)) return glyphs;
  if (!BeginsWith(token, "glyphs")) {
    KOLM_FAIL_EXTRA(usn, kErrBadInsGlyphsTag, line);
    return glyphs;
  }
  while (!KOLM_FAILED(usn)) {
    token = tokens.Next(false, usn);
    if (token.empty()) break;
    if (glyphs.size() == kMaxInsertedGlyphs) {
      KOLM_FAIL_EXTRA(usn, kErrTooManyGlyphsInInsList, token);
      break;
    }
    glyphs.push_back(Glyph(c, token, false, usn));
  }
  if (!KOLM_FAILED(usn) && glyphs.empty()) KOLM_FAIL_EXTRA(usn, kErrNoGlyphsInInsList, line);
  return glyphs;
}

// A token of the ligature sections, which read across lines; -9 when the text has no more.
std::string RequiredToken(Tokens& tokens, bool fold, USNBlock* usn) {
  std::string token = tokens.Next(fold, usn);
  if (!KOLM_FAILED(usn) && token.empty()) KOLM_FAIL(usn, kErrUnexpectedEnd);
  return token;
}

struct LigActionRow {
  uint16_t store;
  uint16_t group;
};

// The rows of one ligature action, from row N (the first number read) down to row 1.
std::vector<LigActionRow> LigActionRows(PMFContext* c, Tokens& tokens, USNBlock* usn) {
  std::vector<LigActionRow> rows;
  char* before = c->cursor;
  std::string token = RequiredToken(tokens, false, usn);
  uint16_t count = 0;
  if (KOLM_FAILED(usn)) return rows;
  if (!TryNumber(token, count)) {
    KOLM_FAIL_EXTRA(usn, kErrLigActionLineNumber, token);
    return rows;
  }
  if (count == 0) {
    // No rows: the 0 is read again by whatever comes next.
    c->cursor = before;
    return rows;
  }
  for (uint32_t row = count; row >= 1 && !KOLM_FAILED(usn); --row) {
    if (row != count) {
      token = RequiredToken(tokens, false, usn);
      uint16_t number = Number(token, usn);
      if (!KOLM_FAILED(usn) && number != row) {
        KOLM_FAIL_EXTRA(usn, kErrLigActionOutOfSequence, token);
        break;
      }
    }
    std::string flag = RequiredToken(tokens, true, usn);
    if (KOLM_FAILED(usn)) break;
    int store = YesNo(flag);
    if (store < 0) {
      KOLM_FAIL_EXTRA(usn, kErrLigActionStoreNotYesOrNo, flag);
      break;
    }
    std::string group = RequiredToken(tokens, false, usn);
    uint32_t index = ListAppend(c->groupNames, group, true, ListFailure::kConverted, usn);
    rows.push_back({uint16_t(store), uint16_t(index)});
  }
  return rows;
}

// Indented lines up to the next line that is not; the text may not end among them.
uint32_t CountLigGroups(PMFContext* c, USNBlock* usn) {
  char* start = c->cursor;
  uint32_t count = 0;
  std::string line;
  while (NextIndentedLine(c, false, line, usn)) ++count;
  c->cursor = start;
  return count;
}

std::string Trimmed(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A glyph of a ligature list: a failure becomes code, but for memory, file and font-reading
// failures, which keep theirs.
uint16_t LigListGlyph(PMFContext* c, const std::string& token, bool delAllowed, int32_t code,
                      USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  USNBlock attempt;
  uint16_t glyph = TryGlyph(c, token, delAllowed, &attempt);
  if (attempt.code == 0) return glyph;
  bool keep = attempt.code == -2 || attempt.code == -3 || attempt.code == -40 || attempt.code == -41;
  FailFrom(usn, &attempt, keep ? attempt.code : code);
  return 0;
}

// The ignore section when the next line opens one; then the "list" line.
void ProcessIgnores(PMFContext* c, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return;
  std::string keyword = Tokens(line).Next(true, usn);
  uint32_t countAt = Length(c);
  Put16(c, 0, usn);
  if (keyword == "ignore") {
    uint32_t count = 0;
    while (!KOLM_FAILED(usn) && NextIndentedLine(c, false, line, usn)) {
      uint16_t glyph = LigListGlyph(c, Tokens(line).Next(false, usn), true, -141, usn);
      if (!CountFits(++count, usn)) break;
      Put16(c, glyph, usn);
    }
    if (KOLM_FAILED(usn)) return;
    if (count == 0) {
      KOLM_FAIL(usn, kErrIgnoreListWasEmpty);
      return;
    }
    Patch16(c, countAt, uint16_t(count), usn);
    if (!NextLine(c, false, line, usn)) return;
    keyword = Tokens(line).Next(true, usn);
  }
  if (!KOLM_FAILED(usn) && keyword != "list") KOLM_FAIL_EXTRA(usn, kErrLigListMissingList, line);
}

// The entries: a ligature glyph and its components in reading order, one entry per indented
// line. Entries that hold glyph 0, or no component, are left out. The number kept.
uint32_t ProcessLigList(PMFContext* c, USNBlock* usn) {
  uint32_t countAt = Length(c);
  Put16(c, 0, usn);
  uint32_t kept = 0;
  std::string line;
  for (bool first = true; !KOLM_FAILED(usn); first = false) {
    // The text must hold at least one line after the "list" line.
    if (!NextIndentedLine(c, !first, line, usn)) {
      if (!KOLM_FAILED(usn))
        Trace(usn,
              "Encountered a line not beginning with white space, signalling the end of the "
              "ligatures: \"%s\"\n",
              line.c_str());
      break;
    }
    if (first) Trace(usn, "Processing ligature list line: \"%s\"\n", line.c_str());
    Tokens tokens(line);
    std::string token = tokens.Next(false, usn);
    Trace(usn, "Processing ligature for glyph: \"%s\"\n", token.c_str());
    uint16_t ligature = LigListGlyph(c, token, false, -143, usn);
    std::vector<uint16_t> components;
    bool hasZero = ligature == 0;
    while (!KOLM_FAILED(usn)) {
      token = tokens.Next(false, usn);
      if (token.empty()) break;
      if (components.size() == kMaxComponents) {
        // The message's own wording names an older limit; the extra text gives the real one.
        KOLM_FAIL_EXTRA(usn, kErrTooManyLigatureInputs, "at most 128 components");
        break;
      }
      components.push_back(LigListGlyph(c, token, false, -145, usn));
      hasZero = hasZero || components.back() == 0;
    }
    if (KOLM_FAILED(usn) || hasZero || components.empty()) continue;
    if (!CountFits(++kept, usn)) break;
    Put16(c, ligature, usn);
    Put16(c, uint16_t(components.size()), usn);
    for (uint16_t g : components) Put16(c, g, usn);
  }
  Patch16(c, countAt, uint16_t(kept), usn);
  return kept;
}

}  // namespace

void ParseSubstitutionLists(PMFContext* c, USNBlock* usn) {
  uint32_t count = ListCount(c->listNames, usn);
  c->listOffset = Length(c);
  Put16(c, uint16_t(count), usn);
  std::vector<bool> given(count, false);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    uint32_t index = ListNameLine(c, given, -138, -139, usn);
    Put16(c, uint16_t(index), usn);
    uint32_t countAt = Length(c);
    Put16(c, 0, usn);
    uint32_t pairs = AddSubstitutionEntries(c, usn);
    if (pairs == 0) {
      // An empty list still maps one pair, glyph 0 to glyph 0.
      pairs = 1;
      Put16(c, 0, usn);
      Put16(c, 0, usn);
    }
    Patch16(c, countAt, uint16_t(pairs), usn);
  }
}

void ParseInsertionLists(PMFContext* c, USNBlock* usn) {
  uint32_t count = ListCount(c->listNames, usn);
  c->listOffset = Length(c);
  Put16(c, uint16_t(count), usn);
  std::vector<bool> given(count, false);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    uint32_t index = ListNameLine(c, given, -108, -109, usn);
    uint16_t kashidaLike = InsertionYesNo(c, "iskashidalike", -110, -113, usn);
    uint16_t before = InsertionYesNo(c, "insertbefore", -114, -115, usn);
    std::vector<uint16_t> glyphs = InsertedGlyphs(c, usn);
    for (uint16_t value : {uint16_t(index), kashidaLike, before, uint16_t(glyphs.size())})
      Put16(c, value, usn);
    for (uint16_t g : glyphs) Put16(c, g, usn);
  }
}

void ParseLigatureLigActions(PMFContext* c, USNBlock* usn) {
  uint32_t count = ListCount(c->ligActionNames, usn);
  std::vector<std::vector<LigActionRow>> actions(count);
  std::vector<bool> given(count, false);
  Tokens tokens(c);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    std::string name = RequiredToken(tokens, false, usn);
    if (KOLM_FAILED(usn)) return;
    Trace(usn, "Processing ligature action: \"%s\"\n", name.c_str());
    uint32_t index = 0;
    if (!TakeName(c->ligActionNames, name, given, -124, -125, index, usn)) return;
    std::string token = RequiredToken(tokens, true, usn);
    if (!KOLM_FAILED(usn) && token != "store?") KOLM_FAIL_EXTRA(usn, kErrLigActionStoreNotSecond, token);
    token = RequiredToken(tokens, true, usn);
    if (!KOLM_FAILED(usn) && token != "group") KOLM_FAIL_EXTRA(usn, kErrLigActionGroupNotThird, token);
    actions[index] = LigActionRows(c, tokens, usn);
  }
  // Stored in index order (the order of first use in the action lines), whatever the file's.
  Put16(c, uint16_t(count), usn);
  for (uint32_t index = 0; index < count && !KOLM_FAILED(usn); ++index) {
    Put16(c, uint16_t(index), usn);
    Put16(c, uint16_t(actions[index].size()), usn);
    for (const LigActionRow& row : actions[index]) {
      Put16(c, row.store, usn);
      Put16(c, row.group, usn);
    }
  }
}

void ParseLigatureGroups(PMFContext* c, USNBlock* usn) {
  uint32_t count = ListCount(c->groupNames, usn);
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> groups(count);
  std::vector<bool> given(count, false);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    std::string line;
    if (!NextLine(c, false, line, usn)) return;
    std::string name = Trimmed(line);
    uint32_t index = 0;
    if (!TakeName(c->groupNames, name, given, -120, -121, index, usn)) return;
    uint32_t entries = CountLigGroups(c, usn);
    if (!CountFits(entries, usn)) return;
    for (uint32_t e = 0; e < entries && !KOLM_FAILED(usn); ++e) {
      if (!NextLine(c, false, line, usn)) return;
      Tokens tokens(line);
      uint16_t glyph = Glyph(c, tokens.Next(false, usn), false, usn);
      std::string number = tokens.Next(false, usn);
      if (!KOLM_FAILED(usn) && number.empty()) KOLM_FAIL_EXTRA(usn, kErrLigGroupsEntryTooShort, line);
      groups[index].push_back({glyph, Number(number, usn)});
    }
  }
  Put16(c, uint16_t(count), usn);
  for (uint32_t index = 0; index < count && !KOLM_FAILED(usn); ++index) {
    Put16(c, uint16_t(index), usn);
    Put16(c, uint16_t(groups[index].size()), usn);
    for (const auto& [glyph, number] : groups[index]) {
      Put16(c, glyph, usn);
      Put16(c, number, usn);
    }
  }
}

void ParseLigatures(PMFContext* c, USNBlock* usn) {
  std::string line;
  if (!NextLine(c, false, line, usn)) return;
  std::string keyword = Tokens(line).Next(true, usn);
  if (KOLM_FAILED(usn)) return;
  if (!BeginsWith(keyword, "ligatures")) {
    KOLM_FAIL_EXTRA(usn, kErrLigTagMissing, line);
    return;
  }
  uint32_t countAt = Length(c);
  Put16(c, 0, usn);
  uint32_t count = 0;
  while (!KOLM_FAILED(usn) && NextIndentedLine(c, true, line, usn)) {
    Tokens tokens(line);
    std::string serial = tokens.Next(false, usn);
    if (Number(serial, usn) != count && !KOLM_FAILED(usn)) {
      KOLM_FAIL_EXTRA(usn, kErrLigSerial, serial);
      break;
    }
    std::string token = tokens.Next(false, usn);
    if (!KOLM_FAILED(usn) && token.empty()) KOLM_FAIL_EXTRA(usn, kErrLigMissing, line);
    uint16_t glyph = Glyph(c, token, false, usn);
    if (!CountFits(++count, usn)) break;
    Put16(c, glyph, usn);
  }
  Patch16(c, countAt, uint16_t(count), usn);
}

bool ParseNoncontextualList(PMFContext* c, USNBlock* usn) {
  // Counting: every line up to the next type line, which is traced too.
  char* start = c->cursor;
  uint32_t lines = 0;
  std::string line;
  while (NextLine(c, true, line, usn)) {
    Trace(usn, "\tCounting noncontextual line \"%s\"\n", line.c_str());
    if (Tokens(line).Next(true, usn) == "type") break;
    ++lines;
  }
  c->cursor = start;
  if (KOLM_FAILED(usn)) return false;
  Trace(usn, "\tNoncontextual line count %d\n", int(lines));
  uint32_t countAt = Length(c);
  Put16(c, 0, usn);
  uint32_t pairs = 0;
  for (uint32_t i = 0; i < lines && !KOLM_FAILED(usn); ++i) {
    if (!NextLine(c, false, line, usn)) break;
    Trace(usn, "\tAnalyzing noncontextual line \"%s\"\n", line.c_str());
    Tokens tokens(line);
    uint16_t glyphs[2] = {0, 0};
    for (int side = 0; side < 2 && !KOLM_FAILED(usn); ++side) {
      std::string token = tokens.Next(false, usn);
      Trace(usn, side == 0 ? "\t\ttoken \"%s\"\t" : "token \"%s\"\t", token.c_str());
      USNBlock attempt;
      glyphs[side] = TryGlyph(c, token, false, &attempt);
      if (attempt.code == -24) {
        // An unknown name drops the line, not the compilation.
        Trace(usn, "##### WARNING: Bad glyph name, '%s'\t", token.c_str());
        glyphs[side] = 0;
      } else if (attempt.code != 0) {
        FailFrom(usn, &attempt, attempt.code);
        break;
      }
      Trace(usn, side == 0 ? "fromGlyph %d\t" : "toGlyph %d\n", int(glyphs[side]));
    }
    if (KOLM_FAILED(usn) || glyphs[0] == 0 || glyphs[1] == 0) continue;
    if (!CountFits(++pairs, usn)) break;
    Put16(c, glyphs[0], usn);
    Put16(c, glyphs[1], usn);
  }
  Patch16(c, countAt, uint16_t(pairs), usn);
  return !KOLM_FAILED(usn) && pairs > 0;
}

bool ParseLigList(PMFContext* c, USNBlock* usn) {
  ProcessIgnores(c, usn);
  if (KOLM_FAILED(usn)) return false;
  return ProcessLigList(c, usn) > 0 && !KOLM_FAILED(usn);
}

}  // namespace kolm::morph
