// Runs every per-table dumper of kolmcompare on every table of a font: the dumpers must stay
// inside each table whatever it holds. A dumper may end with one of the tool's exceptions (a
// framework call that refused the table); anything else fails the caller's test.
#ifndef KOLM_TESTS_EVERY_DUMPER_H
#define KOLM_TESTS_EVERY_DUMPER_H

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmCompareErrors.h"
#include "KolmTags.h"
#include "TableDumpers.h"

namespace kolmtest {

// The number of dumps that ended with a tool exception. With tags given, only the tables of those
// tags are dumped (and the glyphs only when one of them is 'glyf', 'loca', 'head' or 'maxp').
inline int RunEveryDumper(KmemHandle font, const std::vector<uint32_t>& tags = {}) {
  using namespace kolmcompare;
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t tables = KolmCountFontTables(font, &usn);
  if (usn.code != 0) return 0;
  using Maker = std::function<std::unique_ptr<TTableDumper>(KmemHandle table, FILE* out)>;
  const std::vector<Maker> makers = {
      [](KmemHandle t, FILE* o) { return std::make_unique<TCVTTableDumper>(t, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<TEBSCTableDumper>(t, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<TGVARTableDumper>(t, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<THHEATableDumper>(t, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<THSTYTableDumper>(t, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<TMAXPTableDumper>(t, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<TNAMETableDumper>(t, o); },
      [font](KmemHandle t, FILE* o) { return std::make_unique<TVHEATableDumper>(t, o, font); },
      [font](KmemHandle t, FILE* o) { return std::make_unique<TFEATTableDumper>(t, o, font); },
      [font](KmemHandle t, FILE* o) { return std::make_unique<TPROPTableDumper>(t, o, font); },
      [font](KmemHandle t, FILE* o) { return std::make_unique<TMORTTableDumper>(t, o, font); },
      [font](KmemHandle t, FILE* o) { return std::make_unique<TMORXTableDumper>(t, o, font); },
      [](KmemHandle t, FILE* o) { return std::make_unique<THDMXTableDumper>(t, 300, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<THMTXTableDumper>(t, nullptr, 100, 300, o); },
      [](KmemHandle t, FILE* o) { return std::make_unique<TVMTXTableDumper>(t, nullptr, 3, 70000, o); },
  };
  // The 'glyf' and 'loca' dumpers read the font's glyphs whatever table they hold: once a font.
  const std::vector<Maker> fontWide = {
      [font](KmemHandle t, FILE* o) { return std::make_unique<TGLYFTableDumper>(t, font, o); },
      [font](KmemHandle t, FILE* o) { return std::make_unique<TLOCATableDumper>(font, t, o); },
  };
  auto wanted = [&](uint32_t tag) { return tags.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end(); };
  bool glyphs = wanted(kolm::tag::glyf) || wanted(kolm::tag::loca) || wanted(kolm::tag::head) ||
                wanted(kolm::tag::maxp);
  FILE* out = std::fopen("/dev/null", "w");
  int refused = 0;
  for (uint32_t index = 1; index <= tables; ++index) {
    KolmFourCharCode tag = 0;
    ClearUSN(&usn);
    KolmGetFontTable(font, index, nullptr, &tag, &usn);
    if (usn.code != 0 || !wanted(tag)) continue;
    std::vector<Maker> all = makers;
    if (glyphs) all.insert(all.end(), fontWide.begin(), fontWide.end());
    glyphs = false;
    for (const Maker& make : all) {
      ClearUSN(&usn);
      KmemHandle table = KolmGetFontTableHandle(font, tag, nullptr, &usn);
      if (usn.code != 0 || table == nullptr) continue;
      try {
        std::unique_ptr<TTableDumper> dumper = make(table, out);
        dumper->SetTableTag(tag);
        dumper->SetFont(font);
        dumper->Report();
      } catch (const TKolmCompareException&) {
        ++refused;
      }
    }
  }
  std::fclose(out);
  return refused;
}

}  // namespace kolmtest

#endif
