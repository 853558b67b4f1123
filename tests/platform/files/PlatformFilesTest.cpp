// Whole transfers over descriptors: every byte moved, or the file's end and errors told apart.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PlatformFiles.h"
#include "TestSupport.h"

namespace {

using kolm::platform::IoStatus;

// Owns one descriptor and closes it on scope exit, which also covers an ASSERT that returns early.
// A negative value means there is nothing to close, so a failed open needs no special case.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

TEST(PlatformFiles, WritesAndReadsAtPositionAndOffset) {
  kolmtest::ScratchDir dir;
  Fd file(open(dir.File("f").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  ASSERT_GE(file.fd, 0);
  ASSERT_TRUE(kolm::platform::WriteExact(file.fd, "abcdef", 6));
  // Two bytes at offset 2 turn "abcdef" into "abXYef".
  ASSERT_TRUE(kolm::platform::PWriteExact(file.fd, "XY", 2, 2));
  char at[4] = {};
  // Three bytes from offset 1 give "bXY"; the fourth byte of the buffer stays zero and ends the
  // string.
  ASSERT_TRUE(kolm::platform::PReadExact(file.fd, at, 3, 1));
  EXPECT_EQ(std::string(at), "bXY");
  ASSERT_EQ(lseek(file.fd, 0, SEEK_SET), 0);
  char all[7] = {};
  ASSERT_TRUE(kolm::platform::ReadExact(file.fd, all, 6));
  EXPECT_EQ(std::string(all), "abXYef");
  EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 6);  // the position moved behind the bytes read
}

TEST(PlatformFiles, EndOfFileIsShortAndCountsWhatCame) {
  kolmtest::ScratchDir dir;
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("f"), {1, 2, 3}));
  Fd file(open(dir.File("f").c_str(), O_RDONLY));
  std::vector<uint8_t> out(8);
  // Starts at a value the call cannot report for this file, so the 3 below must have been stored
  // by it.
  size_t done = 99;
  EXPECT_EQ(kolm::platform::ReadFully(file.fd, out.data(), out.size(), &done), IoStatus::kShort);
  EXPECT_EQ(done, 3u);
  // Offset 2 leaves one byte of the three, one fewer than asked for.
  EXPECT_EQ(kolm::platform::PReadFully(file.fd, out.data(), 2, 2), IoStatus::kShort);
  // A request for no bytes is complete even far past the end.
  EXPECT_EQ(kolm::platform::PReadFully(file.fd, out.data(), 0, 100), IoStatus::kOk);
}

TEST(PlatformFiles, SystemErrorsAreErrors) {
  char byte = 0;
  EXPECT_EQ(kolm::platform::ReadFully(-1, &byte, 1), IoStatus::kError);
  EXPECT_EQ(kolm::platform::PReadFully(-1, &byte, 1, 0), IoStatus::kError);
  EXPECT_FALSE(kolm::platform::WriteExact(-1, &byte, 1));
  EXPECT_FALSE(kolm::platform::PWriteExact(-1, &byte, 1, 0));
}

// A pipe hands over a large write in pieces; the reader still gets every byte.
TEST(PlatformFiles, PipeTransfersArriveWhole) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  Fd reader(ends[0]), writer(ends[1]);
  // 1 MiB is more than a pipe holds by default, so the writer blocks until someone reads; hence
  // the child process.
  std::vector<uint8_t> data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(kolm::platform::WriteExact(writer.fd, data.data(), data.size()) ? 0 : 1);
  // While the parent held a write end, a child that failed early would leave the read waiting
  // forever instead of meeting the end of the file.
  close(writer.fd);
  writer.fd = -1;
  std::vector<uint8_t> got(data.size());
  EXPECT_TRUE(kolm::platform::ReadExact(reader.fd, got.data(), got.size()));
  EXPECT_EQ(got, data);
  int status = 0;
  // Waiting comes after the read: a child blocked on a full pipe would never exit.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PlatformFiles, MappedRegionsHoldOnlyWhatTheFileHolds) {
  kolmtest::ScratchDir dir;
  std::vector<uint8_t> bytes(3 * 4096 + 100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("f"), bytes));
  Fd file(open(dir.File("f").c_str(), O_RDONLY));
  ASSERT_GE(file.fd, 0);
  // The file has 12388 bytes. The second case covers 4095 to 8192, so with 4096-byte pages it
  // touches three of them.
  struct Case {
    uint64_t offset;
    size_t length;
    bool mapped;
  } cases[] = {{0, bytes.size(), true}, {4095, 4098, true}, {bytes.size() - 1, 1, true},
               {bytes.size() - 1, 2, false}, {bytes.size(), 1, false}, {10, 0, false}};
  for (const Case& c : cases) {
    kolm::platform::MappedRegion region;
    ASSERT_EQ(region.Map(file.fd, c.offset, c.length), c.mapped) << c.offset << " " << c.length;
    if (!c.mapped) {
      EXPECT_EQ(region.data(), nullptr);
      continue;
    }
    ASSERT_EQ(region.size(), c.length);
    // Mappings start on page boundaries, so this also checks that data() points at the requested
    // offset.
    EXPECT_EQ(std::vector<uint8_t>(region.data(), region.data() + region.size()),
              std::vector<uint8_t>(bytes.begin() + long(c.offset), bytes.begin() + long(c.offset + c.length)));
  }
}

}  // namespace
