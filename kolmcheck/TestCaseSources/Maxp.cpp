// 'maxp': every field of the version 1.0 layout listed.
#include "FontFacts.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

struct MaxpLine {
  size_t offset;
  const char* text;
};

using kolm::layout::kMaxp;
using kolm::layout::OffsetOf;

constexpr size_t kMaxZonesOffset = OffsetOf(kMaxp, "maxZones");
// The versions and the size each has: 0.5 (numGlyphs only, fonts without 'glyf') and 1.0.
constexpr uint32_t kVersionHalf = 0x00005000;
constexpr uint32_t kVersionOne = 0x00010000;
constexpr size_t kVersionHalfSize = 6;
constexpr size_t kVersionOneSize = 32;
constexpr MaxpLine kFieldLines[] = {
    {OffsetOf(kMaxp, "numGlyphs"), "number of glyphs in font: %d"},
    {OffsetOf(kMaxp, "maxPoints"), "points in non-compound glyph: %d"},
    {OffsetOf(kMaxp, "maxContours"), "contours in non-compound glyph: %d"},
    {OffsetOf(kMaxp, "maxComponentPoints"), "points in compound glyph: %d"},
    {OffsetOf(kMaxp, "maxComponentContours"), "contours in compound glyph: %d"},
    {kMaxZonesOffset, "zones: %d"},
    {OffsetOf(kMaxp, "maxTwilightPoints"), "points used in Twilight Zone: %d"},
    {OffsetOf(kMaxp, "maxStorage"), "number of Storage Area locations: %d"},
    {OffsetOf(kMaxp, "maxFunctionDefs"), "number of FDEFs: %d"},
    {OffsetOf(kMaxp, "maxInstructionDefs"), "number of IDEFs: %d"},
    {OffsetOf(kMaxp, "maxStackElements"), "maximum stack depth: %d"},
    {OffsetOf(kMaxp, "maxSizeOfInstructions"), "byte count for glyph instructions: %d"},
    {OffsetOf(kMaxp, "maxComponentElements"), "number of glyphs referenced at top level: %d"},
    {OffsetOf(kMaxp, "maxComponentDepth"), "levels of recursion: %d"},
};

// The size the table's version gives it; 0 for a version without a known layout.
size_t VersionSize(uint32_t version) {
  if (version == kVersionOne) return kVersionOneSize;
  if (version == kVersionHalf) return kVersionHalfSize;
  return 0;
}

// Lists the fields the table holds: a short table (version 0.5) gets the lines of its own fields.
// A table shorter than its version's layout is an Error (readers refuse it); its fields are
// listed as far as it holds them.
void TestMaxp(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner maxp(GetTableCopy(font, tag::maxp, usn));
  PrintTableStatus("maxp", kTestingRequired);
  if (maxp == nullptr) {
    PrintTableStatus("maxp", kRequiredNotPresent);
    return;
  }
  const kolm::ByteView view = BlockView(maxp.get());
  // numGlyphs is judged once for every test that counts glyphs.
  ReportFault(FactsOf(font).glyphCount);
  uint32_t version = 0;
  if (!view.U32(OffsetOf(kMaxp, "version"), version)) {
    ReportTableTooShort("maxp", view.size(), kVersionHalfSize);
  } else {
    ReportMessage(kInformation, "version: 0x%lx", (unsigned long)version);
  }
  if (const size_t needed = VersionSize(version); view.size() < needed) {
    ReportMessage(kError, "'maxp' version %u.%u is too short: %lu bytes, %lu needed", unsigned(version >> 16),
                  unsigned((version & 0xFFFF) == 0x5000 ? 5 : 0), (unsigned long)view.size(), (unsigned long)needed);
  }
  USNBlock local;
  ClearUSN(&local);
  const bool hasGlyf = KolmFontHasTable(font, tag::glyf, &local);
  for (const MaxpLine& line : kFieldLines) {
    uint16_t value = 0;
    if (!view.U16(line.offset, value)) break;
    if (line.offset == kMaxZonesOffset && hasGlyf && value != 2) {
      ReportMessage(kWarning, "zones isn't set to 2: %d", int(value));
    } else {
      ReportMessage(kInformation, line.text, int(value));
    }
  }
  PrintTableStatus("maxp", kTestComplete);
}

TableTestRegistration registration(tag::maxp, TestMaxp);

}  // namespace
}  // namespace kolmcheck
