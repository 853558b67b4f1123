// 'loca': offsets ascending and inside 'glyf'.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr size_t kIndexToLocFormatOffset = 50;
constexpr size_t kNumGlyphsOffset = 4;

// Walks the glyph count + 1 entries the table holds; a table too short for them is checked as far
// as it goes.
void CheckLocaOffsets(KmemHandle font, const uint8_t* loca, USNBlock* usn) {
  uint8_t field[2];
  ClearUSN(usn);
  if (KolmFindFontTableParts(font, tag::head, kIndexToLocFormatOffset, 2, field, nullptr, usn) != 2) return;
  const int16_t format = int16_t(kolm::LoadU16(field));
  ClearUSN(usn);
  if (KolmFindFontTableParts(font, tag::maxp, kNumGlyphsOffset, 2, field, nullptr, usn) != 2) return;
  const uint32_t glyphCount = kolm::LoadU16(field);
  ClearUSN(usn);
  const uint32_t glyfLength = KolmFindFontTable(font, tag::glyf, nullptr, nullptr, usn);
  const kolm::ByteView view = BlockView(loca);
  for (uint32_t i = 0; i < glyphCount; ++i) {
    if (format == 0) {
      uint16_t entry = 0, next = 0;
      if (!view.U16(i * 2, entry) || !view.U16(i * 2 + 2, next)) return;
      if (entry > next) {
        ReportMessage(kError, "'loca' table is unsorted (glyphs %d [0x%08lX] > %d [0x%08lX])", int(i),
                      (unsigned long)entry, int(i + 1), (unsigned long)next);
      }
      if (uint32_t(entry) * 2 > glyfLength) {
        ReportMessage(kError, "'loca' table points beyond glyph table (glyph %d [0x%08lX] > [0x%08lX])", int(i),
                      (unsigned long)entry, (unsigned long)glyfLength);
      }
    } else {
      int32_t entry = 0, next = 0;
      if (!view.S32(size_t(i) * 4, entry) || !view.S32(size_t(i) * 4 + 4, next)) return;
      if (entry > next) {
        ReportMessage(kError, "'loca' table is unsorted (glyphs %d [0x%08lX] > %d [0x%08lX])", int(i),
                      (unsigned long)uint32_t(entry), int(i + 1), (unsigned long)uint32_t(next));
      }
      if (int64_t(entry) > int64_t(glyfLength)) {
        ReportMessage(kError, "'loca' table points beyond glyph table (glyph %d [0x%08lX] > [0x%08lX])", int(i),
                      (unsigned long)uint32_t(entry), (unsigned long)glyfLength);
      }
    }
  }
}

void TestLoca(KmemHandle font, uint32_t, USNBlock* usn) {
  if (IsSbitOnly(font, usn)) ReportMessage(kNotice, "'loca' table is not required for sbit only font.");
  else PrintTableStatus("loca", kTestingRequired);
  ClearUSN(usn);
  if (KolmGetFontFormat(font, usn) != tag::true_) {
    ReportMessage(kWarning, "Font is not a TrueType font. 'loca' table not present.");
    return;
  }
  ClearUSN(usn);
  const uint32_t length = KolmFindFontTable(font, tag::loca, nullptr, nullptr, usn);
  if (length == 0) return;
  BlockOwner loca(NewBlock(length));
  if (loca == nullptr) {
    ReportMessage(kInternalError, "Couldn't allocate memory for '%0.4s' table", "loca");
    return;
  }
  ClearUSN(usn);
  KolmFindFontTable(font, tag::loca, loca.get(), nullptr, usn);
  CheckLocaOffsets(font, loca.get(), usn);
  PrintTableStatus("loca", kTestComplete);
}

TableTestRegistration registration(tag::loca, TestLoca);

}  // namespace
}  // namespace kolmcheck
