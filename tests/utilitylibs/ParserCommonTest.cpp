// Tests of the text tokenizer: file reads with comment removal and line joining, tokens, lines,
// long lines and the number converters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Writes text to a file and reads it back through the tokenizer.
std::string ReadThrough(const std::string& text, bool filter, bool fuse) {
  // The text is written as raw bytes, so the CR, LF and CRLF ends under test reach the tokenizer
  // unchanged. The returned buffer belongs to the caller and is freed after the copy.
  kolmtest::ScratchDir dir;
  std::string path = dir.File("input.txt");
  EXPECT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
  KolmFSSpec spec{};
  snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  USNBlock usn;
  ClearUSN(&usn);
  char* buffer = PRSReadFileIntoBuffer(&spec, filter, fuse, &usn);
  EXPECT_EQ(usn.code, 0);
  if (!buffer) return "<null>";
  std::string out = buffer;
  KmemDisposePtr(buffer, &usn);
  return out;
}

// Owns a line the tokenizer handed out.
std::string Own(char* line) {
  // The marker keeps a null line apart from an empty one in a failed comparison.
  if (!line) return "<null>";
  std::string s = line;
  USNBlock usn;
  ClearUSN(&usn);
  KmemDisposePtr(line, &usn);
  return s;
}

TEST(ParserCommon, CommentRemoval) {
  // A line comment stops before its line end, which stays, while a block comment takes the line
  // ends inside it along. A star before the closing pair does not hide it, and an unclosed block
  // comment runs to the end of the text. A single slash between other characters is kept.
  struct Case {
    std::string in, out;
  } cases[] = {{"a//b\nc", "a\nc"},  {"x/*y\rz*/w", "xw"},   {"x/*y\nz*/w", "xw"},
               {"1/2", "1/2"},       {"a/**/b", "ab"},       {"a/*x**/b", "ab"},
               {"end/", "end"},      {"a// c\r\nb", "a\r\nb"}, {"/* open", ""}};
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.in, true, false), c.out) << c.in;
  EXPECT_EQ(ReadThrough("a//b\nc", false, false), "a//b\nc");
}

TEST(ParserCommon, LineFusingJoinsPlusLinesWhateverTheLineEnds) {
  // A line end, the plus that starts the next line and the blanks after it become one space. A
  // plus inside a line is plain text, and the line end that closes the whole text is dropped, as
  // in "a+b\n".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A\r+  B", "A B"},
      {"ab\n+cd\n+ef\ngh", "ab cd ef\ngh"},
      {"ab\r+cd\r+ef\rgh", "ab cd ef\rgh"},
      {"ab\r\n+\tcd\r\ngh\r\n", "ab cd\r\ngh"},
      {"a\n\n+b", "a\n\n+b"},        // an empty line breaks the join
      {"a\r\n\r\n+b", "a\r\n\r\n+b"},
      {"a+b\n", "a+b"},
      {"x\n+", "x "},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.in, false, true), c.out) << c.in;
  // Comments go first, so a comment between the lines does not stop the join.
  EXPECT_EQ(ReadThrough("ab // note\n+cd", true, true), "ab  cd");
}

TEST(ParserCommon, MissingFileFails) {
  KolmFSSpec spec{};
  snprintf(spec.path, sizeof spec.path, "/nonexistent/kolm/input.txt");
  // The recording block keeps the reported errors, so the test can tell that the failure was
  // reported as well as coded.
  kolmtest::RecordingUSN rec;
  EXPECT_EQ(PRSReadFileIntoBuffer(&spec, 1, 1, &rec), nullptr);
  EXPECT_EQ(rec.usn.code, kPRSErrFile);
  EXPECT_FALSE(rec.errors.empty());
}

TEST(ParserCommon, Tokens) {
  std::string text = "  MiXed9\t// rest\n  next";
  char* cursor = text.data();
  char token[kPRSTokenSize];
  USNBlock usn;
  ClearUSN(&usn);
  // The third argument asks for lower case. Leading blanks are skipped, and the cursor stops on
  // the tab that ended the token without taking it.
  PRSGetToken(&cursor, token, 1, &usn);
  EXPECT_STREQ(token, "mixed9");
  EXPECT_EQ(*cursor, '\t');
  // The comment is used up by this call although it yields no token, so a caller must not take an
  // empty token for the end of the text. The next call goes on with the following line.
  PRSGetToken(&cursor, token, 0, &usn);
  EXPECT_STREQ(token, "") << "a token right after a line comment is empty";
  PRSGetToken(&cursor, token, 0, &usn);
  EXPECT_STREQ(token, "next");
  EXPECT_EQ(usn.code, 0);

  // 255 characters is the longest token accepted; one more is an error.
  for (size_t length : {255u, 256u}) {
    std::string word(length, 'w');
    char* p = word.data();
    ClearUSN(&usn);
    PRSGetToken(&p, token, 0, &usn);
    EXPECT_EQ(usn.code, length == 255 ? 0 : kPRSErrTokenTooLong) << length;
    if (length == 255) {
      EXPECT_EQ(std::string(token), word);
    }
  }
}

TEST(ParserCommon, CheckTokenAndMatchString) {
  std::string text = "statements stat abcdef";
  char* cursor = text.data();
  char token[kPRSTokenSize];
  USNBlock usn;
  ClearUSN(&usn);
  // The expected text need only be a prefix of the token, so "statements" passes for "state". The
  // shorter "stat" does not.
  PRSGetCheckToken(&cursor, token, 0, "state", &usn);
  EXPECT_EQ(usn.code, 0);
  PRSGetCheckToken(&cursor, token, 0, "state", &usn);
  EXPECT_EQ(usn.code, kPRSErrUnexpectedToken);
  // extraText is a Pascal string: its first byte is the length and the characters follow. It
  // carries the token that was refused.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(usn.extraText + 1), usn.extraText[0]), "stat");
  ClearUSN(&usn);
  // A mismatch leaves the cursor on the first letter, so the same word can be tried again. A match
  // moves it past just the matched text, here into the middle of the word.
  EXPECT_FALSE(PRSCheckMatchString(&cursor, "abd", &usn));
  EXPECT_EQ(*cursor, 'a');
  EXPECT_TRUE(PRSCheckMatchString(&cursor, "abc", &usn));
  EXPECT_EQ(*cursor, 'd');
}

TEST(ParserCommon, LinesSkipFillerAndEndAsAsked) {
  // Lines of dashes, empty lines and blank lines all count as filler and are skipped.
  std::string text = "----\n\n   \r\nabc\r\n";
  char* cursor = text.data();
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(Own(PRSGetALine(&cursor, 0, &usn)), "abc");
  // Only the CR of the CRLF pair is taken. The LF left behind reads as an empty line, which the
  // next call skips as filler.
  EXPECT_EQ(*cursor, '\n');
  // The second argument decides what the end of the text means: with 1 it gives null and no error,
  // with 0 null and kPRSErrUnexpectedEnd.
  EXPECT_EQ(PRSGetALine(&cursor, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(PRSGetALine(&cursor, 0, &usn), nullptr);
  EXPECT_EQ(usn.code, kPRSErrUnexpectedEnd);

  std::string padded = "  x y \t\nz";
  cursor = padded.data();
  ClearUSN(&usn);
  // Only the end of the line is trimmed; the leading blanks stay. PRSGetRestOfLine below trims
  // both ends.
  EXPECT_EQ(Own(PRSGetATrimmedLine(&cursor, 0, &usn)), "  x y");
  char rest[kPRSTokenSize];
  PRSGetRestOfLine(" \t a b \t", rest, &usn);
  EXPECT_STREQ(rest, "a b");
  PRSGetRestOfLine("   ", rest, &usn);
  EXPECT_STREQ(rest, "");
  EXPECT_EQ(usn.code, 0);
  std::string longRest(256, 'r');
  PRSGetRestOfLine(longRest.c_str(), rest, &usn);
  EXPECT_EQ(usn.code, kPRSErrRestTooLong);
}

TEST(ParserCommon, LongLinesJoinPlusLinesWithLfAndCrEnds) {
  for (const char* end : {"\n", "\r", "\r\n"}) {
    std::string e = end;
    std::string text = "ab" + e + "+cd" + e + "+ef" + e + "gh" + e;
    char* cursor = text.data();
    USNBlock usn;
    ClearUSN(&usn);
    // The parts are joined with nothing between them, unlike the fusing on file reads, which puts
    // in a space.
    EXPECT_EQ(Own(PRSGetALongLine(&cursor, 0, &usn)), "abcdef");
    // The call must look at the next line to know that it has no plus, then step back. With CRLF
    // an LF may still stand before "gh", hence 0 or 1.
    EXPECT_LE(std::string(cursor).find("gh"), 1u) << "the cursor is back before gh";
    // The end must be allowed here, because looking past the last line meets the end of the text.
    EXPECT_EQ(Own(PRSGetALongLine(&cursor, 1, &usn)), "gh");
    EXPECT_EQ(PRSGetALongLine(&cursor, 1, &usn), nullptr);
    EXPECT_EQ(usn.code, 0);
  }
  // The look-ahead obeys endAllowed too.
  std::string last = "only";
  char* cursor = last.data();
  USNBlock usn;
  ClearUSN(&usn);
  // The line itself is there, yet the call returns null, since no line follows it.
  EXPECT_EQ(PRSGetALongLine(&cursor, 0, &usn), nullptr);
  EXPECT_EQ(usn.code, kPRSErrUnexpectedEnd);
}

TEST(ParserCommon, DecimalAndHexNumbers) {
  struct Case {
    const char* text;
    // 64 bits let one struct hold both 0xFFFFFFFF and negative results.
    int64_t value;
    int32_t code;
  };
  // Leading blanks are accepted but trailing ones are not, and an empty string is 0 without an
  // error. A failure also returns 0, so only the code tells them apart.
  const Case decimal[] = {{"  42", 42, 0}, {"", 0, 0}, {"2147483647", 2147483647, 0},
                          {"2147483648", 0, -3}, {"99999999999999999999", 0, -3},
                          {"4 ", 0, -3}, {"-4", 0, -3}, {"1a", 0, -3}};
  for (const Case& c : decimal) {
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(PRSConvertNumber(c.text, &usn), c.value) << c.text;
    EXPECT_EQ(usn.code, c.code) << c.text;
  }
  // The negative side reaches one further than the positive: -2147483648 is valid.
  const Case signedCases[] = {{"-12", -12, 0}, {"12", 12, 0}, {"-", 0, -3}, {"1-2", 0, -3},
                              {"-2147483648", INT32_MIN, 0}, {"-2147483649", 0, -3}};
  for (const Case& c : signedCases) {
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(PRSConvertSignedNumber(c.text, &usn), c.value) << c.text;
    EXPECT_EQ(usn.code, c.code) << c.text;
  }
  // The prefix may be $, 0x or absent, but a capital X is refused, and a prefix needs at least one
  // digit after it.
  const Case hex[] = {{"$1F", 0x1F, 0}, {"0x1F", 0x1F, 0}, {"1f", 0x1F, 0}, {"0X1F", 0, -3},
                      {"FFFFFFFF", 0xFFFFFFFF, 0}, {"0x100000000", 0, -3}, {"$", 0, -3},
                      {"0x", 0, -3}, {"$G", 0, -3}};
  for (const Case& c : hex) {
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(PRSConvertHexNumber(c.text, &usn), uint32_t(c.value)) << c.text;
    EXPECT_EQ(usn.code, c.code) << c.text;
  }
  // Failures return 0xFFFF, which "u+FFFF" also gives as a valid result, so callers must check the
  // code: -12 for a value over 16 bits, -11 for a bad digit.
  const Case unicode[] = {{"U+0041", 0x41, 0}, {"u+FFFF", 0xFFFF, 0}, {"$263A", 0x263A, 0},
                          {"0x10000", 0xFFFF, -12}, {"U+12G", 0xFFFF, -11}};
  for (const Case& c : unicode) {
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(PRSConvertUnicode(c.text, &usn), uint16_t(c.value)) << c.text;
    EXPECT_EQ(usn.code, c.code) << c.text;
  }
}

TEST(ParserCommon, FixedPointNumbers) {
  // Values have 16 fraction bits, so 1.5 is 1.5 * 65536 = 0x18000. Results are rounded to the
  // nearest: 0.1 gives 6553.6, hence 6554 or 0x199A. 32767.9999999999 would round up out of range
  // and is held at 0x7FFFFFFF. Code -10 marks a number out of range, -9 malformed text.
  struct Case {
    const char* text;
    int32_t value;
    int32_t code;
  } cases[] = {{"1.5", 0x18000, 0},      {"1.25", 0x14000, 0},    {"-2.5", -0x28000, 0},
               {"0.75", 0xC000, 0},      {"0.1", 0x199A, 0},      {"-0.1", -0x199A, 0},
               {"32768", 0, -10},        {"1a", 0, -9},           {"  .5", 0x8000, 0},
               {"7.", 7 << 16, 0},       {"32767.9999999999", 0x7FFFFFFF, 0},
               {"-32768", INT32_MIN, 0}, {"-32768.5", 0, -10},    {"1.2.3", 0, -9}};
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(PRSConvertFixed(c.text, &usn), c.value) << c.text;
    EXPECT_EQ(usn.code, c.code) << c.text;
  }
}

}  // namespace
