// Tests of the table-builder buffers: memory growth, disk spill and patches into the spilled part,
// bits, fills, alignment, removal, copies and conversions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The step of 7 is odd, so the pattern takes 256 bytes to repeat; a lost, doubled or shifted byte
// therefore changes the comparison, except for a shift by a multiple of 256.
Bytes Sequence(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
  return b;
}

// The whole content; the buffer is consumed.
Bytes Take(FTBHandle ftb) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = FTBConvertToHandle(ftb, &usn);
  // EXPECT, because ASSERT macros return without a value and only compile in void functions. A
  // failed conversion is recorded here and the caller then compares against empty bytes.
  EXPECT_EQ(usn.code, 0);
  if (!h) return {};
  // The bytes are copied out before the handle is disposed; both pointers come from the block that
  // the handle owns.
  Bytes out(*h, *h + KmemGetHandleSize(h, &usn));
  KmemDisposeHandle(h, &usn);
  return out;
}

// Gives -1 when stat fails, so a deleted file can be told apart from an empty one, which gives 0.
off_t FileSize(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_size : -1;
}

TEST(FontTableBuilder, DiskBufferSpillsWholeWindowsAndConvertsInOrder) {
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(oneByOne ? "byte by byte" : "one append");
    USNBlock usn;
    ClearUSN(&usn);
    FTBHandle ftb = NewFTBDiskHandle(128, &usn);
    ASSERT_NE(ftb, nullptr);
    Bytes data = Sequence(300);
    if (oneByOne)
      for (uint8_t b : data) FTBAppendChar(ftb, b, &usn);
    else
      FTBAppendData(ftb, data.data(), 300, &usn);
    ASSERT_EQ(usn.code, 0);
    // With a window of 128, 300 bytes make two full windows, 256 bytes, in the file and leave 44
    // in memory. Both ways of appending must end in this same state.
    EXPECT_EQ((*ftb)->currentLength, 300u);
    EXPECT_EQ((*ftb)->windowStart, 256u);
    EXPECT_EQ((*ftb)->currentLength - (*ftb)->windowStart, 44u);
    // The path is copied into a string because Take consumes the buffer, and the check after it
    // still needs the name.
    std::string path = (*ftb)->tempFile->spec.path;
    EXPECT_EQ(FileSize(path.c_str()), 256);
    EXPECT_EQ(Take(ftb), data);
    EXPECT_EQ(FileSize(path.c_str()), -1) << "the spill file is deleted with the buffer";
  }
}

TEST(FontTableBuilder, PatchesIntoTheSpilledPartAreExact) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBDiskHandle(128, &usn);
  Bytes data = Sequence(300);
  FTBAppendData(ftb, data.data(), 300, &usn);
  FTBSetOffsetChar(ftb, 10, 0xEE, &usn);
  EXPECT_EQ((*ftb)->windowStart, 256u) << "a 1-byte patch leaves the window alone";
  // Bytes 254 and 255 belong to the file, 256 and 257 to the window, so one patch has to be split
  // between the two. Values are stored high byte first.
  FTBSetOffsetLong(ftb, 254, 0xA1B2C3D4, &usn);  // straddles the window start
  FTBSetOffsetShort(ftb, 298, 0x1234, &usn);     // in the window
  ASSERT_EQ(usn.code, 0);
  data[10] = 0xEE;
  data[254] = 0xA1, data[255] = 0xB2, data[256] = 0xC3, data[257] = 0xD4;
  data[298] = 0x12, data[299] = 0x34;
  EXPECT_EQ(Take(ftb), data);
}

TEST(FontTableBuilder, PatchRangeMustLieInsideTheContent) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBHandle(0, &usn);
  FTBAppendData(ftb, "abc", 3, &usn);
  // A four-byte patch never fits in three bytes of content. The two largest offsets catch a check
  // made with a 32-bit sum: 0xFFFFFFFE + 4 wraps to 2, which would look as if it were inside.
  for (uint32_t offset : {0u, 1u, 2u, 3u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    kolmtest::RecordingUSN rec;
    FTBSetOffsetLong(ftb, offset, 0, &rec);
    EXPECT_EQ(rec.usn.code, kFTBErrBadOffset) << offset;
    EXPECT_FALSE(rec.errors.empty());
  }
  // The fourth byte makes a long at offset 0 fit exactly, while offset 1 would need five bytes.
  FTBAppendChar(ftb, 'd', &usn);
  FTBSetOffsetLong(ftb, 0, 0x31323334, &usn);
  EXPECT_EQ(usn.code, 0);
  USNBlock bad;
  ClearUSN(&bad);
  FTBSetOffsetLong(ftb, 1, 0, &bad);
  EXPECT_EQ(bad.code, kFTBErrBadOffset);
  // 0xFFFFFFFF + 2 wraps to 1. The block already holds an error here, so it is the unchanged
  // content below that shows nothing was written.
  FTBSetOffsetData(ftb, 0xFFFFFFFF, 2, "xy", &bad);
  EXPECT_EQ(Take(ftb), (Bytes{'1', '2', '3', '4'}));
}

TEST(FontTableBuilder, DiskWindowSizeAndMemoryConversionToFile) {
  USNBlock usn;
  ClearUSN(&usn);
  // 127 is one below the smallest accepted window; 128 is accepted just after.
  EXPECT_EQ(NewFTBDiskHandle(127, &usn), nullptr);
  EXPECT_EQ(usn.code, kFTBErrWindowTooSmall);

  ClearUSN(&usn);
  FTBHandle disk = NewFTBDiskHandle(128, &usn);
  ASSERT_NE(disk, nullptr);
  DisposeFTBHandle(disk, &usn);
  EXPECT_EQ(usn.code, 0);

  FTBHandle memory = NewFTBHandle(16, &usn);
  FTBAppendLong(memory, 0x01020304, &usn);
  KolmFSSpec spec;
  FTBConvertToFile(memory, &spec, &usn);
  EXPECT_EQ(usn.code, kFTBErrNotDiskBuffer);
  ClearUSN(&usn);
  // Appending after the refused conversion shows that the memory buffer was not consumed and still
  // holds its first four bytes.
  FTBAppendChar(memory, 5, &usn);
  EXPECT_EQ(Take(memory), (Bytes{1, 2, 3, 4, 5}));
}

TEST(FontTableBuilder, DiskConversionToFileHandsTheWholeContentOver) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBDiskHandle(128, &usn);
  // 1000 bytes are seven windows, 896 bytes, plus 104 still in memory, so the conversion has to
  // write that rest before it hands the file over.
  Bytes data = Sequence(1000);
  FTBAppendData(ftb, data.data(), 1000, &usn);
  KolmFSSpec spec;
  FTBConvertToFile(ftb, &spec, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(kolmtest::ReadFile(spec.path), data);
  // The file outlives the buffer once it is converted, so the test removes it itself.
  unlink(spec.path);
}

TEST(FontTableBuilder, MemoryBufferGrowsInKilobytes) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBHandle(0, &usn);
  FTBAppendChar(ftb, 1, &usn);
  EXPECT_EQ((*ftb)->blockSize, 1024u);
  Bytes big = Sequence(3000);
  FTBAppendData(ftb, big.data(), 3000, &usn);
  // 1 + 3000 bytes round up to three blocks of 1024, which is 3072.
  EXPECT_EQ((*ftb)->blockSize, 3072u);
  big.insert(big.begin(), 1);
  EXPECT_EQ(Take(ftb), big);
}

TEST(FontTableBuilder, BitsAreWrittenMostSignificantFirst) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBHandle(0, &usn);
  const uint8_t bits101 = 0xA0;
  FTBAppendBits(ftb, &bits101, 3, 0, &usn);
  // Three bits do not fill a byte, so they stay pending and are not counted in the length.
  // Aligning to 1 then writes them out, padded with zero bits: 101 becomes 0xA0.
  EXPECT_EQ((*ftb)->currentLength, 0u);
  FTBForceAlignment(ftb, 1, &usn);
  EXPECT_EQ((*ftb)->currentLength, 1u);
  EXPECT_EQ(Take(ftb), Bytes{0xA0});

  // 40 bits from bit 3 of the source, over a disk window and a memory buffer alike.
  const Bytes source = {0x5A, 0xC3, 0x99, 0x0F, 0xF0, 0x81, 0x7E};
  // Works out the answer one bit at a time, independently of the buffer code. The first byte takes
  // the low five bits of 0x5A, 11010, and the top three of 0xC3, 110, giving 0xD6.
  Bytes expected(5);
  for (int i = 0; i < 40; ++i) {
    int bit = 3 + i;
    if (source[bit / 8] & (0x80 >> (bit % 8))) expected[i / 8] |= uint8_t(0x80 >> (i % 8));
  }
  for (bool disk : {false, true}) {
    FTBHandle b = disk ? NewFTBDiskHandle(128, &usn) : NewFTBHandle(0, &usn);
    FTBAppendBits(b, source.data(), 40, 3, &usn);
    FTBForceAlignment(b, 0, &usn);
    EXPECT_EQ(Take(b), expected) << (disk ? "disk" : "memory");
  }

  // A byte append writes the pending bits first; FTBFillBits makes runs of ones.
  FTBHandle mixed = NewFTBHandle(0, &usn);
  // Nine ones fill 0xFF and leave one bit, which is padded to 0x80 before 0x42 goes in.
  FTBFillBits(mixed, 9, 1, &usn);
  FTBAppendChar(mixed, 0x42, &usn);
  EXPECT_EQ(Take(mixed), (Bytes{0xFF, 0x80, 0x42}));
  EXPECT_EQ(usn.code, 0);
}

TEST(FontTableBuilder, ForceAlignmentPads) {
  // Starting from five bytes, 0 and 1 add nothing and 2 pads to six. Both 3 and 16 pad to a
  // multiple of four, so 16 gives 8 and not 16.
  struct Case {
    uint32_t alignment;
    uint32_t length;
  } cases[] = {{0, 5}, {1, 5}, {2, 6}, {3, 8}, {4, 8}, {16, 8}};
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    FTBHandle ftb = NewFTBHandle(0, &usn);
    FTBFillChars(ftb, 5, 0x11, &usn);
    FTBForceAlignment(ftb, c.alignment, &usn);
    Bytes out = Take(ftb);
    ASSERT_EQ(out.size(), c.length) << c.alignment;
    for (size_t i = 5; i < out.size(); ++i) EXPECT_EQ(out[i], 0);
  }
}

TEST(FontTableBuilder, FillsCrossDiskWindowsInWholeElements) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBDiskHandle(128, &usn);
  // One odd byte first leaves 127 free in the window, room for 63 shorts and a spare byte, so
  // elements do not line up with the window end. The longs then start at 1 + 200 = 201.
  FTBAppendChar(ftb, 0xAA, &usn);
  FTBFillShorts(ftb, 100, 0x1234, &usn);
  FTBFillLongs(ftb, 40, 0xDEADBEEF, &usn);
  ASSERT_EQ(usn.code, 0);
  Bytes out = Take(ftb);
  ASSERT_EQ(out.size(), 1u + 200 + 160);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ((out[1 + 2 * i] << 8) | out[2 + 2 * i], 0x1234);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(out[201 + 4 * i], 0xDE);
}

TEST(FontTableBuilder, RemoveDataNeverGoesBelowEmpty) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle memory = NewFTBHandle(0, &usn);
  FTBFillChars(memory, 10, 1, &usn);
  FTBRemoveData(memory, 4, &usn);
  EXPECT_EQ((*memory)->currentLength, 6u);
  // Asking for more than the six bytes left empties the buffer and is not an error.
  FTBRemoveData(memory, 100, &usn);
  EXPECT_EQ((*memory)->currentLength, 0u);
  EXPECT_EQ(usn.code, 0);
  DisposeFTBHandle(memory, &usn);

  // Cutting into the spilled part shortens the file and leaves an empty window.
  FTBHandle disk = NewFTBDiskHandle(128, &usn);
  Bytes data = Sequence(300);
  FTBAppendData(disk, data.data(), 300, &usn);
  // 300 - 100 = 200 lies below the window start of 256, so the 44 bytes in memory go and the file
  // loses 56 more.
  FTBRemoveData(disk, 100, &usn);
  EXPECT_EQ((*disk)->currentLength, 200u);
  EXPECT_EQ((*disk)->windowStart, 200u);
  EXPECT_EQ(FileSize((*disk)->tempFile->spec.path), 200);
  FTBAppendChar(disk, 0xFF, &usn);
  data.resize(200);
  data.push_back(0xFF);
  EXPECT_EQ(Take(disk), data);
}

TEST(FontTableBuilder, ResetDiskBufferStartsAgainAtZero) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBDiskHandle(128, &usn);
  Bytes data = Sequence(500);
  FTBAppendData(ftb, data.data(), 500, &usn);
  FTBResetHandle(ftb, &usn);
  EXPECT_EQ((*ftb)->currentLength, 0u);
  EXPECT_EQ(FileSize((*ftb)->tempFile->spec.path), 0);
  // Fewer bytes than before the reset, so anything left over from the first 500 would show up as
  // extra content.
  FTBAppendData(ftb, data.data(), 200, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(Take(ftb), Bytes(data.begin(), data.begin() + 200));
}

TEST(FontTableBuilder, GuaranteeAvailabilityKeepsContentAndPendingBits) {
  USNBlock usn;
  ClearUSN(&usn);
  for (bool disk : {false, true}) {
    FTBHandle ftb = disk ? NewFTBDiskHandle(128, &usn) : NewFTBHandle(0, &usn);
    Bytes data = Sequence(100);
    FTBAppendData(ftb, data.data(), 100, &usn);
    const uint8_t one = 0x80;
    FTBAppendBits(ftb, &one, 1, 0, &usn);
    // The disk window has 128 - 100 = 28 bytes free, too few for 60, so it is spilled early and
    // restarts at 100. The pending bit is not a whole byte and must survive that.
    FTBGuaranteeAvailability(ftb, 60, &usn);
    EXPECT_EQ((*ftb)->currentLength, 100u);
    EXPECT_EQ((*ftb)->pendingBitCount, 1u);
    if (disk) {
      EXPECT_EQ((*ftb)->windowStart, 100u);
    } else {
      EXPECT_GE((*ftb)->blockSize, 164u);
    }
    FTBForceAlignment(ftb, 1, &usn);
    data.push_back(0x80);
    EXPECT_EQ(Take(ftb), data);
  }
  EXPECT_EQ(usn.code, 0);
}

TEST(FontTableBuilder, AppendsFromOtherBuffersAndFiles) {
  kolmtest::ScratchDir dir;
  USNBlock usn;
  ClearUSN(&usn);
  Bytes data = Sequence(300);

  FTBHandle disk = NewFTBDiskHandle(128, &usn);
  FTBAppendData(disk, data.data(), 300, &usn);
  FTBHandle memory = NewFTBHandle(0, &usn);
  FTBAppendData(memory, "xyz", 3, &usn);

  FTBHandle out = NewFTBHandle(0, &usn);
  // Bytes 250 to 255 come from the file and 256 to 259 from the window.
  FTBAppendFTBHandleParts(out, disk, 250, 10, &usn);   // across the window start
  FTBAppendFTBHandleParts(out, memory, 1, 100, &usn);  // cut at the source's length
  FTBAppendFTBHandleParts(out, memory, 3, 5, &usn);    // starts at the end: nothing
  FTBAppendFTBHandle(out, memory, &usn);
  // The source grows while it is being read, so exactly its original three bytes must be added,
  // once.
  FTBAppendFTBHandle(memory, memory, &usn);  // a buffer appended to itself
  ASSERT_EQ(usn.code, 0);
  Bytes expected(data.begin() + 250, data.begin() + 260);
  for (char c : std::string("yzxyz")) expected.push_back(uint8_t(c));
  EXPECT_EQ(Take(out), expected);
  EXPECT_EQ(Take(memory), (Bytes{'x', 'y', 'z', 'x', 'y', 'z'}));

  // The disk source was spilled for the transfer and still holds its content.
  FTBHandle copy = FTBCopyFTBHandle(disk, &usn);
  ASSERT_NE(copy, nullptr);
  // Each buffer needs its own spill file: the append to the copy must not reach the source, and
  // consuming the source first must leave the copy intact.
  EXPECT_STRNE((*copy)->tempFile->spec.path, (*disk)->tempFile->spec.path);
  FTBAppendChar(copy, 1, &usn);
  EXPECT_EQ(Take(disk), data);
  data.push_back(1);
  EXPECT_EQ(Take(copy), data);

  std::string path = dir.File("source.bin");
  ASSERT_TRUE(kolmtest::WriteFile(path, Sequence(70000)));
  KolmFSSpec spec{};
  snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  FTBHandle fromFile = NewFTBDiskHandle(4096, &usn);
  FTBAppendFSSpec(fromFile, &spec, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(Take(fromFile), Sequence(70000));

  snprintf(spec.path, sizeof spec.path, "%s", dir.File("missing").c_str());
  FTBHandle missing = NewFTBHandle(0, &usn);
  FTBAppendFSSpec(missing, &spec, &usn);
  EXPECT_EQ(usn.code, kFTBErrFile);
  ClearUSN(&usn);
  DisposeFTBHandle(missing, &usn);
}

TEST(FontTableBuilder, AppendFileReadsFromAnOffsetAndReportsShortReads) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("f.bin");
  ASSERT_TRUE(kolmtest::WriteFile(path, Sequence(100)));
  int fd = open(path.c_str(), O_RDONLY);
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBHandle(0, &usn);
  FTBAppendFile(ftb, fd, 90, 10, &usn);
  EXPECT_EQ(usn.code, 0);
  // Seeking by 0 only reports the position: reading 10 bytes from 90 leaves the descriptor at 100.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 100);
  // Only five bytes remain after offset 95, so a request for 10 is an error.
  FTBAppendFile(ftb, fd, 95, 10, &usn);
  EXPECT_EQ(usn.code, kFTBErrFile);
  close(fd);
  ClearUSN(&usn);
  Bytes all = Sequence(100);
  Bytes got = Take(ftb);
  // What the failed read leaves behind is not fixed here, so only the first ten bytes are
  // compared; the size check keeps the iterators in range.
  ASSERT_GE(got.size(), 10u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(all.begin() + 90, all.end()));
}

TEST(FontTableBuilder, TextAppends) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBHandle(0, &usn);
  // A last argument of 1 adds a space after the number, 0 adds none.
  FTBAppendNumber(ftb, -12, 1, &usn);
  FTBAppendNumber(ftb, 0, 0, &usn);
  FTBAppendCString(ftb, "|", &usn);
  // The smallest 32-bit value has no positive counterpart in 32 bits, so simply negating it to get
  // the digits would overflow.
  FTBAppendNumber(ftb, INT32_MIN, 0, &usn);
  Bytes out = Take(ftb);
  EXPECT_EQ(std::string(out.begin(), out.end()), "-12 0|-2147483648");
}

TEST(FontTableBuilder, DisposeOfAHandleWithoutDataFails) {
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle ftb = NewFTBHandle(0, &usn);
  // Kept aside so that it can be put back. The refused dispose must leave the buffer itself alive,
  // since the test writes to it again and then disposes it properly.
  KmemHandle data = (*ftb)->data;
  (*ftb)->data = nullptr;
  DisposeFTBHandle(ftb, &usn);
  EXPECT_EQ(usn.code, kFTBErrBadHandle);
  (*ftb)->data = data;
  ClearUSN(&usn);
  DisposeFTBHandle(ftb, &usn);
  // Disposing a null handle does nothing and reports no error.
  DisposeFTBHandle(nullptr, &usn);
  EXPECT_EQ(usn.code, 0);
}

}  // namespace
