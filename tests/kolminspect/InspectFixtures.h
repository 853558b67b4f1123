// Fonts for the coverage analyser's tests, made in code: the tables, in-memory font objects with
// their list entries, and font files to run the program on.
#ifndef KOLMINSPECT_TEST_INSPECT_FIXTURES_H
#define KOLMINSPECT_TEST_INSPECT_FIXTURES_H

#include <cstdlib>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseLookup.h"
#include "Kolm.h"
#include "KolmFont.h"
#include "MorphCompilerFixture.h"
#include "PlatformPaths.h"
#include "PostFixture.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace inspecttest {

using postfixture::Bytes;
using Tables = std::vector<kolmtest::SfntTable>;

inline Bytes Hhea(uint16_t metrics) {
  kolmtest::BigEndian b;
  b.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(1000).Zeros(20).U16(0).U16(metrics);
  return b;
}

inline Bytes Hmtx(const std::vector<uint16_t>& advances) {
  kolmtest::BigEndian b;
  for (uint16_t advance : advances) b.U16(advance).U16(0);
  return b;
}

// A version 2.0 'post' naming the glyphs in order (".notdef" by its standard index).
inline Bytes Post2Names(const std::vector<std::string>& names) {
  std::vector<uint16_t> indices;
  std::vector<std::string> strings;
  for (const std::string& name : names) {
    if (name == ".notdef") {
      indices.push_back(0);
    } else {
      indices.push_back(uint16_t(258 + strings.size()));
      strings.push_back(name);
    }
  }
  return postfixture::Post2(indices, strings);
}

// One Hangul syllable, U+AC01 on glyph 1, and a version 3.0 'post': a font without glyph names.
inline Tables HangulTables() {
  Tables tables = postfixture::Tables(2, postfixture::PostHeader(0x00030000),
                                      postfixture::Cmap({{0, 3, postfixture::Format4({{0xAC01, 1}})}}));
  tables.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  return tables;
}

// A small Latin font with glyph names: e and e acute (whose accent it lacks), a left parenthesis
// (whose mirror it lacks), an unencoded "uni00C5", a private-use glyph whose name needs escaping,
// two dashes (a named glyph group), metrics and a full name.
inline Tables LatinTables() {
  Tables tables = postfixture::Tables(
      9,
      Post2Names({".notdef", "space", "e", "eacute", "parenleft", "uni00C5", "a&b\"c", "hyphen",
                  "endash"}),
      postfixture::Cmap({{0, 3,
                          postfixture::Format4({{0x20, 1},
                                                {0x28, 4},
                                                {0x2D, 7},
                                                {0x65, 2},
                                                {0xE9, 3},
                                                {0x2013, 8},
                                                {0xE000, 6}})}}));
  tables.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  tables.push_back({kolmtest::Tag("hhea"), Hhea(9)});
  tables.push_back({kolmtest::Tag("hmtx"), Hmtx({500, 250, 450, 450, 300, 600, 500, 300, 500})});
  tables.push_back({kolmtest::Tag("name"),
                    kolmtest::NameTable({{3, 1, 0x409, 4, kolmtest::UTF16("Latin Fixture")}})});
  return tables;
}

// A font object over the tables with a list entry of its own, as the driver hands one to the
// analysis.
class AnalysedFont {
 public:
  explicit AnalysedFont(const Tables& tables) : font_(std::make_unique<postfixture::Font>(tables)) {
    entry_.font = font_->get();
    entry_.kind = kKolmEntryDataForkFont;
  }
  KolmFontListEntry* entry() { return &entry_; }

 private:
  std::unique_ptr<postfixture::Font> font_;
  KolmFontListEntry entry_{};
};

// Writes the font into the folder; its path.
inline std::string WriteFont(const kolmtest::ScratchDir& folder, const std::string& name,
                             const Tables& tables) {
  std::string path = folder.File(name);
  kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables));
  return path;
}

// Runs the built kolminspect in folder. Its database caches go to a folder of this test process:
// the user's cache folder is shared with every other build on the machine, whose databases may
// differ from this tree's.
inline kolmtest::RunResult RunInspect(const kolmtest::ScratchDir& folder,
                                      const std::vector<std::string>& args) {
  static const kolmtest::ScratchDir* cache = [] {
    auto* dir = new kolmtest::ScratchDir;
    setenv("XDG_CACHE_HOME", dir->path().c_str(), 1);
    return dir;
  }();
  (void)cache;
  kolmtest::RunOptions options;
  options.folder = folder.path();
  return kolmtest::RunProgram(KOLM_BINARY_DIR "/kolminspect/kolminspect", args, options);
}

// Points the framework's resources at a folder of fixtures beside links to the real databases,
// and the analyser's shared folder at another, until the end of the scope.
class DataFolders {
 public:
  DataFolders() {
    for (const char* name : {"UnicodeData.txt", "KolmDatabase.xml", "KolmGlyphPieces.plist"})
      std::filesystem::create_symlink(kolmtest::DataPath(std::string("../../resources/") + name),
                                      resources_.File(name));
    kolm::platform::SetResourceFolder(resources_.path());
    kolminspect::SetSharedDataFolder(shared_.path());
  }
  ~DataFolders() {
    kolm::platform::SetResourceFolder("");
    kolminspect::SetSharedDataFolder("");
  }
  const kolmtest::ScratchDir& resources() const { return resources_; }
  const kolmtest::ScratchDir& shared() const { return shared_; }

 private:
  kolmtest::ScratchDir resources_, shared_;
};

// A property list of the body (its root element).
inline void WritePlist(const std::string& path, const std::string& body) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
                     "\n</plist>\n";
  kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Compiles the text into a copy of the font (given a 'name' table when it has none, as the
// compiler needs one); the compiler's code.
inline int32_t CompileIntoCopy(Tables tables, const std::string& text) {
  bool hasName = false;
  for (const kolmtest::SfntTable& t : tables) hasName = hasName || t.tag == kolmtest::Tag("name");
  if (!hasName)
    tables.push_back({kolmtest::Tag("name"),
                      kolmtest::NameTable({{1, 0, 0, 1, "Copy"}, {3, 1, 0x409, 1, kolmtest::UTF16("Copy")}})});
  morxfixture::Font copy(tables);
  morxfixture::Compiled compiled = morxfixture::Compile(copy, text);
  for (const std::string& error : compiled.errors) ADD_FAILURE() << error;
  return compiled.code;
}

// The lines of the text that hold the needle.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  return lines;
}

// The tables of a font file.
inline Tables TablesOf(const std::vector<uint8_t>& bytes) {
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<uint8_t> copy = bytes;
  KmemHandle font = KolmNewFontFromPtr(copy.data(), 0, uint32_t(copy.size()), &usn);
  Tables tables;
  uint32_t count = font ? KolmCountFontTables(font, &usn) : 0;
  for (uint32_t i = 1; i <= count; ++i) {
    KolmFourCharCode tag = 0;
    uint32_t length = KolmGetFontTable(font, i, nullptr, &tag, &usn);
    std::vector<uint8_t> table(length);
    KolmGetFontTable(font, i, table.data(), &tag, &usn);
    tables.push_back({tag, table});
  }
  if (font) KolmDisposeFont(font, 0, &usn);
  EXPECT_EQ(usn.code, 0);
  return tables;
}

}  // namespace inspecttest

#endif
