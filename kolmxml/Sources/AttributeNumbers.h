// The one reader of the numbers in a fuse's attributes. The whole text (blanks around it aside)
// must be a number of the attribute's form and lie inside its field's range; anything else is
// refused, so that a hand-edited value is never stored cut, wrapped or half read. Both the tree
// fuses and the callback fuses read through it.
#ifndef KOLMXML_ATTRIBUTE_NUMBERS_H
#define KOLMXML_ATTRIBUTE_NUMBERS_H

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "Tables/KolmTableLayouts.h"

namespace kolmxml {

// How an attribute writes its number.
enum class NumberForm : uint8_t {
  kDecimal,  // an integer in decimal, with an optional sign
  kHex,      // an integer in hexadecimal digits, after at most one "0x", "U+", "\u" or "$" prefix
  kFixed,    // a decimal number with an optional sign and fraction (no exponent), stored scaled
};

enum class Rounding : uint8_t { kNearest, kTowardZero };

// A number's form and its field's range. For kFixed the range and the value are in units of
// 2^-fractionBits (a 16.16 number: fractionBits 16).
struct NumberFormat {
  NumberForm form = NumberForm::kDecimal;
  int64_t minimum = 0;
  int64_t maximum = 0;
  uint8_t fractionBits = 0;
  Rounding rounding = Rounding::kNearest;
};

// An integer field of the given width in bytes (1, 2 or 4), signed or not.
constexpr NumberFormat IntegerFormat(unsigned bytes, bool isSigned,
                                     NumberForm form = NumberForm::kDecimal) {
  const unsigned bits = 8 * bytes;
  return isSigned ? NumberFormat{form, -(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1}
                  : NumberFormat{form, 0, static_cast<int64_t>((uint64_t{1} << bits) - 1)};
}

inline constexpr NumberFormat kUInt8Number = IntegerFormat(1, false);
inline constexpr NumberFormat kInt16Number = IntegerFormat(2, true);
inline constexpr NumberFormat kUInt16Number = IntegerFormat(2, false);
inline constexpr NumberFormat kInt32Number = IntegerFormat(4, true);
inline constexpr NumberFormat kUInt32Number = IntegerFormat(4, false);
inline constexpr NumberFormat kHex16Number = IntegerFormat(2, false, NumberForm::kHex);
inline constexpr NumberFormat kHex32Number = IntegerFormat(4, false, NumberForm::kHex);
// A 16-bit field that a dump writes signed although the field is unsigned ('gasp' 0xFFFF as -1):
// either reading of the 16 bits.
inline constexpr NumberFormat kEither16Number{NumberForm::kDecimal, INT16_MIN, UINT16_MAX};
// A signed 16.16 number.
inline constexpr NumberFormat kFixedNumber{NumberForm::kFixed, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max(), 16};

// The format of a table-description field: its width and sign; hexadecimal for kHex fields and
// 16.16 for kFixed ones.
NumberFormat FieldFormat(const kolm::layout::Field& field);

// The value of text in the format; false, with value untouched, for any text that is not wholly
// such a number or whose value lies outside the range.
bool ReadNumber(std::string_view text, const NumberFormat& format, int64_t& value);
// A finite decimal number with an optional sign and fraction, the whole text; false otherwise.
bool ReadDecimal(std::string_view text, double& value);

// The extra text of a refused attribute: name="text" (a long text cut short).
std::string RefusedAttributeText(std::string_view name, std::string_view text);

}  // namespace kolmxml

#endif
