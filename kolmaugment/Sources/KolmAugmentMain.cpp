// kolmaugment: adds AAT tables and glyphs to the fonts of a font file.
#include "KolmAugment.h"

int main(int argc, char** argv) { return kolmaugment::RunKolmAugment(argc, argv); }
