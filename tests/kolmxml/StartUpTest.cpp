// What a run loads: only the libraries of the services it uses. fontconfig and FreeType come
// with the font services, on first use; a fuse learns the font folders from a record of an
// earlier run and refuses a font that lies directly in one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "FontFolder.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

const std::string kKolmxml = KOLM_BINARY_DIR "/kolmxml/kolmxml";

// The shared libraries the run loaded (the dynamic loader's own account of them).
std::set<std::string> LoadedLibraries(const kolmtest::RunResult& run) {
  std::set<std::string> names;
  static const std::regex kLoaded("file=([^ \\[]+)");
  for (auto at = std::sregex_iterator(run.err.begin(), run.err.end(), kLoaded);
       at != std::sregex_iterator(); ++at) {
    names.insert((*at)[1]);
  }
  return names;
}

bool LoadsAny(const std::set<std::string>& loaded, const std::vector<std::string>& stems) {
  for (const std::string& name : loaded) {
    for (const std::string& stem : stems) {
      if (name.find(stem) != std::string::npos) return true;
    }
  }
  return false;
}

const std::vector<std::string> kFontLibraries = {"libfontconfig", "libfreetype", "libharfbuzz",
                                                 "libKolmPlatformFonts"};

kolmtest::RunResult RunKolmxmlWith(const kolmtest::ScratchDir& folder,
                                   const std::vector<std::string>& args,
                                   std::vector<std::string> environment = {}) {
  kolmtest::RunOptions options{folder.path()};
  options.environment = std::move(environment);
  options.environment.push_back("XDG_CACHE_HOME=" + folder.File("cache"));
  return kolmtest::RunProgram(kKolmxml, args, options);
}

TEST(KolmxmlStartUp, TheVersionLoadsNoFontLibrary) {
  kolmtest::ScratchDir folder;
  kolmtest::RunResult run = RunKolmxmlWith(folder, {"-V"}, {"LD_DEBUG=files"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::set<std::string> loaded = LoadedLibraries(run);
  ASSERT_TRUE(LoadsAny(loaded, {"libKolm"})) << run.err;
  EXPECT_FALSE(LoadsAny(loaded, kFontLibraries)) << run.err;
}

// A fuse loads fontconfig only to learn the font folders, and only while no earlier run has
// left their record; a font directly in one of them is refused for writing, one in a subfolder
// is not.
TEST(KolmxmlStartUp, AFuseLearnsTheFontFoldersOnce) {
  kolmtest::FontFolder fonts;
  kolmtest::ScratchDir folder;
  const std::string direct = fonts.Copy(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  const std::string nested = fonts.fonts() + "/sub/TestGLYFOne.ttf";
  std::filesystem::create_directories(fonts.fonts() + "/sub");
  std::filesystem::copy_file(direct, nested);
  const std::string document = folder.File("head.xml");
  ASSERT_EQ(RunKolmxmlWith(folder, {"-g", "-t", "head", "-o", document, nested}).status, 0);

  const std::vector<std::string> fuse = {"-g", "-t", "head", "-d", document, nested};
  kolmtest::RunResult first = RunKolmxmlWith(folder, fuse, {"LD_DEBUG=files"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(LoadsAny(LoadedLibraries(first), {"libfontconfig"})) << first.err;
  kolmtest::RunResult again = RunKolmxmlWith(folder, fuse, {"LD_DEBUG=files"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(LoadsAny(LoadedLibraries(again), kFontLibraries)) << again.err;

  const std::vector<uint8_t> before = kolmtest::ReadFile(direct);
  kolmtest::RunResult refused =
      RunKolmxmlWith(folder, {"-g", "-t", "head", "-d", document, direct});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("An attempt was made to open a font in the Fonts folder for writing."),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(kolmtest::ReadFile(direct), before);
}

}  // namespace
