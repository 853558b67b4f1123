// Fuzz target: the bytes after the first as a font, run on a copy through the multiscript
// enabler with the steps kolmaugment -c runs (the 'name', 'head' and 'kern' checks and fixes)
// and those the first byte's bits add: Unicode and script 'cmap' subtables, 'prop', 'kern' from
// the family, 'fdsc', a 'just', the standard analyses and a small Morph Input File. A failed run
// must leave every table as it was; an enabled font is read again by every framework reader.
// fuzz/make-corpus seeds it with the test fonts behind a first byte of 0x00 and of 0xFF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"

namespace {

enum StepBit : uint8_t {
  kUnicodeCmap = 0x01,
  kScriptCmaps = 0x02,
  kProp = 0x04,
  kFamilyKern = 0x08,
  kFdsc = 0x10,
  kJust = 0x20,
  kAnalyses = 0x40,
  kMorphInput = 0x80
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SmallMorphInputFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t steps = data[0];
  EMFEnablerContext context{};
  context.familyResourceID = -1;
  context.flags = kEMFMorphOption2 | kEMFDoChecks;
  const std::pair<StepBit, uint32_t> flags[] = {
      {kUnicodeCmap, kEMFAddUnicodeCmap}, {kScriptCmaps, kEMFAddScriptCmaps},
      {kProp, kEMFMakeProp}, {kFamilyKern, kEMFMakeKern}, {kFdsc, kEMFMakeFdsc},
      {kJust, kEMFMakeJust}, {kAnalyses, kEMFRunAnalysis}};
  for (const auto& [bit, flag] : flags) {
    if (steps & bit) context.flags |= flag;
  }
  if (steps & kMorphInput) {
    std::snprintf(context.morphInputFile.path, sizeof context.morphInputFile.path, "%s",
                  fuzzing::SmallMorphInputFile().c_str());
  }
  const hostile::EnablerResult result = hostile::EnableFontFromBytes(
      std::vector<uint8_t>(data + 1, data + size), context, hostile::ReadEveryPart);
  if (!result.restored) __builtin_trap();
  return 0;
}
