// The safe-file layer inside one process: the writer's lock passes to the file a save puts in
// place, an output file replaces its target only when committed, an output that names an input is
// found, and what a writer killed with SIGKILL left beside its target is removed only once the
// writer is gone; and which files are write-protected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "SafeFiles.h"
#include "TestSupport.h"

namespace {

using kolm::platform::SafeStatus;

TEST(SafeFiles, WritersLockPassesToTheSavedFile) {
  kolmtest::ScratchDir dir;
  const std::string path = dir.File("font.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(path, {1, 2, 3}));
  SafeStatus status;
  int first = kolm::platform::OpenBoundFile(path, true, status);
  ASSERT_GE(first, 0);
  EXPECT_LT(kolm::platform::OpenBoundFile(path, true, status), 0);
  EXPECT_EQ(status, SafeStatus::kBusy);

  const char bytes[] = "new";
  int saved = kolm::platform::ReplaceBoundFileWithData(first, bytes, 3, status);
  ASSERT_GE(saved, 0) << kolm::platform::SafeStatusText(status);
  kolm::platform::CloseBoundFile(first);
  EXPECT_EQ(kolmtest::ReadFile(path), std::vector<uint8_t>({'n', 'e', 'w'}));
  // The old file's lock went with it; the new one is held by the writer that saved it.
  EXPECT_LT(kolm::platform::OpenBoundFile(path, true, status), 0);
  EXPECT_EQ(status, SafeStatus::kBusy);
  kolm::platform::CloseBoundFile(saved);
  int next = kolm::platform::OpenBoundFile(path, true, status);
  EXPECT_GE(next, 0);
  kolm::platform::CloseBoundFile(next);
}

TEST(SafeFiles, OutputReplacesItsTargetOnlyWhenCommitted) {
  kolmtest::ScratchDir dir;
  const std::string path = dir.File("out.xml");
  ASSERT_TRUE(kolmtest::WriteFile(path, {'o', 'l', 'd'}));
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  for (bool commit : {false, true}) {
    kolm::platform::OutputFile output;
    ASSERT_EQ(output.Open(path), SafeStatus::kOk);
    std::fputs("new", output.stream());
    if (commit) EXPECT_TRUE(output.Commit());
    else output.Abandon();
    EXPECT_EQ(kolmtest::ReadFile(path),
              std::vector<uint8_t>(commit ? std::vector<uint8_t>{'n', 'e', 'w'}
                                          : std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(SafeFiles, OutputNamingAnInputIsFoundThroughLinks) {
  kolmtest::ScratchDir dir;
  const std::string font = dir.File("f.ttf"), other = dir.File("g.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(font, {1}));
  ASSERT_TRUE(kolmtest::WriteFile(other, {1}));
  ASSERT_EQ(symlink("f.ttf", dir.File("soft").c_str()), 0);
  ASSERT_EQ(link(font.c_str(), dir.File("hard").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const std::vector<kolm::platform::RunFile> inputs = {{dir.File("fifo"), "script"},
                                                       {font, "font file"}};
  struct Case {
    std::string output;
    bool names;
  };
  const Case cases[] = {{font, true},           {dir.File("soft"), true}, {dir.File("hard"), true},
                        {other, false},         {dir.File("new"), false}, {dir.File("fifo"), false},
                        {"/dev/stdout", false}};
  for (const Case& c : cases) {
    std::string clash = kolm::platform::OutputNamingInput({{c.output, "log file"}}, inputs);
    EXPECT_EQ(clash.empty(), !c.names) << c.output;
    if (c.names) {
      EXPECT_EQ(clash, "The log file \"" + c.output + "\" is the font file \"" + font +
                           "\"; nothing was written.");
    }
  }
}

// The names in the folder that the layer gives files written beside their targets.
std::vector<std::string> SaveFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".kolm-save-")) names.push_back(name);
  }
  return names;
}

void MakeOld(const std::string& path) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A child that opens an output in folder, writes to it and waits; its pid, once the output's
// file is made (-1 when it could not start).
pid_t StartWriter(const std::string& folder) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    kolm::platform::OutputFile output;
    if (output.Open(folder + "/out.xml") != SafeStatus::kOk) _exit(1);
    std::fputs("unfinished", output.stream());
    std::fflush(output.stream());
    (void)!write(ready[1], "r", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  bool started = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return started ? child : -1;
}

// The name of the file that a writer killed with SIGKILL left in the folder; empty when none.
std::string LeftoverOfAKilledWriter(const kolmtest::ScratchDir& dir) {
  pid_t writer = StartWriter(dir.path());
  if (writer <= 0) return {};
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  std::vector<std::string> files = SaveFiles(dir.path());
  return files.size() == 1 ? files[0] : std::string();
}

TEST(SafeFiles, LeftoverOfAKilledWriterIsRemovedOnceItsWriterIsGone) {
  kolmtest::ScratchDir dir;
  pid_t writer = StartWriter(dir.path());
  ASSERT_GT(writer, 0);
  std::vector<std::string> files = SaveFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string leftover = dir.File(files[0]);
  MakeOld(leftover);
  // Its writer still runs.
  EXPECT_EQ(kolm::platform::RemoveLeftoverSaves(dir.path()), 0u);
  // Killed, and not yet waited for: a zombie, which runs no more.
  kill(writer, SIGKILL);
  siginfo_t ended{};
  ASSERT_EQ(waitid(P_PID, id_t(writer), &ended, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(ended.si_code, CLD_KILLED);
  EXPECT_EQ(kolmtest::ReadFile(leftover), std::vector<uint8_t>({'u', 'n', 'f', 'i', 'n', 'i', 's',
                                                                 'h', 'e', 'd'}));
  // Of a writer that is gone, but written after this run started: left to the next run.
  ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), nullptr, 0), 0);
  EXPECT_EQ(kolm::platform::RemoveLeftoverSaves(dir.path()), 0u);
  MakeOld(leftover);
  EXPECT_EQ(kolm::platform::RemoveLeftoverSaves(dir.path()), 1u);
  EXPECT_TRUE(SaveFiles(dir.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.xml")));
  waitpid(writer, nullptr, 0);
}

TEST(SafeFiles, OnlyLeftoversWhoseWriterIsSurelyGoneAreRemoved) {
  kolmtest::ScratchDir dir;
  // ".kolm-save-" BOOT "." NAMESPACE "." PROCESS "." START "-" six letters
  const std::string name = LeftoverOfAKilledWriter(dir);
  ASSERT_FALSE(name.empty());
  const size_t boot = 11, space = name.find('.', boot) + 1, dash = name.rfind('-');
  const std::string mark = name.substr(space, dash - space);
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {name, true},
      {".kolm-save-00000000." + mark + "-abcdef", true},  // an earlier boot
      {name.substr(0, space) + "1." + mark.substr(mark.find('.') + 1) + "-abcdef",
       false},                                            // another pid namespace
      {name.substr(0, dash) + "-ab", false},              // not the layer's naming
      {".kolm-save-Xy12Zq", false},                       // no writer named
      {"font.ttf", false},
  };
  for (const Case& c : cases) {
    if (c.name != name) { ASSERT_TRUE(kolmtest::WriteFile(dir.File(c.name), {1})); }
    MakeOld(dir.File(c.name));
  }
  const std::string linkName = name.substr(0, dash) + "-linked";
  ASSERT_EQ(symlink("font.ttf", dir.File(linkName).c_str()), 0);
  EXPECT_EQ(kolm::platform::RemoveLeftoverSaves(dir.path()), 2u);
  for (const Case& c : cases)
    EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File(linkName)));
}

// A save beside leftovers removes those of gone writers, once the save is in place.
TEST(SafeFiles, ASaveRemovesTheLeftoversBesideIt) {
  kolmtest::ScratchDir dir;
  const std::string leftover = LeftoverOfAKilledWriter(dir);
  ASSERT_FALSE(leftover.empty());
  MakeOld(dir.File(leftover));
  ASSERT_TRUE(kolm::platform::WriteFileAtomically(dir.File("saved"), "x", 1));
  EXPECT_TRUE(SaveFiles(dir.path()).empty());
}

// A large file in one read (byte by byte takes seconds here).
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

// An output of several writeback steps arrives whole, new or replacing; a write that fails on
// the way (here past the file size limit) fails the commit and leaves the old file.
TEST(SafeFiles, LargeOutputsArriveWholeAndAFailedWriteKeepsTheOldFile) {
  kolmtest::ScratchDir dir;
  std::vector<uint8_t> data(17u << 20);  // two writeback steps and a part
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 4099);
  for (const char* name : {"new.xml", "old.xml"}) {
    const std::string path = dir.File(name);
    if (std::string(name) == "old.xml") {
      ASSERT_TRUE(kolmtest::WriteFile(path, {'o', 'l', 'd'}));
    }
    kolm::platform::OutputFile output;
    ASSERT_EQ(output.Open(path), SafeStatus::kOk);
    for (size_t at = 0; at < data.size(); at += 100000) {
      const size_t size = std::min<size_t>(100000, data.size() - at);
      ASSERT_EQ(std::fwrite(data.data() + at, 1, size, output.stream()), size);
    }
    EXPECT_TRUE(output.Commit()) << name;
    EXPECT_TRUE(ReadWhole(path) == data) << name;
  }

  const std::string path = dir.File("limited.xml");
  ASSERT_TRUE(kolmtest::WriteFile(path, {'o', 'l', 'd'}));
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 1u << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool committed = true;
  {
    kolm::platform::OutputFile output;
    if (output.Open(path) == SafeStatus::kOk) {
      std::fwrite(data.data(), 1, 2u << 20, output.stream());
      committed = output.Commit();
    }
  }
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(committed);
  EXPECT_EQ(kolmtest::ReadFile(path), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3);
}

// A file nobody may write by its mode is write-protected, for the superuser too (whom access(2)
// lets through); for another user the system's answer decides (access(2)): a file of the
// superuser's that only its owner may write is protected from them, one everybody may write is
// not. A path that names nothing is not.
TEST(SafeFiles, WriteProtectionFollowsTheModeAndTheSystem) {
  kolmtest::ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  struct Case {
    mode_t mode;
    bool protectedForOwner, protectedForOthers;
  };
  const Case cases[] = {{0644, false, true}, {0444, true, true}, {0200, false, true}, {0666, false, false}};
  for (const Case& c : cases) {
    const std::string path = dir.File("mode" + std::to_string(c.mode));
    ASSERT_TRUE(kolmtest::WriteFile(path, {1}));
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(kolm::platform::IsWriteProtected(path), c.protectedForOwner) << std::oct << c.mode;
    if (geteuid() != 0) continue;
    // As an ordinary user (nobody), in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
      // 3: the scratch folder lies where an ordinary user cannot reach it.
      _exit(!dropped ? 2 : access(path.c_str(), F_OK) != 0 ? 3 : kolm::platform::IsWriteProtected(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
    if (WEXITSTATUS(status) == 3) continue;
    EXPECT_EQ(WEXITSTATUS(status) == 1, c.protectedForOthers) << std::oct << c.mode;
  }
  EXPECT_FALSE(kolm::platform::IsWriteProtected(dir.File("nothing")));
}

// Outputs committed together: none is put in place when one fails before the renames; a held
// output to a device or FIFO is written only once every file is whole, and a device's failure
// keeps its reason, also when the stream saw it long before the commit.
TEST(SafeFiles, OutputsCommittedTogether) {
  using kolm::platform::OutputFile;
  kolmtest::ScratchDir dir;
  const std::string a = dir.File("a.txt"), c = dir.File("c.txt"), fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto fill = [](OutputFile& output, const std::string& path, const char* text,
                       OutputFile::Direct direct = OutputFile::Direct::kHeld) {
    ASSERT_EQ(output.Open(path, {}, direct), SafeStatus::kOk) << path;
    std::fputs(text, output.stream());
  };
  const auto old = [&](const std::string& path) { return kolmtest::ReadText(path) == "old"; };
  const auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.path()),
                         std::filesystem::directory_iterator());
  };
  for (const std::string& path : {a, c}) ASSERT_TRUE(kolmtest::WriteFile(path, {'o', 'l', 'd'}));

  {  // A full device, between two files: neither file is replaced.
    OutputFile first, device, last;
    fill(first, a, "new a");
    fill(device, "/dev/full", "lost");
    fill(last, c, "new c");
    EXPECT_EQ(kolm::platform::CommitTogether({&first, &device, &last}), 1u);
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_TRUE(old(a) && old(c));
  EXPECT_EQ(entries(), 3);

  char bytes[64];
  {  // A file changed since it was read: the FIFO is not written either.
    OutputFile first, pipe;
    fill(first, a, "new a");
    fill(pipe, fifo, "through the fifo");
    first.RequireState(kolm::platform::StateOf(a));
    ASSERT_TRUE(kolmtest::WriteFile(a, {'o', 'l', 'd', '!'}));
    EXPECT_EQ(kolm::platform::CommitTogether({&first, &pipe}), 0u);
    EXPECT_EQ(errno, ESTALE);
  }
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 0);  // no writer left, nothing written
  EXPECT_EQ(kolmtest::ReadText(a), "old!");
  EXPECT_EQ(entries(), 3);

  {  // All whole: the FIFO gets its bytes, the files are replaced.
    OutputFile first, pipe, last;
    fill(first, a, "new a");
    fill(pipe, fifo, "through the fifo");
    fill(last, c, "new c");
    EXPECT_EQ(kolm::platform::CommitTogether({&first, &pipe, &last}), 3u);
  }
  EXPECT_EQ(std::string(bytes, size_t(std::max<ssize_t>(0, read(reader, bytes, sizeof bytes)))),
            "through the fifo");
  EXPECT_EQ(kolmtest::ReadText(a), "new a");
  EXPECT_EQ(kolmtest::ReadText(c), "new c");
  EXPECT_EQ(entries(), 3);
  close(reader);

  // A device written as the run goes: the reason of a write that failed long before the commit.
  OutputFile device;
  fill(device, "/dev/full", "", OutputFile::Direct::kAsWritten);
  const std::string large(1 << 20, 'x');
  std::fputs(large.c_str(), device.stream());
  errno = 0;
  EXPECT_FALSE(device.Commit());
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
