// kolminspect's 'GSUB' sections of the default Morph Input File over fonts with damaged 'GSUB'
// tables: each case must write its text or give one of the analyser's own exceptions, never a
// crash, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "../kolminspect/GSUBFixture.h"
#include "Damage.h"
#include "DefaultMIF.h"
#include "FontAnalysis.h"
#include "HostileInput.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "KolmTags.h"

namespace {

constexpr size_t kCases = 150;

TEST(DamagedGSUBTables, DefaultMIFSections) {
  kolminspect::Settings saved = kolminspect::gSettings;
  FILE* out = std::tmpfile();
  kolminspect::gSettings.log = out;
  std::vector<uint8_t> font = kolmtest::BuildSfnt(gsubfixture::GsubTables(gsubfixture::FixtureGsub()));
  std::vector<hostile::DamagedFont> cases = hostile::TableFieldExtremes(font, 128);
  std::vector<hostile::DamagedFont> cuts = hostile::TableLengthCuts(font);
  cases.insert(cases.end(), cuts.begin(), cuts.end());
  std::erase_if(cases, [](const hostile::DamagedFont& d) {
    return d.targets.size() != 1 || d.targets[0] != kolm::tag::GSUB;
  });
  ASSERT_FALSE(cases.empty());
  // Each case analyses the whole code space first; a spread of cases keeps the run short.
  size_t step = cases.size() / kCases + 1;
  for (size_t i = 0; i < cases.size(); i += step) {
    hostile::FontFromBytes bytes{cases[i].bytes};
    if (!bytes.font()) continue;
    KolmFontListEntry entry{};
    entry.font = bytes.font();
    entry.kind = kKolmEntryDataForkFont;
    try {
      kolminspect::TFontAnalysis analysis(&entry);
      USNBlock usn;
      ClearUSN(&usn);
      kolminspect::WriteGSUBMIF(analysis, out, &usn);
    } catch (const kolminspect::TKolmInspectException&) {
    }
  }
  std::fclose(out);
  kolminspect::gSettings = saved;
}

}  // namespace
