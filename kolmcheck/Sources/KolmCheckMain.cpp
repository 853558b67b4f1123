// kolmcheck: validates font files and reports findings by level on standard output.
#include "CommandLine.h"

int main(int argc, char** argv) { return kolmcheck::RunKolmCheck(argc, argv); }
