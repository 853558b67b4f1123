// The identifier check the 'name' and 'cmap' tests share.
#ifndef KOLMCHECK_NAME_H
#define KOLMCHECK_NAME_H

#include <cstdint>

namespace kolmcheck {

// Reports findings on a platform, script (encoding ID) and language triple; the index is only
// printed.
void CheckPlatformScriptLanguage(int index, uint32_t platform, uint32_t script, uint32_t language);

}  // namespace kolmcheck

#endif
