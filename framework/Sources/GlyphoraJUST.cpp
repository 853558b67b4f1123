// 'just' routines: the generic and the kashida justification tables built from a font's glyph
// properties, and the test for class state tables.
#include <initializer_list>
#include <vector>

#include "GlyphoraAATInternal.h"
#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmJUST.h"
#include "KolmOwners.h"
#include "KolmPROP.h"

// Builds 'just' tables by appending their parts in file order to a growing buffer, and tests
// existing ones for a class table. Both builders first split the glyphs into whitespace and other
// runs, then write a header, a lookup from glyph to width-delta cluster, and the clusters. The
// generic builder works out its one offset beforehand, while the kashida builder writes zeros and
// fills in the offsets once the parts are placed.
KOLM_SOURCE_FILE("Sources/GlyphoraJUST");

namespace {

using namespace kolm::aat;
using kolm::ByteView;

constexpr uint32_t kVersion = 0x00010000;
constexpr uint16_t kHorizontalOffset = 10;  // the one direction table follows the header
// Byte positions of the two direction offsets in the header, after the 4-byte version and 2-byte
// format.
constexpr size_t kHorizontalField = 6;
constexpr size_t kVerticalField = 8;
constexpr uint16_t kSegmentSize = 6;
constexpr uint16_t kEndMarker = 0xFFFF;

// Limits are 16.16 fixed-point numbers: 0x4000 is 0.25 and 0x1000 is 0.0625.
constexpr int32_t kOneEm = 0x00010000;
constexpr int32_t kQuarterEm = 0x00004000;
constexpr int32_t kSixteenthEm = 0x00001000;

// Offsets of the width-delta clusters from the start of the cluster table.
constexpr uint16_t kOtherCluster = 0;
// A cluster with one entry takes 28 bytes: 4 for the count and 24 for the entry. The first two
// clusters must keep exactly one entry each, or these offsets no longer hold.
constexpr uint16_t kWhitespaceCluster = 28;
constexpr uint16_t kKashidaCluster = 56;

constexpr uint16_t kGrowShrinkWhitespace = 1;
constexpr uint16_t kGrowShrinkOthers = 2;
constexpr uint16_t kAddGlyphAction = 1;
// Covers the whole record: class 2, type 2, this length 4, glyph 2 and a closing 2.
constexpr uint32_t kAddGlyphActionLength = 12;

struct Run {
  uint16_t first, last;
  bool whitespace;
};

// Glyphs 0 to glyphCount - 1 in runs of equal whitespace answers.
bool MakeGroupingList(uint16_t glyphCount, const void* propTable, std::vector<Run>& runs,
                      USNBlock* usn) {
  runs.clear();
  for (uint32_t g = 0; g < glyphCount; ++g) {
    const bool whitespace = KolmIsWhitespaceProp(propTable, uint16_t(g), usn) != 0;
    if (KOLM_FAILED(usn)) return false;
    // Answers no, yes, yes, no for glyphs 0 to 3 give the runs 0-0, 1-2 and 3-3. Runs come out
    // ascending and without gaps, as the segment lookup needs.
    if (runs.empty() || runs.back().whitespace != whitespace) runs.push_back({uint16_t(g), uint16_t(g), whitespace});
    else runs.back().last = uint16_t(g);
  }
  return true;
}

bool GlyphRuns(KmemHandle font, const void* propTable, uint32_t& glyphCount, std::vector<Run>& runs,
               USNBlock* usn) {
  glyphCount = uint16_t(KolmCountFontGlyphs(font, usn));
  return !KOLM_FAILED(usn) && MakeGroupingList(uint16_t(glyphCount), propTable, runs, usn);
}

// Writes 16 bytes, so the glyph lookup that follows starts at offset 16.
void AppendHeader(FTBHandle ftb, uint16_t widthDeltaOffset, USNBlock* usn) {
  FTBAppendLong(ftb, kVersion, usn);
  for (uint16_t field : {uint16_t(0), kHorizontalOffset, uint16_t(0),  // format, directions
                         uint16_t(0), widthDeltaOffset, uint16_t(0)})  // class, widths, postcomp
    FTBAppendShort(ftb, field, usn);
}

struct Entry {
  uint32_t justClass;
  int32_t beforeGrow, beforeShrink, afterGrow, afterShrink;
  uint16_t growFlags, shrinkFlags;
};

void AppendCluster(FTBHandle ftb, std::initializer_list<Entry> entries, USNBlock* usn) {
  FTBAppendLong(ftb, uint32_t(entries.size()), usn);
  for (const Entry& e : entries) {
    FTBAppendLong(ftb, e.justClass, usn);
    for (int32_t limit : {e.beforeGrow, e.beforeShrink, e.afterGrow, e.afterShrink})
      FTBAppendLong(ftb, uint32_t(limit), usn);
    FTBAppendShort(ftb, e.growFlags, usn);
    FTBAppendShort(ftb, e.shrinkFlags, usn);
  }
}

void Align(FTBHandle ftb, USNBlock* usn) { FTBForceAlignment(ftb, 4, usn); }

// A lookup of format 0: one value per glyph.
void AppendSimpleArray(FTBHandle ftb, const std::vector<uint16_t>& values, USNBlock* usn) {
  FTBAppendShort(ftb, 0, usn);
  for (uint16_t v : values) FTBAppendShort(ftb, v, usn);
}

// The kashida list's glyphs; -49 for one at or past the glyph count.
bool KashidaGlyphs(KmemHandle list, uint32_t glyphCount, std::vector<uint16_t>& glyphs, USNBlock* usn) {
  glyphs.clear();
  // No list means no kashida glyphs, which is not an error.
  if (!list) return true;
  const uint32_t size = KmemGetHandleSize(list, usn);
  if (KOLM_FAILED(usn)) return false;
  const auto* entries = reinterpret_cast<const uint16_t*>(*list);
  // The division ignores an odd last byte: 7 bytes hold 3 glyphs.
  for (uint32_t i = 0; i < size / sizeof(uint16_t); ++i) {
    if (entries[i] >= glyphCount) {
      KOLM_FAIL(usn, kErrBadGlyphIndex);
      return false;
    }
    glyphs.push_back(entries[i]);
  }
  return true;
}

}  // namespace

extern "C" {

KmemHandle KolmMakeGenericJustTable(KmemHandle font, const void* propTable, uint8_t othersFixed,
                                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t glyphCount = 0;
  std::vector<Run> runs;
  if (!GlyphRuns(font, propTable, glyphCount, runs, usn)) return nullptr;
  // The 34 bytes are 16 of header, 2 of lookup format, 10 of search header and 6 of end segment.
  // Two runs give 46, rounded to 48, which must match where the Align call below leaves the
  // buffer.
  const uint32_t widths = RoundUp4(uint32_t(34 + kSegmentSize * runs.size()));
  OwnedBuffer buffer = NewBuffer(widths + 2 * kWhitespaceCluster, usn);
  if (!buffer) return nullptr;
  FTBHandle ftb = buffer.get();
  AppendHeader(ftb, uint16_t(widths), usn);
  FTBAppendShort(ftb, 2, usn);
  AppendSearchHeader(ftb, kSegmentSize, uint16_t(runs.size()), usn);
  for (const Run& run : runs) {
    // A segment stores its last glyph before its first.
    FTBAppendShort(ftb, run.last, usn);
    FTBAppendShort(ftb, run.first, usn);
    FTBAppendShort(ftb, run.whitespace ? kWhitespaceCluster : kOtherCluster, usn);
  }
  // The closing segment is not included in the count given to the search header.
  for (uint16_t field : {kEndMarker, kEndMarker, uint16_t(0)}) FTBAppendShort(ftb, field, usn);
  Align(ftb, usn);
  // A nonzero othersFixed sets all four limits to zero, so only whitespace can stretch or shrink.
  const int32_t grow = othersFixed ? 0 : kOneEm, shrink = othersFixed ? 0 : -kQuarterEm;
  AppendCluster(ftb, {{0, grow, shrink, grow, shrink, kGrowShrinkOthers, kGrowShrinkOthers}}, usn);
  AppendCluster(ftb,
                {{0, kOneEm, -kQuarterEm, kOneEm, -kQuarterEm, kGrowShrinkWhitespace, kGrowShrinkWhitespace}},
                usn);
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}

KmemHandle KolmMakeKashidaJustTable(KmemHandle font, const void* propTable, KmemHandle classStateTable,
                                    KmemHandle kashidaGlyphs, uint16_t kashidaGlyph, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t glyphCount = 0;
  std::vector<Run> runs;
  std::vector<uint16_t> kashidas;
  if (!GlyphRuns(font, propTable, glyphCount, runs, usn) ||
      !KashidaGlyphs(kashidaGlyphs, glyphCount, kashidas, usn))
    return nullptr;
  ByteView classTable = kolm::HandleBytes(classStateTable);

  std::vector<uint16_t> clusters(glyphCount, kOtherCluster);
  for (const Run& run : runs)
    if (run.whitespace)
      for (uint32_t g = run.first; g <= run.last; ++g) clusters[g] = kWhitespaceCluster;
  // Runs after the whitespace pass, so a glyph that is both ends up in the kashida cluster.
  // KashidaGlyphs has already checked that each index is below the glyph count.
  for (uint16_t g : kashidas) clusters[g] = kKashidaCluster;

  OwnedBuffer buffer = NewBuffer(1024, usn);
  if (!buffer) return nullptr;
  FTBHandle ftb = buffer.get();
  // The offsets stay zero here and are set at the end, since the class table's length is the
  // caller's.
  AppendHeader(ftb, 0, usn);
  AppendSimpleArray(ftb, clusters, usn);
  Align(ftb, usn);
  const uint32_t classOffset = BufferLength(buffer);
  if (!classTable.empty()) FTBAppendData(ftb, classTable.data(), uint32_t(classTable.size()), usn);
  Align(ftb, usn);
  const uint32_t widthsOffset = BufferLength(buffer);
  constexpr int32_t s = kSixteenthEm;
  // The three clusters must be written in this order to land at 0, 28 and 56, the values stored in
  // the lookup above.
  AppendCluster(ftb, {{0, 0, 0, 0, 0, kGrowShrinkOthers, kGrowShrinkOthers}}, usn);
  AppendCluster(ftb, {{0, s, -s, s, -s, kGrowShrinkOthers, kGrowShrinkOthers}}, usn);
  AppendCluster(ftb,
                {{0, 0, 0, s, -s, kGrowShrinkWhitespace, kGrowShrinkWhitespace}, {1, 0, 0, s, -s, 0, 0}},
                usn);
  Align(ftb, usn);
  const uint32_t postcompOffset = BufferLength(buffer);
  // The action record follows the postcompensation lookup; kashida glyphs point at it.
  const uint32_t actionOffset = postcompOffset + RoundUp4(2 + 2 * glyphCount);
  std::vector<uint16_t> actions(glyphCount, 0);
  for (uint16_t g : kashidas) actions[g] = uint16_t(actionOffset - postcompOffset);
  AppendSimpleArray(ftb, actions, usn);
  Align(ftb, usn);
  FTBAppendLong(ftb, 2, usn);
  // The two action classes match the justification classes 0 and 1 of the kashida cluster's
  // entries.
  for (uint16_t actionClass : {0, 1}) {
    FTBAppendShort(ftb, actionClass, usn);
    FTBAppendShort(ftb, kAddGlyphAction, usn);
    FTBAppendLong(ftb, kAddGlyphActionLength, usn);
    FTBAppendShort(ftb, kashidaGlyph, usn);
    FTBAppendShort(ftb, 0, usn);
  }
  // The parts are found through 16-bit offsets: a table whose parts lie further out is refused
  // rather than stored with offsets that point elsewhere.
  if (actionOffset > 0xFFFF) {
    KOLM_FAIL(usn, kErrArrayBounds);
    return nullptr;
  }
  // Positions 10, 12 and 14 are the class, width-delta and postcompensation fields of the
  // direction table.
  FTBSetOffsetShort(ftb, 10, uint16_t(classOffset), usn);
  FTBSetOffsetShort(ftb, 12, uint16_t(widthsOffset), usn);
  FTBSetOffsetShort(ftb, 14, uint16_t(postcompOffset), usn);
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}

uint8_t KolmDoesJUSTHaveStateTables(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!kolm::font::ReadTableByTag(font, kolm::tag::just, bytes, usn)) return 0;
  ByteView just(bytes.data(), bytes.size());
  for (size_t field : {kHorizontalField, kVerticalField}) {
    uint16_t direction = 0, classTable = 0;
    // A direction offset of 0 means there is no such table, and classTable then stays 0. Otherwise
    // the class offset is the first 16 bits at that offset. Once the horizontal direction has one,
    // the vertical field is not read.
    if (!just.U16(field, direction) || (direction != 0 && !just.U16(direction, classTable))) {
      KOLM_FAIL(usn, kErrReadPastEnd);
      return 0;
    }
    if (classTable != 0) return 1;
  }
  return 0;
}

}  // extern "C"
