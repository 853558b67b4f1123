// The metamorphosis tracer over damaged 'morx' and 'mort' tables: every 16- and 32-bit field of
// the table at its extremes and the table cut short, in each test font with 'morx' and in the
// fixtures with every subtable kind. Each trace must end, within the case bound, with no
// sanitizer report; damaged data ends its subtable, never the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "MetamorphosisFixtures.h"
#include "MorphParser.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

// The characters the font maps, as UTF-16 ending with the terminator; a few letters when the
// font has no Unicode 'cmap'.
std::vector<uint16_t> MappedText(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  const uint32_t encoding = KolmFindFontUnicodeEncoding(font, &usn);
  uint32_t count = 0;
  uint16_t format = 0;
  KolmCGEntry* map = usn.code == 0 && encoding
                         ? KolmMakeCGArrayFromFont(font, encoding, &count, &format, &usn)
                         : nullptr;
  std::vector<uint16_t> text;
  for (uint32_t i = 0; map && i < count && text.size() < 64; ++i) {
    if (map[i].charCode < 0xD800 || (map[i].charCode > 0xDFFF && map[i].charCode < 0xFFFF)) {
      text.push_back(uint16_t(map[i].charCode));
    }
  }
  ClearUSN(&usn);
  KmemDisposePtr(map, &usn);
  if (text.empty()) text = {'a', 'b', 'c', 'd'};
  text.push_back(shapebench::kTextEnd);
  return text;
}

void TraceAll(const std::string& name, const std::vector<uint8_t>& sound, uint32_t tag) {
  std::vector<hostile::DamagedFont> cases = hostile::TableFieldExtremes(sound, 1024);
  const std::vector<hostile::DamagedFont> cuts = hostile::TableLengthCuts(sound);
  cases.insert(cases.end(), cuts.begin(), cuts.end());
  std::erase_if(cases, [tag](const hostile::DamagedFont& d) { return d.targets != std::vector{tag}; });
  ASSERT_FALSE(cases.empty()) << name;
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const hostile::DamagedFont& damaged : cases) {
    timer.Start(name + ": " + damaged.what);
    hostile::FontFromBytes font(damaged.bytes);
    if (!font.font()) continue;
    const std::vector<uint16_t> text = MappedText(font.font());
    std::ostringstream trace;
    USNBlock usn;
    ClearUSN(&usn);
    shapebench::TraceMetamorphosis(font.font(), 0, nullptr, text.data(), trace, &usn);
    ClearUSN(&usn);
    const shapebench::FeaturePair all[] = {{1, 2}, {3, 2}, {11, 0}};
    shapebench::RunMetamorphosis(font.font(), 3, all, text.data(), &usn);
  }
}

TEST(DamagedMetamorphosisTraces, TestFonts) {
  std::vector<std::string> names = kolmtest::TestFontNames({".ttf"});
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("TestMORX") && n != "aat-morx.ttf"; });
  for (const std::string& name : names) TraceAll(name, hostile::TestFont(name), kolmtest::Tag("morx"));
}

TEST(DamagedMetamorphosisTraces, EverySubtableKind) {
  for (bool extended : {true, false}) {
    const uint32_t tag = extended ? kolmtest::Tag("morx") : kolmtest::Tag("mort");
    TraceAll(hostile::TagText(tag) + " fixture",
             kolmtest::FixtureFont(tag, kolmtest::FixtureMetamorphosis(extended).table), tag);
  }
}

}  // namespace
