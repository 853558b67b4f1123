// Pieces of Morph Input File text that several sections share.
#ifndef KOLMINSPECT_MIF_TEXT_H
#define KOLMINSPECT_MIF_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace kolminspect {

// The rule line of a banner: two slashes and 52 equal signs.
inline constexpr char kBannerRule[] = "//====================================================";

// A glyph's name as it may stand in a line: a name holding a blank, tab or line end would cut
// the line into other tokens or lines, so such a glyph is written as its number.
std::string MIFGlyphToken(const std::string& name, uint16_t glyph);

// A character as a Morph Input File names it: U+ and at least four hexadecimal digits.
std::string UPlus(uint32_t value);

// The three banner lines and the empty line after them; extraLineBefore adds one before.
void WriteBanner(FILE* stream, const char* title, bool extraLineBefore);

}  // namespace kolminspect

#endif
