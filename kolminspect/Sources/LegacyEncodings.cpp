// The legacy-encoding passes of the font analysis (-M): every code of the font's Macintosh and
// Unicode subtables goes through a converter to Unicode, and the Unicode side is completed so
// that text in the legacy encoding survives the round trip.
#include <string>

#include "FontAnalysis.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "TextEncodings.h"
#include "UnicodeTables.h"

namespace kolminspect {
namespace {

// 'cmap' platforms as the framework gives them (the sfnt value plus 1).
constexpr uint32_t kUnicodePlatform = 1;
constexpr uint32_t kMacintoshPlatform = 2;
// Family resource IDs from this one on belong to the non-Roman scripts, 512 IDs per script.
constexpr int32_t kFirstNonRomanFamily = 0x4000;
constexpr int32_t kFamiliesPerScript = 512;
// The text-encoding bases named in the -v trace: Unicode 1.1, 3.0 and 3.2.
constexpr int kUnicode11 = 0x101;
constexpr int kUnicode30 = 0x104;
constexpr int kUnicode32 = 0x106;
constexpr int kDecomposingVariant = 2;
constexpr uint32_t kReplacementCharacter = 0xFFFD;
// Unicode-platform specific IDs plus 1, and the block that Unicode 2.0 moved.
constexpr uint32_t kUnicode11Subtable = 2;
constexpr uint32_t kUnicode20Subtable = 4;
constexpr uint32_t kOldHangulFirst = 0x3400;
constexpr uint32_t kOldHangulLast = 0x4DFF;

bool IsScalarValue(uint32_t value) {
  return value < kCodeSpaceSize && (value < 0xD800 || value > 0xDFFF);
}

// The conversion of one legacy code to UTF-16 units; false when the code does not convert.
bool ConvertCode(uint32_t code, bool macPlatform, uint32_t macScript, std::u16string& out) {
  out.clear();
  if (!macPlatform) {
    if (!IsScalarValue(code)) return false;
    std::vector<uint16_t> units;
    AppendUTF16(code, units);
    out.assign(units.begin(), units.end());
    return true;
  }
  uint8_t bytes[2];
  size_t length = 0;
  if (code <= 0xFF) {
    bytes[length++] = uint8_t(code);
  } else {
    bytes[length++] = uint8_t(code >> 8);
    bytes[length++] = uint8_t(code);
  }
  return kolm::platform::MacScriptToUTF16(macScript, bytes, length, out);
}

void TraceConverter(int sourceBase, int destinationBase, int variant) {
  Trace("Creating a Text Encoding Converter to analyze a cmap:\n");
  Trace("\tTextEncoding tSourceEncoding == ::CreateTextEncoding( %d, %d, %d )\n", sourceBase, 0,
        0);
  Trace("\tTextEncoding tDestinationEncoding == ::CreateTextEncoding( %d, %d, %d )\n",
        destinationBase, variant, 0);
  Trace("\t::TECCreateConverter( oConverter, tSourceEncoding, tDestinationEncoding ) == %d\n", 0);
}

}  // namespace

uint32_t TFontAnalysis::FamilyScript() const {
  USNBlock usn;
  ClearUSN(&usn);
  int32_t family = KolmGetFontFONDID(entry_, &usn);
  if (family < 0) return kNoCharacter;
  if (family < kFirstNonRomanFamily) return 0;
  return uint32_t((family - kFirstNonRomanFamily) / kFamiliesPerScript + 1);
}

uint32_t TFontAnalysis::GetUnicodeEncodingVersion() {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t script = 0, language = 0;
  KolmGetFontEncoding(GetFont(), unicodeIndex_, &script, &language, &usn);
  if (usn.code != 0) {
    MapFrameworkStatus(&usn);
    throw TKolmInspectKolmException(&usn);
  }
  if (script != kUnicode11Subtable) return script;
  // A Unicode 1.1 subtable that maps the old Hangul block keeps its 1.1 reading.
  for (uint32_t i = 0; i < charGlyphs_.GetCount(); ++i) {
    TCharGlyph pair = charGlyphs_.GetEntry(i);
    if (pair.GetGlyph() != kNoGlyph && pair.GetCharacter() >= kOldHangulFirst &&
        pair.GetCharacter() <= kOldHangulLast)
      return kUnicode11Subtable;
  }
  return kUnicode20Subtable;
}

void TFontAnalysis::AnalyzeEncoding(uint32_t index, std::vector<uint8_t>& needed, bool& added,
                                    USNBlock* usn) {
  uint32_t familyScript = FamilyScript();
  uint32_t script = 0, language = 0;
  uint32_t platform = KolmGetFontEncoding(GetFont(), index, &script, &language, usn);
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    ReportError(usn);
    return;
  }
  bool mac = platform == kMacintoshPlatform;
  if (mac) {
    if (gSettings.familyScriptOnly && familyScript != kNoCharacter && script != familyScript + 1)
      return;
  } else if (platform != kUnicodePlatform) {
    return;
  }
  uint32_t macScript = script > 0 ? script - 1 : 0;
  bool unicode11 = !mac && GetUnicodeEncodingVersion() == kUnicode11Subtable;
  // The source named in the trace: the script's encoding, or the Unicode subtable's version.
  auto source = [&](int destination) {
    return mac ? int(macScript) : unicode11 ? kUnicode11 : destination;
  };
  if (mac && !kolm::platform::HasMacScriptEncoding(macScript)) {
    // No converter for this script: report it and go on with the other encodings.
    TraceConverter(source(kUnicode32), kUnicode32, kDecomposingVariant);
    USNBlock missing;
    ClearUSN(&missing);
    SetError(&missing, ErrorCode::kNoConversionPath);
    ReportError(&missing);
    return;
  }
  TraceConverter(source(kUnicode32), kUnicode32, kDecomposingVariant);
  CheckEncodingRoundTrip(index, macScript, mac, true, true, needed, added);
  TraceConverter(source(kUnicode30), kUnicode30, kDecomposingVariant);
  CheckEncodingRoundTrip(index, macScript, mac, true, false, needed, added);
  if (mac) {
    TraceConverter(source(kUnicode32), kUnicode32, 0);
    CheckEncodingRoundTrip(index, macScript, mac, false, true, needed, added);
  }
}

void TFontAnalysis::CheckEncodingRoundTrip(uint32_t index, uint32_t macScript, bool macPlatform,
                                           bool decompose, bool fill,
                                           std::vector<uint8_t>& needed, bool& added) {
  TCharGlyphArray encoding(GetFont(), index);
  std::u16string converted;
  for (uint32_t i = 0; i < encoding.GetCount(); ++i) {
    TCharGlyph pair = encoding.GetEntry(i);
    uint32_t code = pair.GetCharacter();
    uint16_t glyph = pair.GetGlyph();
    if (glyph == kNoGlyph) continue;
    int16_t direction = IsRightToLeft(code) ? kDirectionRightToLeft : kDirectionNeutral;
    if (!ConvertCode(code, macPlatform, macScript, converted)) {
      std::fprintf(gSettings.log, "##### ERROR:  Missing character 0x%08lX\n",
                   static_cast<unsigned long>(code));
      continue;
    }
    std::vector<uint16_t> units;
    if (decompose) {
      units = CanonicalUnits(converted);
    } else {
      units.assign(converted.begin(), converted.end());
    }
    std::vector<uint32_t> values = JoinSurrogates(units.data(), units.size());
    if (values.size() != 1) {
      // A result that does not fit a record (more than ten units) is skipped whole.
      auto record = TDecomposition::FromPieces(
          glyph, units, decompose ? kFullDecomposition : kPartialDecomposition, direction);
      if (!record || values.empty()) continue;
      for (uint32_t value : values) {
        if (!IsScalarValue(value) || needed[value] != kNotNeeded) continue;
        needed[value] = kAddedByAnalysis;
        added = true;
        Trace("Adding U+%04X (needed as a piece of 0x%X in encoding %u)\n", value, code, index);
      }
      decompositions_.Insert(*record, this);
      continue;
    }
    uint32_t u = values[0];
    if (!IsScalarValue(u) || needed[u] == kMappedByFont) continue;
    uint16_t mapped = charGlyphs_.FindGlyph(u);
    if (mapped != kNoGlyph) {
      if (fill && u != kReplacementCharacter && mapped != glyph) {
        // Both orders of the map must see the new glyph: take the pair out and add it again.
        charGlyphs_.Remove(TCharGlyph(u, mapped));
        AddRoundTripCharGlyph(u, glyph);
      }
      continue;
    }
    if (charGlyphs_.FindCharacter(glyph) != kNoCharacter) {
      needed[u] = kAddedByAnalysis;
      added = true;
      Trace("Adding U+%04X (needed for 0x%X in encoding %u)\n", u, code, index);
    } else {
      AddRoundTripCharGlyph(u, glyph);
    }
  }
}

void TFontAnalysis::AddRoundTripCharGlyph(uint32_t character, uint16_t glyph) {
  charGlyphs_.Add(TCharGlyph(character, glyph));
}

}  // namespace kolminspect
