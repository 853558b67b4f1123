// The 'GSUB' features of the default Morph Input File.
#include "GSUBAnalysis.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmTags.h"
#include "MIFText.h"

namespace kolminspect {
namespace {

using kolm::ByteView;
using kolm::Cursor;

// Turns a font's GSUB bytes into text for the Morph Input File. TGSUBAnalysis holds the copied
// table, and the features it makes keep views into that copy, so they depend on its lifetime.
// NewGSUBFeature picks a feature's class from its tag and first lookup type, and WriteMIF then
// prints a comment block, followed by convertible rules where the class has them. The readers work
// on plain byte views and give an empty result for data that does not fit, so one bad feature does
// not stop the others.
constexpr uint16_t kSingleSubstitution = 1;
constexpr uint16_t kLigatureSubstitution = 4;
constexpr uint16_t kSubstituteArrayFormat = 2;
constexpr uint16_t kGlyphListCoverage = 1;
constexpr uint16_t kRangeCoverage = 2;
// A coverage never covers more glyphs than a font can have.
constexpr size_t kMaxCoverage = 0x10000;

// (coverage index, glyph) in the order the Coverage table lists them; nothing when it is
// malformed or of another format.
using Coverage = std::vector<std::pair<uint32_t, uint16_t>>;

// Format 1 is a plain glyph list whose position is the coverage index; format 2 is a list of
// ranges, each carrying the index of its first glyph.
std::optional<Coverage> ReadCoverage(ByteView table) {
  Cursor in(table);
  uint16_t format = in.U16();
  uint16_t count = in.U16();
  if (!in.ok()) return std::nullopt;
  Coverage coverage;
  if (format == kGlyphListCoverage) {
    // The reads are checked once after the loop, so entries from a list that ends too soon are
    // dropped with the whole coverage.
    for (uint32_t i = 0; i < count; ++i) coverage.emplace_back(i, in.U16());
    if (!in.ok()) return std::nullopt;
    return coverage;
  }
  if (format != kRangeCoverage) return std::nullopt;
  for (uint32_t r = 0; r < count; ++r) {
    uint16_t start = in.U16(), end = in.U16(), startIndex = in.U16();
    // The size test comes before the range is expanded: 65535 ranges of up to 65536 glyphs each
    // would otherwise fill memory from a small table.
    if (!in.ok() || end < start || coverage.size() + (end - start + 1u) > kMaxCoverage)
      return std::nullopt;
    // A range 10 to 12 with startIndex 5 gives (5,10), (6,11), (7,12). The counter is 32 bits wide
    // because a 16-bit one would wrap at an end of 0xFFFF and never stop.
    for (uint32_t g = start; g <= end; ++g) coverage.emplace_back(startIndex + (g - start), uint16_t(g));
  }
  return coverage;
}

// The structure at a 16-bit offset from the start of its parent; empty when it lies outside.
ByteView At(ByteView parent, uint16_t offset) {
  // An offset equal to the size is refused too. Callers can nest these calls and test only the
  // first read from the result.
  return offset < parent.size() ? parent.From(offset) : ByteView();
}

}  // namespace

// ---- the table ---------------------------------------------------------------------------

TGSUBAnalysis::TGSUBAnalysis(TFontAnalysis* analysis) : analysis_(analysis) {
  ClearUSN(&usn_);
  if (!analysis_) throw TKolmInspectNULLException();
  uint8_t present = KolmFontHasTable(analysis_->GetFont(), kolm::tag::GSUB, &usn_);
  // A font without the table is no error: the view stays empty and the feature count comes out as
  // 0.
  if (usn_.code == 0 && present) {
    uint32_t length = 0;
    copy_ = KolmGetFontTablePtr(analysis_->GetFont(), kolm::tag::GSUB, &length, &usn_);
    if (usn_.code == 0) table_ = ByteView(copy_, length);
  }
  if (usn_.code != 0) {
    MapFrameworkStatus(&usn_);
    throw TKolmInspectKolmException(&usn_);
  }
}

TGSUBAnalysis::~TGSUBAnalysis() {
  // A failure to free the copy can only be reported; a destructor does not throw.
  if (copy_) KmemDisposePtr(copy_, &usn_);
}

uint32_t TGSUBAnalysis::GetFeatureCount() const { return CountGSUBFeatures(table_); }

uint32_t CountGSUBFeatures(ByteView table) {
  uint16_t listOffset = 0, count = 0;
  if (!table.U16(6, listOffset)) return 0;
  ByteView list = At(table, listOffset);
  if (!list.U16(0, count)) return 0;
  // The count was read from the list, so its size is at least 2 and the subtraction cannot wrap. A
  // record is a 4-byte tag and a 2-byte offset: a count of 10 in a 50-byte list is cut to 48 / 6 =
  // 8.
  size_t fitting = (list.size() - 2) / 6;
  return uint32_t(count < fitting ? count : fitting);
}

std::unique_ptr<TGSUBFeature> TGSUBAnalysis::NewFeature(uint32_t index) const {
  if (index >= GetFeatureCount()) return nullptr;
  return NewGSUBFeature(analysis_, table_, index);
}

// Fills the result in stages and returns at the first part that does not fit. What was read before
// stays for the comment block, such as the tag, while readable stays false.
GSUBFeatureInfo ReadGSUBFeature(ByteView table, uint32_t index) {
  GSUBFeatureInfo info;
  uint16_t featureListOffset = 0, lookupListOffset = 0, featureOffset = 0;
  if (!table.U16(6, featureListOffset) || !table.U16(8, lookupListOffset)) return info;
  ByteView featureList = At(table, featureListOffset);
  // The records follow the 2-byte count: index 3 starts at byte 20, with its tag in bytes 20 to 23
  // and its offset at 24.
  size_t record = 2 + 6 * size_t(index);
  if (!featureList.Bytes(record, info.tag, 4) || !featureList.U16(record + 4, featureOffset))
    return info;
  Cursor feature(At(featureList, featureOffset));
  info.featureParams = feature.U16();
  info.lookupCount = feature.U16();
  uint16_t firstLookupIndex = feature.U16();
  if (!feature.ok()) {
    // The count may have been read before the failure, so it is cleared rather than shown for a
    // Feature table that is cut short.
    info.lookupCount = 0;
    return info;
  }
  ByteView lookupList = At(table, lookupListOffset);
  uint16_t lookupCount = 0, lookupOffset = 0;
  // The lookup index comes from the Feature table, so it is held against the LookupList's own
  // count before its offset is read; index 2 has its offset at byte 6.
  if (!lookupList.U16(0, lookupCount) || firstLookupIndex >= lookupCount ||
      !lookupList.U16(2 + 2 * size_t(firstLookupIndex), lookupOffset))
    return info;
  Cursor lookup(At(lookupList, lookupOffset));
  info.lookupType = lookup.U16();
  lookup.U16();  // the lookup flag
  info.subtableCount = lookup.U16();
  uint16_t subtableOffset = lookup.U16();
  if (!lookup.ok()) {
    info.lookupType = info.subtableCount = 0;
    return info;
  }
  info.readable = true;
  // The subtable offset counts from the Lookup table, not from the list, hence the nested call.
  // The view may still be empty when readable is true; the subtable readers then fail on their
  // first read.
  info.subtable = At(At(lookupList, lookupOffset), subtableOffset);
  return info;
}

// ---- the features -----------------------------------------------------------------------

std::unique_ptr<TGSUBFeature> NewGSUBFeature(TFontAnalysis* analysis, ByteView table,
                                             uint32_t index) {
  GSUBFeatureInfo info = ReadGSUBFeature(table, index);
  std::string tag(info.tag, 4);
  // These two tags are tested before the lookup type, so a 'ccmp' feature gets its own class even
  // when its lookup is not one that Ligatures() can restate.
  if (tag == "ccmp") return std::make_unique<TGSUBccmpFeature>(analysis, table, index);
  if (tag == "vert") return std::make_unique<TGSUBvertFeature>(analysis, table, index);
  if (info.readable && info.lookupType == kLigatureSubstitution)
    return std::make_unique<TGSUBLigatureFeature>(analysis, table, index);
  // A 'liga' feature of another lookup type is still listed as a ligature feature: it is what
  // the font calls its ligatures, and no kind converts it.
  if (tag == "liga") return std::make_unique<TGSUBLigatureFeature>(analysis, table, index);
  return std::make_unique<TGSUBUnsupportedFeature>(analysis, table, index);
}

// Reads the record again for itself, so a feature can also be built directly from a table and an
// index, as GetCompositionLigatures does.
TGSUBFeature::TGSUBFeature(TFontAnalysis* analysis, ByteView table, uint32_t index)
    : analysis_(analysis), table_(table), index_(index), info_(ReadGSUBFeature(table, index)) {}

void TGSUBFeature::WriteComments(FILE* stream, bool unsupported) const {
  std::fprintf(stream, "//\tOpenType feature %u = '%.4s'%s\n", index_, info_.tag,
               unsupported ? " (unsupported)" : "");
  std::fprintf(stream, "//\t\tfeatureParams == 0x%08X\n", info_.featureParams);
  std::fprintf(stream, "//\t\tlookupCount == %d\n", info_.lookupCount);
  std::fprintf(stream, "//\t\tlookupType == %d, subtableCount == %d\n", info_.lookupType,
               info_.subtableCount);
}

std::string TGSUBFeature::Label(uint16_t glyph) const {
  return MIFGlyphToken(analysis_->FormatGlyphLabel(glyph), glyph);
}

// Lists the feature only; no ligature rules are written for this kind.
void TGSUBLigatureFeature::WriteMIF(FILE* stream) {
  WriteComments(stream, false);
  std::fputc('\n', stream);
}

void TGSUBUnsupportedFeature::WriteMIF(FILE* stream) { WriteComments(stream, true); }

namespace {

}  // namespace

std::optional<std::vector<GSUBLigature>> ReadGSUBLigatures(ByteView subtable) {
  Cursor in(subtable);
  in.U16();  // the format: 1 is the only one
  uint16_t coverageOffset = in.U16();
  uint16_t setCount = in.U16();
  if (!in.ok()) return std::nullopt;
  std::optional<Coverage> coverage = ReadCoverage(At(subtable, coverageOffset));
  if (!coverage) return std::nullopt;
  // The value -1 marks a set without a covered glyph; the wider signed type keeps it apart from
  // all 16-bit glyph numbers.
  std::vector<int32_t> glyphAt(setCount, -1);
  // Coverage entries beyond the last set are ignored, whereas a set that no entry covers fails the
  // whole subtable below.
  for (auto [position, glyph] : *coverage)
    if (position < setCount) glyphAt[position] = glyph;
  std::vector<GSUBLigature> out;
  for (uint32_t s = 0; s < setCount; ++s) {
    // The set offsets directly follow the set count, so the same cursor walks them. Sets are
    // placed from the subtable, and ligatures from their set.
    ByteView set = At(subtable, in.U16());
    if (!in.ok() || glyphAt[s] < 0) return std::nullopt;
    Cursor ligatures(set);
    uint16_t ligatureCount = ligatures.U16();
    for (uint32_t l = 0; l < ligatureCount; ++l) {
      Cursor ligature(At(set, ligatures.U16()));
      GSUBLigature entry;
      entry.glyph = ligature.U16();
      uint16_t componentCount = ligature.U16();
      // The component count includes the first glyph, which is stored only in the coverage, so 0
      // is malformed.
      if (!ligatures.ok() || !ligature.ok() || componentCount == 0) return std::nullopt;
      entry.components.push_back(uint16_t(glyphAt[s]));
      // Starts at 1 for that reason: covered glyph 40 with a count of 3 and stored glyphs 41 and
      // 42 gives 40, 41, 42.
      for (uint32_t c = 1; c < componentCount; ++c) entry.components.push_back(ligature.U16());
      if (!ligature.ok()) return std::nullopt;
      out.push_back(std::move(entry));
    }
    // Catches a set whose count could not be read, where the loop may not have run at all.
    if (!ligatures.ok()) return std::nullopt;
  }
  return out;
}

namespace {

// The Noncontextual lines of a single substitution with a substitute array (format 2).
std::optional<std::string> SubstituteLines(ByteView subtable,
                                           const std::function<std::string(uint16_t)>& label) {
  Cursor in(subtable);
  uint16_t format = in.U16();
  uint16_t coverageOffset = in.U16();
  uint16_t substituteCount = in.U16();
  if (!in.ok() || format != kSubstituteArrayFormat) return std::nullopt;
  std::optional<Coverage> coverage = ReadCoverage(At(subtable, coverageOffset));
  if (!coverage) return std::nullopt;
  std::string lines;
  for (auto [position, glyph] : *coverage) {
    uint16_t substitute = 0;
    // The substitutes follow three 16-bit fields, so position 4 is at byte 14. A covered glyph
    // without a substitute rejects the whole subtable, not just its own line.
    if (position >= substituteCount || !subtable.U16(6 + 2 * size_t(position), substitute))
      return std::nullopt;
    lines += "\t" + label(glyph) + "\t" + label(substitute) + "\n";
  }
  return lines;
}

}  // namespace

std::optional<std::vector<GSUBLigature>> TGSUBccmpFeature::Ligatures() const {
  // Only the first subtable is at hand, so a lookup with several is refused rather than restated
  // in part.
  if (!info_.readable || info_.lookupType != kLigatureSubstitution || info_.subtableCount != 1)
    return std::nullopt;
  return ReadGSUBLigatures(info_.subtable);
}

void TGSUBccmpFeature::WriteMIF(FILE* stream) {
  WriteComments(stream, false);
  // A subtable that was read but holds no ligatures still gets the heading and an empty list; only
  // an unreadable one leaves the comments alone.
  if (std::optional<std::vector<GSUBLigature>> ligatures = Ligatures()) {
    // A ligature list: a "Ligature" subtable is a state table, which the compiler would refuse
    // to read from these lines.
    std::fputs(
        "Type\tLigatureList\nName\tNULL\t//GSUB Composition Ligatures\nNamecode\t27\n"
        "Setting\tNULL\t//GSUB Composition Ligatures\nSettingcode\t0\nDefault\tyes\n"
        "Orientation\tHV\nForward\tyes\nExclusive\tno\n\nList\n",
        stream);
    for (const GSUBLigature& ligature : *ligatures) {
      std::string line = "\t" + Label(ligature.glyph) + "\t";
      for (uint16_t component : ligature.components) line += Label(component) + " ";
      std::fprintf(stream, "%s\n", line.c_str());
    }
  }
  std::fputc('\n', stream);
}

std::vector<GSUBLigature> TGSUBAnalysis::GetCompositionLigatures() const {
  std::vector<GSUBLigature> all;
  for (uint32_t i = 0; i < GetFeatureCount(); ++i) {
    if (std::string(ReadGSUBFeature(table_, i).tag, 4) != "ccmp") continue;
    // Uses the same reader as WriteMIF, so both agree on what is restated. Features that cannot be
    // read add nothing, and ligatures found in several features are repeated.
    std::optional<std::vector<GSUBLigature>> ligatures =
        TGSUBccmpFeature(analysis_, table_, i).Ligatures();
    if (ligatures) all.insert(all.end(), ligatures->begin(), ligatures->end());
  }
  return all;
}

void TGSUBvertFeature::WriteMIF(FILE* stream) {
  WriteComments(stream, false);
  if (info_.readable && info_.lookupType == kSingleSubstitution && info_.subtableCount == 1) {
    // All lines are built before the heading is printed, so a failure midway leaves no heading
    // without its rules.
    std::optional<std::string> lines =
        SubstituteLines(info_.subtable, [this](uint16_t glyph) { return Label(glyph); });
    if (lines) {
      std::fputs(
          "Type\tNoncontextual\nName\tVertical Substitution\nNamecode\t4\n"
          "Setting\tVertical Substitution\nSettingcode\t0\nDefault\tyes\nOrientation\tV\n"
          "Forward\tyes\nExclusive\tno\n\n",
          stream);
      std::fputs(lines->c_str(), stream);
    }
  }
  std::fputc('\n', stream);
}

}  // namespace kolminspect
