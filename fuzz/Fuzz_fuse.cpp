// Fuzz target: a table document fused into a test font through kolmxml's dispatch. The input is
// the table tag (4 bytes), the number of the test font (1 byte), the option bits (1 byte: generic
// form, glyph names first, long 'loca') and then the document; fuzz/make-corpus writes dumps of
// every table of the test fonts, and of the seed fonts made in code, in that shape. A fuse that
// fails without saying why ends the run as a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCommon.h"
#include "HostileInput.h"
#include "SeedFonts.h"

namespace {
// The test fonts, then the seed fonts, numbered as fuzz/make-corpus numbers them.
std::vector<std::vector<uint8_t>>& Fonts() {
  static std::vector<std::vector<uint8_t>> fonts = [] {
    std::vector<std::vector<uint8_t>> all = fuzzing::LoadTestFonts();
    for (fuzzing::SeedFont& seed : fuzzing::SeedFonts()) all.push_back(std::move(seed.bytes));
    return all;
  }();
  return fonts;
}

// What the fuses write to stderr, kept for the whole run.
hostile::CapturedDiagnostics& Diagnostics() {
  static auto* diagnostics = new hostile::CapturedDiagnostics;
  return *diagnostics;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  Fonts();
  Diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || Fonts().empty()) return 0;
  uint32_t tag = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  const std::vector<uint8_t>& base = Fonts()[data[4] % Fonts().size()];
  hostile::FuseOptions options;
  options.generic = (data[5] & 1) != 0;
  options.glyphNamesFirst = (data[5] & 2) != 0;
  options.longLoca = (data[5] & 4) != 0;
  std::string document(reinterpret_cast<const char*>(data) + 6, size - 6);
  hostile::FontFromBytes font(base);
  if (font.font() == nullptr) return 0;
  Diagnostics().Take();
  if (hostile::FuseDocument(font.font(), tag, document, options) != 0) {
    if (Diagnostics().Take().empty()) {
      constexpr std::string_view kSilent = "fuzz_fuse: the fuse failed and said nothing\n";
      (void)!write(2, kSilent.data(), kSilent.size());
      std::abort();
    }
    return 0;
  }
  // What a fuse stored must read back.
  hostile::DumpTag(font.font(), tag, hostile::DumpOptions{}, nullptr);
  return 0;
}
