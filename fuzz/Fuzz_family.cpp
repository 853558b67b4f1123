// Fuzz target: any bytes as a family text dump, read and assembled into a 'FOND' resource as
// kolmfamilywrite does before it opens the suitcase. A failure must leave its code in the status
// block. fuzz/make-corpus seeds it with the dumps of tests/data/kolmfamily.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FamilyDumpReader.h"
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a file.
  static const std::string path = fuzzing::PrivateFile("family.txt");
  if (!fuzzing::WriteInput(path, data, size)) return 0;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  USNBlock usn;
  ClearUSN(&usn);
  kolmfamily::DumpText text;
  if (!kolmfamily::ReadFamilyDumpFile(&spec, text, &usn)) {
    if (usn.code == 0) __builtin_trap();
    return 0;
  }
  std::vector<uint8_t> resource;
  if (kolmfamily::ParseFamilyDump(text, resource, &usn)) {
    kolmfamily::FamilyIDOf(resource);
  } else if (usn.code == 0) {
    __builtin_trap();
  }
  return 0;
}
