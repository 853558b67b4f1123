// The per-font test driver.
#include "FontTests.h"

#include "CheckSettings.h"
#include "DriverTexts.h"
#include "FontFacts.h"
#include "FontNames.h"
#include "GlyphOutline.h"
#include "Report.h"
#include "SbitProbe.h"
#include "TestTable.h"

namespace kolmcheck {
namespace {

// The 'sfnt' resource ID of a suitcase font; data-fork and collection fonts have none and show 0.
int SfntResourceID(const KolmFontListEntry& entry) {
  if (entry.kind == kKolmEntrySuitcaseMemory || entry.kind == kKolmEntrySuitcaseFile) {
    return entry.u.suitcase.resourceID;
  }
  return 0;
}

void PrintFontBanner(const KolmFontListEntry& entry, USNBlock* usn) {
  ClearUSN(usn);
  const std::string name = kolm::tools::FullNameUTF8(entry.font, usn);
  WriteFormatted(texts::kFontBanner, name.c_str(), SfntResourceID(entry));
}

void RunTableTests(const KolmFontListEntry& entry, uint32_t count, USNBlock* usn) {
  const CheckSettings& settings = Settings();
  // The tests of one font share one decision of its facts and one decoding of its glyphs.
  FontFactsScope facts(entry.font);
  GlyphSummaryScope glyphs(entry.font);
  for (size_t index = kFamilyTestIndex + 1; index < kTestCount; ++index) {
    if (!settings.testEnabled[index]) continue;
    ClearUSN(usn);
    const bool sbitOnly = IsSbitOnly(entry.font, usn) != 0;
    if ((index == kBhedTestIndex && sbitOnly) || (index == kHeadTestIndex && !sbitOnly)) {
      TestFontChecksum(entry, usn);
    }
    ClearUSN(usn);
    if (TableTest test = TableTestAt(index)) test(entry.font, count, usn);
  }
}

}  // namespace

void RunFontTests(const KolmFSSpec* file, KolmFontList list, uint32_t count, USNBlock* usn) {
  (void)file;
  ClearUSN(usn);
  if (Settings().testEnabled[kFamilyTestIndex]) {
    if (FamilyTest test = RegisteredFamilyTest()) test(list, count, usn);
  }
  for (uint32_t i = 0; i < count; ++i) {
    PrintFontBanner(list[i], usn);
    RunTableTests(list[i], count, usn);
  }
}

}  // namespace kolmcheck
