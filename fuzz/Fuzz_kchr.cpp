// Fuzz target: the rest of the input as the data of a 'KCHR' resource, in a resource fork built
// with the platform's resource-map builder beside an empty file, exported by kchrexport into
// keyboard-layout XML. The first byte's bits add an 'itlk' with three remappings and the keyboard
// icons, choose -noEsc, -enc and -map; the next two give the resource ID, which picks the
// keyboard's text encoding. With -enc three bytes follow, the base, variant and format of the
// encoding it names for that ID; with -map a 16-bit length and that many bytes of a mapping file
// for that ID. A run must end with success or a failure, never with the usage status.
// fuzz/make-corpus seeds it with sound 'KCHR' data in both record forms, with and without
// -enc and a mapping file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "KchrExport.h"
#include "KeyboardResources.h"

namespace {

enum OptionBit : uint8_t { kWithItlk = 0x01, kWithIcons = 0x02, kNoEscapes = 0x04, kEncoding = 0x08, kMap = 0x10 };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::string keyboards = fuzzing::PrivateFile("Keyboards");
  static const std::string folder = fuzzing::PrivateFile("");
  static const std::string mapping = fuzzing::PrivateFile("mapping.txt");
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  const uint8_t options = data[0];
  const auto id = int16_t(uint16_t(data[1] << 8 | data[2]));
  size_t at = 3;
  std::vector<std::string> args = {"kchrexport", keyboards, "-dir", folder};
  if (options & kNoEscapes) args.push_back("-noEsc");
  if (options & kEncoding) {
    if (size < at + 3) return 0;
    args.push_back("-enc");
    args.push_back(std::to_string(id) + "=" + std::to_string(data[at]) + "-" + std::to_string(data[at + 1]) + "-" +
                   std::to_string(data[at + 2]));
    at += 3;
  }
  if (options & kMap) {
    if (size < at + 2) return 0;
    const size_t length = std::min<size_t>(size - at - 2, size_t(data[at]) << 8 | data[at + 1]);
    if (!fuzzing::WriteInput(mapping, data + at + 2, length)) return 0;
    args.push_back("-map");
    args.push_back(std::to_string(id) + "=" + mapping);
    at += 2 + length;
  }
  std::vector<kolmtest::ResourceSpec> resources = {
      {kolm::tag::KCHR, id, "Fuzzed", std::vector<uint8_t>(data + at, data + size)}};
  if (options & kWithItlk) {
    resources.push_back({kolm::tag::itlk, id, "",
                         kolmtest::ItlkBytes({{4, {0, 5, 0, 0x7F, 2, 6}},
                                              {5, {0, 5, 0, 0x7F, 2, 6}},
                                              {7, {2, 0, 0x02, 0x70, 0, 0x10}}})});
  }
  if (options & kWithIcons) {
    resources.push_back({kolm::tag::kcs_, id, "", std::vector<uint8_t>(64, 0x33)});
    resources.push_back({kolm::tag::kcs4, id, "", std::vector<uint8_t>(128, 0x44)});
  }
  if (!kolmtest::WriteResourceSidecar(keyboards, resources)) return 0;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int status = kchr::RunKchrExport(int(argv.size()), argv.data(), sink);
  if (status != kchr::kRunSucceeded && status != kchr::kRunFailed) __builtin_trap();
  return 0;
}
