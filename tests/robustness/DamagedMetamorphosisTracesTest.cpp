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
#include "MorphTrace.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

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
    std::vector<uint16_t> text = hostile::MappedText(font.font(), 64);
    text.push_back(kolm::trace::kTextEnd);
    std::ostringstream trace;
    USNBlock usn;
    ClearUSN(&usn);
    kolm::trace::TraceMetamorphosis(font.font(), 0, nullptr, text.data(), trace, &usn);
    ClearUSN(&usn);
    const kolm::trace::FeaturePair all[] = {{1, 2}, {3, 2}, {11, 0}};
    kolm::trace::RunMetamorphosis(font.font(), 3, all, text.data(), &usn);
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
