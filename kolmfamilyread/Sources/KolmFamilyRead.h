// kolmfamilyread: the command line and the walk over a file's 'FOND' resources.
#ifndef KOLMFAMILYREAD_H
#define KOLMFAMILYREAD_H

#include <cstdio>

#include "KolmTypes.h"

namespace kolmfamilyread {

int RunKolmFamilyRead(int argc, char** argv);

// Dumps every 'FOND' of the file's resource fork (the sidecar, or a .dfont's data fork) to
// output in index order; 0, or -3 after a failure that has been reported.
int DumpAllFamilies(const KolmFSSpec& file, FILE* output, bool verbose);

}  // namespace kolmfamilyread

#endif
