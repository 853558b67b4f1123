// The dumper factory.
#include "TableDumpers.h"

#include "KolmCompareErrors.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

// Byte offset in 'hhea' of the 16-bit count of glyphs that have both an advance and a side bearing
// in 'hmtx'.
constexpr size_t kLongMetricsCountOffset = 34;

}  // namespace

// Fetches the table, picks the class by tag, then gives the dumper its tag and font. A tag without
// a class of its own gets the base hex dump.
std::unique_ptr<TTableDumper> MakeTableDumper(KmemHandle font, uint32_t tag, FILE* output) {
  uint32_t size = 0;
  kolm::OwnedHandle table(Checked([&](USNBlock* usn) { return KolmGetFontTableHandle(font, tag, &size, usn); }));
  if (table == nullptr) return nullptr;
  uint32_t glyphs = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(font, usn); });
  // This and 'hhea' are fetched before the tag is examined, so a failure in reading either one
  // throws for every tag.
  kolm::OwnedHandle post(Checked([&](USNBlock* usn) {
    return KolmGetFontTableHandle(font, kolm::tag::post, nullptr, usn);
  }));
  kolm::OwnedHandle hhea(Checked([&](USNBlock* usn) {
    return KolmGetFontTableHandle(font, kolm::tag::hhea, nullptr, usn);
  }));
  std::unique_ptr<TTableDumper> dumper;
  uint16_t longMetrics = 0;
  switch (tag) {
    case kolm::tag::hhea: dumper = std::make_unique<THHEATableDumper>(table.release(), output); break;
    case kolm::tag::cvt_: dumper = std::make_unique<TCVTTableDumper>(table.release(), output); break;
    case kolm::tag::hdmx: dumper = std::make_unique<THDMXTableDumper>(table.release(), glyphs, output); break;
    case kolm::tag::maxp: dumper = std::make_unique<TMAXPTableDumper>(table.release(), output); break;
    case kolm::tag::name: dumper = std::make_unique<TNAMETableDumper>(table.release(), output); break;
    case kolm::tag::hmtx:
      // Without a count in 'hhea' every glyph is dumped as a side bearing alone.
      if (!kolm::HandleBytes(hhea.get()).U16(kLongMetricsCountOffset, longMetrics)) longMetrics = 0;
      // The table is released to the dumper, which then owns it; 'post' is only lent, because the
      // metrics dumper makes its own copy.
      dumper = std::make_unique<THMTXTableDumper>(table.release(), post.get(), longMetrics, glyphs, output);
      break;
    default: dumper = std::make_unique<TTableDumper>(table.release(), output, nullptr); break;
  }
  dumper->SetTableTag(tag);
  // The constructors above pass a null font to the base, so glyph and name lookups work only after
  // this call.
  dumper->SetFont(font);
  return dumper;
}

}  // namespace kolmcompare
