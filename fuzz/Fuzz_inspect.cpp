// Fuzz target: any bytes as a font file, analysed by kolminspect (its character map, its own
// 'GSUB' reader, the decompositions and the legacy encodings) and written into every document it
// can write: the 'cmap' and 'post' proposals, the glyph add list, the default Justification and
// Morph Input Files, the 'prop' and 'Zapf' documents, the sample text, the Unicode list and the
// font proof. A run must end with 0 or 1. fuzz/make-corpus seeds it with the single test fonts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "KolmInspectDriver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string font = fuzzing::PrivateFile("input.ttf");
  if (!fuzzing::WriteInput(font, data, size)) return 0;
  std::vector<std::string> args = {"kolminspect"};
  for (const char* option : {"-c", "cmap.xml", "-C", "cmappost.xml", "-g", "add.xml", "-j", "default.jif",
                             "-m", "default.mif", "-p", "post.xml", "-P", "prop.xml", "-s", "sample.txt",
                             "-u", "unicode.txt", "-z", "Zapf.xml", "-F", "proof", "-o", "log.txt"}) {
    args.push_back(option[0] == '-' ? std::string(option) : fuzzing::PrivateFile(option));
  }
  args.push_back(font);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int status = kolminspect::RunKolmInspect(int(argv.size()), argv.data());
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
