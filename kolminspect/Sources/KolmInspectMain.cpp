// kolminspect: analyses the character and glyph coverage of fonts.
#include "KolmInspectDriver.h"

int main(int argc, char** argv) { return kolminspect::RunKolmInspect(argc, argv); }
