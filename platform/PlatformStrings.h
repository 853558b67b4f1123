// Localized string tables (gettext domains keyed by their English texts) and the compiled-in
// message lists of the error domains.
#ifndef KOLM_PLATFORM_STRINGS_H
#define KOLM_PLATFORM_STRINGS_H

#include <cstdint>

namespace kolm::platform {

// A domain's message list: entry i serves code -(i + 1).
struct MessageList {
  uint32_t type;
  int16_t id;
  uint32_t count;
  const char* const* texts;
};

// Makes a list findable by its type and ID. A later registration of the same type and ID wins.
void RegisterMessageList(const MessageList& list);
// The list of that type and ID, or null.
const MessageList* FindMessageList(uint32_t type, int16_t id);

// The localized text of key in the named table; the key itself when the table has no entry.
const char* LocalizedString(const char* table, const char* key);

}  // namespace kolm::platform

#endif
