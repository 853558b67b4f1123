// Runs kolmcompare's per-table dumpers on the tables of a font: the dumpers must stay inside each
// table whatever it holds. A dumper may end with one of the tool's exceptions (a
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

// Each dumper with the tag of the table it is made for.
struct TaggedMaker {
  uint32_t tag;
  std::function<std::unique_ptr<kolmcompare::TTableDumper>(KmemHandle table, FILE* out)> make;
};

inline std::vector<TaggedMaker> DumperMakers(KmemHandle font) {
  using namespace kolmcompare;
  namespace t = kolm::tag;
  return {
      {t::cvt_, [](KmemHandle h, FILE* o) { return std::make_unique<TCVTTableDumper>(h, o); }},
      {t::EBSC, [](KmemHandle h, FILE* o) { return std::make_unique<TEBSCTableDumper>(h, o); }},
      {t::gvar, [](KmemHandle h, FILE* o) { return std::make_unique<TGVARTableDumper>(h, o); }},
      {t::hhea, [](KmemHandle h, FILE* o) { return std::make_unique<THHEATableDumper>(h, o); }},
      {t::hsty, [](KmemHandle h, FILE* o) { return std::make_unique<THSTYTableDumper>(h, o); }},
      {t::maxp, [](KmemHandle h, FILE* o) { return std::make_unique<TMAXPTableDumper>(h, o); }},
      {t::name, [](KmemHandle h, FILE* o) { return std::make_unique<TNAMETableDumper>(h, o); }},
      {t::vhea, [font](KmemHandle h, FILE* o) { return std::make_unique<TVHEATableDumper>(h, o, font); }},
      {t::feat, [font](KmemHandle h, FILE* o) { return std::make_unique<TFEATTableDumper>(h, o, font); }},
      {t::prop, [font](KmemHandle h, FILE* o) { return std::make_unique<TPROPTableDumper>(h, o, font); }},
      {t::mort, [font](KmemHandle h, FILE* o) { return std::make_unique<TMORTTableDumper>(h, o, font); }},
      {t::morx, [font](KmemHandle h, FILE* o) { return std::make_unique<TMORXTableDumper>(h, o, font); }},
      {t::hdmx, [](KmemHandle h, FILE* o) { return std::make_unique<THDMXTableDumper>(h, 300, o); }},
      {t::hmtx, [](KmemHandle h, FILE* o) { return std::make_unique<THMTXTableDumper>(h, nullptr, 100, 300, o); }},
      {t::vmtx, [](KmemHandle h, FILE* o) { return std::make_unique<TVMTXTableDumper>(h, nullptr, 3, 70000, o); }},
      {t::glyf, [font](KmemHandle h, FILE* o) { return std::make_unique<TGLYFTableDumper>(h, font, o); }},
      {t::loca, [font](KmemHandle h, FILE* o) { return std::make_unique<TLOCATableDumper>(font, h, o); }},
  };
}

// Dumps the font's tables; the number of dumps that ended with a tool exception. Without tags
// every dumper runs on every table (the 'glyf' and 'loca' dumpers, which read the font's glyphs
// whatever table they hold, once); with tags, each table of those tags gets the dumper made for it.
inline int RunEveryDumper(KmemHandle font, const std::vector<uint32_t>& tags = {}) {
  using namespace kolmcompare;
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t tables = KolmCountFontTables(font, &usn);
  if (usn.code != 0) return 0;
  const std::vector<TaggedMaker> makers = DumperMakers(font);
  FILE* out = std::fopen("/dev/null", "w");
  int refused = 0;
  bool glyphsDumped = false;
  for (uint32_t index = 1; index <= tables; ++index) {
    KolmFourCharCode tag = 0;
    ClearUSN(&usn);
    KolmGetFontTable(font, index, nullptr, &tag, &usn);
    if (usn.code != 0) continue;
    if (!tags.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) continue;
    for (const TaggedMaker& maker : makers) {
      bool fontWide = maker.tag == kolm::tag::glyf || maker.tag == kolm::tag::loca;
      if (tags.empty() ? (fontWide && glyphsDumped) : maker.tag != tag) continue;
      ClearUSN(&usn);
      KmemHandle table = KolmGetFontTableHandle(font, tag, nullptr, &usn);
      if (usn.code != 0 || table == nullptr) continue;
      try {
        std::unique_ptr<TTableDumper> dumper = maker.make(table, out);
        dumper->SetTableTag(tag);
        dumper->SetFont(font);
        dumper->Report();
      } catch (const TKolmCompareException&) {
        ++refused;
      }
    }
    glyphsDumped = true;
  }
  std::fclose(out);
  return refused;
}

}  // namespace kolmtest

#endif
