// Fuzz target: two fonts from one input, compared by kolmcompare. The first byte's bits choose
// -p and -u; the next four give the length of the original font (big-endian, cut to what is
// there), which follows; the modified font is the rest. Each font is written to a file of its own
// and the two files are compared as the program compares them, the report going nowhere.
// fuzz/make-corpus seeds it with pairs of related test fonts (the same family in two versions, a
// font and a copy with one table changed, a font and itself).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCommon.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"

namespace {

enum OptionBit : uint8_t { kGlyphNames = 0x01, kUnicodeNames = 0x02 };
constexpr size_t kHeader = 5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  static const std::string original = fuzzing::PrivateFile("original.ttf");
  static const std::string modified = fuzzing::PrivateFile("modified.ttf");
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  const size_t rest = size - kHeader;
  const size_t first = std::min<size_t>(rest, uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 |
                                                  uint32_t(data[3]) << 8 | data[4]);
  if (!fuzzing::WriteInput(original, data + kHeader, first) ||
      !fuzzing::WriteInput(modified, data + kHeader + first, rest - first)) {
    return 0;
  }
  kolmcompare::gFontName.clear();
  kolmcompare::gOutputFile = sink;
  kolmcompare::gShowGlyphNames = (data[0] & kGlyphNames) != 0;
  kolmcompare::gShowUnicodeNames = (data[0] & kUnicodeNames) != 0;
  kolmcompare::gVerbose = false;
  const kolmcompare::DiffStatus status = kolmcompare::DiffFontFiles(modified.c_str(), original.c_str());
  if (status != kolmcompare::kDiffComplete && status != kolmcompare::kDiffFailed &&
      status != kolmcompare::kDiffIncomplete) {
    __builtin_trap();
  }
  return 0;
}
