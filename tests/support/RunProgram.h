// Running a built program from a test: arguments, working folder, standard input, a bound on the
// processor time it may use, and the captured output and exit status; plus copies of the test
// fonts to run it on.
#ifndef KOLM_TEST_RUN_PROGRAM_H
#define KOLM_TEST_RUN_PROGRAM_H

#include <chrono>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace kolmtest {

struct RunResult {
  int status = -1;  // the exit code; -1 when the program did not exit normally or ran too long
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string folder;               // working folder; empty keeps the test's own
  std::string input = "/dev/null";  // standard input, relative to folder
  // The program is killed once it has used this much processor time: a hang keeps using the
  // processor, while a sound run on a busy machine only waits longer for it.
  std::chrono::seconds limit{300};
  // ... or once it has run this long by the clock (a program blocked without using the
  // processor); zero means kClockBackstopFactor times the limit.
  std::chrono::seconds clockLimit{0};
  std::vector<std::string> environment{};  // NAME=VALUE settings added to the test's own
  // Standard output goes to this file (/dev/full, say) instead of being captured; empty captures.
  std::string output{};
};

// How many times its processor-time bound a run may take by the clock before it counts as blocked.
constexpr int kClockBackstopFactor = 15;

// Runs program (a path) with the arguments and waits for it within its bounds.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the built kolmxml in folder; standard input from input (relative to folder).
RunResult RunKolmxml(const ScratchDir& folder, const std::vector<std::string>& args,
                     const std::string& input = "/dev/null");

// Runs the built kolmcompare in folder.
RunResult RunKolmcompare(const ScratchDir& folder, const std::vector<std::string>& args);

// The contents of a file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

// Copies tests/data/fonts/name into folder (as the name given by as, when not empty); its path.
std::string CopyTestFont(const ScratchDir& folder, const std::string& name,
                         const std::string& as = "");

// The file names in tests/data/fonts whose extension is one of extensions, sorted.
std::vector<std::string> TestFontNames(const std::vector<std::string>& extensions);

}  // namespace kolmtest

#endif
