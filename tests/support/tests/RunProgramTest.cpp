// The tests' program runner: output and status captured, input and folder given, time bounded.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::RunOptions;
using kolmtest::RunProgram;

TEST(RunProgram, CapturesBothStreamsAndTheExitCode) {
  kolmtest::RunResult run = RunProgram("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "out");
  EXPECT_EQ(run.err, "err");
}

TEST(RunProgram, RunsInTheFolderWithItsInput) {
  kolmtest::ScratchDir folder;
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("in.txt"), {'h', 'i'}));
  kolmtest::RunResult run =
      RunProgram("/bin/sh", {"-c", "cat; pwd"}, RunOptions{folder.path(), "in.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 2), "hi");
  EXPECT_NE(run.out.find(folder.path().substr(folder.path().rfind('/'))), std::string::npos);
}

// A program that keeps the processor busy is killed once it has used its bound; one that blocks
// without using it, once the clock backstop has passed.
TEST(RunProgram, ProgramPastItsBoundsIsKilled) {
  struct Case {
    const char* script;
    int clockLimit;
    const char* bound;
  };
  for (const Case& c : {Case{"while :; do :; done", 600, "1 s of processor time"},
                        Case{"exec sleep 30", 2, "2 s by the clock"}}) {
    RunOptions options;
    options.limit = std::chrono::seconds(1);
    options.clockLimit = std::chrono::seconds(c.clockLimit);
    kolmtest::RunResult run = RunProgram("/bin/sh", {"-c", c.script}, options);
    EXPECT_EQ(run.status, -1) << c.script;
    EXPECT_NE(run.err.find(std::string("time bound of ") + c.bound), std::string::npos) << run.err;
  }
}

TEST(RunProgram, MissingProgramOrInputFails) {
  EXPECT_EQ(RunProgram("/nonexistent/program", {}).status, 127);
  EXPECT_EQ(RunProgram("/bin/true", {}, RunOptions{"", "/nonexistent/input"}).status, 127);
}

TEST(RunProgram, CopiesAndListsTestFonts) {
  kolmtest::ScratchDir folder;
  std::vector<std::string> fonts = kolmtest::TestFontNames({".ttc"});
  ASSERT_FALSE(fonts.empty());
  std::string copy = kolmtest::CopyTestFont(folder, fonts[0], "x.ttc");
  EXPECT_EQ(copy, folder.File("x.ttc"));
  EXPECT_EQ(kolmtest::ReadFile(copy), kolmtest::ReadFile(kolmtest::DataPath("fonts/" + fonts[0])));
}

}  // namespace
