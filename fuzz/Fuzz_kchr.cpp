// Fuzz target: a keyboard file whose resource fork the input builds ('KCHR', 'itlk' and the
// keyboard icons 'kcs#', 'kcs4', 'kcs8', or any type, each given or taken from the stock below,
// the map then patched; or the fork's bytes as they stand), in the sidecar of an empty file or
// as a .dfont, exported by kchrexport into keyboard-layout XML with the options the input
// chooses: -noEsc, -enc with its three numbers and -map with a mapping file, both for the
// 'KCHR' ID the input names (which picks the keyboard's text encoding). KchrInput
// (FuzzLayouts.h) is the layout. A run must end with success or a failure, never with the
// usage status. fuzz/make-corpus seeds it (through fuzz_seedfonts) with sound keyboards in both
// 'KCHR' record forms, with and without 'itlk', icons, -enc and a mapping file, several in one
// file, a fork given whole and a map patched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzLayouts.h"
#include "KchrExport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::KchrStock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzzing::PrivateFolder("layouts");
  static const std::string mapping = fuzzing::PrivateFile("mapping.txt");
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  fuzzing::InputReader in(data, size);
  const fuzzing::KchrInput input = fuzzing::KchrInput::Read(in);
  const std::vector<uint8_t> fork = input.fork.Build(fuzzing::KchrStock());
  const auto place = input.options & fuzzing::KchrInput::kDfont ? fuzzing::ForkFile::kDfont : fuzzing::ForkFile::kSuitcase;
  const std::string keyboards = fuzzing::WriteForkFile("Keyboards", place, fork, 0);
  if (keyboards.empty()) return 0;
  std::vector<std::string> args = {"kchrexport", keyboards, "-dir", folder};
  const std::string id = std::to_string(input.id);
  if (input.options & fuzzing::KchrInput::kNoEscapes) args.push_back("-noEsc");
  if (input.options & fuzzing::KchrInput::kEncoding) {
    args.push_back("-enc");
    args.push_back(id + "=" + std::to_string(input.encoding[0]) + "-" + std::to_string(input.encoding[1]) + "-" +
                   std::to_string(input.encoding[2]));
  }
  if (input.options & fuzzing::KchrInput::kMap) {
    if (!fuzzing::WriteInput(mapping, reinterpret_cast<const uint8_t*>(input.mapping.data()), input.mapping.size())) {
      return 0;
    }
    args.push_back("-map");
    args.push_back(id + "=" + mapping);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int status = kchr::RunKchrExport(int(argv.size()), argv.data(), sink);
  if (status != kchr::kRunSucceeded && status != kchr::kRunFailed) __builtin_trap();
  // The layouts are named after the keyboards: each run removes its own.
  fuzzing::EmptyFolder(folder);
  return 0;
}
