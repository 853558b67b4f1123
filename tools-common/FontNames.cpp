// A font's name strings as UTF-8, for listings, font selection and data file names.
#include "FontNames.h"

#include <vector>

#include "KolmNAMEUnicode.h"
#include "KolmTags.h"

namespace kolm::tools {
namespace {

constexpr int32_t kFullNameCode = 5;  // name ID 4
// Platforms 1 and 3 of the 'name' table, each plus one because 0 stands for any.
constexpr int32_t kMacintoshPlatform = 2, kMicrosoftPlatform = 4;

}  // namespace

std::string FindFontNameUTF8(KmemHandle font, uint32_t nameCode, uint32_t platform,
                             uint32_t script, uint32_t language, USNBlock* usn) {
  if (usn->code != 0) return {};
  bool hasNames = KolmFontHasTable(font, kolm::tag::name, usn) != 0;
  if (usn->code != 0 || !hasNames) return {};  // a font without names has empty ones
  auto find = [&](char* buffer) {
    return KolmFindFontNameAsUTF8(font, static_cast<int32_t>(nameCode), static_cast<int32_t>(platform),
                                  static_cast<int32_t>(script), static_cast<int32_t>(language),
                                  buffer, nullptr, usn);
  };
  // The lookup runs twice: without a buffer it gives the length, then it fills a buffer of that
  // size.
  uint32_t length = find(nullptr);
  if (usn->code != 0 || length == 0) return {};
  std::vector<char> text(length);
  // Taking the smaller length keeps the string within the buffer even if the second answer is
  // larger.
  length = std::min<uint32_t>(find(text.data()), length);
  if (usn->code != 0) return {};
  return std::string(text.data(), length);
}

std::string FullNameUTF8(KmemHandle font, USNBlock* usn) {
  // Each row is platform, script and language, so {2, 1, 1} asks for platform 1, script 0,
  // language 0.
  static const int32_t kTries[][3] = {
      {kMacintoshPlatform, 1, 1}, {kMacintoshPlatform, 0, 0}, {kMicrosoftPlatform, 0, 0}, {0, 0, 0}};
  for (const auto& codes : kTries) {
    std::string name = FindFontNameUTF8(font, kFullNameCode, codes[0], codes[1], codes[2], usn);
    // A failure ends the search, while an empty name only moves on to the next row.
    if (usn->code != 0) return {};
    if (!name.empty()) return name;
  }
  return {};
}

}  // namespace kolm::tools
