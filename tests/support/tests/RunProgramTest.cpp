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

TEST(RunProgram, ProgramPastTheTimeBoundIsKilled) {
  RunOptions options;
  options.limit = std::chrono::seconds(1);
  kolmtest::RunResult run = RunProgram("/bin/sh", {"-c", "exec sleep 30"}, options);
  EXPECT_EQ(run.status, -1);
  EXPECT_NE(run.err.find("time bound"), std::string::npos);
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
