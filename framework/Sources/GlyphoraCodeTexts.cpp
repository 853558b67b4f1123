// Code texts: turns the platform, script, language and name-type codes of 'name' and 'cmap'
// records into localized text, or into the code's sfnt value when the code is unknown.
#include <string>

#include "GlyphoraCodeTextKeys.h"
#include "KolmCheckpoint.h"
#include "KolmCodeTexts.h"
#include "PlatformStrings.h"

// Each call picks a key from a key table, has the platform's strings localize it and hands the
// result to DeliverText with the caller's buffer and size. Codes are one above the values stored
// in the font, which leaves 0 free for a text of its own; a code outside its table comes out as
// the stored number. KolmScriptToString chooses one of three script calls by platform, and
// KolmGetPlatformScriptLanguageNames runs the platform, script and language calls through a
// temporary buffer to fill length-prefixed names. The key tables are shared by the calls and only
// read here.
KOLM_SOURCE_FILE("Sources/GlyphoraCodeTexts");

namespace {

using kolm::codetexts::KeyTable;

// One above the platform IDs in the font, where Unicode is 0, Macintosh 1 and Microsoft 3.
constexpr int32_t kUnicodePlatform = 1;
constexpr int32_t kMacintoshPlatform = 2;
constexpr int32_t kMicrosoftPlatform = 4;

// Macintosh languages 95 to 127 are unassigned: codes 96 to 128.
constexpr int32_t kFirstUnusedLanguage = 96;
constexpr int32_t kLastUnusedLanguage = 128;

// The decimal sfnt value of a code; not localized.
std::string NumberText(int32_t code) { return std::to_string(int64_t(code) - 1); }

std::string Localized(const char* table, const char* key) {
  return kolm::platform::LocalizedString(table, key);
}

// The text of a code from 1 to the table's size, else the number.
std::string KeyText(const KeyTable& keys, int32_t code) {
  // Code 1 takes keys[0]. The lower bound matters for 0, which would pass the size test and index
  // before the first key. With three keys, code 3 takes keys[2] and code 4 becomes "3".
  if (code >= 1 && size_t(code) <= keys.keys.size()) return Localized(keys.table, keys.keys[code - 1]);
  return NumberText(code);
}

uint32_t ScriptText(const KeyTable& keys, int32_t code, uint32_t maxLength, char* buffer,
                    USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // Code 0 is taken out before KeyText, which would turn it into "-1".
  std::string text = code == 0 ? Localized(keys.table, kolm::codetexts::kNoScriptKey) : KeyText(keys, code);
  return kolm::DeliverText(text, maxLength, buffer);
}

// Fills a length-prefixed name from one of the code-text calls, asked for at most 256 bytes.
template <typename Call>
void FillName(KolmStr255 name, Call call) {
  char text[256];
  // Ends the buffer at once, so a call that writes nothing yields an empty name and not leftover
  // stack bytes.
  text[0] = '\0';
  call(uint32_t(sizeof text), text);
  kolm::SetStr255(name, text);
}

}  // namespace

extern "C" {

uint32_t KolmPlatformToString(int32_t platformCode, uint32_t maxLength, char* buffer, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const KeyTable& keys = kolm::codetexts::gPlatformStringKeys;
  std::string text = platformCode == 0 ? Localized(keys.table, kolm::codetexts::kNoPlatformKey)
                                       : KeyText(keys, platformCode);
  return kolm::DeliverText(text, maxLength, buffer);
}

uint32_t UnicodeScriptToString(int32_t scriptCode, uint32_t maxLength, char* buffer, USNBlock* usn) {
  return ScriptText(kolm::codetexts::gUnicodeScriptStringKeys, scriptCode, maxLength, buffer, usn);
}

uint32_t MacintoshScriptToString(int32_t scriptCode, uint32_t maxLength, char* buffer, USNBlock* usn) {
  return ScriptText(kolm::codetexts::gMacintoshScriptStringKeys, scriptCode, maxLength, buffer, usn);
}

uint32_t WindowsScriptToString(int32_t scriptCode, uint32_t maxLength, char* buffer, USNBlock* usn) {
  const KeyTable& keys = kolm::codetexts::gWindowsScriptStringKeys;
  // Tested ahead of the table, so this code gets its own text wherever it lies relative to the
  // table's size. The rest, 0 included, go on to ScriptText.
  if (scriptCode == kolm::codetexts::kSurrogatesScriptCode) {
    KOLM_CHECKPOINT(usn);
    return kolm::DeliverText(Localized(keys.table, kolm::codetexts::kSurrogatesKey), maxLength, buffer);
  }
  return ScriptText(keys, scriptCode, maxLength, buffer, usn);
}

uint32_t KolmScriptToString(int32_t platformCode, int32_t scriptCode, uint32_t maxLength,
                            char* buffer, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  uint32_t length;
  switch (platformCode) {
    case kUnicodePlatform:
      length = UnicodeScriptToString(scriptCode, maxLength, buffer, usn);
      break;
    case kMacintoshPlatform:
      length = MacintoshScriptToString(scriptCode, maxLength, buffer, usn);
      break;
    case kMicrosoftPlatform:
      length = WindowsScriptToString(scriptCode, maxLength, buffer, usn);
      break;
    default:
      // Without a known platform there is no table to choose, so even code 0 comes out as a
      // number, "-1".
      return kolm::DeliverText(NumberText(scriptCode), maxLength, buffer);
  }
  // An error in usn after the script call turns the length into 0. A null usn cannot tell of one,
  // and the length is passed on as it is.
  return (usn && usn->code != 0) ? 0 : length;
}

uint32_t KolmLanguageToString(int32_t platformCode, int32_t scriptCode, int32_t languageCode,
                              uint32_t maxLength, char* buffer, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const KeyTable& keys = kolm::codetexts::gLanguageStringKeys;
  std::string text;
  // Code 0 has the same text on each platform, so it is tested first. After that only Macintosh
  // codes outside 96 to 128 are offered to the table: Macintosh 96 gives "95", and Microsoft 1034
  // gives "1033".
  if (languageCode == 0) {
    text = Localized(keys.table, kolm::codetexts::kNoLanguageKey);
  } else if (platformCode == kMacintoshPlatform &&
             (languageCode < kFirstUnusedLanguage || languageCode > kLastUnusedLanguage)) {
    text = KeyText(keys, languageCode);
  } else {
    text = NumberText(languageCode);
  }
  return kolm::DeliverText(text, maxLength, buffer);
}

uint32_t KolmNameTypeToString(int32_t nameCode, uint32_t maxLength, char* buffer, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const KeyTable& keys = kolm::codetexts::gNameTypeStringKeys;
  std::string text = nameCode == 0 ? Localized(keys.table, kolm::codetexts::kInvalidNameTypeKey)
                                   : KeyText(keys, nameCode);
  return kolm::DeliverText(text, maxLength, buffer);
}

void KolmGetPlatformScriptLanguageNames(int32_t platform, int32_t script, int32_t language,
                                        KolmStr255 platformName, KolmStr255 scriptName,
                                        KolmStr255 languageName, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // A null platformName only skips this name; the script name is still filled.
  if (platformName) {
    FillName(platformName, [&](uint32_t max, char* text) {
      KolmPlatformToString(platform, max, text, usn);
    });
  }
  if (!scriptName) return;
  FillName(scriptName, [&](uint32_t max, char* text) {
    KolmScriptToString(platform, script, max, text, usn);
  });
  if (languageName) {
    FillName(languageName, [&](uint32_t max, char* text) {
      KolmLanguageToString(platform, script, language, max, text, usn);
    });
  }
}

}  // extern "C"
