// Fuzz target: any bytes as a font file in the place the first byte picks (a data-fork font or
// collection, a .dfont, or the "._NAME" sidecar of an empty file), handled by kolmxml as the
// program handles an operand. The second byte picks the operation, on the file's first font:
// the table list, a dump of a table, its removal, or its dump fused back (a save into the
// collection, suitcase or sidecar the font came from); its upper bits pick the table. A run must
// end with 0 or 1. fuzz/make-corpus seeds it with the collections, .dfont files and single fonts
// of the test data and a sidecar made of each .dfont's map, behind each operation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FontOperations.h"
#include "FuzzCommon.h"
#include "KolmTags.h"
#include "KolmXmlSettings.h"

namespace {

enum Operation : uint8_t { kList = 0, kDump = 1, kKill = 2, kRoundTrip = 3 };
constexpr uint32_t kTags[] = {kolm::tag::head, kolm::tag::name, kolm::tag::cmap, kolm::tag::post,
                              kolm::tag::hhea, kolm::tag::hmtx, kolm::tag::maxp, kolm::tag::glyf,
                              kolm::tag::loca, kolm::tag::kern, kolm::tag::morx, kolm::tag::feat,
                              kolm::tag::OS_2, kolm::tag::trak, kolm::tag::gvar, kolm::tag::fvar};

void ResetSettings(uint32_t tag, FILE* output, FILE* input) {
  gAutoDump = gAutoFuse = gAutoKill = gCompact = gGeneric = gGlyphNamesFirst = false;
  gIncludeNameEntries = gIncludePSNames = gIncludeUnicodeNames = false;
  gInstalledByID = gInstalledByName = gKill = gList = gLongLoca = gUTF16 = gVerbose = false;
  gBitmapSize = 0;
  gGlyphIDDelta = 0;
  gTableTag = tag;
  gFontName.clear();
  gOutputFile = output;
  gInputFile = input;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  static const std::string folder = fuzzing::PrivateFile("");
  if (sink == nullptr) return 0;
  const uint8_t choice = data[1];
  // The place byte, then the file: the operation byte is taken out between them.
  std::vector<uint8_t> placed(data, data + 1);
  placed.insert(placed.end(), data + 2, data + size);
  fuzzing::FontPlace place;
  const std::string path = fuzzing::WritePlacedFontFile(placed.data(), placed.size(), place);
  if (path.empty()) return 0;
  const uint32_t tag = kTags[(choice >> 2) % std::size(kTags)];
  ResetSettings(tag, sink, stdin);
  int status = 0;
  switch (Operation(choice & 3)) {
    case kList:
      gList = true;
      status = ListTablesInFile(path.c_str());
      break;
    case kDump:
      gAutoDump = true;
      status = ProcessFontFile(path.c_str(), false);
      break;
    case kKill:
      gAutoKill = true;
      status = KillTableInFile(path.c_str());
      break;
    case kRoundTrip:
      gAutoDump = true;
      status = ProcessFontFile(path.c_str(), false);
      if (status != 0) break;
      ResetSettings(tag, sink, stdin);
      gAutoFuse = true;
      status = ProcessFontFile(path.c_str(), true);
      break;
  }
  // The documents are named after the fonts: each run removes its own.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".xml") std::filesystem::remove(entry.path(), ignored);
  }
  ResetSettings(0, stdout, stdin);
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
