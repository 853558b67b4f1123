// The font folders: fontconfig's font folders (not its configuration's), read through the font
// services, and remembered between runs for as long as what they were learnt from stands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FontFolder.h"
#include "FontFolderCache.h"
#include "FontServices.h"
#include "TestSupport.h"

namespace {

using kolm::platform::CachedFontFolders;

// Sets an environment variable for the life of the object; the old value comes back.
class Setting {
 public:
  Setting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    had_ = std::getenv(name) != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~Setting() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

// A configuration of files and folders in a scratch folder, a font folder reached through a
// link, and a learner that names them and counts its calls.
struct Configuration {
  kolmtest::ScratchDir dir;
  std::string cache = dir.File("cache/folders");
  std::string file = dir.File("etc/fonts.conf"), folder = dir.File("etc/conf.d");
  std::string fonts = dir.File("fonts"), link = dir.File("fonts-link");
  Setting home{"HOME", dir.File("home")};
  Setting xdg{"XDG_CONFIG_HOME", dir.File("home/.config")};
  int learnt = 0;

  Configuration() {
    for (const std::string& made : {folder, fonts, dir.File("other"), dir.File("cache"),
                                    dir.File("home/.config")})
      std::filesystem::create_directories(made);
    Append(file, "<fontconfig/>\n");
    std::filesystem::create_directory_symlink(fonts, link);
  }
  std::vector<std::string> Folders() {
    return CachedFontFolders(cache, [this](std::vector<std::string>& named,
                                           std::vector<std::string>& configuration) {
      ++learnt;
      named = {link};
      configuration = {file, folder};
      return true;
    });
  }
};

TEST(FontFolderCache, LearntAgainOnlyWhenWhatTheyWereLearntFromChanged) {
  struct Case {
    const char* what;
    std::function<void(Configuration&)> change;
    bool learntAgain;
  } cases[] = {
      {"nothing", [](Configuration&) {}, false},
      {"a font added to the font folder", [](Configuration& c) { Append(c.fonts + "/a.ttf", "x"); },
       false},
      {"a configuration file edited", [](Configuration& c) { Append(c.file, "<!-- -->\n"); }, true},
      {"a file added to a configuration folder",
       [](Configuration& c) { Append(c.folder + "/10-more.conf", "<fontconfig/>\n"); }, true},
      {"the user's configuration made",
       [](Configuration& c) {
         std::filesystem::create_directories(c.dir.File("home/.config/fontconfig"));
       },
       true},
      {"the user's old configuration file made",
       [](Configuration& c) { Append(c.dir.File("home/.fonts.conf"), "<fontconfig/>\n"); }, true},
      {"the font folder's link pointed elsewhere",
       [](Configuration& c) {
         std::filesystem::remove(c.link);
         std::filesystem::create_directory_symlink(c.dir.File("other"), c.link);
       },
       true},
      {"the record damaged", [](Configuration& c) { Append(c.cache, "folder /x\t/x\n"); }, true},
      {"the record cut short",
       [](Configuration& c) {
         std::filesystem::resize_file(c.cache, std::filesystem::file_size(c.cache) - 4);
       },
       true},
  };
  for (const Case& c : cases) {
    Configuration configuration;
    const std::vector<std::string> first = configuration.Folders();
    ASSERT_EQ(first, std::vector<std::string>{configuration.fonts}) << c.what;  // resolved
    EXPECT_EQ(configuration.Folders(), first) << c.what;
    EXPECT_EQ(configuration.learnt, 1) << c.what;
    c.change(configuration);
    configuration.Folders();
    EXPECT_EQ(configuration.learnt, c.learntAgain ? 2 : 1) << c.what;
  }
  // The environment fontconfig reads is part of what they were learnt from.
  Configuration configuration;
  configuration.Folders();
  {
    Setting file("FONTCONFIG_FILE", configuration.file);
    configuration.Folders();
  }
  EXPECT_EQ(configuration.learnt, 2);
}

TEST(FontFolderCache, NothingIsRememberedWhenTheConfigurationCannotBeRead) {
  Configuration configuration;
  auto fails = [](std::vector<std::string>&, std::vector<std::string>&) { return false; };
  EXPECT_TRUE(CachedFontFolders(configuration.cache, fails).empty());
  EXPECT_FALSE(std::filesystem::exists(configuration.cache));
}

// fontconfig's answers, remembered with the files and folders they depend on: given again by a
// later run (a fresh cache object reads the record) while those are as they were, never after
// any of them changed; negative answers alike.
TEST(FontAnswerCache, AnswersHoldOnlyWhileTheirSourcesAreAsTheyWere) {
  using kolm::platform::FontAnswerCache;
  using kolm::platform::InstalledFont;
  struct Case {
    const char* what;
    std::function<void(Configuration&)> change;
    bool kept;
  } cases[] = {
      {"nothing", [](Configuration&) {}, true},
      {"a font added to a font folder",
       [](Configuration& c) { Append(c.fonts + "/a.ttf", "x"); }, false},
      {"a configuration file edited", [](Configuration& c) { Append(c.file, "<!-- -->\n"); },
       false},
      {"the user's configuration made",
       [](Configuration& c) {
         std::filesystem::create_directories(c.dir.File("home/.config/fontconfig"));
       },
       false},
      {"the record cut short",
       [](Configuration& c) {
         std::filesystem::resize_file(c.cache, std::filesystem::file_size(c.cache) - 4);
       },
       false},
      {"a face index damaged",
       [](Configuration& c) {
         std::vector<uint8_t> record = kolmtest::ReadFile(c.cache);
         const std::string entry = "/fonts/Sans.ttf\t2";
         const auto at = std::search(record.begin(), record.end(), entry.begin(), entry.end());
         ASSERT_NE(at, record.end());
         record.insert(at + std::ptrdiff_t(entry.size()), uint8_t('x'));
         ASSERT_TRUE(kolmtest::WriteFile(c.cache, record));
       },
       false},
  };
  InstalledFont font;
  font.path = "/fonts/Sans.ttf";
  font.faceIndex = 2;
  for (const Case& c : cases) {
    Configuration configuration;
    const std::vector<std::string> watched = {configuration.file, configuration.folder,
                                              configuration.fonts};
    {
      FontAnswerCache run(configuration.cache);
      bool found = true;
      std::vector<InstalledFont> fonts;
      EXPECT_FALSE(run.Find("family Sans", found, fonts)) << c.what;
      run.Remember("family Sans", true, {font}, watched);
      run.Remember("family None", false, {}, watched);
    }
    c.change(configuration);
    FontAnswerCache later(configuration.cache);
    bool found = false;
    std::vector<InstalledFont> fonts;
    ASSERT_EQ(later.Find("family Sans", found, fonts), c.kept) << c.what;
    if (!c.kept) continue;
    EXPECT_TRUE(found);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].path, font.path);
    EXPECT_EQ(fonts[0].faceIndex, 2u);
    EXPECT_TRUE(later.Find("family None", found, fonts));
    EXPECT_FALSE(found);
    EXPECT_TRUE(fonts.empty());
  }
  // Another environment for fontconfig: the answers are not given.
  Configuration configuration;
  FontAnswerCache(configuration.cache).Remember("default", true, {font}, {configuration.file});
  Setting file("FONTCONFIG_FILE", configuration.file);
  bool found = false;
  std::vector<InstalledFont> fonts;
  EXPECT_FALSE(FontAnswerCache(configuration.cache).Find("default", found, fonts));
}

// The folders fontconfig's configuration names for fonts, without the subfolders a scan adds,
// and not the folders its configuration files live in.
TEST(FontServices, FontFoldersAreTheConfigurationsFontFolders) {
  kolmtest::FontFolder folder;
  std::filesystem::create_directories(folder.fonts() + "/sub");
  folder.Copy(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  const kolm::platform::FontServices* services = kolm::platform::LoadFontServices();
  ASSERT_NE(services, nullptr);
  std::vector<std::string> folders, configuration;
  services->FontFolderConfiguration(folders, configuration);
  EXPECT_EQ(folders, std::vector<std::string>{folder.fonts()});
  ASSERT_FALSE(configuration.empty());
  EXPECT_EQ(std::filesystem::path(configuration[0]).filename(), "fonts.conf");
}

}  // namespace
