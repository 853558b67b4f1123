// kolmcatalog: lists the installed fonts.
#include "KolmCatalog.h"

int main(int argc, char** argv) { return kolmcatalog::RunKolmCatalog(argc, argv); }
