// 'loca': an entry for every glyph and one after, ascending and inside 'glyf'.
#include "FontFacts.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;


// Every glyph needs its own entry and the one after it, which ends its data; an entry that
// points past 'glyf', the last one too, sends a reader outside the table. A table too short for
// the glyph count is reported and checked as far as it goes.
void CheckLocaOffsets(KmemHandle font, const uint8_t* loca, USNBlock* usn) {
  FontFacts& facts = FactsOf(font);
  // A 'head' or 'maxp' too short for its field (its own test says so) leaves nothing to check.
  if (!facts.longLocaOffsets.value && facts.longLocaOffsets.fault.empty()) return;
  if (!facts.glyphCount.value || !Usable(facts.longLocaOffsets, "'loca' entries")) return;
  const int format = *facts.longLocaOffsets.value ? 1 : 0;
  const uint32_t glyphCount = *facts.glyphCount.value;
  ClearUSN(usn);
  const uint32_t glyfLength = KolmFindFontTable(font, tag::glyf, nullptr, nullptr, usn);
  const kolm::ByteView view = BlockView(loca);
  const size_t entrySize = format == 0 ? 2 : 4;
  const size_t entries = view.size() / entrySize;
  if (entries < size_t(glyphCount) + 1) {
    ReportMessage(kError, "'loca' table too short for the glyph count: %lu entries, %lu needed (maxp numGlyphs %lu)",
                  (unsigned long)entries, (unsigned long)glyphCount + 1, (unsigned long)glyphCount);
  }
  // An entry as stored (short entries not yet doubled) and the byte offset it stands for.
  auto entryAt = [&](uint32_t i, uint32_t& stored, int64_t& offset) {
    if (format == 0) {
      uint16_t value = 0;
      if (!view.U16(size_t(i) * 2, value)) return false;
      stored = value;
      offset = int64_t(value) * 2;
    } else {
      int32_t value = 0;
      if (!view.S32(size_t(i) * 4, value)) return false;
      stored = uint32_t(value);
      offset = value;
    }
    return true;
  };
  auto checkBound = [&](uint32_t i, uint32_t stored, int64_t offset) {
    if (offset > int64_t(glyfLength)) {
      ReportMessage(kError, "'loca' table points beyond glyph table (glyph %d [0x%08lX] > [0x%08lX])", int(i),
                    (unsigned long)stored, (unsigned long)glyfLength);
    }
  };
  uint32_t entry = 0;
  int64_t offset = 0;
  if (!entryAt(0, entry, offset)) return;
  for (uint32_t i = 0; i < glyphCount; ++i) {
    uint32_t next = 0;
    int64_t nextOffset = 0;
    const bool hasNext = entryAt(i + 1, next, nextOffset);
    if (hasNext && offset > nextOffset) {
      ReportMessage(kError, "'loca' table is unsorted (glyphs %d [0x%08lX] > %d [0x%08lX])", int(i),
                    (unsigned long)entry, int(i + 1), (unsigned long)next);
    }
    checkBound(i, entry, offset);
    if (!hasNext) return;
    entry = next;
    offset = nextOffset;
  }
  checkBound(glyphCount, entry, offset);
}

void TestLoca(KmemHandle font, uint32_t, USNBlock* usn) {
  if (IsSbitOnly(font, usn)) ReportMessage(kNotice, "'loca' table is not required for sbit only font.");
  else PrintTableStatus("loca", kTestingRequired);
  ClearUSN(usn);
  if (KolmGetFontFormat(font, usn) != tag::true_) {
    // PostScript outlines have no 'loca' to check.
    ReportMessage(HasOnlyCffOutlines(font) ? kInformation : kWarning,
                  "Font is not a TrueType font. 'loca' table not present.");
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
