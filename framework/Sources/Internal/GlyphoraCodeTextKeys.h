// Internal: the English keys of the code texts, each table in code order (entry i serves code
// i + 1), and the string tables that localize them.
#ifndef GLYPHORA_CODE_TEXT_KEYS_H
#define GLYPHORA_CODE_TEXT_KEYS_H

#include <span>

namespace kolm::codetexts {

struct KeyTable {
  const char* table;  // the localized string table (gettext domain)
  std::span<const char* const> keys;
};

extern const KeyTable gPlatformStringKeys;
extern const KeyTable gUnicodeScriptStringKeys;
extern const KeyTable gWindowsScriptStringKeys;
extern const KeyTable gMacintoshScriptStringKeys;
extern const KeyTable gLanguageStringKeys;
extern const KeyTable gNameTypeStringKeys;

// Microsoft encoding 10 lies beyond the Microsoft keys and has a key of its own.
inline constexpr int kSurrogatesScriptCode = 11;
inline constexpr const char kSurrogatesKey[] = "Surrogates";

inline constexpr const char kNoPlatformKey[] = "No platform";
inline constexpr const char kNoScriptKey[] = "No script";
inline constexpr const char kNoLanguageKey[] = "No language";
inline constexpr const char kInvalidNameTypeKey[] = "Invalid name type";

}  // namespace kolm::codetexts

#endif
