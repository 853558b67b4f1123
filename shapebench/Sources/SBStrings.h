// Unicode scalar values and their text forms ("U+0041", "u0041", "0x41", "\u41") as UTF-16
// strings, for the glyph table and the views.
#ifndef SHAPEBENCH_SB_STRINGS_H
#define SHAPEBENCH_SB_STRINGS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace shapebench {

// One unit up to 0xFFFF, a surrogate pair above.
std::u16string stringFromUnicodeScalarValue(uint32_t value);
// Skips, each at most once and in this order, a backslash, a "U" or "u", a "+", a "0" and an
// "x", then reads hexadecimal digits up to the first other character.
std::u16string stringFromUnicodeIdentifier(std::string_view text);

}  // namespace shapebench

#endif
