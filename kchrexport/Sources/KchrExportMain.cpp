// kchrexport: 'KCHR' keyboard resources of a resource file to keyboard-layout XML and icon files.
#include <cstdio>

#include "KchrExport.h"

int main(int argc, char** argv) { return kchr::RunKchrExport(argc, argv, stdout); }
