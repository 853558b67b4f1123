// Whether a file holds fonts, told by its contents alone, for the suite's programs that must know
// a font file whatever its name (an output is never written over one). Outside the C interface:
// C++ callers only.
#ifndef KOLM_FILE_KINDS_H
#define KOLM_FILE_KINDS_H

#include "KolmTypes.h"

namespace kolm {

// True when the file's contents are those of a font file of a kind the framework reads, whatever
// its name or file type: its data fork starts as an sfnt font or a collection does, or a
// resource map (its data fork, as in a .dfont, or its sidecar's resource fork) holds 'sfnt'
// resources. A FIFO or a device is never read and holds none. Links are followed.
KOLM_EXPORT bool FileHoldsFonts(const char* path);

}  // namespace kolm

#endif
