// Framework memory: tagged pointer and handle blocks, refusal of foreign blocks, resizing,
// copying and the block fillers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "TestSupport.h"

namespace {

// A status block that is clear from the start. The overloaded & yields the address of the inner
// USNBlock, so &usn can be passed straight to the framework calls, while fields are read through
// usn.usn.
struct Cleared {
  USNBlock usn;
  Cleared() { ClearUSN(&usn); }
  USNBlock* operator&() { return &usn; }
};

// An empty block is still a real block: the pointer isn't null and has to be disposed of like
// others.
TEST(KmemPtr, ZeroSizedBlockIsValid) {
  Cleared usn;
  KmemPtr p = KmemNewPtr(0, &usn);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(KmemGetPtrSize(p, &usn), 0u);
  KmemDisposePtr(p, &usn);
  EXPECT_EQ(usn.usn.code, 0);
}

TEST(KmemPtr, ClearBlockHoldsZeros) {
  Cleared usn;
  KmemPtr p = KmemNewPtrClear(64, &usn);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(KmemGetPtrSize(p, &usn), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  KmemDisposePtr(p, &usn);
  EXPECT_EQ(usn.usn.code, 0);
}

TEST(KmemPtr, ForeignBlocksAreRefusedAndNotFreed) {
  kolmtest::RecordingUSN r;
  // The block comes from malloc and is freed by the unique_ptr. If KmemDisposePtr freed it as
  // well, leaving the test would free it twice.
  std::unique_ptr<unsigned char, decltype(&std::free)> foreign(
      static_cast<unsigned char*>(std::malloc(32)), &std::free);
  KmemDisposePtr(foreign.get(), &r);
  EXPECT_EQ(r.usn.code, -171);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0],
            "  Glyphora framework memory manipulation routines were used on a block of memory not "
            "allocated by them.\n");
  EXPECT_STREQ(r.usn.sourceFile, "Sources/GlyphoraMemoryANSI");

  // A fresh block is used so that the -171 below must come from this call. Size 0 alone doesn't
  // show a refusal, since an empty framework block also reports 0.
  Cleared usn;
  EXPECT_EQ(KmemGetPtrSize(foreign.get(), &usn), 0u);
  EXPECT_EQ(usn.usn.code, -171);

  // A pointer into the middle of a framework block is foreign too.
  Cleared usn2;
  KmemPtr p = KmemNewPtr(16, &usn2);
  KmemValidatePtr(p + 8, &usn2);
  EXPECT_EQ(usn2.usn.code, -171);
  Cleared usn3;
  // Disposing of p itself must still work, so the refused check on p + 8 has left the block
  // intact.
  KmemDisposePtr(p, &usn3);
  EXPECT_EQ(usn3.usn.code, 0);
}

TEST(KmemPtr, NullIsIgnoredByDisposeAndValidate) {
  kolmtest::RecordingUSN r;
  KmemDisposePtr(nullptr, &r);
  KmemDisposeHandle(nullptr, &r);
  KmemValidatePtr(nullptr, &r);
  KmemValidateHandle(nullptr, &r);
  EXPECT_EQ(r.usn.code, 0);
  EXPECT_TRUE(r.errors.empty());
}

// Pointers and handles are told apart although both come from the framework. The refused
// KmemDisposePtr must leave the handle whole, or the matching dispose below would fail.
TEST(KmemPtr, HandleIsNotAPointer) {
  Cleared usn;
  KmemHandle h = KmemNewHandle(8, &usn);
  KmemDisposePtr(h, &usn);
  EXPECT_EQ(usn.usn.code, -171);
  Cleared usn2;
  KmemDisposeHandle(h, &usn2);
  EXPECT_EQ(usn2.usn.code, 0);
}

// A pointer can't move, because the caller holds its address. Shrinking from 16 to 8 only lowers
// the recorded size; a request for 4096 fails with -83 and leaves size and contents as they were.
TEST(KmemPtr, SetPtrSizeShrinksInPlaceButCannotGrow) {
  Cleared usn;
  KmemPtr p = KmemNewPtr(16, &usn);
  std::memset(p, 7, 16);
  KmemSetPtrSize(p, 8, &usn);
  EXPECT_EQ(usn.usn.code, 0);
  EXPECT_EQ(KmemGetPtrSize(p, &usn), 8u);
  KmemSetPtrSize(p, 4096, &usn);
  EXPECT_EQ(usn.usn.code, -83);
  // The first block now holds -83, so the remaining calls report into a clear one.
  Cleared usn2;
  EXPECT_EQ(KmemGetPtrSize(p, &usn2), 8u);
  EXPECT_EQ(p[0], 7);
  KmemDisposePtr(p, &usn2);
  EXPECT_EQ(usn2.usn.code, 0);
}

TEST(KmemHandle, SetHandleSizeKeepsHandleAndContents) {
  Cleared usn;
  KmemHandle h = KmemNewHandleClear(4, &usn);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcd", 4);
  // Growing may move the data, but the handle stays the same. Code that keeps the value of *h
  // across this call could be left with an old address, so *h is read again afterwards.
  KmemSetHandleSize(h, 100000, &usn);
  EXPECT_EQ(usn.usn.code, 0);
  EXPECT_EQ(KmemGetHandleSize(h, &usn), 100000u);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  KmemSetHandleSize(h, 2, &usn);
  EXPECT_EQ(KmemGetHandleSize(h, &usn), 2u);
  EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
  KmemDisposeHandle(h, &usn);
  EXPECT_EQ(usn.usn.code, 0);
}

// KmemHandToHand takes the address of a handle variable and replaces its value with the new copy.
// The caller must keep the original elsewhere, as here, or it can no longer dispose of it; both
// handles need their own dispose.
TEST(KmemHandle, HandToHandMakesAnIndependentCopy) {
  Cleared usn;
  KmemHandle original = KmemNewLargeHandle(3, &usn);
  std::memcpy(*original, "xyz", 3);
  KmemHandle copy = original;
  KmemHandToHand(&copy, &usn);
  ASSERT_EQ(usn.usn.code, 0);
  ASSERT_NE(copy, original);
  EXPECT_EQ(KmemGetHandleSize(copy, &usn), 3u);
  EXPECT_EQ(std::memcmp(*copy, *original, 3), 0);
  (*copy)[0] = 'Q';
  EXPECT_EQ((*original)[0], 'x');
  KmemValidateHandle(original, &usn);
  EXPECT_EQ(usn.usn.code, 0);
  KmemDisposeHandle(copy, &usn);
  KmemDisposeHandle(original, &usn);
  EXPECT_EQ(usn.usn.code, 0);
}

// A block that already holds an error must not make a successful copy look failed (and leak it).
TEST(KmemHandle, HandToHandWithAnErrorInTheBlock) {
  Cleared usn;
  KmemHandle original = KmemNewHandle(2, &usn);
  KmemHandle copy = original;
  usn.usn.code = -41;
  // The code can't tell success here, as it must stay at the earlier -41. The changed handle is
  // what shows that a copy was made.
  KmemHandToHand(&copy, &usn);
  EXPECT_NE(copy, original);
  EXPECT_EQ(usn.usn.code, -41);
  Cleared clean;
  KmemDisposeHandle(copy, &clean);
  KmemDisposeHandle(original, &clean);
  EXPECT_EQ(clean.usn.code, 0);
}

TEST(KmemHandle, HandToHandRefusesForeignHandle) {
  Cleared usn;
  unsigned char* data = nullptr;
  KmemHandle foreign = &data;
  KmemHandle h = foreign;
  KmemHandToHand(&h, &usn);
  EXPECT_EQ(usn.usn.code, -171);
  // On refusal the variable keeps its old value, so the caller doesn't lose the handle it passed
  // in.
  EXPECT_EQ(h, foreign);
}

// Disposal frees master and data together even when the block holds an error, so no master is
// left pointing at freed data; a second dispose of the same handle is refused, not a double free.
TEST(KmemHandle, DisposeNeverLeavesADanglingMaster) {
  Cleared usn;
  KmemHandle h = KmemNewHandle(16, &usn);
  usn.usn.code = -3;
  KmemDisposeHandle(h, &usn);
  EXPECT_EQ(usn.usn.code, -3);
  Cleared again;
  // The -171 in a fresh block shows that the first call did free the handle, although -3 was
  // already in its block.
  KmemDisposeHandle(h, &again);
  EXPECT_EQ(again.usn.code, -171);
}

// Locking and state calls check the handle and do nothing more: after a set of 0x80 the state
// still reads 0. KmemRecoverHandle gives null even for the data of a live handle, so callers can't
// get from data back to its handle.
TEST(KmemHandle, StateCallsOnlyValidate) {
  Cleared usn;
  KmemHandle h = KmemNewHandle(1, &usn);
  KmemHLock(h, &usn);
  KmemHLockHi(h, &usn);
  KmemHUnlock(h, &usn);
  KmemHSetState(h, 0x80, &usn);
  EXPECT_EQ(KmemHGetState(h, &usn), 0);
  EXPECT_EQ(usn.usn.code, 0);
  EXPECT_EQ(KmemRecoverHandle(*h, &usn), nullptr);

  // The check isn't skipped for calls without effect: a pointer block passed to KmemHLock is
  // refused.
  KmemPtr p = KmemNewPtr(8, &usn);
  KmemHLock(p, &usn);
  EXPECT_EQ(usn.usn.code, -171);
  Cleared clean;
  KmemDisposePtr(p, &clean);
  KmemDisposeHandle(h, &clean);
  EXPECT_EQ(clean.usn.code, 0);
}

// The target starts two bytes into the source. A simple forward byte copy would read bytes it had
// just overwritten and repeat 0, 1 to the end, so the move must act as if the source were copied
// first.
TEST(KmemBlockMoveData, OverlappingRangesMoveCorrectly) {
  unsigned char bytes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xBB};
  KmemBlockMoveData(bytes, bytes + 2, 10, nullptr);
  const unsigned char expected[12] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);
}

TEST(KolmFillBlock, StoresCountCopiesAtTheStride) {
  uint16_t shorts[6] = {};
  // The stride counts bytes, not elements: 4 bytes are two shorts, so the three copies land at
  // indexes 0, 2 and 4.
  KolmFillBlockWithShortConstant(shorts, 0xBEEF, 3, 4, nullptr);
  EXPECT_EQ(shorts[0], 0xBEEF);
  EXPECT_EQ(shorts[1], 0);
  EXPECT_EQ(shorts[2], 0xBEEF);
  EXPECT_EQ(shorts[4], 0xBEEF);
  EXPECT_EQ(shorts[5], 0);

  uint8_t chars[4] = {};
  KolmFillBlockWithCharConstant(chars, 9, 3, 0, nullptr);  // stride 0: one place
  EXPECT_EQ(chars[0], 9);
  EXPECT_EQ(chars[1], 0);
  KolmFillBlockWithCharConstant(chars, 5, 0, 1, nullptr);  // count 0: nothing
  EXPECT_EQ(chars[0], 9);

  uint32_t longs[3] = {};
  KolmFillBlockWithLongConstant(longs, 0x12345678, 3, 4, nullptr);
  for (uint32_t v : longs) EXPECT_EQ(v, 0x12345678u);
}

}  // namespace
