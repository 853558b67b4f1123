// Pieces of Morph Input File text that several sections share.
#include "MIFText.h"

namespace kolminspect {

std::string MIFGlyphToken(const std::string& name, uint16_t glyph) {
  if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos)
    return std::to_string(glyph);
  return name;
}

std::string UPlus(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

void WriteBanner(FILE* stream, const char* title, bool extraLineBefore) {
  std::fprintf(stream, "%s%s\n//\t%s\n%s\n\n", extraLineBefore ? "\n" : "", kBannerRule, title,
               kBannerRule);
}

}  // namespace kolminspect
