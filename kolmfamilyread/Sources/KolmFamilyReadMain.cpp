// kolmfamilyread: dumps the 'FOND' resources of font files as text.
#include "KolmFamilyRead.h"

int main(int argc, char** argv) { return kolmfamilyread::RunKolmFamilyRead(argc, argv); }
