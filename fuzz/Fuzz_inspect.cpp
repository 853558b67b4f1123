// Fuzz target: the bytes after the first two as a font file, analysed by kolminspect (its
// character map, its own 'GSUB' reader, the decompositions and the legacy encodings) and written
// into the documents the first two bytes ask for, with the settings they add: bit by bit the
// 'cmap' and 'post' proposals, the glyph add list, the default Justification and Morph Input
// Files, the 'prop' and 'Zapf' documents, the sample text, the Unicode list, the font proof, then
// -l, -M, -n and -U. Each input pays for the documents it asks for only, so that the run goes
// through thousands of fonts a minute. A run must end with 0 or 1. fuzz/make-corpus seeds it
// with the single fonts behind several choices, every document among them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "KolmInspectDriver.h"

namespace {

// The options the bits of the first two bytes add, from the lowest; those with a file name
// write a document.
struct Option {
  const char* letter;
  const char* file;
};
constexpr Option kOptions[] = {{"-c", "cmap.xml"},   {"-C", "cmappost.xml"}, {"-g", "add.xml"},
                               {"-j", "default.jif"}, {"-m", "default.mif"}, {"-p", "post.xml"},
                               {"-P", "prop.xml"},   {"-s", "sample.txt"},   {"-u", "unicode.txt"},
                               {"-z", "Zapf.xml"},   {"-F", "proof"},        {"-l", nullptr},
                               {"-M", nullptr},      {"-n", nullptr},        {"-U", nullptr}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string font = fuzzing::PrivateFile("input.ttf");
  if (size < 2 || !fuzzing::WriteInput(font, data + 2, size - 2)) return 0;
  const unsigned choice = unsigned(data[0]) | unsigned(data[1]) << 8;
  std::vector<std::string> args = {"kolminspect", "-o", fuzzing::PrivateFile("log.txt")};
  for (size_t bit = 0; bit < std::size(kOptions); ++bit) {
    if (!(choice >> bit & 1)) continue;
    args.push_back(kOptions[bit].letter);
    if (kOptions[bit].file != nullptr) args.push_back(fuzzing::PrivateFile(kOptions[bit].file));
  }
  args.push_back(font);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int status = kolminspect::RunKolmInspect(int(argv.size()), argv.data());
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
