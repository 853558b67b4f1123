// The descriptive attributes written beside platform, script, language and name-type codes.
#include <string>

#include "KolmCodeTexts.h"
#include "KolmXmlErrors.h"
#include "KolmXmlOutput.h"

namespace {

constexpr uint32_t kTextBufferSize = 256;
constexpr int32_t kWriteFailed = static_cast<int32_t>(kolmxml::ToolCode::kFileIO);

// Writes ` name="text"` + closing when the framework's text for the code is a name, not a number.
template <typename Lookup>
int32_t OutputNameAttribute(const char* opening, const char* closing, Lookup lookup) {
  USNBlock usn;
  ClearUSN(&usn);
  char text[kTextBufferSize] = "";
  uint32_t length = lookup(text, &usn);
  if (usn.code != 0) return kWriteFailed;
  if (length >= kTextBufferSize) text[0] = '\0';
  if (text[0] >= '0' && text[0] <= '9') return 0;
  // The names come from localizable tables, so they are escaped like any attribute value.
  if (OutputASCIIString(opening) != 0 || OutputFilteredString(text) != 0 ||
      OutputASCIIString(closing) != 0) {
    return kWriteFailed;
  }
  return 0;
}

}  // namespace

int32_t OutputPlatformNameAttribute(int32_t platformCode) {
  return OutputNameAttribute(" platformName=\"", "\"", [&](char* text, USNBlock* usn) {
    return KolmPlatformToString(platformCode, kTextBufferSize, text, usn);
  });
}

int32_t OutputScriptNameAttribute(int32_t platformCode, int32_t scriptCode) {
  return OutputNameAttribute(" scriptName=\"", "\" ", [&](char* text, USNBlock* usn) {
    return KolmScriptToString(platformCode, scriptCode, kTextBufferSize, text, usn);
  });
}

int32_t OutputLanguageNameAttribute(int32_t platformCode, int32_t languageCode) {
  return OutputNameAttribute(" languageName=\"", "\"", [&](char* text, USNBlock* usn) {
    return KolmLanguageToString(platformCode, 0, languageCode, kTextBufferSize, text, usn);
  });
}

int32_t OutputNameTypeNameAttribute(int32_t nameCode) {
  return OutputNameAttribute(" nameTypeName=\"", "\"", [&](char* text, USNBlock* usn) {
    return KolmNameTypeToString(nameCode, kTextBufferSize, text, usn);
  });
}
