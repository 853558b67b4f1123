// A fuse killed with SIGKILL at many points leaves the font on disk either as it was or as the
// finished fuse writes it, byte for byte. The points are syscalls of the running kolmxml: the
// program runs under ptrace and is killed on entry to the chosen one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "TestSupport.h"

namespace {

const std::string kKolmxml = KOLM_BINARY_DIR "/kolmxml/kolmxml";

// A new empty folder for one run's temporary files. A run that is killed leaves its private
// folder, and the next run in the same folder would remove it first: more syscalls, and the
// kill points would move.
std::string FreshTempFolder(const kolmtest::ScratchDir& folder) {
  static int runs = 0;
  std::string path = folder.File("tmp" + std::to_string(runs++));
  mkdir(path.c_str(), 0700);
  return path;
}

// The cache folder of every run of the test: the runs must make the same syscalls, so the font
// folders they remember are their own, not those another test's configuration left.
std::string gCacheHome;

// Runs kolmxml with the arguments (its temporary folder under tmp). Under ptrace it stops on every syscall entry; it is killed on
// entry number killAt (counting from 0), or runs to its end when killAt is negative. Returns the
// syscall numbers it entered and sets exitCode (-1 when killed or stopped by a signal).
std::vector<long> RunKolmxml(const std::vector<std::string>& arguments, const std::string& tmp,
                             long killAt, bool traced, int& exitCode) {
  std::vector<long> syscalls;
  exitCode = -1;
  pid_t child = fork();
  if (child == 0) {
    // The leak checker cannot run under a tracer; the fuse's output is not wanted.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_CACHE_HOME", gCacheHome.c_str(), 1);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kKolmxml.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (traced) {
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      raise(SIGSTOP);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) return syscalls;
  int status = 0;
  if (!traced) {
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    return syscalls;
  }
  waitpid(child, &status, 0);  // the stop before exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  bool entering = true;
  int signal = 0;
  while (true) {
    ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    signal = 0;
    if (waitpid(child, &status, 0) < 0) break;
    if (WIFEXITED(status)) {
      exitCode = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int stop = WSTOPSIG(status);
    if (stop == (SIGTRAP | 0x80)) {
      if (entering) {
        user_regs_struct registers{};
        ptrace(PTRACE_GETREGS, child, nullptr, &registers);
        if (static_cast<long>(syscalls.size()) == killAt) {
          kill(child, SIGKILL);
          waitpid(child, &status, 0);
          break;
        }
        syscalls.push_back(static_cast<long>(registers.orig_rax));
      }
      entering = !entering;
    } else if (stop != SIGTRAP) {
      signal = stop;  // the program's own signals go on to it
    }
  }
  return syscalls;
}

// The entries to kill at: every one around the rename that ends the save, every sixth before
// that while the font is written, and a few spread over the start of the run.
std::vector<long> KillPoints(const std::vector<long>& syscalls) {
  long rename = -1;
  for (size_t i = 0; i < syscalls.size(); ++i) {
    long number = syscalls[i];
    if (number == SYS_rename || number == SYS_renameat || number == SYS_renameat2) rename = long(i);
  }
  std::vector<long> points;
  if (rename < 0) return points;
  long last = std::min<long>(long(syscalls.size()) - 1, rename + 3);
  for (long i = std::max(0L, rename - 12); i <= last; ++i) points.push_back(i);
  for (long i = std::max(0L, rename - 130); i < rename - 12; i += 6) points.push_back(i);
  for (long i = 0; i < 3; ++i) points.push_back(i * std::max(0L, rename - 130) / 3);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

TEST(KilledFuse, FontIsOldOrNewAfterSIGKILL) {
  ASSERT_EQ(access(kKolmxml.c_str(), X_OK), 0) << kKolmxml;
  kolmtest::ScratchDir folder;
  const std::string font = folder.File("font.ttf");
  const std::string dump = folder.File("head.xml");
  const std::string document = folder.File("added.xml");
  const std::vector<uint8_t> before = kolmtest::ReadFile(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  ASSERT_TRUE(kolmtest::WriteFile(font, before));

  // The fuse adds a table: the 'head' table's generic dump under a new tag.
  int exitCode = 0;
  RunKolmxml({"-g", "-t", "head", "-o", dump, font}, FreshTempFolder(folder), -1, false, exitCode);
  ASSERT_EQ(exitCode, 0);
  std::vector<uint8_t> bytes = kolmtest::ReadFile(dump);
  std::string text(bytes.begin(), bytes.end());
  size_t tag = text.find("tag=\"head\"");
  ASSERT_NE(tag, std::string::npos);
  text.replace(tag, 10, "tag=\"zzzz\"");
  ASSERT_TRUE(kolmtest::WriteFile(document, std::vector<uint8_t>(text.begin(), text.end())));
  const std::vector<std::string> fuse = {"-g", "-t", "zzzz", "-d", document, font};
  // A first fuse, into a copy, leaves the record of the font folders that every later run reads.
  gCacheHome = folder.File("cache");
  const std::string copy = folder.File("copy.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(copy, before));
  RunKolmxml({"-g", "-t", "zzzz", "-d", document, copy}, FreshTempFolder(folder), -1, false,
             exitCode);
  ASSERT_EQ(exitCode, 0);

  std::vector<long> syscalls = RunKolmxml(fuse, FreshTempFolder(folder), -1, true, exitCode);
  ASSERT_EQ(exitCode, 0);
  const std::vector<uint8_t> after = kolmtest::ReadFile(font);
  ASSERT_NE(after, before);
  std::vector<long> points = KillPoints(syscalls);
  ASSERT_GE(points.size(), 30u) << "the save was not found among " << syscalls.size() << " syscalls";

  size_t sawOld = 0, sawNew = 0;
  for (long point : points) {
    hostile::SharedCaseTimer().Start("fuse killed at syscall " + std::to_string(point));
    ASSERT_TRUE(kolmtest::WriteFile(font, before));
    RunKolmxml(fuse, FreshTempFolder(folder), point, true, exitCode);
    std::vector<uint8_t> onDisk = kolmtest::ReadFile(font);
    hostile::SharedCaseTimer().Stop();
    bool isOld = onDisk == before, isNew = onDisk == after;
    EXPECT_TRUE(isOld || isNew) << "killed at syscall " << point << " of " << syscalls.size()
                                << ": the font holds " << onDisk.size() << " bytes, neither file";
    sawOld += isOld;
    sawNew += isNew;
  }
  // The points reach both sides of the rename.
  EXPECT_GT(sawOld, 0u);
  EXPECT_GT(sawNew, 0u);
}

}  // namespace
