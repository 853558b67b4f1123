// The multiscript enabler over fonts with damaged tables, every step switched on: each run must
// end, either enabling the font or failing with the font's tables as they were.
#include <gtest/gtest.h>

#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"

namespace {

constexpr size_t kCasesPerFont = 60;
constexpr uint32_t kEveryStep = kEMFAddUnicodeCmap | kEMFAddScriptCmaps |
                                kEMFRunAnalysis | kEMFMakeJust | kEMFMakeProp | kEMFMakeFdsc |
                                kEMFMakeKern | kEMFDoChecks;

TEST(DamagedEnablerFonts, AFailedRunLeavesTheTablesAsTheyWere) {
  for (const char* name : {"TestGLYFOne.ttf", "TestCMAPMacTurkish.ttf"}) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    std::vector<hostile::DamagedFont> cases = hostile::TableFieldExtremes(font, 64);
    std::vector<hostile::DamagedFont> cuts = hostile::TableLengthCuts(font);
    cases.insert(cases.end(), cuts.begin(), cuts.end());
    ASSERT_FALSE(cases.empty()) << name;
    const size_t step = cases.size() / kCasesPerFont + 1;
    for (size_t i = 0; i < cases.size(); i += step) {
      const hostile::DamagedFont& damaged = cases[i];
      hostile::SharedCaseTimer().Start(damaged.what);
      hostile::FontFromBytes bytes{damaged.bytes};
      if (!bytes.font()) continue;
      const auto before = hostile::TableBytes(bytes.font());
      EMFEnablerContext context{};
      context.font = bytes.font();
      context.flags = kEveryStep;
      context.familyResourceID = -1;
      USNBlock usn;
      ClearUSN(&usn);
      EnableMultiscriptFont(&context, &usn);
      if (usn.code != 0) {
        EXPECT_EQ(context.fontChanged, 0) << damaged.what;
        EXPECT_EQ(hostile::TableBytes(bytes.font()), before) << damaged.what << ": " << usn.code;
      }
      if (::testing::Test::HasFailure()) return;  // one broken case says enough
    }
  }
}

}  // namespace
