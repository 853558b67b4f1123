// Fuzz target: the metamorphosis tracer on a font, a text, a direction and features the input
// chooses (TraceInput, FuzzLayouts.h): the trace with the features, the run without a trace with the
// font's defaults, and shapebench's feature list read from the font's 'feat' table. The text may
// hold any code point: characters the font maps (picked by their place in its map), characters
// it does not map, characters above U+FFFF, lone surrogates and bidi controls, and is wrapped in
// the controls of the direction chosen. fuzz/make-corpus seeds it (through fuzz_seedfonts) with
// the fonts that have 'morx' or 'mort', each over its first mapped characters, right to left, with
// features, and mixed with unmapped, supplementary and bidi characters.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CharacterMaps.h"
#include "FuzzFonts.h"
#include "FuzzLayouts.h"
#include "HostileInput.h"
#include "MorphTrace.h"
#include "SBDocument.h"

namespace {

// The font the input chooses, opened once for each test font and afresh for one of the input.
struct TracedFont {
  std::vector<uint8_t> bytes;
  hostile::FontFromBytes font;
  std::vector<uint32_t> mapped;  // the characters its Unicode 'cmap' maps, ascending

  explicit TracedFont(std::vector<uint8_t> fontBytes) : bytes(std::move(fontBytes)), font(bytes) {
    if (font.font() == nullptr) return;
    kolm::tools::UnicodeCharacterMap map;
    USNBlock usn;
    ClearUSN(&usn);
    map.Open(font.font(), &usn);
    for (const auto& [scalar, glyph] : map.entries()) mapped.push_back(scalar);
  }
};

TracedFont& StockFont(size_t number) {
  static auto* fonts = new std::map<size_t, std::unique_ptr<TracedFont>>;
  std::unique_ptr<TracedFont>& font = (*fonts)[number];
  if (!font) font = std::make_unique<TracedFont>(fuzzing::AllFonts()[number].bytes);
  return *font;
}

// The text as UTF-16 ending with the tracer's end mark: each character as the input gives it, a
// mapped one looked up in the font's map, wrapped in the direction's controls.
std::vector<uint16_t> Text(const fuzzing::TraceInput& input, const std::vector<uint32_t>& mapped) {
  std::vector<uint16_t> text;
  auto put = [&](uint32_t scalar) {
    if (scalar == kolm::trace::kTextEnd) return;  // the end mark cannot be in the text
    if (scalar < 0x10000) {
      text.push_back(uint16_t(scalar));
    } else {
      text.push_back(uint16_t(0xD800 + ((scalar - 0x10000) >> 10)));
      text.push_back(uint16_t(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
    }
  };
  const fuzzing::TraceDirection& direction = fuzzing::kTraceDirections[input.direction % std::size(fuzzing::kTraceDirections)];
  if (direction.before != 0) put(direction.before);
  for (const fuzzing::TraceCharacter& character : input.text) {
    if (!character.mapped) {
      put(character.value % 0x110000);
    } else if (!mapped.empty()) {
      put(mapped[character.value % mapped.size()]);
    }
  }
  if (direction.after != 0) put(direction.after);
  text.push_back(kolm::trace::kTextEnd);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputReader in(data, size);
  const fuzzing::TraceInput input = fuzzing::TraceInput::Read(in);
  std::unique_ptr<TracedFont> own;
  TracedFont* traced = nullptr;
  if (input.font == fuzzing::TraceInput::kFontInInput) {
    own = std::make_unique<TracedFont>(in.Rest());
    traced = own.get();
  } else {
    traced = &StockFont(input.font % fuzzing::AllFonts().size());
  }
  KmemHandle font = traced->font.font();
  if (font == nullptr) return 0;
  const std::vector<uint16_t> text = Text(input, traced->mapped);
  const kolm::trace::MorphFont prepared(font);
  std::ostringstream trace;
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<kolm::trace::FeaturePair> features;
  for (const auto& feature : input.features) features.push_back({feature.type, feature.selector});
  kolm::trace::TraceMetamorphosis(prepared, uint32_t(features.size()), features.data(), text.data(), trace, &usn);
  ClearUSN(&usn);
  kolm::trace::RunMetamorphosis(prepared, 0, nullptr, text.data(), &usn);
  std::string fault;
  shapebench::FeaturesOfFont(font, 0, &fault);
  return 0;
}
