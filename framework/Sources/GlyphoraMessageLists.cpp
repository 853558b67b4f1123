// The compiled-in message lists of the framework's error domains (resource ID 128 each). Code c
// selects entry -c. The framework's own list repeats its English keys where they are sentences.
#include "KolmStatus.h"
#include "PlatformStrings.h"

namespace {

struct RegisterFrameworkLists {
  RegisterFrameworkLists() {
    kolm::platform::RegisterMessageList({kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, gErrorStringKeys});
  }
} gRegisterFrameworkLists;

}  // namespace
