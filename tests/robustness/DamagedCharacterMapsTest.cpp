// kolminspect's character map read from fonts with damaged 'cmap' tables: each case must give a
// map or one of the analyser's own exceptions, never a crash, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CharGlyph.h"
#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmInspectExceptions.h"
#include "KolmTags.h"

namespace {

// Reads the map of every case; returns how many were refused with an exception.
size_t ReadAll(const std::vector<hostile::DamagedFont>& cases) {
  size_t refused = 0;
  for (const hostile::DamagedFont& damaged : cases) {
    hostile::FontFromBytes font{damaged.bytes};
    if (!font.font()) continue;
    try {
      kolminspect::TCharGlyphArray map(font.font());
      // Whatever was read, the character order answers for every pair (a damaged subtable
      // may map a character to glyph 0xFFFF itself).
      for (uint32_t i = 0; i < map.GetCount(); ++i) {
        kolminspect::TCharGlyph pair = map[i];
        EXPECT_TRUE(map.FindGlyph(pair.GetCharacter()) != kolminspect::kNoGlyph ||
                    pair.GetGlyph() == kolminspect::kNoGlyph)
            << damaged.what;
      }
    } catch (const kolminspect::TKolmInspectException&) {
      ++refused;
    }
  }
  return refused;
}

std::vector<hostile::DamagedFont> CmapOnly(std::vector<hostile::DamagedFont> cases) {
  std::erase_if(cases, [](const hostile::DamagedFont& d) {
    return d.targets.size() != 1 || d.targets[0] != kolm::tag::cmap;
  });
  return cases;
}

TEST(DamagedCharacterMaps, FieldsAtExtremesAndCutTables) {
  for (const char* name : {"TestCMAP14.otf", "TestCMAPMacTurkish.ttf", "TestGLYFOne.ttf"}) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    std::vector<hostile::DamagedFont> cases = CmapOnly(hostile::TableFieldExtremes(font, 64));
    std::vector<hostile::DamagedFont> cuts = CmapOnly(hostile::TableLengthCuts(font));
    cases.insert(cases.end(), cuts.begin(), cuts.end());
    ASSERT_FALSE(cases.empty()) << name;
    EXPECT_GT(ReadAll(cases), 0u) << name;
  }
}

}  // namespace
