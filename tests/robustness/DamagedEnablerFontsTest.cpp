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
      EMFEnablerContext context{};
      context.flags = kEveryStep;
      context.familyResourceID = -1;
      const hostile::EnablerResult result = hostile::EnableFontFromBytes(damaged.bytes, context);
      EXPECT_TRUE(result.restored) << damaged.what << ": " << result.code;
      if (::testing::Test::HasFailure()) return;  // one broken case says enough
    }
  }
}

}  // namespace
