// Localized string tables through gettext, and the registry of compiled-in message lists.
#include "PlatformStrings.h"

#include <libintl.h>

#include <map>
#include <mutex>
#include <utility>

namespace kolm::platform {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::map<std::pair<uint32_t, int16_t>, MessageList>& Registry() {
  static std::map<std::pair<uint32_t, int16_t>, MessageList> lists;
  return lists;
}

}  // namespace

void RegisterMessageList(const MessageList& list) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry()[{list.type, list.id}] = list;
}

const MessageList* FindMessageList(uint32_t type, int16_t id) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find({type, id});
  return it == Registry().end() ? nullptr : &it->second;
}

const char* LocalizedString(const char* table, const char* key) {
  // No translations are shipped; dgettext hands back the key itself when the domain has none.
  return dgettext(table, key);
}

}  // namespace kolm::platform
