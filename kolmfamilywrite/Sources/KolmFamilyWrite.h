// kolmfamilywrite: the command line and the replacement of a 'FOND' resource.
#ifndef KOLMFAMILYWRITE_H
#define KOLMFAMILYWRITE_H

#include "KolmTypes.h"

namespace kolmfamilywrite {

int RunKolmFamilyWrite(int argc, char** argv);

// Reads and parses the dump, then replaces the 'FOND' of the same ID in the font file's resource
// fork in one step (the whole new fork written beside the old one and renamed over it). 0, or -1
// after a failure that has been reported; a failure changes no file.
int FuseFamilyIntoFont(const KolmFSSpec& data, const KolmFSSpec& font, bool verbose);

}  // namespace kolmfamilywrite

#endif
