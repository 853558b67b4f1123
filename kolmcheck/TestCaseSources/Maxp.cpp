// 'maxp': every field of the version 1.0 layout listed.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

struct MaxpLine {
  size_t offset;
  const char* text;
};

constexpr size_t kMaxZonesOffset = 14;
constexpr MaxpLine kFieldLines[] = {
    {4, "number of glyphs in font: %d"},
    {6, "points in non-compound glyph: %d"},
    {8, "contours in non-compound glyph: %d"},
    {10, "points in compound glyph: %d"},
    {12, "contours in compound glyph: %d"},
    {kMaxZonesOffset, "zones: %d"},
    {16, "points used in Twilight Zone: %d"},
    {18, "number of Storage Area locations: %d"},
    {20, "number of FDEFs: %d"},
    {22, "number of IDEFs: %d"},
    {24, "maximum stack depth: %d"},
    {26, "byte count for glyph instructions: %d"},
    {28, "number of glyphs referenced at top level: %d"},
    {30, "levels of recursion: %d"},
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
  if (view.U32(0, version)) ReportMessage(kInformation, "version: 0x%lx", (unsigned long)version);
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
