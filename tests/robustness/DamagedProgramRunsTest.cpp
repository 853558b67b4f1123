// Whole programs on damaged input, each case within the case bound and without a sanitizer
// report: kolmxml as the built program (the table list, a dump into a file and a fuse into the
// damaged font), kolminspect writing every document it can, kolmaugment with damaged glyph-name
// files (-n) and uchrcompile on damaged, empty and missing layout files. A run that only reads
// leaves its input as it was; a failed fuse or enabling leaves the font as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "Damage.h"
#include "DamagedTexts.h"
#include "HostileInput.h"
#include "KolmAugment.h"
#include "KolmInspectDriver.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UchrCompiler.h"
#include "UchrElements.h"

namespace {

using hostile::DamagedFont;

constexpr char kFontName[] = "TestGLYFOne.ttf";

// About count cases spread over the font cut short, its directory at extremes and each table's
// length cut: the damage that reaches a program's opening of the file and its first reads.
std::vector<DamagedFont> Spread(const std::vector<uint8_t>& font, size_t count) {
  std::vector<DamagedFont> all =
      hostile::Truncations(font, hostile::TruncationLengths(font.size(), 4, font.size() / 8 + 1), true);
  for (auto* make : {hostile::DirectoryExtremes, hostile::TableLengthCuts}) {
    for (DamagedFont& damaged : make(font)) all.push_back(std::move(damaged));
  }
  std::vector<DamagedFont> picked;
  const size_t step = all.size() / count + 1;
  for (size_t i = 0; i < all.size(); i += step) picked.push_back(std::move(all[i]));
  return picked;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// The program's exit status is its own (0 or 1) and no sanitizer spoke.
void ExpectOwnEnd(const kolmtest::RunResult& run, const std::string& what) {
  EXPECT_TRUE(run.status == 0 || run.status == 1) << what << ": " << run.status << "\n" << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << what << "\n" << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << what << "\n" << run.err;
}

int RunMain(int (*program)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return program(int(argv.size()), argv.data());
}

TEST(DamagedProgramRuns, KolmxmlListsDumpsAndFuses) {
  kolmtest::ScratchDir folder;
  kolmtest::CopyTestFont(folder, kFontName, "sound.ttf");
  ASSERT_EQ(kolmtest::RunKolmxml(folder, {"-t", "head", "-o", "head.xml", "sound.ttf"}).status, 0);
  const std::string path = folder.File("damaged.ttf");
  struct KolmxmlRun {
    std::vector<std::string> args;
    bool fuse;  // a successful one changes the font: it runs last
  };
  const std::vector<KolmxmlRun> runs = {
      {{"-l", "damaged.ttf"}, false},
      {{"-t", "glyf", "-n", "-p", "-u", "-o", "glyf.xml", "damaged.ttf"}, false},
      {{"-t", "head", "-d", "head.xml", "damaged.ttf"}, true}};
  for (const DamagedFont& damaged : Spread(hostile::TestFont(kFontName), 16)) {
    ASSERT_TRUE(kolmtest::WriteFile(path, damaged.bytes));
    for (const KolmxmlRun& program : runs) {
      const std::string what = damaged.what + ": kolmxml" + Joined(program.args);
      hostile::SharedCaseTimer().Start(what);
      const kolmtest::RunResult run = kolmtest::RunKolmxml(folder, program.args);
      hostile::SharedCaseTimer().Stop();
      ExpectOwnEnd(run, what);
      if (!program.fuse || run.status != 0) { EXPECT_EQ(kolmtest::ReadFile(path), damaged.bytes) << what; }
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedProgramRuns, KolminspectWritesEveryDocument) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("damaged.ttf");
  const std::vector<std::string> args = {
      "kolminspect", "-c", folder.File("cmap.xml"), "-C", folder.File("cmappost.xml"),
      "-g", folder.File("add.xml"), "-j", folder.File("default.jif"), "-m", folder.File("default.mif"),
      "-p", folder.File("post.xml"), "-P", folder.File("prop.xml"), "-s", folder.File("sample.txt"),
      "-u", folder.File("unicode.txt"), "-z", folder.File("Zapf.xml"), "-o", folder.File("log.txt"),
      path};
  hostile::CapturedDiagnostics quiet;
  for (const DamagedFont& damaged : Spread(hostile::TestFont(kFontName), 24)) {
    ASSERT_TRUE(kolmtest::WriteFile(path, damaged.bytes));
    hostile::SharedCaseTimer().Start(damaged.what + ": kolminspect with every document");
    const int status = RunMain(kolminspect::RunKolmInspect, args);
    hostile::SharedCaseTimer().Stop();
    quiet.Take();
    EXPECT_TRUE(status == 0 || status == 1) << damaged.what << ": " << status;
    EXPECT_EQ(kolmtest::ReadFile(path), damaged.bytes) << damaged.what;
    if (::testing::Test::HasFailure()) return;
  }
}

// The names of TestGLYFOne.ttf's four glyphs, one a line, as kolmaugment -n reads them.
constexpr char kGlyphNames[] = ".notdef\ng\ncommaturnedabovecomb\ngcommaabove\n";

TEST(DamagedProgramRuns, KolmaugmentWithDamagedGlyphNameFiles) {
  std::vector<hostile::DamagedText> cases = hostile::CutAtEveryLineEnd(kGlyphNames);
  for (auto& more : {hostile::LinesDroppedOrRepeated(kGlyphNames),
                     hostile::TokensAtValues(kGlyphNames,
                                             {std::string(300, 'n'), "post4_", "post4_123456789",
                                              "a\x01z", "\xC3\x28", "\xFF\xFE", "//", "g"},
                                             1)}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  cases.push_back({"sound", kGlyphNames});
  const std::vector<uint8_t> font = hostile::TestFont(kFontName);
  kolmtest::ScratchDir folder;
  const std::string fontPath = folder.File("font.ttf");
  const std::string names = folder.File("names.txt");
  hostile::CapturedDiagnostics quiet;
  for (const hostile::DamagedText& text : cases) {
    ASSERT_TRUE(kolmtest::WriteFile(fontPath, font));
    ASSERT_TRUE(kolmtest::WriteFile(names, std::vector<uint8_t>(text.text.begin(), text.text.end())));
    hostile::SharedCaseTimer().Start(text.what + ": kolmaugment -n");
    testing::internal::CaptureStdout();
    const int status = RunMain(kolmaugment::RunKolmAugment, {"kolmaugment", "-n", names, fontPath});
    testing::internal::GetCapturedStdout();
    hostile::SharedCaseTimer().Stop();
    const std::string said = quiet.Take();
    EXPECT_TRUE(status == 0 || status == 1) << text.what << ": " << status;
    const std::vector<uint8_t> after = kolmtest::ReadFile(fontPath);
    if (text.what == "sound") { EXPECT_EQ(status, 0) << said; }
    if (status != 0) {
      EXPECT_EQ(after, font) << text.what;
      EXPECT_NE(said.find("ERROR"), std::string::npos) << text.what;
    } else {
      // A version 4 table from names of which only some carry the "post4_" prefix holds fewer
      // codes than glyphs: its dump fails with a message. Any other must dump.
      hostile::FontFromBytes enabled(after);
      ASSERT_NE(enabled.font(), nullptr) << text.what;
      hostile::ReadEveryPart(enabled.font());
      const bool dumped = !hostile::DumpToText(enabled.font(), kolm::tag::post, {}).empty();
      if (text.text.find("post4_") == std::string::npos) { EXPECT_TRUE(dumped) << text.what; }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DamagedProgramRuns, UchrcompileOnDamagedFiles) {
  const std::string layout = kolmtest::ReadText(KOLM_TEST_DATA_DIR "/keyboards/Golden.keylayout");
  ASSERT_FALSE(layout.empty());
  kolmtest::ScratchDir folder;
  std::vector<std::pair<std::string, std::string>> files = {{"empty", ""},
                                                            {"binary", std::string("\0\xFF<\x01", 4)}};
  for (size_t part = 1; part < 8; ++part) {
    files.push_back({"cut at " + std::to_string(part) + "/8", layout.substr(0, layout.size() * part / 8)});
  }
  std::vector<std::pair<std::string, std::string>> paths = {{"missing", folder.File("missing")},
                                                            {"a folder", folder.path()}};
  for (const auto& [what, text] : files) {
    const std::string path = folder.File("layout" + std::to_string(paths.size()));
    ASSERT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
    paths.push_back({what, path});
  }
  for (const auto& [what, path] : paths) {
    std::ostringstream out, errors;
    std::vector<uint8_t> data;
    std::string program = "uchrcompile", file = path;
    char* argv[] = {program.data(), file.data()};
    hostile::SharedCaseTimer().Start(what + ": uchrcompile");
    const int status = uchr::RunUchrCompile(2, argv, out, errors, data);
    hostile::SharedCaseTimer().Stop();
    if (status == uchr::kSucceeded) {
      EXPECT_FALSE(data.empty()) << what;
    } else {
      EXPECT_EQ(status, uchr::kFailed) << what;
      EXPECT_TRUE(data.empty()) << what;
      EXPECT_FALSE(errors.str().empty()) << what;
    }
  }
}

}  // namespace
