// Fuzz target: a table document fused into a font through kolmxml's dispatch. The input is the
// table tag (4 bytes), the font (1 byte: the number of a font of AllFonts, modulo their count,
// or 0xFF: the font's bytes follow behind a 16-bit count, so that a hostile document meets a
// hostile font), the option bits (1 byte: generic form, glyph names first, long 'loca') and then
// the document; fuzz/make-corpus writes dumps of every table of the test fonts, and of the seed
// fonts made in code, in that shape, by number and with the font's bytes. A fuse that fails
// without saying why ends the run as a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFonts.h"
#include "FuzzInput.h"
#include "HostileInput.h"

namespace {

constexpr uint8_t kFontInInput = 0xFF;

// What the fuses write to stderr, kept for the whole run.
hostile::CapturedDiagnostics& Diagnostics() {
  static auto* diagnostics = new hostile::CapturedDiagnostics;
  return *diagnostics;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  Diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || fuzzing::AllFonts().empty()) return 0;
  fuzzing::InputReader in(data, size);
  const uint32_t tag = in.U32();
  const uint8_t number = in.U8();
  const uint8_t flags = in.U8();
  hostile::FuseOptions options;
  options.generic = (flags & 1) != 0;
  options.glyphNamesFirst = (flags & 2) != 0;
  options.longLoca = (flags & 4) != 0;
  const std::vector<uint8_t> own = number == kFontInInput ? in.Counted() : std::vector<uint8_t>();
  const std::vector<uint8_t>& base =
      number == kFontInInput ? own : fuzzing::AllFonts()[number % fuzzing::AllFonts().size()].bytes;
  const std::string document = in.RestText();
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
