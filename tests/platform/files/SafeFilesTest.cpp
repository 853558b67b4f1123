// The safe-file layer inside one process: the writer's lock passes to the file a save puts in
// place, and an output file replaces its target only when committed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
