// Fuzz target: any bytes as a font file on disk, opened as the tools open one: the first byte
// picks where the rest goes (a data-fork font or collection, named ".ttf" or ".ttc", a .dfont
// whose data fork is a resource map, or the "._NAME" double-file sidecar of an empty file), then
// the first kMaxFontsRead fonts of the file's font list are read (so that a file of many fonts
// costs no more than a few) and every 'FOND' of its resource fork dumped as kolmfamilyread does. A
// data-fork file the list refuses is opened as the comparison opens it, with the tables that lie
// inside the file, and read too; whether the file holds fonts is also told from its contents alone.
// fuzz/make-corpus seeds it with the collections (named both ways), .dfont files and single fonts
// of the test data, and a sidecar made of each .dfont's map.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"
#include "KolmFileKinds.h"
#include "KolmFamilyRead.h"
#include "KolmReadableTables.h"
#include "ResourceFork.h"

namespace {
constexpr uint32_t kMaxFontsRead = 4;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FontPlace place;
  const std::string path = fuzzing::WritePlacedFontFile(data, size, place);
  if (path.empty()) return 0;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  if (place == fuzzing::FontPlace::kSidecar) {
    kolm::platform::FileTypeCreator info;
    kolm::platform::ReadFileTypeCreator(path, info);
  }
  // The contents alone decide whether the file holds fonts (kolmcompare's -o refusal).
  kolm::FileHoldsFonts(path.c_str());
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSSpecToFontList(&spec, 1, &count, &usn);
  if (list != nullptr) {
    for (uint32_t i = 0; i < count && i < kMaxFontsRead; ++i) {
      if (list[i].font != nullptr) hostile::ReadEveryPart(list[i].font);
    }
    ClearUSN(&usn);
    KolmDisposeFontList(list, count, &usn);
  } else if (fuzzing::InDataFork(place)) {
    ClearUSN(&usn);
    kolm::OutsideTables outside;
    if (KmemHandle readable = kolm::NewFontOfReadableTables(&spec, outside, &usn)) {
      hostile::ReadEveryPart(readable);
      ClearUSN(&usn);
      KolmDisposeFont(readable, 0, &usn);
    }
  }
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!fuzzing::InDataFork(place) && sink != nullptr) {
    kolmfamilyread::DumpAllFamilies(spec, sink, false);
  }
  return 0;
}
