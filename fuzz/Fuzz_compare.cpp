// Fuzz target: two font files from one input, compared by kolmcompare (CompareInput,
// FuzzLayouts.h): each file a font or collection given whole, a .dfont whose resource fork the
// input builds (the test fonts and families it names, or data it gives, the map then patched, or
// the fork's bytes as they stand), or a test font by number; with -p, -u and -f and a name (one
// of the original file's fonts, or any text), as the input chooses. The files are compared as the
// program compares them, the report going nowhere. fuzz/make-corpus seeds it (through
// fuzz_seedfonts) with pairs of related test fonts (the same family in two versions, a font and
// a copy with one table changed, a font and itself), .dfont files of one and of two fonts
// against each other and against single fonts, and a font named with -f.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzLayouts.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"

namespace {

// Writes the file as stem (with ".dfont" for a .dfont, ".ttc" for bytes that start as a
// collection: the font lists take a data fork for one only under that name); its path, or empty
// when it could not be written.
std::string WriteFile(const fuzzing::CompareFile& file, const std::string& stem) {
  const bool collection = file.bytes.size() >= 4 && std::equal(file.bytes.begin(), file.bytes.begin() + 4, "ttcf");
  const std::string path = fuzzing::PrivateFile(stem + (collection ? ".ttc" : ".ttf"));
  switch (file.form) {
    case fuzzing::CompareFile::kDfont:
      return fuzzing::WriteForkFile(stem, fuzzing::ForkFile::kDfont, file.fork.Build(fuzzing::SuitcaseStock()), 0);
    case fuzzing::CompareFile::kStockFont: {
      const std::vector<uint8_t>& font = fuzzing::AllFonts()[file.font % fuzzing::AllFonts().size()].bytes;
      return fuzzing::WriteInput(path, font.data(), font.size()) ? path : std::string();
    }
    default:
      return fuzzing::WriteInput(path, file.bytes.data(), file.bytes.size()) ? path : std::string();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SuitcaseStock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Input = fuzzing::CompareInput;
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  fuzzing::InputReader in(data, size);
  const Input input = Input::Read(in);
  const std::string original = WriteFile(input.original, "original");
  const std::string modified = WriteFile(input.modified, "modified");
  if (original.empty() || modified.empty()) return 0;
  kolmcompare::gFontName = input.options & Input::kFontName ? input.name.For(original) : std::string();
  kolmcompare::gOutputFile = sink;
  kolmcompare::gShowGlyphNames = (input.options & Input::kGlyphNames) != 0;
  kolmcompare::gShowUnicodeNames = (input.options & Input::kUnicodeNames) != 0;
  kolmcompare::gVerbose = false;
  const kolmcompare::DiffStatus status = kolmcompare::DiffFontFiles(modified.c_str(), original.c_str());
  if (status != kolmcompare::kDiffComplete && status != kolmcompare::kDiffFailed &&
      status != kolmcompare::kDiffIncomplete && status != kolmcompare::kDiffUnpaired) {
    __builtin_trap();
  }
  return 0;
}
