// Fuzz target: any bytes as a family text dump, fused by kolmfamilywrite into a suitcase whose
// sidecar holds three families (the test .dfont's, the fixtures' sample family with every table
// and a minimal one), so that a dump of any of their IDs reaches the rewrite of the resource fork.
// A failed fuse must leave the sidecar byte for byte as it was; a family it wrote must dump
// again. fuzz/make-corpus seeds it with the dumps of the three families.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FamilyFixtures.h"
#include "FuzzCommon.h"
#include "KolmFamilyRead.h"
#include "KolmFamilyWrite.h"
#include "KolmTags.h"
#include "ResourceFork.h"

namespace {

// The three families, read once.
const std::vector<kolmtest::FamilyResourceSpec>& Families() {
  static const std::vector<kolmtest::FamilyResourceSpec> families = [] {
    std::vector<kolmtest::FamilyResourceSpec> all = {{-25536, "Sample", kolmtest::SampleFamily()},
                                                     {1, "Minimal", kolmtest::MinimalFamily(1)}};
    const std::vector<uint8_t> dfont = fuzzing::ReadTestFile("fonts/DFONT.dfont");
    kolm::platform::ResourceMap map;
    if (kolm::platform::ParseResourceMap(dfont.data(), dfont.size(), map) == kolm::platform::ForkStatus::kOk) {
      for (const auto& resource : map.resources) {
        if (resource->type == kolm::tag::FOND) all.push_back({resource->id, resource->name, resource->data});
      }
    }
    return all;
  }();
  return families;
}

KolmFSSpec Spec(const std::string& path) {
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return spec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  Families();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dump = fuzzing::PrivateFile("family.txt");
  static const std::string suitcase = fuzzing::PrivateFile("Suitcase");
  static const std::string sidecar = kolm::platform::SidecarPath(suitcase);
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr || !fuzzing::WriteInput(dump, data, size) ||
      !kolmtest::WriteFamilySuitcase(suitcase, Families())) {
    return 0;
  }
  const std::vector<uint8_t> before = fuzzing::ReadFile(sidecar);
  if (kolmfamilywrite::FuseFamilyIntoFont(Spec(dump), Spec(suitcase), false) != 0) {
    if (fuzzing::ReadFile(sidecar) != before) __builtin_trap();
    return 0;
  }
  if (kolmfamilyread::DumpAllFamilies(Spec(suitcase), sink, false) != 0) __builtin_trap();
  return 0;
}
