// The readable names of 'cmap' and 'name' codes, each code given as its sfnt value plus 1.
#ifndef KOLMCOMPARE_CODE_TEXTS_H
#define KOLMCOMPARE_CODE_TEXTS_H

#include <cstdint>
#include <string>

#include "KolmCodeTexts.h"
#include "KolmCompareErrors.h"

namespace kolmcompare {

// Runs one of the framework's naming calls into a 256-byte buffer; failures throw.
template <typename Call>
std::string CodeText(Call call) {
  char buffer[256] = {};
  Checked([&](USNBlock* usn) { return call(sizeof buffer, buffer, usn); });
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

inline std::string PlatformText(uint32_t platform) {
  return CodeText([&](uint32_t max, char* text, USNBlock* usn) {
    return KolmPlatformToString(static_cast<int32_t>(platform), max, text, usn);
  });
}

inline std::string ScriptText(uint32_t platform, uint32_t script) {
  return CodeText([&](uint32_t max, char* text, USNBlock* usn) {
    return KolmScriptToString(static_cast<int32_t>(platform), static_cast<int32_t>(script), max,
                              text, usn);
  });
}

inline std::string LanguageText(uint32_t platform, uint32_t script, uint32_t language) {
  return CodeText([&](uint32_t max, char* text, USNBlock* usn) {
    return KolmLanguageToString(static_cast<int32_t>(platform), static_cast<int32_t>(script),
                                static_cast<int32_t>(language), max, text, usn);
  });
}

inline std::string NameTypeText(uint32_t nameCode) {
  return CodeText([&](uint32_t max, char* text, USNBlock* usn) {
    return KolmNameTypeToString(static_cast<int32_t>(nameCode), max, text, usn);
  });
}

}  // namespace kolmcompare

#endif
