// kolmcatalog over a font folder of damaged fonts: every column asked for, each font opened by
// fontconfig and FreeType and its name records converted. The run must end with a status of its
// own (0, or 1 after a reported failure) and no sanitizer report.
#include <gtest/gtest.h>

#include <string>

#include "Damage.h"
#include "FontFolder.h"
#include "Checks.h"
#include "RunProgram.h"

namespace {

TEST(DamagedInstalledFonts, CatalogListsOrRefusesEach) {
  kolmtest::FontFolder folder;
  const std::vector<uint8_t> sound = hostile::TestFont("TestGLYFOne.ttf");
  std::vector<hostile::DamagedFont> damaged = hostile::TableFieldExtremes(sound, 16);
  for (auto& cut : hostile::Truncations(sound, hostile::TruncationLengths(sound.size(), 16, 97),
                                        true)) {
    damaged.push_back(std::move(cut));
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    folder.Add("damaged" + std::to_string(i) + ".ttf", damaged[i].bytes);
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-p", "-f", "-u", "-r", "-l", "-i", "-m", "-q", "-U", "41"},
           {"-F", "-f", "-U", "1F600"}}) {
    const kolmtest::RunResult run = kolmtest::RunProgram(
        std::string(KOLM_BINARY_DIR) + "/kolmcatalog/kolmcatalog", args);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind("Font\tID", 0), 0u);
  }
}

}  // namespace
