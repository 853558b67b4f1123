// Status blocks: clearing, delivery through the callbacks, message lists, converters and the
// framework codes' texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KolmCheckpoint.h"
#include "TestSupport.h"

namespace {

// This text carries its own line end, which matters where GenericErrorText adds another.
const std::string kDefaultText = "(An internal error in the error handling code occurred.)\n";

// Writes the length byte, the text and a closing NUL. There is no bound check and the length byte
// wraps above 255, so pass short text only.
void SetExtra(USNBlock& usn, const std::string& text) {
  usn.extraText[0] = uint8_t(text.size());
  std::memcpy(usn.extraText + 1, text.data(), text.size());
  usn.extraText[1 + text.size()] = 0;
}

std::string Message(const USNBlock& usn) {
  return std::string(reinterpret_cast<const char*>(usn.message + 1), usn.message[0]);
}

// Sets the name and line but leaves sourceFileLength as it is; the tests of the location suffix
// depend on that.
void SetLocation(USNBlock& usn, const char* file, int32_t line) {
  std::snprintf(usn.sourceFile, sizeof usn.sourceFile, "%s", file);
  usn.sourceLine = line;
}

TEST(ClearUSN, SetsEveryFieldToItsClearedValue) {
  USNBlock usn;
  // Filled with a nonzero pattern first, so a field that ClearUSN forgets can't pass as cleared.
  // Note that the two refCon fields clear to -1, not 0.
  std::memset(&usn, 0x5A, sizeof usn);
  ClearUSN(&usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(usn.errorProc, nullptr);
  EXPECT_EQ(usn.errorRefCon, -1);
  EXPECT_EQ(usn.suppressType, KOLM_FOUR_CHAR('?', '?', '?', '?'));
  EXPECT_EQ(usn.suppressCode, 0);
  EXPECT_EQ(usn.message[0], 0);
  EXPECT_EQ(usn.extraText[0], 0);
  EXPECT_EQ(usn.progressIndex, 0);
  EXPECT_EQ(usn.progressProc, nullptr);
  EXPECT_EQ(usn.progressRefCon, -1);
  EXPECT_EQ(usn.progressText[0], 0);
  EXPECT_EQ(usn.sourceFileLength, 0);
  EXPECT_EQ(usn.sourceFile[0], 0);
  EXPECT_EQ(usn.sourceLine, 0);
  for (uint32_t word : usn.userData) EXPECT_EQ(word, 0u);
  ClearUSN(nullptr);  // ignored
}

// At most 254 bytes are kept, so a NUL fits after the text. 127 two-byte characters fill 254
// exactly. With "a" in front, 1 + 127 * 2 = 255 is too long, so one whole character is dropped and
// 1 + 126 * 2 = 253 remain.
TEST(SetStr255, CutsLongTextOnACharacterBoundary) {
  KolmStr255 field;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\xC3\xA9";  // U+00E9, two bytes each
  kolm::SetStr255(field, text);
  EXPECT_EQ(field[0], 254);
  EXPECT_EQ(field[255], 0);
  kolm::SetStr255(field, "a" + text);
  EXPECT_EQ(field[0], 253);
  EXPECT_EQ(field[254], 0);
  // The last byte is the second half of U+00E9, which shows that no character was split.
  EXPECT_EQ(kolm::Str255View(field).back(), '\xA9');
}

TEST(USNStrlen, CountsBytesBeforeTheNul) {
  EXPECT_EQ(USNStrlen("abc"), 3u);
  EXPECT_EQ(USNStrlen(""), 0u);
}

// The callback gets two spaces, the list entry, then a space and the extra text if there is one,
// and a line end. The block's message field holds the bare entry without these additions.
TEST(GenericErrorText, DeliversEntryWithExtraTextAndLineEnd) {
  kolmtest::RecordingUSN r;
  r.usn.code = -41;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "  A font table index specified was out of range.\n");
  EXPECT_EQ(Message(r.usn), "A font table index specified was out of range.");

  SetExtra(r.usn, "abc");
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[1], "  A font table index specified was out of range. abc\n");
}

// Type and code must both match for a message to be held back, so a change in either one lets it
// through.
TEST(GenericErrorText, SuppressesExactlyTheNamedMessage) {
  kolmtest::RecordingUSN r;
  r.usn.suppressType = kKolmErrorDomain;
  r.usn.suppressCode = -41;
  r.usn.code = -41;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  EXPECT_TRUE(r.errors.empty());
  r.usn.code = -40;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  EXPECT_EQ(r.errors.size(), 1u);
  r.usn.code = -41;  // the same code in another domain is not silenced
  GenericErrorText(kFTBErrorDomain, kKolmMessageListID, kFTBErrorCount, &r);
  EXPECT_EQ(r.errors.size(), 2u);
}

// Without an error callback no text is looked up into the block, so message can't be relied on
// after the call. A null block is accepted.
TEST(GenericErrorText, WithoutCallbackLeavesMessageUntouched) {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = -41;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &usn);
  EXPECT_EQ(usn.message[0], 0);
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, nullptr);
}

// An unknown list type doesn't fail silently: the four characters of the type are put into a fixed
// text, which comes without the two leading spaces.
TEST(GenericErrorText, MissingListReportsItsType) {
  kolmtest::RecordingUSN r;
  r.usn.code = -1;
  GenericErrorText(KOLM_FOUR_CHAR('z', 'z', 'z', 'z'), kKolmMessageListID, 3, &r);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "(An zzzz error or progress string resource was not found.)\n");
}

// The count has to agree with the list's own. One less delivers nothing, not even the default
// text, so a list that changes length must have its count constant changed too.
TEST(GenericErrorText, WrongCountDeliversNothing) {
  kolmtest::RecordingUSN r;
  r.usn.code = -1;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount - 1, &r);
  EXPECT_TRUE(r.errors.empty());
}

TEST(GenericErrorText, CodeOutsideTheListGivesTheDefaultText) {
  kolmtest::RecordingUSN r;
  // Zero, a positive code and the first code past the end of the list each miss it in a different
  // way.
  for (int32_t code : {0, 5, -kKolmErrorCount - 1}) {
    r.usn.code = code;
    GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  }
  ASSERT_EQ(r.errors.size(), 3u);
  // The default text ends with its own line end and the usual one is added, so two are expected.
  for (const std::string& text : r.errors) EXPECT_EQ(text, "  " + kDefaultText + "\n");
}

// File and line are set for both calls, and only the length byte differs. While it is 0 the suffix
// is left out; 22 is the length of "Sources/GlyphoraAccess".
TEST(GenericErrorText, LocationSuffixOnlyWithALengthByte) {
  kolmtest::RecordingUSN r;
  r.usn.code = -2;
  SetLocation(r.usn, "Sources/GlyphoraAccess", 77);
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  r.usn.sourceFileLength = 22;
  GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
  ASSERT_EQ(r.errors.size(), 2u);
  const std::string entry = "  The Glyphora framework couldn't get some memory it needed.";
  EXPECT_EQ(r.errors[0], entry + "\n");
  EXPECT_EQ(r.errors[1], entry + " [File: \"Sources/GlyphoraAccess\", line 77]\n");
}

// Every entry of the framework's own lists is a plain sentence: the Morph Input File compiler's
// constant-name keys are not shown to people.
TEST(MessageLists, FrameworkDomainsDeliverSentences) {
  struct Domain {
    KolmFourCharCode type;
    int32_t count;
  };
  for (Domain d : {Domain{kKolmErrorDomain, kKolmErrorCount}, Domain{kFTBErrorDomain, kFTBErrorCount},
                   Domain{kLKTErrorDomain, kLKTErrorCount}, Domain{kPRSErrorDomain, kPRSErrorCount},
                   Domain{kStringListErrorDomain, kStringListErrorCount}}) {
    // Walks each domain from -1 down to -count, so a list whose count or entries no longer agree
    // shows up with the code that failed.
    for (int32_t code = -1; code >= -d.count; --code) {
      kolmtest::RecordingUSN r;
      r.usn.code = code;
      GenericErrorText(d.type, kKolmMessageListID, d.count, &r);
      ASSERT_EQ(r.errors.size(), 1u) << code;
      const std::string& text = r.errors[0];
      EXPECT_NE(text, "  " + kDefaultText + "\n") << code;
      // Six characters cover the two leading spaces and the start of a constant name.
      EXPECT_NE(text.substr(0, 6), "  kolm") << code;
      EXPECT_EQ(text.substr(text.size() - 2), ".\n") << code;
    }
  }
}

TEST(MessageLists, FrameworkListKeepsSentenceKeys) {
  kolmtest::RecordingUSN r;
  for (int32_t code : {-91, -129, -144, -176, -177}) {
    r.usn.code = code;
    GenericErrorText(kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, &r);
    // Entry i belongs to code -(i + 1), so -91 reads index 90.
    EXPECT_EQ(r.errors.back(), std::string("  ") + gErrorStringKeys[-code - 1] + "\n");
  }
  // The array has one closing entry after the last code, at the index equal to the count; new keys
  // must go before it.
  EXPECT_STREQ(gErrorStringKeys[kKolmErrorCount], "END OF DATA");
  // Index 91 belongs to code -92 and holds a constant name. The test above demands that such a
  // name never reaches the callback, so the delivered text for it must differ from the key.
  EXPECT_STREQ(gErrorStringKeys[91], "kolmTooManyFeatureSubtablesErr");
}

// With the any type no list is consulted, so a count of 0 is fine, and the text goes out without
// leading spaces or line end. A length of 0 means up to the NUL, while 2 cuts "abcdef" to "ab".
TEST(USNReportProgress, AnyTypeDeliversTheTextAlone) {
  kolmtest::RecordingUSN r;
  USNReportProgress(kKolmAnyMessageType, kKolmMessageListID, 0, "abc", 0, &r);
  USNReportProgress(kKolmAnyMessageType, kKolmMessageListID, 0, "abcdef", 2, &r);
  ASSERT_EQ(r.progress.size(), 2u);
  EXPECT_EQ(r.progress[0], "abc");
  EXPECT_EQ(r.progress[1], "ab");
  EXPECT_TRUE(r.errors.empty());
}

TEST(USNReportProgress, ListEntryWithExtraTextAndGivenText) {
  kolmtest::RecordingUSN r;
  // The progress entry is chosen by progressIndex, not by code, so a progress report doesn't
  // disturb the error state.
  r.usn.progressIndex = -2;
  SetExtra(r.usn, "x");
  USNReportProgress(kFTBErrorDomain, kKolmMessageListID, kFTBErrorCount, "!", 0, &r);
  // The count is one too high, so this call is dropped and only the first report is recorded.
  USNReportProgress(kFTBErrorDomain, kKolmMessageListID, kFTBErrorCount + 1, "!", 0, &r);
  ASSERT_EQ(r.progress.size(), 1u);
  EXPECT_EQ(r.progress[0], "  The table-builder buffer couldn't get some memory it needed. x!\n");
}

TEST(USNReportProgress, NothingWithoutCallback) {
  USNBlock usn;
  ClearUSN(&usn);
  USNReportProgress(kKolmAnyMessageType, kKolmMessageListID, 0, "abc", 0, &usn);
  USNReportProgress(kKolmAnyMessageType, kKolmMessageListID, 0, "abc", 0, nullptr);
  EXPECT_EQ(usn.progressText[0], 0);
}

// The mapping is by meaning, not by number, and can't be undone: FTB codes -3 and -7 both become
// -33. Some codes, such as LKT -5 and PRS -11, pass through unchanged, and 0 stays 0 in each
// converter, so a converter may be called without checking for an error first.
TEST(Converters, MapCodesIntoTheFrameworkDomain) {
  struct Case {
    void (*convert)(USNBlock*);
    int32_t from;
    int32_t to;
  };
  const Case cases[] = {
      {KolmConvertFTBError, 0, 0},           {KolmConvertFTBError, -1, -1},
      {KolmConvertFTBError, -2, -2},         {KolmConvertFTBError, -4, -3},
      {KolmConvertFTBError, -3, -33},        {KolmConvertFTBError, -7, -33},
      {KolmConvertLKTError, -3, -177},       {KolmConvertLKTError, -4, -178},
      {KolmConvertLKTError, -5, -5},         {KolmConvertLKTError, 0, 0},
      {KolmConvertPRSError, -1, -1},         {KolmConvertPRSError, -3, -8},
      {KolmConvertPRSError, -7, -12},        {KolmConvertPRSError, -8, -3},
      {KolmConvertPRSError, -10, -14},       {KolmConvertPRSError, -11, -11},
      {KolmConvertPRSError, 0, 0},           {KolmConvertStringListError, -1, -1},
      {KolmConvertStringListError, -2, -3}, {KolmConvertStringListError, -3, -4},
      {KolmConvertStringListError, -5, -60}, {KolmConvertStringListError, 0, 0},
  };
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = c.from;
    c.convert(&usn);
    EXPECT_EQ(usn.code, c.to) << c.from;
  }
}

TEST(Converters, ErrorToOSStatus) {
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmConvertErrorToOSStatus(&usn), 0);
  usn.code = -41;
  EXPECT_EQ(KolmConvertErrorToOSStatus(&usn), -50);
}

TEST(KolmGenerateErrorText, TextWithDetailAndLocation) {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = -41;
  SetLocation(usn, "Sources/GlyphoraAccess", 120);
  // Unlike GenericErrorText, this function gives the location although sourceFileLength is still 0
  // here. The text has no leading spaces and sets the parts off with tabs.
  const std::string expected =
      "A font table index specified was out of range.\tSource file Sources/GlyphoraAccess, line 120\n";
  char buffer[512];
  EXPECT_EQ(KolmGenerateErrorText(buffer, sizeof buffer, &usn), int32_t(expected.size()));
  EXPECT_EQ(std::string(buffer), expected);
  // A null buffer of size 0 asks for the length, not counting the NUL, so a caller needs one byte
  // more than the result.
  EXPECT_EQ(KolmGenerateErrorText(nullptr, 0, &usn), int32_t(expected.size()));

  // With extra text the location moves to a line of its own, so the text has two lines instead of
  // one.
  SetExtra(usn, "abc");
  KolmGenerateErrorText(buffer, sizeof buffer, &usn);
  EXPECT_EQ(std::string(buffer),
            "A font table index specified was out of range.\tabc\n"
            "\tSource file Sources/GlyphoraAccess, line 120\n");
}

// No location is set, and then the text ends without a line end.
TEST(KolmGenerateErrorText, NamesTheCodesMessage) {
  USNBlock usn;
  ClearUSN(&usn);
  char buffer[512];
  usn.code = -176;
  KolmGenerateErrorText(buffer, sizeof buffer, &usn);
  EXPECT_EQ(std::string(buffer), gErrorStringKeys[175]);
  usn.code = -177;
  KolmGenerateErrorText(buffer, sizeof buffer, &usn);
  EXPECT_EQ(std::string(buffer), "An attempt was made to write an empty lookup table to a font table.");
}

// -194 is just past -193, the last code with a key. The buffer is still emptied when the length is
// 0, so a caller can print it without checking the result.
TEST(KolmGenerateErrorText, NoTextOutsideTheFrameworkCodes) {
  USNBlock usn;
  ClearUSN(&usn);
  for (int32_t code : {0, 1, -194}) {
    usn.code = code;
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(KolmGenerateErrorText(buffer, sizeof buffer, &usn), 0) << code;
    EXPECT_EQ(buffer[0], '\0') << code;
  }
  EXPECT_EQ(KolmGenerateErrorText(nullptr, 0, nullptr), 0);
}

TEST(KolmGenerateErrorText, BoundedByTheBufferSize) {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = -41;
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // The size includes the NUL: 10 leaves room for the nine characters "A font ta". The return
  // value is the full length of 46, so a result not below the size tells the caller that the text
  // was cut.
  EXPECT_EQ(KolmGenerateErrorText(buffer, 10, &usn), 46);
  EXPECT_EQ(std::string(buffer), "A font ta");
  EXPECT_EQ(buffer[10], '#');  // nothing written beyond the limit
}

// Here the text is never cut, unlike in KolmGenerateErrorText. A maximum of length + 1 delivers it
// whole.
TEST(KolmErrorCodeToString, WholeTextOnlyWhenItFits) {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = -193;
  const std::string key = gErrorStringKeys[192];
  std::string buffer(key.size() + 1, '#');
  EXPECT_EQ(KolmErrorCodeToString(uint32_t(key.size() + 1), buffer.data(), &usn), key.size());
  EXPECT_EQ(std::string(buffer.c_str()), key);

  // One byte short for the NUL: only the first byte is set to 0 and the rest stays as it was. The
  // name-type call leaves its buffer alone in the same situation, so the two can't be treated
  // alike.
  std::string tight(key.size(), '#');
  EXPECT_EQ(KolmErrorCodeToString(uint32_t(key.size()), tight.data(), &usn), key.size());
  EXPECT_EQ(tight[0], '\0');  // emptied, the text does not fit
  EXPECT_EQ(tight[1], '#');

  usn.code = -194;
  EXPECT_EQ(KolmErrorCodeToString(0, nullptr, &usn), 0u);
  usn.code = 0;
  EXPECT_EQ(KolmErrorCodeToString(0, nullptr, &usn), 0u);
}

}  // namespace
