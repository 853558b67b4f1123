// 'maxp': every field of the version 1.0 layout listed.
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

// Lists the fields the table holds: a short table (version 0.5) gets the lines of its own fields.
void TestMaxp(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner maxp(GetTableCopy(font, tag::maxp, usn));
  PrintTableStatus("maxp", kTestingRequired);
  if (maxp == nullptr) {
    PrintTableStatus("maxp", kRequiredNotPresent);
    return;
  }
  const kolm::ByteView view = BlockView(maxp.get());
  uint32_t version = 0;
  if (view.U32(OffsetOf(kMaxp, "version"), version)) ReportMessage(kInformation, "version: 0x%lx", (unsigned long)version);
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
