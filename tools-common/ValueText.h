// The one reader of every value a document, a script or an option gives, one parser per kind of
// value: a number, a word of an enumeration, a list of flag names, a run of hexadecimal digit
// pairs. Each takes the whole text (blanks around it aside) or refuses it, and each can say what
// it allows, so that a refusal names the value and what would have been taken. Callers never
// fall back to a default.
#ifndef KOLM_VALUE_TEXT_H
#define KOLM_VALUE_TEXT_H

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Tables/KolmTableLayouts.h"

namespace kolm::values {

// ---- numbers ----

// How a value writes its number.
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

// The value of text in the format; false, with value untouched, for any text that is not wholly
// such a number or whose value lies outside the range.
// The one reader beside it: uchrcompile's ParseWholeInteger (uchrcompile/Sources/UchrElements.h)
// takes the text of the decimal form, as it must link no other deliverable and this library
// links the framework.
bool ReadNumber(std::string_view text, const NumberFormat& format, int64_t& value);
// A finite decimal number with an optional sign and fraction, the whole text; false otherwise.
bool ReadDecimal(std::string_view text, double& value);
// A decimal number (as ReadDecimal) inside minimum..maximum; false otherwise.
bool ReadReal(std::string_view text, double minimum, double maximum, double& value);
// What the format takes: "an integer from -32768 to 32767", "a hexadecimal number from 0 to FFFF".
std::string DescribeNumber(const NumberFormat& format);
std::string DescribeReal(double minimum, double maximum);

// ---- enumerations ----

// The index of the word the whole text is, compared without regard to ASCII case; none when it is
// none of them.
std::optional<size_t> ReadWord(std::string_view text, std::span<const char* const> words);
// "TRUE or FALSE", "one of L, R, AL".
std::string DescribeWords(std::span<const char* const> words);

// ---- flag lists ----

// The word whose bits a list of flag names sets: the names (each a whole name, any case) joined
// by "|" with blanks around it allowed, or zeroWord alone for no bits. False for an empty text,
// an empty name or a name of no flag; unknown then holds the first such name.
bool ReadFlagList(std::string_view text, std::span<const kolm::layout::BitName> names,
                  std::string_view zeroWord, uint32_t& word, std::string& unknown);
std::string DescribeFlagList(std::span<const kolm::layout::BitName> names,
                             std::string_view zeroWord);

// ---- tags ----

// A four-byte tag: exactly four characters of printable ASCII (blanks count: 'cvt '), nothing
// around them; false for any other text, a shorter or longer one above all, never cut or padded.
bool ReadTag(std::string_view text, uint32_t& tag);
std::string DescribeTag();
// The tag's four characters, as ReadTag takes them back.
std::string TagText(uint32_t tag);
// True when the four bytes are printable ASCII, so that TagText can show them.
bool IsPrintableTag(uint32_t tag);

// ---- hexadecimal runs ----

// What is wrong with a run of digit pairs.
enum class HexRunFault : uint8_t { kNone, kNotADigit, kBlankInPair, kOddDigits };

// Appends the bytes of a run of hexadecimal digit pairs (either case), blanks and tabs allowed
// between pairs, to bytes. On a fault bytes is left as it was.
HexRunFault ReadHexRun(std::string_view text, std::vector<uint8_t>& bytes);
std::string DescribeHexRun();

// ---- refusals ----

// A text as a message shows it: whole when it has at most longest bytes; else its first kept
// bytes (fewer, so as to end between UTF-8 characters) and "...", so that a report never passes
// off a cut text as whole. kept is at most longest.
std::string ShortenedText(std::string_view text, size_t longest, size_t kept);
inline constexpr std::string_view kShortenedMark = "...";

// The text of a refused value: where (an element, a line; may be empty), name="text" (a long
// text cut short), ": " and what is allowed.
std::string RefusedValue(std::string_view where, std::string_view name, std::string_view text,
                         std::string_view allowed);

}  // namespace kolm::values

#endif
