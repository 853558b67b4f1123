// kolminspect's font analysis and its documents over fonts with damaged tables: each case must
// give an analysis or one of the analyser's own exceptions, never a crash, a sanitizer report or
// a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Checks.h"
#include "Damage.h"
#include "FontAnalysis.h"
#include "GlyphAddList.h"
#include "HostileInput.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "KolmTags.h"
#include "TableDocuments.h"

namespace {

constexpr size_t kCasesPerFont = 100;

bool TargetsAnalysedTable(const hostile::DamagedFont& damaged) {
  for (uint32_t tag : damaged.targets)
    if (tag == kolm::tag::cmap || tag == kolm::tag::post || tag == kolm::tag::hhea ||
        tag == kolm::tag::hmtx || tag == kolm::tag::maxp)
      return true;
  return false;
}

TEST(DamagedFontAnalyses, TablesTheAnalysisReads) {
  kolminspect::Settings saved = kolminspect::gSettings;
  FILE* log = std::tmpfile();
  kolminspect::gSettings.log = log;
  kolminspect::gSettings.newGlyphs = true;
  kolminspect::gSettings.legacyEncodings = true;
  for (const char* name : {"TestCMAPMacTurkish.ttf", "TestGLYFOne.ttf"}) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    std::vector<hostile::DamagedFont> cases = hostile::TableFieldExtremes(font, 64);
    std::vector<hostile::DamagedFont> cuts = hostile::TableLengthCuts(font);
    cases.insert(cases.end(), cuts.begin(), cuts.end());
    std::erase_if(cases, [](const hostile::DamagedFont& d) { return !TargetsAnalysedTable(d); });
    ASSERT_FALSE(cases.empty()) << name;
    // One analysis reads the whole code space; a spread of about a hundred cases per font
    // keeps the run short.
    size_t step = cases.size() / kCasesPerFont + 1;
    for (size_t i = 0; i < cases.size(); i += step) {
      const hostile::DamagedFont& damaged = cases[i];
      hostile::FontFromBytes bytes{damaged.bytes};
      if (!bytes.font()) continue;
      KolmFontListEntry entry{};
      entry.font = bytes.font();
      entry.kind = kKolmEntryDataForkFont;
      try {
        kolminspect::TFontAnalysis analysis(&entry);
        for (uint32_t g = 0; g < analysis.GetGlyphCount() && g < 64; ++g) {
          analysis.GetGlyphData(uint16_t(g));
          analysis.FormatGlyphLabel(uint16_t(g));
        }
        analysis.WriteSmallCapsMIF(log);
        // Every document of the analysis; a failure is reported, never a crash.
        for (auto writer : {kolminspect::WriteUpdatedCmapXML, kolminspect::WriteGlyphNameCmapXML,
                            kolminspect::WritePostXML, kolminspect::WritePropXML,
                            kolminspect::WriteZapfXML}) {
          USNBlock usn;
          ClearUSN(&usn);
          writer(analysis, log, &usn);
        }
        USNBlock usn;
        ClearUSN(&usn);
        kolminspect::WriteGlyphAddList(analysis, log, nullptr, &usn);
      } catch (const kolminspect::TKolmInspectException&) {
      }
    }
  }
  std::fclose(log);
  kolminspect::gSettings = saved;
}

}  // namespace
