// Fuzz target: kolmaugment on a .dfont or a suitcase the input builds (AugmentInput,
// FuzzLayouts.h): its resource fork made of the test fonts and families it names ('sfnt' and
// 'FOND' resources) or of data it gives, the map then patched, or the fork's bytes as they stand;
// with the options it chooses: -a or -f and a name (one of the file's fonts, or any text), the
// checks -c and -D, -l, -d, a small Morph Input File with -m, and -v. A failed run must leave
// the file byte for byte as it was; after a successful one its resource map must read again, with
// as many fonts as before. fuzz/make-corpus seeds it (through fuzz_seedfonts) with the test .dfont and with
// suitcases and .dfont files of one and of several fonts, under -a and -f.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzLayouts.h"
#include "KolmAugment.h"
#include "ResourceFork.h"

namespace {

// The number of 'sfnt' resources of the fork; -1 when its map cannot be read.
int FontResources(const std::string& path, fuzzing::ForkFile place) {
  std::vector<uint8_t> fork;
  if (place == fuzzing::ForkFile::kDfont) {
    fork = fuzzing::ReadFile(path);
  } else if (kolm::platform::ReadResourceForkBytes(path, fork) != kolm::platform::ForkStatus::kOk) {
    return -1;
  }
  kolm::platform::ResourceMap map;
  if (kolm::platform::ParseResourceMap(fork.data(), fork.size(), map) != kolm::platform::ForkStatus::kOk) return -1;
  int count = 0;
  for (const auto& resource : map.resources) count += resource->type == kolm::tag::sfnt;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SuitcaseStock();
  fuzzing::SmallMorphInputFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Input = fuzzing::AugmentInput;
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  fuzzing::InputReader in(data, size);
  const Input input = Input::Read(in);
  const std::vector<uint8_t> fork = input.fork.Build(fuzzing::SuitcaseStock());
  const std::string path = fuzzing::WriteForkFile("Fonts", input.place, fork, kolm::tag::FFIL);
  if (path.empty()) return 0;
  kolmaugment::AugmentSettings settings;
  settings.log = sink;
  settings.allFonts = (input.options & Input::kAllFonts) != 0;
  if (input.options & Input::kFontName) settings.fontName = input.name.For(path);
  settings.checks = (input.options & Input::kChecks) != 0;
  settings.fontDescriptor = (input.options & Input::kDescriptor) != 0;
  settings.smallLookups = (input.options & Input::kSmallLookups) != 0;
  settings.standardAnalyses = (input.options & Input::kAnalyses) != 0;
  settings.verbose = (input.options & Input::kVerbose) != 0;
  if (input.options & Input::kMorphInput) {
    std::snprintf(settings.morphInputFile.path, sizeof settings.morphInputFile.path, "%s",
                  fuzzing::SmallMorphInputFile().c_str());
  }
  const int fonts = FontResources(path, input.place);
  const std::vector<uint8_t> before = fuzzing::ForkFileBytes(path, input.place);
  if (kolmaugment::AugmentFontFile(path.c_str(), settings) != 0) {
    if (fuzzing::ForkFileBytes(path, input.place) != before) __builtin_trap();
    return 0;
  }
  if (FontResources(path, input.place) != fonts) __builtin_trap();
  return 0;
}
