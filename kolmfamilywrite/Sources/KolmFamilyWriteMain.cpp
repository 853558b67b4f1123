// kolmfamilywrite: puts a 'FOND' resource read from its text dump back into font files.
#include "KolmFamilyWrite.h"

int main(int argc, char** argv) { return kolmfamilywrite::RunKolmFamilyWrite(argc, argv); }
