// Fuzz target: a family text dump fused by kolmfamilywrite into a destination the input builds
// (FamilyWriteInput, FuzzLayouts.h): a suitcase's sidecar or a .dfont, its resource fork made of
// the families and fonts it names (the test .dfont's, the fixtures' sample family with every
// table and a minimal one, any test font) or of data it gives, the map then patched, or the
// fork's bytes as they stand. A failed fuse must leave the destination byte for byte as it was;
// when every family of the destination dumped before the fuse, every family must dump after a
// successful one. fuzz/make-corpus seeds it (through fuzz_seedfonts) with the dumps of the three
// families, each in a suitcase and a .dfont holding the three, and in forks of other shapes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzLayouts.h"
#include "KolmFamilyRead.h"
#include "KolmFamilyWrite.h"
#include "ResourceFork.h"

namespace {

KolmFSSpec Spec(const std::string& path) {
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return spec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SuitcaseStock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dump = fuzzing::PrivateFile("family.txt");
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  fuzzing::InputReader in(data, size);
  const fuzzing::FamilyWriteInput input = fuzzing::FamilyWriteInput::Read(in);
  const std::vector<uint8_t> fork = input.fork.Build(fuzzing::SuitcaseStock());
  const std::string suitcase = fuzzing::WriteForkFile("Suitcase", input.place, fork, kolm::tag::FFIL);
  if (suitcase.empty() ||
      !fuzzing::WriteInput(dump, reinterpret_cast<const uint8_t*>(input.dump.data()), input.dump.size())) {
    return 0;
  }
  const bool dumped = kolmfamilyread::DumpAllFamilies(Spec(suitcase), sink, false) == 0;
  const std::vector<uint8_t> before = fuzzing::ForkFileBytes(suitcase, input.place);
  if (kolmfamilywrite::FuseFamilyIntoFont(Spec(dump), Spec(suitcase), false) != 0) {
    if (fuzzing::ForkFileBytes(suitcase, input.place) != before) __builtin_trap();
    return 0;
  }
  if (dumped && kolmfamilyread::DumpAllFamilies(Spec(suitcase), sink, false) != 0) __builtin_trap();
  return 0;
}
