// Status blocks: clearing, delivery through the callbacks, converters and error texts.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"

namespace {

// Checks status blocks by what a caller sees: ClearUSN resets a block whose bytes were all 0x5A,
// and the report functions hand finished text to callbacks. RecordingUSN gathers those texts in
// errors and progress, so each reporting test sets fields of its block, makes a call, then counts
// or compares the entries.
TEST(ClearUSN, SetsEveryFieldToItsClearedValue) {
  USNBlock usn;
  std::memset(&usn, 0x5A, sizeof usn);
  ClearUSN(&usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(usn.errorProc, nullptr);
  EXPECT_EQ(usn.errorRefCon, -1);
  EXPECT_EQ(usn.progressRefCon, -1);
  EXPECT_EQ(usn.suppressType, KOLM_FOUR_CHAR('?', '?', '?', '?'));
  EXPECT_EQ(usn.suppressCode, 0);
  EXPECT_EQ(usn.message[0], 0);
  EXPECT_EQ(usn.extraText[0], 0);
  EXPECT_EQ(usn.sourceFile[0], 0);
  EXPECT_EQ(usn.sourceLine, 0);
  for (uint32_t word : usn.userData) EXPECT_EQ(word, 0u);
  ClearUSN(nullptr);  // ignored
}

TEST(GenericErrorText, DeliversEntryWithExtraTextAndLineEnd) {
  kolmtest::RecordingUSN r;
  // The text index is -code - 1, so -41 picks gErrorStringKeys[40].
  r.usn.code = -41;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], std::string("  ") + gErrorStringKeys[40] + "\n");

  // extraText is length-prefixed: text starts at byte 1, and byte 0 must hold its count, here 3.
  std::strcpy(reinterpret_cast<char*>(r.usn.extraText + 1), "abc");
  r.usn.extraText[0] = 3;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  EXPECT_EQ(r.errors[1], std::string("  ") + gErrorStringKeys[40] + " abc\n");
}

TEST(GenericErrorText, SuppressesExactlyTheNamedMessage) {
  kolmtest::RecordingUSN r;
  r.usn.suppressType = kKolmErrorDomain;
  r.usn.suppressCode = -41;
  r.usn.code = -41;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  EXPECT_TRUE(r.errors.empty());
  // Same domain, different code: -40 still gets through while -41 is suppressed.
  r.usn.code = -40;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  EXPECT_EQ(r.errors.size(), 1u);
}

TEST(USNReportProgress, AnyTypeDeliversTheTextAlone) {
  kolmtest::RecordingUSN r;
  USNReportProgress(kKolmAnyMessageType, kKolmMessageListID, 0, "abc", 0, &r);
  ASSERT_EQ(r.progress.size(), 1u);
  EXPECT_EQ(r.progress[0], "abc");
}

}  // namespace
