// Ownership of the framework blocks that kolmxml receives: the framework's own owners.
#ifndef KOLMXML_MEMORY_H
#define KOLMXML_MEMORY_H

#include "KolmOwners.h"

namespace kolmxml {

using FrameworkPtr = kolm::OwnedPtr;
using FrameworkHandle = kolm::OwnedHandle;

}  // namespace kolmxml

#endif
