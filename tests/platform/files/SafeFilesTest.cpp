// The safe-file layer inside one process: the writer's lock passes to the file a save puts in
// place, and an output file replaces its target only when committed.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
