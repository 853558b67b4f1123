// The strict readers of value texts: whole numbers of the form inside the range, words of an
// enumeration, flag lists and hexadecimal runs; and the texts that say what each allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ValueText.h"

namespace {

using kolm::values::NumberFormat;
using kolm::values::NumberForm;

// One text read in one format. The refusal cases leave the value empty, and their test does not
// look at it.
struct Case {
  const char* text;
  NumberFormat format;
  std::optional<int64_t> value;  // none: refused
};

// Sixteen bits with 14 of them for the fraction: the stored number is the value times 16384, so
// the range runs from -32768 / 16384 = -2 to 32767 / 16384 = 1.99993896484375.
constexpr NumberFormat kF2Dot14{NumberForm::kFixed, INT16_MIN, INT16_MAX, 14};
// With 16 fraction bits, 0.00001 is 0.65536 of a unit: cut toward zero it reads as 0, where
// rounding to the nearest gives 1.
constexpr NumberFormat kTruncated{NumberForm::kFixed, INT32_MIN, INT32_MAX, 16,
                                  kolm::values::Rounding::kTowardZero};

// Fixed values are expected as stored: 1.5 x 65536 is 0x18000. In the last case 1.99999 x 16384 is
// about 32767.84, which would round to 32768, one past the field; it still reads as 32767, while
// "2.0" is refused in the test below.
TEST(ValueText, ReadsWholeNumbersInsideTheRange) {
  const Case cases[] = {
      // decimal: boundaries of the field, a sign, blanks around
      {"0", kolm::values::kUInt16Number, 0},
      {"65535", kolm::values::kUInt16Number, 65535},
      {"-32768", kolm::values::kInt16Number, -32768},
      {" +12\t", kolm::values::kInt16Number, 12},
      {"-0", kolm::values::kUInt8Number, 0},
      {"4294967295", kolm::values::kUInt32Number, 4294967295},
      {"-2147483648", kolm::values::kInt32Number, INT32_MIN},
      // hexadecimal: one prefix or none
      {"0x1F", kolm::values::kHex32Number, 31},
      {"1f", kolm::values::kHex32Number, 31},
      {"U+00E9", kolm::values::kHex32Number, 0xE9},
      {"\\u00E9", kolm::values::kHex32Number, 0xE9},
      {"$FFFFFFFF", kolm::values::kHex32Number, 0xFFFFFFFF},
      // fixed: nearest unless truncation is asked for
      {"1.5", kolm::values::kFixedNumber, 0x18000},
      {"-0.25", kolm::values::kFixedNumber, -0x4000},
      {".5", kolm::values::kFixedNumber, 0x8000},
      {"3.", kolm::values::kFixedNumber, 0x30000},
      {"0.00001", kolm::values::kFixedNumber, 1},
      {"0.00001", kTruncated, 0},
      {"-1.0", kF2Dot14, -16384},
      {"1.99993896484375", kF2Dot14, 32767},
      {"1.99999", kF2Dot14, 32767},  // the nearest value the field holds
  };
  for (const Case& c : cases) {
    // No case expects -999, so a reader that reports success without storing a value is caught.
    int64_t value = -999;
    EXPECT_TRUE(kolm::values::ReadNumber(c.text, c.format, value)) << c.text;
    EXPECT_EQ(value, *c.value) << c.text;
  }
}

// The long numbers guard against overflow: 2^64 wraps to 0 in 64 bits and would then look in
// range, and 9223372036854775808 is one more than an int64_t holds. "NaN", "inf", "1e3" and
// "0x1p3" are forms that strtod accepts, but a fixed field does not.
TEST(ValueText, RefusesEverythingElse) {
  const Case cases[] = {
      {"", kolm::values::kInt32Number, {}},
      {"  ", kolm::values::kInt32Number, {}},
      {"NaN", kolm::values::kInt32Number, {}},
      {"12abc", kolm::values::kInt32Number, {}},
      {"0.5", kolm::values::kInt32Number, {}},
      {"0x10", kolm::values::kUInt16Number, {}},  // a decimal field takes no hexadecimal
      {"1 2", kolm::values::kInt32Number, {}},
      {"+-1", kolm::values::kInt32Number, {}},
      {"65536", kolm::values::kUInt16Number, {}},
      {"-1", kolm::values::kUInt16Number, {}},
      {"32768", kolm::values::kInt16Number, {}},
      {"256", kolm::values::kUInt8Number, {}},
      {"18446744073709551616", kolm::values::kUInt32Number, {}},  // 2^64
      {"9223372036854775808", kolm::values::kUInt32Number, {}},
      {"0x", kolm::values::kHex32Number, {}},
      {"0x100000000", kolm::values::kHex32Number, {}},  // past 32 bits
      {"0xFFFFFFFFFFFFFFFFFFFF", kolm::values::kHex32Number, {}},
      {"0x10000", kolm::values::kHex16Number, {}},
      {"-1", kolm::values::kHex32Number, {}},
      {"0xU+12", kolm::values::kHex32Number, {}},
      {"1G", kolm::values::kHex32Number, {}},
      {"NaN", kolm::values::kFixedNumber, {}},
      {"inf", kolm::values::kFixedNumber, {}},
      {"1e3", kolm::values::kFixedNumber, {}},
      {".", kolm::values::kFixedNumber, {}},
      {"0x1p3", kolm::values::kFixedNumber, {}},
      {"32768", kolm::values::kFixedNumber, {}},
      {"2.0", kF2Dot14, {}},
  };
  for (const Case& c : cases) {
    int64_t value = -999;
    EXPECT_FALSE(kolm::values::ReadNumber(c.text, c.format, value)) << c.text;
    EXPECT_EQ(value, -999) << c.text;  // nothing stored
  }
}

// The limits are shown in the form the field is written in: hexadecimal digits for a hexadecimal
// field, and for a fixed one the stored limits divided by its scale.
TEST(ValueText, NumbersSayWhatTheyTake) {
  EXPECT_EQ(kolm::values::DescribeNumber(kolm::values::kInt16Number), "an integer from -32768 to 32767");
  EXPECT_EQ(kolm::values::DescribeNumber(kolm::values::kHex16Number), "a hexadecimal number from 0 to FFFF");
  EXPECT_EQ(kolm::values::DescribeNumber(kF2Dot14), "a decimal number from -2 to 1.99993896484375");
  double value = 0;
  // The text equals the lower limit, so the limits themselves are allowed, and the blank before it
  // is ignored.
  EXPECT_TRUE(kolm::values::ReadReal(" -4.5", -4.5, 4.5, value));
  EXPECT_EQ(value, -4.5);
  for (const char* text : {"4.6", "1e3", "abc", "", "inf"}) {
    EXPECT_FALSE(kolm::values::ReadReal(text, -4.5, 4.5, value)) << text;
  }
}

// The result is the word's index in the list, with case and surrounding blanks ignored. A
// beginning such as "T", a longer word such as "TRUE1" or two words together match nothing.
TEST(ValueText, WordsAreWholeAndOfAnyCase) {
  constexpr const char* kWords[] = {"TRUE", "FALSE"};
  EXPECT_EQ(kolm::values::ReadWord("true", kWords), 0u);
  EXPECT_EQ(kolm::values::ReadWord(" False ", kWords), 1u);
  for (const char* text : {"", "T", "TRUE1", "1", "yes", "TRUE FALSE"}) {
    EXPECT_FALSE(kolm::values::ReadWord(text, kWords)) << text;
  }
  EXPECT_EQ(kolm::values::DescribeWords(kWords), "TRUE or FALSE");
  constexpr const char* kThree[] = {"L", "R", "AL"};
  EXPECT_EQ(kolm::values::DescribeWords(kThree), "one of L, R, AL");
}

// The bits of the names are joined: "kfirst|KLAST" gives 0x1 | 0x10 = 0x11, and a name given twice
// sets its bit once. The word for no flags must stand alone; beside another name it is reported as
// unknown, and a bar with nothing after it reports an empty name.
TEST(ValueText, FlagListsNameEveryBit) {
  constexpr kolm::layout::BitName kNames[] = {
      {0x1, "kFirst"}, {0x2, "kBit1"}, {0x4, "kBit2"}, {0x8, "kBit3"}, {0x10, "kLast"}};
  const struct {
    const char* text;
    std::optional<uint32_t> word;
    const char* unknown;
  } cases[] = {
      {"none", 0, ""},
      {" NONE ", 0, ""},
      {"kFirst", 0x1, ""},
      {"kfirst|KLAST", 0x11, ""},
      {"kFirst | kBit2 | kFirst", 0x5, ""},
      {"kFirst | kNoSuchFlag", {}, "kNoSuchFlag"},
      {"kFirst kLast", {}, "kFirst kLast"},  // names need their bar
      {"kFirst |", {}, ""},
      {"", {}, ""},
      {"none | kFirst", {}, "none"},
      {"kFirstX", {}, "kFirstX"},
  };
  for (const auto& c : cases) {
    // Neither start value is an expected result. The "?" matters most, since some refusals expect
    // an empty unknown name, which an untouched empty string would satisfy by accident.
    uint32_t word = 0xDEAD;
    std::string unknown = "?";
    const bool read = kolm::values::ReadFlagList(c.text, kNames, "none", word, unknown);
    EXPECT_EQ(read, c.word.has_value()) << c.text;
    if (c.word) EXPECT_EQ(word, *c.word) << c.text;
    else EXPECT_EQ(unknown, c.unknown) << c.text;
  }
  // Neighbouring names that differ only in a rising number are folded into a span, here kBit1 to
  // kBit3; the others are listed singly.
  EXPECT_EQ(kolm::values::DescribeFlagList(kNames, "none"),
            "none, or names joined by | from kFirst, kBit1 to kBit3, kLast");
}

// Blanks may stand between pairs but not inside one, so "0 A" is refused although it has two
// digits. A prefix is not taken either: the x of "0x10" is simply not a digit.
TEST(ValueText, HexRunsArePairs) {
  using kolm::values::HexRunFault;
  const struct {
    const char* text;
    HexRunFault fault;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0001A2ff", HexRunFault::kNone, {0x00, 0x01, 0xA2, 0xFF}},
      {"00 01\t41", HexRunFault::kNone, {0x00, 0x01, 0x41}},
      {"", HexRunFault::kNone, {}},
      {"0A1", HexRunFault::kOddDigits, {}},
      {"0 A", HexRunFault::kBlankInPair, {}},
      {"0G", HexRunFault::kNotADigit, {}},
      {"0x10", HexRunFault::kNotADigit, {}},
  };
  for (const auto& c : cases) {
    // The byte already present shows that the reader appends and does not replace. For "0A1" it
    // must stay alone, though the pair 0A is sound by itself.
    std::vector<uint8_t> bytes = {0x99};
    EXPECT_EQ(kolm::values::ReadHexRun(c.text, bytes), c.fault) << c.text;
    std::vector<uint8_t> expected = {0x99};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(bytes, expected) << c.text;  // nothing appended on a fault
  }
}

// The parts are the element, the attribute, the text and what is allowed. An empty element drops
// the leading word, and an empty last part drops the colon with it.
TEST(ValueText, RefusedTextNamesWhereTheValueAndWhatIsAllowed) {
  EXPECT_EQ(kolm::values::RefusedValue("headTable", "unitsPerEm", "12abc", "an integer"),
            "headTable unitsPerEm=\"12abc\": an integer");
  EXPECT_EQ(kolm::values::RefusedValue("", "x", "1", ""), "x=\"1\"");
  std::string accents;
  // Each accented letter takes two bytes, so the text has 80; the 64 that are shown make 32 whole
  // letters, and the dots mark the cut.
  for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
  std::string shown = kolm::values::RefusedValue("", "x", accents, "");
  EXPECT_EQ(shown, "x=\"" + accents.substr(0, 64) + "...\"");  // cut between characters
}

}  // namespace
