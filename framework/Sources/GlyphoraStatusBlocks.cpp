// A status block made ready for a call: no failure, no callbacks, every kind of message shown.
// Apart from the rest of the framework so that a program that needs only this and the version
// string can link the two alone (framework/CMakeLists.txt, KolmStatusBasics).
#include <cstring>

#include "KolmStatus.h"

extern "C" void ClearUSN(USNBlock* usn) {
  if (!usn) return;
  std::memset(usn, 0, sizeof *usn);
  usn->errorRefCon = -1;
  usn->progressRefCon = -1;
  usn->suppressType = kKolmAnyMessageType;
}
