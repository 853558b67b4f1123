// The layouts of the structure-aware targets' inputs, read by the targets and written by the
// seed writer (fuzz_seedfonts) for their seeds.
#ifndef KOLM_FUZZ_LAYOUTS_H
#define KOLM_FUZZ_LAYOUTS_H

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "FamilyFixtures.h"
#include "FuzzFonts.h"
#include "FuzzInput.h"
#include "FuzzResources.h"
#include "KeyboardResources.h"
#include "KolmTags.h"

namespace fuzzing {

// ---- trace ----

// A character of the text: a code point as it stands, or the character of that place in the
// font's Unicode map (modulo its size).
struct TraceCharacter {
  bool mapped = false;
  uint32_t value = 0;
};

// The controls a text is wrapped in for a direction: none (the text's own), a mark before it,
// an embedding, an override or an isolate.
struct TraceDirection {
  uint32_t before = 0, after = 0;
};
inline constexpr TraceDirection kTraceDirections[] = {
    {0, 0},           {0x200E, 0},      {0x200F, 0},      {0x061C, 0},      {0x202A, 0x202C}, {0x202B, 0x202C},
    {0x202D, 0x202C}, {0x202E, 0x202C}, {0x2066, 0x2069}, {0x2067, 0x2069}, {0x2068, 0x2069}};

// The font (1 byte: the number of a font of AllFonts, modulo their count, or 0xFF: the font is
// the rest of the input, after the text), the direction (1 byte, modulo the directions), the
// features (a count byte, at most kMaxFeatures, then each type and selector in 2 bytes each),
// the text (a 16-bit count, at most kMaxCharacters, then 3 bytes a character: the high bit for a
// mapped one, the value in the other 23).
struct TraceInput {
  static constexpr uint8_t kFontInInput = 0xFF;
  static constexpr size_t kMaxFeatures = 16;
  static constexpr size_t kMaxCharacters = 512;
  struct Feature {
    uint16_t type = 0, selector = 0;
  };

  uint8_t font = 0;
  uint8_t direction = 0;
  std::vector<Feature> features;
  std::vector<TraceCharacter> text;

  static TraceInput Read(InputReader& in) {
    TraceInput input;
    input.font = in.U8();
    input.direction = in.U8();
    const size_t features = in.U8() % (kMaxFeatures + 1);
    for (size_t i = 0; i < features; ++i) {
      const uint16_t type = in.U16();
      input.features.push_back({type, in.U16()});
    }
    const size_t characters = in.U16() % (kMaxCharacters + 1);
    for (size_t i = 0; i < characters && in.left() > 0; ++i) {
      const uint32_t high = in.U8();
      const uint32_t value = (high & 0x7F) << 16 | in.U16();
      input.text.push_back({(high & 0x80) != 0, value});
    }
    return input;
  }
  void Write(InputWriter& out) const {
    out.U8(font).U8(direction).U8(uint8_t(features.size()));
    for (const Feature& feature : features) out.U16(feature.type).U16(feature.selector);
    out.U16(uint16_t(text.size()));
    for (const TraceCharacter& character : text) {
      out.U8(uint8_t((character.mapped ? 0x80 : 0) | (character.value >> 16 & 0x7F))).U16(uint16_t(character.value));
    }
  }
};

// ---- the stock of suitcases and .dfont files ----

enum SuitcaseStockItem : size_t { kDfontSfnt = 0, kDfontFamily, kSampleFamily, kMinimalFamily };
// The stock number of an item after the fonts (a font's is its FontNumber).
inline uint8_t StockNumber(SuitcaseStockItem item) { return uint8_t(AllFonts().size() + item); }
// The test .dfont's 'sfnt' and 'FOND' IDs.
inline constexpr int16_t kDfontID = 14116;
inline constexpr int16_t kSampleFamilyID = -25536;
inline constexpr int16_t kMinimalFamilyID = 1;
// The data a suitcase recipe can name by number: the 'sfnt' data of AllFonts, in their order,
// then the test .dfont's 'sfnt' and 'FOND' and the fixtures' two families.
inline const std::vector<std::vector<uint8_t>>& SuitcaseStock() {
  static const auto* stock = [] {
    auto* all = new std::vector<std::vector<uint8_t>>;
    for (const SeedFont& font : AllFonts()) all->push_back(font.bytes);
    std::vector<uint8_t> sfnt, family;
    const std::vector<uint8_t> dfont = ReadTestFile("fonts/DFONT.dfont");
    kolm::platform::ResourceMap map;
    if (kolm::platform::ParseResourceMap(dfont.data(), dfont.size(), map) == kolm::platform::ForkStatus::kOk) {
      for (const auto& resource : map.resources) {
        if (resource->type == kolm::tag::sfnt) sfnt = resource->data;
        if (resource->type == kolm::tag::FOND) family = resource->data;
      }
    }
    all->push_back(sfnt);
    all->push_back(family);
    all->push_back(kolmtest::SampleFamily());
    all->push_back(kolmtest::MinimalFamily(kMinimalFamilyID));
    return all;
  }();
  return *stock;
}
// The resource types a suitcase recipe numbers.
inline const std::vector<uint32_t> kSuitcaseTypes = {kolm::tag::sfnt, kolm::tag::FOND, kolm::tag::NFNT,
                                                     kolm::tag::FONT};

// ---- kchr ----

// A Roman 'KCHR' of two tables (the second for the modifier combinations 2, 32 and 34) and two
// dead keys, in the record form of its version (0x0F00 has no no-match characters).
inline std::vector<uint8_t> SampleKchr(uint16_t version) {
  kolmtest::KchrData kchr;
  kchr.version = version;
  for (int modifiers : {2, 32, 34}) kchr.modifiers[size_t(modifiers)] = 1;
  kchr.tables.resize(2);
  for (uint8_t key = 0; key < 128; ++key) {
    kchr.tables[0][key] = key == 1 || key == 2 ? 0 : uint8_t(97 + key % 26);
    kchr.tables[1][key] = uint8_t(128 + key);
  }
  kchr.deadKeys = {{0, 1, {{0x65, 0x8E}, {0x61, 0x87}}, 0xAB}, {0, 2, {{1, 3}, {0, 4}}, 0x60}};
  return kchr.Bytes();
}

// The data a keyboard recipe can name by number.
enum KchrStockItem : uint8_t { kRomanKchr = 0, kSequencesKchr, kSampleItlk, kIconMask, kIcon4, kIcon8 };
inline const std::vector<std::vector<uint8_t>>& KchrStock() {
  static const std::vector<std::vector<uint8_t>> stock = {
      SampleKchr(0),
      SampleKchr(0x0F00),
      kolmtest::ItlkBytes({{4, {0, 5, 0, 0x7F, 2, 6}}, {5, {0, 5, 0, 0x7F, 2, 6}}, {7, {2, 0, 0x02, 0x70, 0, 0x10}}}),
      std::vector<uint8_t>(64, 0x33),
      std::vector<uint8_t>(128, 0x44),
      std::vector<uint8_t>(256, 0x55)};
  return stock;
}

// The options (1 byte: the bits below), the 'KCHR' ID the options name (2 bytes), with -enc the
// base, variant and format of the encoding (3 bytes), with -map the mapping file (behind a 16-bit
// count), then the keyboard file's resource fork (a ForkRecipe of the types below, whose stock is
// KchrStock()).
struct KchrInput {
  enum Option : uint8_t { kNoEscapes = 0x04, kEncoding = 0x08, kMap = 0x10, kDfont = 0x20 };
  static inline const std::vector<uint32_t> kTypes = {kolm::tag::KCHR, kolm::tag::itlk, kolm::tag::kcs_,
                                                      kolm::tag::kcs4, kolm::tag::kcs8};

  uint8_t options = 0;
  int16_t id = 0;
  uint8_t encoding[3] = {};
  std::string mapping;
  ForkRecipe fork;

  static KchrInput Read(InputReader& in) {
    KchrInput input;
    input.options = in.U8();
    input.id = int16_t(in.U16());
    if (input.options & kEncoding) {
      for (uint8_t& part : input.encoding) part = in.U8();
    }
    if (input.options & kMap) input.mapping = in.CountedText();
    input.fork = ForkRecipe::Read(in, kTypes);
    return input;
  }
  void Write(InputWriter& out) const {
    out.U8(options).U16(uint16_t(id));
    if (options & kEncoding) out.Bytes(encoding);
    if (options & kMap) out.Counted(mapping);
    fork.Write(out, kTypes);
  }
};

// ---- familywrite ----

// Where the destination goes (1 byte, a ForkFile modulo 2), its resource fork (a ForkRecipe of
// kSuitcaseTypes over SuitcaseStock()), then the family dump, the rest of the input.
struct FamilyWriteInput {
  ForkFile place = ForkFile::kSuitcase;
  ForkRecipe fork;
  std::string dump;

  static FamilyWriteInput Read(InputReader& in) {
    FamilyWriteInput input;
    input.place = ForkFile(in.U8() % 2);
    input.fork = ForkRecipe::Read(in, kSuitcaseTypes);
    input.dump = in.RestText();
    return input;
  }
  void Write(InputWriter& out) const {
    out.U8(uint8_t(place));
    fork.Write(out, kSuitcaseTypes);
    out.Bytes(dump);
  }
};

// ---- augment ----

// Where the font file goes (1 byte, a ForkFile modulo 2), kolmaugment's options (1 byte: the bits
// below), with -f the name (a FontNameChoice), then the file's resource fork (a ForkRecipe of
// kSuitcaseTypes over SuitcaseStock(), of at most kMaxResources: each font costs a run of the
// enabler).
struct AugmentInput {
  static constexpr size_t kMaxResources = 4;
  enum Option : uint8_t {
    kAllFonts = 0x01,        // -a
    kFontName = 0x02,        // -f
    kChecks = 0x04,          // -c
    kDescriptor = 0x08,      // -D
    kSmallLookups = 0x10,    // -l
    kAnalyses = 0x20,        // -d
    kMorphInput = 0x40,      // -m with a small Morph Input File
    kVerbose = 0x80          // -v
  };
  ForkFile place = ForkFile::kSuitcase;
  uint8_t options = 0;
  FontNameChoice name;
  ForkRecipe fork;

  static AugmentInput Read(InputReader& in) {
    AugmentInput input;
    input.place = ForkFile(in.U8() % 2);
    input.options = in.U8();
    if (input.options & kFontName) input.name = FontNameChoice::Read(in);
    input.fork = ForkRecipe::Read(in, kSuitcaseTypes, kMaxResources);
    return input;
  }
  void Write(InputWriter& out) const {
    out.U8(uint8_t(place)).U8(options);
    if (options & kFontName) name.Write(out);
    fork.Write(out, kSuitcaseTypes);
  }
};

// ---- compare ----

// One font file of a comparison: its form (1 byte, modulo 3) and then its bytes (behind a 16-bit
// count for the original, the rest of the input for the modified one; named as a collection when
// they start as one), a .dfont's resource fork
// (a ForkRecipe of kSuitcaseTypes over SuitcaseStock()), or the number of a font of AllFonts (1
// byte, modulo their count).
struct CompareFile {
  enum Form : uint8_t { kBytes = 0, kDfont = 1, kStockFont = 2 };
  Form form = kBytes;
  std::vector<uint8_t> bytes;
  ForkRecipe fork;
  uint8_t font = 0;

  static CompareFile Read(InputReader& in, bool last) {
    CompareFile file;
    file.form = Form(in.U8() % 3);
    if (file.form == kBytes) file.bytes = last ? in.Rest() : in.Counted();
    if (file.form == kDfont) file.fork = ForkRecipe::Read(in, kSuitcaseTypes);
    if (file.form == kStockFont) file.font = in.U8();
    return file;
  }
  void Write(InputWriter& out, bool last) const {
    out.U8(form);
    if (form == kBytes && last) out.Bytes(bytes);
    if (form == kBytes && !last) out.Counted(bytes);
    if (form == kDfont) fork.Write(out, kSuitcaseTypes);
    if (form == kStockFont) out.U8(font);
  }
};

// kolmcompare's options (1 byte: the bits below), with -f the name (a FontNameChoice, of the
// original file's fonts), the original file, then the modified one.
struct CompareInput {
  enum Option : uint8_t { kGlyphNames = 0x01, kUnicodeNames = 0x02, kFontName = 0x04 };
  uint8_t options = 0;
  FontNameChoice name;
  CompareFile original, modified;

  static CompareInput Read(InputReader& in) {
    CompareInput input;
    input.options = in.U8();
    if (input.options & kFontName) input.name = FontNameChoice::Read(in);
    input.original = CompareFile::Read(in, false);
    input.modified = CompareFile::Read(in, true);
    return input;
  }
  void Write(InputWriter& out) const {
    out.U8(options);
    if (options & kFontName) name.Write(out);
    original.Write(out, false);
    modified.Write(out, true);
  }
};

// ---- xmlfile ----

// The tables an xmlfile input numbers (modulo their count).
inline constexpr uint32_t kXmlFileTags[] = {
    kolm::tag::head, kolm::tag::name, kolm::tag::cmap, kolm::tag::post, kolm::tag::hhea, kolm::tag::hmtx,
    kolm::tag::maxp, kolm::tag::glyf, kolm::tag::loca, kolm::tag::kern, kolm::tag::morx, kolm::tag::feat,
    kolm::tag::OS_2, kolm::tag::trak, kolm::tag::gvar, kolm::tag::fvar, kolm::tag::mort, kolm::tag::avar,
    kolm::tag::cvar, kolm::tag::bloc, kolm::tag::bdat, kolm::tag::EBLC, kolm::tag::EBDT, kolm::tag::prop,
    kolm::tag::just, kolm::tag::lcar, kolm::tag::opbd, kolm::tag::bsln, kolm::tag::Zapf, kolm::tag::fdsc,
    kolm::tag::hdmx, kolm::tag::GSUB};

// Where the font file goes (1 byte, a FontPlace modulo 4), the operation (1 byte: the low three
// bits an Operation, the others the number of the table among the target's tags), the flags (1
// byte: the bits below), with -B the strike's size (1 byte), with -i the delta (2 bytes), with -f
// the name (a FontNameChoice), with -d the document (behind a 16-bit count), then the file.
struct XmlFileInput {
  enum Operation : uint8_t {
    kList = 0,       // -l
    kDump = 1,       // -t TAG
    kKill = 2,       // -k -t TAG
    kAutoDump = 3,   // -A d -t TAG
    kAutoKill = 4,   // -A k -t TAG
    kRoundTrip = 5,  // -A d, then -A f, -t TAG
    kBitmaps = 6,    // -B SIZE
    kFuse = 7        // -d DOCUMENT -t TAG
  };
  enum Flag : uint8_t {
    kFontName = 0x01,   // -f
    kCompact = 0x02,    // -c
    kGeneric = 0x04,    // -g
    kNames = 0x08,      // -n -p -u -x
    kUTF16 = 0x10,      // -U
    kNamesFirst = 0x20, // -G
    kLongLoca = 0x40,   // -L
    kDelta = 0x80       // -i
  };
  uint8_t place = 0;
  uint8_t operation = 0;
  uint8_t flags = 0;
  uint8_t bitmapSize = 0;
  int16_t delta = 0;
  FontNameChoice name;
  std::string document;
  std::vector<uint8_t> file;

  Operation op() const { return Operation(operation & 7); }
  size_t table() const { return operation >> 3; }

  static XmlFileInput Read(InputReader& in) {
    XmlFileInput input;
    input.place = in.U8();
    input.operation = in.U8();
    input.flags = in.U8();
    if (input.op() == kBitmaps) input.bitmapSize = in.U8();
    if (input.flags & kDelta) input.delta = int16_t(in.U16());
    if (input.flags & kFontName) input.name = FontNameChoice::Read(in);
    if (input.op() == kFuse) input.document = in.CountedText();
    input.file = in.Rest();
    return input;
  }
  void Write(InputWriter& out) const {
    out.U8(place).U8(operation).U8(flags);
    if (op() == kBitmaps) out.U8(bitmapSize);
    if (flags & kDelta) out.U16(uint16_t(delta));
    if (flags & kFontName) name.Write(out);
    if (op() == kFuse) out.Counted(document);
    out.Bytes(file);
  }
};

}  // namespace fuzzing

#endif
