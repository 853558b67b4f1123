// The whole-file parse of a Morph Input File: its type lines, one routine per subtable kind, the
// synthesised pseudoglyph subtable, the offset of each description and the analysis hex dump.
#include <algorithm>
#include <array>
#include <string_view>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "Morph/MorphParserInternal.h"

// Turns the text into one analysis buffer that holds the subtable descriptions back to back, with
// an array of the offsets at which they begin. BuildAnalysis resets the context and calls
// ParseSubtables, which reads a type line, notes the buffer length as the start and hands over to
// the routine for that kind. The four state-table kinds share AnalyzeStateTable and differ only in
// a StateTableKind record; the two list kinds can end up empty and are then cut out again. The
// cursor, the buffer and the name lists in the context are shared by the parse routines, so their
// order of calls is also the order of the bytes written.
KOLM_SOURCE_FILE("UtilityLibs/Morph/MorphAnalysis");

namespace kolm::morph {

namespace {

// The pseudoglyph subtable's fixed header.
constexpr uint16_t kInvisibleFeatureType = 27;

// A progress line for a step that is about to run.
void Step(USNBlock* usn, const char* text) {
  // Trace itself still reports after a failure, so this test stops a step that will do no work
  // from being announced.
  if (!KOLM_FAILED(usn)) Trace(usn, "%s", text);
}

// Makes the string lists a subtable's parse needs and frees them when the parse returns, on
// every path.
class SubtableLists {
 public:
  SubtableLists(PMFContext* c, bool states, bool lists, bool ligatures, USNBlock* usn) : c_(c) {
    if (states) Make(c->stateNames, usn);
    if (lists) Make(c->listNames, usn);
    if (ligatures) {
      Make(c->ligActionNames, usn);
      Make(c->groupNames, usn);
    }
  }
  // Disposal reports into a scratch block, so the error that ended the parse stays in the
  // caller's. Each pointer is nulled because the context outlives this object: the next subtable
  // makes its own lists, and DisposePMFContext would otherwise free these a second time.
  ~SubtableLists() {
    kolm::ScratchUSN scratch;
    for (StringListHandle* list :
         {&c_->stateNames, &c_->listNames, &c_->ligActionNames, &c_->groupNames}) {
      if (*list) DisposeStringList(*list, &scratch);
      *list = nullptr;
    }
  }
  // A copy would dispose of the same four lists twice.
  SubtableLists(const SubtableLists&) = delete;
  SubtableLists& operator=(const SubtableLists&) = delete;

 private:
  static void Make(StringListHandle& list, USNBlock* usn) {
    // After a first failed list the remaining ones are not made; their pointers stay null and the
    // destructor passes over them.
    if (KOLM_FAILED(usn)) return;
    list = NewStringList(usn);
    if (KOLM_FAILED(usn)) {
      KolmConvertStringListError(usn);
      kolm::Report(usn);
    }
  }
  PMFContext* c_;
};

// A state-table kind: its progress line (none for rearrangement, which traces no steps of its
// own), the name lists it needs and the sections that follow its state matrix.
struct StateTableKind {
  uint16_t kind;
  const char* analyzing;
  bool lists;
  bool ligatures;
  std::vector<std::pair<const char*, void (*)(PMFContext*, USNBlock*)>> sections;
};

// Writes the kind number, then runs header, classes, states and the kind's own sections in that
// fixed order. ParseStates takes the class names that ParseClasses returned, and the sections run
// last in the order of the record. The name lists live until this function returns, so a name met
// in one section can still be resolved in a later one.
void AnalyzeStateTable(PMFContext* c, const StateTableKind& k, USNBlock* usn) {
  const bool traced = k.analyzing != nullptr;
  auto step = [&](const char* text) {
    // A section may have a null text, as the one for rearrangement does, so both the kind and the
    // text are tested.
    if (traced && text) Step(usn, text);
  };
  Put16(c, k.kind, usn);
  step(k.analyzing);
  SubtableLists lists(c, true, k.lists, k.ligatures, usn);
  step("\tParsing the header\n");
  ParseHeader(c, usn);
  step("\tParsing the glyph classes\n");
  std::vector<std::string> classNames = ParseClasses(c, usn);
  step("\tParsing the state matrix\n");
  if (!KOLM_FAILED(usn)) ParseStates(c, classNames, usn);
  for (const auto& [text, parse] : k.sections) {
    step(text);
    if (!KOLM_FAILED(usn)) parse(c, usn);
  }
  step("Parse succeeded; cleaning up\n");
}

// The actions come before the substitution lists because list names are numbered in order of their
// first use.
void AnalyzeContextual(PMFContext* c, USNBlock* usn) {
  static const StateTableKind kContextual{
      kMIFContextualKind, "Analyzing a contextual 'morx' action\n", true, false,
      {{"\tParsing the contextual actions\n", ParseContextualActions},
       {"\tParsing the substitution lists\n", ParseSubstitutionLists}}};
  AnalyzeStateTable(c, kContextual, usn);
}

void AnalyzeRearrangement(PMFContext* c, USNBlock* usn) {
  static const StateTableKind kRearrangement{
      kMIFRearrangementKind, nullptr, false, false, {{nullptr, ParseRearrangementActions}}};
  AnalyzeStateTable(c, kRearrangement, usn);
}

void AnalyzeInsertion(PMFContext* c, USNBlock* usn) {
  static const StateTableKind kInsertion{
      kMIFInsertionKind, "Analyzing an insertion 'morx' action\n", true, false,
      {{"\tParsing the insertion actions\n", ParseInsertionActions},
       {"\tParsing the insertion lists\n", ParseInsertionLists}}};
  AnalyzeStateTable(c, kInsertion, usn);
}

void AnalyzeLigature(PMFContext* c, USNBlock* usn) {
  // Group names are numbered by their first use in the ligature actions, so that section has to
  // run before the groups are parsed.
  static const StateTableKind kLigature{
      kMIFLigatureKind, "Analyzing a ligature 'morx' action\n", false, true,
      {{"\tParsing the ligature actions\n", ParseLigatureActions},
       {"\tParsing the ligature lig actions\n", ParseLigatureLigActions},
       {"\tParsing the ligature groups\n", ParseLigatureGroups},
       {"\tParsing the ligatures\n", ParseLigatures}}};
  AnalyzeStateTable(c, kLigature, usn);
}

// Nonzero when the subtable keeps a pair; else its description is taken out again.
bool AnalyzeNoncontextual(PMFContext* c, uint32_t start, USNBlock* usn) {
  Put16(c, kMIFNoncontextualKind, usn);
  ParseHeader(c, usn);
  bool kept = !KOLM_FAILED(usn) && ParseNoncontextualList(c, usn);
  // CutBack does nothing once usn holds a failure, so a failed parse leaves its partial
  // description in the buffer; the caller then stops without recording an offset.
  if (!kept) CutBack(c, start, usn);
  return kept;
}

bool AnalyzeLigList(PMFContext* c, uint32_t start, USNBlock* usn) {
  Put16(c, kMIFLigatureListKind, usn);
  Step(usn, "Analyzing a ligature 'morx' action\n");
  Step(usn, "\tParsing the header\n");
  ParseHeader(c, usn);
  Step(usn, "\tParsing the ligature list\n");
  bool kept = !KOLM_FAILED(usn) && ParseLigList(c, usn);
  // Tested before the trace, so a failed parse reports neither outcome.
  if (KOLM_FAILED(usn)) return false;
  Trace(usn, "Parse succeeded; we %s content\n", kept ? "added" : "did not add");
  if (!kept) CutBack(c, start, usn);
  return kept;
}

// Maps every glyph from the font's glyph count up to the map's pseudoglyph bound to nothing.
void AnalyzePseudoglyphs(PMFContext* c, USNBlock* usn) {
  Put16(c, kMIFNoncontextualKind, usn);
  HeaderValues header;
  header.name = "INVISIBLE";
  header.featureType = kInvisibleFeatureType;
  header.setting = "INVISIBLE";
  header.isDefault = 1;
  header.orientation = kMIFBothOrientations;
  header.forward = 1;
  PutHeader(c, header, usn);
  // Glyph 0 is never a pseudoglyph; starting above it also keeps the count within 16 bits.
  uint32_t first = std::max<uint32_t>(c->fontMap->glyphCount, 1);
  // The bound is itself a pseudoglyph, hence the + 1 in the count. With 100 glyphs and a bound of
  // 103, first is 100, the count is 4 and the pairs (100, 0) to (103, 0) follow.
  uint32_t last = c->fontMap->pseudoglyphBound;
  Put16(c, uint16_t(last - first + 1), usn);
  // The counter is 32 bits wide so that the loop still ends when last is 65535, where a 16-bit one
  // would wrap to 0.
  for (uint32_t g = first; g <= last && !KOLM_FAILED(usn); ++g) {
    Put16(c, uint16_t(g), usn);
    Put16(c, 0, usn);
  }
}

// The kind named on a type line, or -1.
int KindOf(const std::string& token) {
  static constexpr std::array<std::pair<std::string_view, int>, 6> kKinds = {{
      {"contextual", kMIFContextualKind},
      {"noncontextual", kMIFNoncontextualKind},
      {"rearrangement", kMIFRearrangementKind},
      {"insertion", kMIFInsertionKind},
      {"ligaturelist", kMIFLigatureListKind},
      {"ligature", kMIFLigatureKind},
  }};
  // Whole tokens are compared, so "ligature" and "ligaturelist" can't be confused, whatever their
  // order in the table.
  for (const auto& [name, kind] : kKinds)
    if (token == name) return kind;
  return -1;
}

// Parses one subtable of the kind; false when it was dropped.
bool AnalyzeKind(PMFContext* c, int kind, uint32_t start, USNBlock* usn) {
  switch (kind) {
    case kMIFContextualKind: AnalyzeContextual(c, usn); return true;
    case kMIFNoncontextualKind: return AnalyzeNoncontextual(c, start, usn);
    case kMIFRearrangementKind: AnalyzeRearrangement(c, usn); return true;
    case kMIFInsertionKind: AnalyzeInsertion(c, usn); return true;
    case kMIFLigatureListKind: return AnalyzeLigList(c, start, usn);
    // Stands for kMIFLigatureKind: ParseSubtables has already turned away the -1 that KindOf gives
    // for an unknown name. A new kind needs its own case here as well as an entry in KindOf.
    default: AnalyzeLigature(c, usn); return true;
  }
}

void TraceHexDump(PMFContext* c, USNBlock* usn) {
  // Without a progress procedure the dump would go nowhere, so its text, more than twice the size
  // of the buffer, isn't built.
  if (!usn->progressProc) return;
  const uint32_t length = Length(c);
  const uint8_t* bytes = *(*c->analysis)->data;
  std::string text = "##### BEGIN Analysis hex dump (" + std::to_string(length) + " bytes)";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint32_t i = 0; i < length; ++i) {
    // A row covers 16 bytes: a new line with the offset in eight hex digits, then groups of four
    // bytes, each led by a space. Byte 16 therefore opens the row marked 00000010.
    if (i % 16 == 0) {
      char offset[16];
      std::snprintf(offset, sizeof offset, "\n\t%08X", unsigned(i));
      text += offset;
    }
    if (i % 4 == 0) text += ' ';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  text += "\n##### END Analysis hex dump\n";
  USNReportProgress(kKolmAnyMessageType, 0, 0, text.data(), uint32_t(text.size()), usn);
}

// Each pass expects the cursor at a type line, so a subtable's parser must consume exactly its own
// lines. An empty line from NextLine means the end of the text. On false the offsets may be
// incomplete and are not to be used.
bool ParseSubtables(PMFContext* c, std::vector<uint32_t>& offsets, USNBlock* usn) {
  std::string line;
  NextLine(c, true, line, usn);
  while (!KOLM_FAILED(usn) && !line.empty()) {
    Trace(usn, "Analyzing line \"%s\"\n", line.c_str());
    Tokens tokens(line);
    std::string keyword = tokens.Next(true, usn);
    std::string kindToken = tokens.Next(true, usn);
    if (KOLM_FAILED(usn)) break;
    Trace(usn, "Analyzing token \"%s\"\n", kindToken.c_str());
    int kind = KindOf(kindToken);
    if (!BeginsWith(keyword, "type") || kind < 0) {
      KOLM_FAIL_EXTRA(usn, kErrBadTypeLine, line);
      break;
    }
    // Taken before the kind number is written, so the offset points at that number. It is also the
    // length to which a dropped subtable is cut back, so the next one starts at the same offset.
    uint32_t start = Length(c);
    bool kept = AnalyzeKind(c, kind, start, usn);
    if (KOLM_FAILED(usn)) break;
    if (kept) offsets.push_back(start);
    NextLine(c, true, line, usn);
  }
  // Runs after the text is used up, which places the synthesised subtable last. The bound must
  // exceed the glyph count; that also keeps last from falling below first in AnalyzePseudoglyphs.
  if (!KOLM_FAILED(usn) && c->fontMap && c->fontMap->pseudoglyphBound > c->fontMap->glyphCount) {
    offsets.push_back(Length(c));
    AnalyzePseudoglyphs(c, usn);
  }
  return !KOLM_FAILED(usn);
}

}  // namespace

}  // namespace kolm::morph

extern "C" void BuildAnalysis(PMFContext* c, USNBlock* usn) {
  using namespace kolm::morph;
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  Trace(usn, "Building analysis\n");
  kolm::ScratchUSN scratch;
  // Results of an earlier call are dropped before parsing starts, so each early return below
  // leaves a null array and a count of 0.
  if (c->subtableOffsets) KmemDisposePtr(c->subtableOffsets, &scratch);
  c->subtableOffsets = nullptr;
  c->subtableCount = 0;
  c->cursor = c->text;
  std::vector<uint32_t> offsets;
  if (!ParseSubtables(c, offsets, usn)) return;
  // At least one entry is requested, so a text without subtables still gets an array and a null
  // pointer means only a failed allocation. Three subtables take 12 bytes, none takes 4.
  const uint32_t bytes = uint32_t(std::max<size_t>(offsets.size(), 1) * sizeof(uint32_t));
  auto* array = reinterpret_cast<uint32_t*>(KmemNewPtrClear(bytes, usn));
  if (!array) return;
  std::copy(offsets.begin(), offsets.end(), array);
  c->subtableOffsets = array;
  c->subtableCount = uint32_t(offsets.size());
  TraceHexDump(c, usn);
}
