// Writes the seed fonts into the folder given, and two suitcases (Family-sample, Family-minimal)
// holding the test fixtures' families in their sidecars, and with a second folder the seeds of
// the structure-aware targets into it: fuzz/make-corpus calls it before it spreads the fonts over
// the corpora and dumps the families.
#include <cstdio>
#include <string>

#include "FamilyFixtures.h"
#include "FuzzCommon.h"
#include "SeedFonts.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [SEEDS_FOLDER]\n", argv[0]);
    return 2;
  }
  for (const fuzzing::SeedFont& font : fuzzing::SeedFonts()) {
    const std::string path = std::string(argv[1]) + "/" + font.name;
    if (!fuzzing::WriteInput(path, font.bytes.data(), font.bytes.size())) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  const std::string folder = argv[1];
  if (!kolmtest::WriteFamilySuitcase(folder + "/Family-sample", {{-25536, "Sample", kolmtest::SampleFamily()}}) ||
      !kolmtest::WriteFamilySuitcase(folder + "/Family-minimal", {{1, "Minimal", kolmtest::MinimalFamily(1)}})) {
    std::fprintf(stderr, "%s: cannot write the family suitcases\n", argv[0]);
    return 1;
  }
  if (argc == 3 && !fuzzing::WriteSeedInputs(argv[2])) {
    std::fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
