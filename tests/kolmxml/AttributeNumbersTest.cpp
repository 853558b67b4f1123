// The strict reader of numeric attribute texts: whole numbers of the form, inside the range.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "AttributeNumbers.h"

namespace {

using kolmxml::NumberFormat;
using kolmxml::NumberForm;

// Drives the number reader through two tables of texts: one of texts that must be read, with the
// value expected in raw units, and one of texts that must be refused. Both loops hand the text and
// its format to ReadNumber with a result variable preset to -999, so a missing store and an
// unwanted store both show. Two further tests take the format from a field description and check
// how a refused attribute is quoted in messages.
struct Case {
  const char* text;
  NumberFormat format;
  std::optional<int64_t> value;  // none: refused
};

// The range is given in raw units, not in the written number: with 14 fraction bits INT16_MAX
// stands for 32767 / 16384 = 1.99993896484375, so "2.0", which gives 32768, is refused.
constexpr NumberFormat kF2Dot14{NumberForm::kFixed, INT16_MIN, INT16_MAX, 14};
// Tells truncation from rounding: 0.00001 * 65536 is 0.65536, which becomes 1 at the nearest value
// and 0 toward zero.
constexpr NumberFormat kTruncated{NumberForm::kFixed, INT32_MIN, INT32_MAX, 16,
                                  kolmxml::Rounding::kTowardZero};

TEST(AttributeNumbers, ReadsWholeNumbersInsideTheRange) {
  const Case cases[] = {
      // decimal: boundaries of the field, a sign, blanks around
      {"0", kolmxml::kUInt16Number, 0},
      {"65535", kolmxml::kUInt16Number, 65535},
      {"-32768", kolmxml::kInt16Number, -32768},
      {" +12\t", kolmxml::kInt16Number, 12},
      {"-0", kolmxml::kUInt8Number, 0},
      {"4294967295", kolmxml::kUInt32Number, 4294967295},
      {"-2147483648", kolmxml::kInt32Number, INT32_MIN},
      // hexadecimal: one prefix or none
      {"0x1F", kolmxml::kHex32Number, 31},
      {"1f", kolmxml::kHex32Number, 31},
      {"U+00E9", kolmxml::kHex32Number, 0xE9},
      {"\\u00E9", kolmxml::kHex32Number, 0xE9},
      {"$FFFFFFFF", kolmxml::kHex32Number, 0xFFFFFFFF},
      // fixed: nearest unless truncation is asked for
      {"1.5", kolmxml::kFixedNumber, 0x18000},
      {"-0.25", kolmxml::kFixedNumber, -0x4000},
      {".5", kolmxml::kFixedNumber, 0x8000},
      {"3.", kolmxml::kFixedNumber, 0x30000},
      {"0.00001", kolmxml::kFixedNumber, 1},
      {"0.00001", kTruncated, 0},
      {"-1.0", kF2Dot14, -16384},
      {"1.99993896484375", kF2Dot14, 32767},
      {"1.99999", kF2Dot14, 32767},  // the nearest value the field holds
  };
  for (const Case& c : cases) {
    int64_t value = -999;
    EXPECT_TRUE(kolmxml::ReadNumber(c.text, c.format, value)) << c.text;
    // Dereferencing needs a value in the case, so a text that is to be refused belongs in the
    // other test's table.
    EXPECT_EQ(value, *c.value) << c.text;
  }
}

TEST(AttributeNumbers, RefusesEverythingElse) {
  // The long numbers catch arithmetic that wraps: in 64 bits 2^64 would come out as 0, which the
  // field could hold, and 2^63 as a negative number.
  const Case cases[] = {
      {"", kolmxml::kInt32Number, {}},
      {"  ", kolmxml::kInt32Number, {}},
      {"NaN", kolmxml::kInt32Number, {}},
      {"12abc", kolmxml::kInt32Number, {}},
      {"0.5", kolmxml::kInt32Number, {}},
      {"0x10", kolmxml::kUInt16Number, {}},  // a decimal field takes no hexadecimal
      {"1 2", kolmxml::kInt32Number, {}},
      {"+-1", kolmxml::kInt32Number, {}},
      {"65536", kolmxml::kUInt16Number, {}},
      {"-1", kolmxml::kUInt16Number, {}},
      {"32768", kolmxml::kInt16Number, {}},
      {"256", kolmxml::kUInt8Number, {}},
      {"18446744073709551616", kolmxml::kUInt32Number, {}},  // 2^64
      {"9223372036854775808", kolmxml::kUInt32Number, {}},
      {"0x", kolmxml::kHex32Number, {}},
      {"0x100000000", kolmxml::kHex32Number, {}},  // past 32 bits
      {"0xFFFFFFFFFFFFFFFFFFFF", kolmxml::kHex32Number, {}},
      {"0x10000", kolmxml::kHex16Number, {}},
      {"-1", kolmxml::kHex32Number, {}},
      {"0xU+12", kolmxml::kHex32Number, {}},
      {"1G", kolmxml::kHex32Number, {}},
      {"NaN", kolmxml::kFixedNumber, {}},
      {"inf", kolmxml::kFixedNumber, {}},
      {"1e3", kolmxml::kFixedNumber, {}},
      {".", kolmxml::kFixedNumber, {}},
      {"0x1p3", kolmxml::kFixedNumber, {}},
      {"32768", kolmxml::kFixedNumber, {}},
      {"2.0", kF2Dot14, {}},
  };
  for (const Case& c : cases) {
    int64_t value = -999;
    EXPECT_FALSE(kolmxml::ReadNumber(c.text, c.format, value)) << c.text;
    EXPECT_EQ(value, -999) << c.text;  // nothing stored
  }
}

TEST(AttributeNumbers, FieldFormatFollowsTheDescription) {
  using kolm::layout::Field;
  using kolm::layout::Kind;
  const Field unsignedShort{"a", 0, 2, false};
  const Field hexLong{"b", 0, 4, false, Kind::kHex};
  const Field fixed{"c", 0, 4, true, Kind::kFixed};
  int64_t value = 0;
  // 65536 needs 17 bits, one more than the two bytes of the field.
  EXPECT_FALSE(kolmxml::ReadNumber("65536", kolmxml::FieldFormat(unsignedShort), value));
  EXPECT_TRUE(kolmxml::ReadNumber("0xFFFFFFFF", kolmxml::FieldFormat(hexLong), value));
  EXPECT_TRUE(kolmxml::ReadNumber("-1.5", kolmxml::FieldFormat(fixed), value));
  // -1.5 * 65536 is -98304, that is -0x18000.
  EXPECT_EQ(value, -0x18000);
}

TEST(AttributeNumbers, RefusedTextNamesTheAttribute) {
  EXPECT_EQ(kolmxml::RefusedAttributeText("unitsPerEm", "12abc"), "unitsPerEm=\"12abc\"");
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
  std::string shown = kolmxml::RefusedAttributeText("x", accents);
  // 40 characters of two bytes make 80 bytes; the first 64 hold 32 whole characters.
  EXPECT_EQ(shown, "x=\"" + accents.substr(0, 64) + "...\"");  // cut between characters
}

}  // namespace
