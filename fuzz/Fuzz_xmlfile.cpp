// Fuzz target: kolmxml on a font file in the place the input picks (a data-fork font or
// collection, a .dfont, or the "._NAME" sidecar of an empty file), handled as the program handles
// an operand, with the operation and options the input chooses (XmlFileInput, FuzzLayouts.h):
// the table list (-l), a dump (-t), a removal (-k), the auto-dump and auto-removal of every font
// (-A d, -A k), an auto-dump fused back (-A f: a save into the collection, suitcase or sidecar
// the fonts came from), the bitmaps made at a size (-B) and the fuse of a document the input
// gives (-d), each with -c, -g, -G, -L, -U, -i, the names of -n -p -u -x and the face named with
// -f (one of the file's fonts, or any text). A run must end with 0 or 1. fuzz/make-corpus seeds
// it (through fuzz_seedfonts) with the collections, .dfont files and single fonts of the test
// data and a sidecar made of each .dfont's map, under each operation, and each face of the
// collections and .dfont files named.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FontOperations.h"
#include "FuzzLayouts.h"
#include "KolmTags.h"
#include "KolmXmlSettings.h"

namespace {

using Input = fuzzing::XmlFileInput;

void ResetSettings(FILE* output, FILE* input) {
  gAutoDump = gAutoFuse = gAutoKill = gCompact = gGeneric = gGlyphNamesFirst = gHexNames = false;
  gIncludeNameEntries = gIncludePSNames = gIncludeUnicodeNames = false;
  gInstalledByID = gInstalledByName = gKill = gList = gLongLoca = gUTF16 = gVerbose = false;
  gBitmapSize = 0;
  gGlyphIDDelta = 0;
  gTableTag = 0;
  gFontName.clear();
  gOutputFile = output;
  gInputFile = input;
}

// The options every operation takes.
void SetOptions(const Input& input, const std::string& path) {
  gTableTag = fuzzing::kXmlFileTags[input.table() % std::size(fuzzing::kXmlFileTags)];
  gCompact = (input.flags & Input::kCompact) != 0;
  gGeneric = (input.flags & Input::kGeneric) != 0;
  gIncludeNameEntries = gIncludePSNames = gIncludeUnicodeNames = gHexNames = (input.flags & Input::kNames) != 0;
  gUTF16 = (input.flags & Input::kUTF16) != 0;
  gGlyphNamesFirst = (input.flags & Input::kNamesFirst) != 0;
  gLongLoca = (input.flags & Input::kLongLoca) != 0;
  gGlyphIDDelta = input.delta;
  if (input.flags & Input::kFontName) gFontName = input.name.For(path);
}

int Run(const Input& input, const std::string& path, FILE* sink) {
  static const std::string document = fuzzing::PrivateFile("document.xml");
  SetOptions(input, path);
  switch (input.op()) {
    case Input::kList:
      gTableTag = 0;
      gList = true;
      return ListTablesInFile(path.c_str());
    case Input::kDump:
      return ProcessFontFile(path.c_str(), false);
    case Input::kKill:
      gKill = true;
      return KillTableInFile(path.c_str());
    case Input::kAutoDump:
      gAutoDump = true;
      return ProcessFontFile(path.c_str(), false);
    case Input::kAutoKill:
      gAutoKill = true;
      return KillTableInFile(path.c_str());
    case Input::kRoundTrip: {
      gAutoDump = true;
      if (const int status = ProcessFontFile(path.c_str(), false); status != 0) return status;
      ResetSettings(sink, stdin);
      SetOptions(input, path);
      gAutoFuse = true;
      return ProcessFontFile(path.c_str(), true);
    }
    case Input::kBitmaps:
      gTableTag = kolm::tag::SBIT;
      gBitmapSize = input.bitmapSize;
      return ProcessFontFile(path.c_str(), false);
    case Input::kFuse: {
      const auto* text = reinterpret_cast<const uint8_t*>(input.document.data());
      if (!fuzzing::WriteInput(document, text, input.document.size())) return 0;
      FILE* file = std::fopen(document.c_str(), "r");
      if (file == nullptr) return 0;
      gInputFile = file;
      const int status = ProcessFontFile(path.c_str(), true);
      std::fclose(file);
      return status;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  static const std::string folder = fuzzing::PrivateFile("");
  if (sink == nullptr) return 0;
  fuzzing::InputReader in(data, size);
  const Input input = Input::Read(in);
  // The place byte, then the file.
  std::vector<uint8_t> placed(1, input.place);
  placed.insert(placed.end(), input.file.begin(), input.file.end());
  fuzzing::FontPlace place;
  const std::string path = fuzzing::WritePlacedFontFile(placed.data(), placed.size(), place);
  if (path.empty()) return 0;
  ResetSettings(sink, stdin);
  const int status = Run(input, path, sink);
  // The documents are named after the fonts: each run removes its own.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".xml") std::filesystem::remove(entry.path(), ignored);
  }
  ResetSettings(stdout, stdin);
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
