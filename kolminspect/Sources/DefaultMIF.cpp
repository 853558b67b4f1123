// The default Morph Input File and its built-in Hangul table.
#include "DefaultMIF.h"

#include <memory>
#include <string>
#include <vector>

#include "ArabicJoiningMIF.h"
#include "DatabaseLookup.h"
#include "GSUBAnalysis.h"
#include "KolmCompilers.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "KolmTags.h"
#include "MIFText.h"
#include "MagicMIFTables.h"
#include "ScriptMIF.h"

namespace kolminspect {
namespace {

// Ten is also the number of pieces a record holds, so no record has more characters than the
// longest pass looks for.
constexpr uint32_t kMaxLength = 10;
constexpr char kZeroWidthJoiner[] = "zerowidthjoiner";

// The header lines of one database-ligature pass.
struct LigatureListHeader {
  const char* name;
  int namecode;
  const char* setting;
  int settingcode;
  const char* defaultValue;
};

// Picks the feature and setting for each of the four passes. Only the plain optional pass is off
// by default; both joiner passes use the unnamed feature 27 and are on.
LigatureListHeader HeaderOf(bool optional, bool zeroWidthJoiner) {
  if (!optional)
    return zeroWidthJoiner ? LigatureListHeader{"NULL", 27, "NULL", 2, "yes"}
                           : LigatureListHeader{"Ligatures", 1, "Common Ligatures", 0, "yes"};
  return zeroWidthJoiner ? LigatureListHeader{"NULL", 27, "NULL", 4, "yes"}
                         : LigatureListHeader{"Ligatures", 1, "Rare Ligatures", 2, "no"};
}

// Writes the sections in their fixed order, full decompositions before partial ones. A step that
// fails leaves its code in usn and ends the sequence; WriteDefaultMIF does the reporting.
void WriteSections(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  WriteUniMIF(analysis, stream, true, usn);
  if (usn->code == 0) WriteUniMIF(analysis, stream, false, usn);
  if (usn->code != 0) return;
  uint8_t hasGSUB = KolmFontHasTable(analysis.GetFont(), kolm::tag::GSUB, usn);
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    return;
  }
  if (hasGSUB) WriteGSUBMIF(analysis, stream, usn);
  if (usn->code != 0) return;
  KolmGenerateStandardMetamorphoses(analysis.GetFont(), stream, usn);
  if (usn->code != 0) return;
  // The setting is tested here as well as in WriteMagicMIFTable, so that no banner appears without
  // its tables.
  if (gSettings.magicTables) {
    WriteBanner(stream, "Auto-generated \"magic MIF\" data", false);
    WriteMagicMIFTable(stream, kUniversalMIFTable);
    if (analysis.HasArabicCharacters()) WriteArabicJoiningTable(analysis, stream);
    // The Hangul table has a line for each syllable, so it is written only for a font that maps at
    // least one.
    if (analysis.HasHangulSyllables()) WriteMagicMIFTable(stream, HangulMIFTable());
  }
  analysis.WriteSmallCapsMIF(stream);
  analysis.WriteOldStyleFiguresMIF(stream);
  WriteBanner(stream, "Standard required ligatures", true);
  WriteLigatureListMIF(analysis, stream, false, false);
  WriteLigatureListMIF(analysis, stream, false, true);
  WriteBanner(stream, "Standard optional ligatures", true);
  WriteLigatureListMIF(analysis, stream, true, false);
  WriteLigatureListMIF(analysis, stream, true, true);
  WriteBanner(stream, "Script-specific actions", true);
  WriteScriptSpecificMIF(analysis, stream, usn);
  if (usn->code != 0) return;
  WriteBanner(stream, "End of auto-generated MIF data", true);
}

void ReportCaught(const USNBlock& inner, int32_t code, USNBlock* usn) {
  // The precision limits the print to the size of sourceFile, so the field need not end in a null.
  std::fprintf(stderr, "Caught exception, errorCode == %d, file == %.*s, line == %d\n", code,
               int(strnlen(inner.sourceFile, sizeof inner.sourceFile)), inner.sourceFile,
               int(inner.sourceLine));
  // The exception ends here, so the code has to go into the caller's block to be seen there.
  usn->code = code;
  ReportError(usn);
}

}  // namespace


// Turns exceptions from the analysis into an error block. The first handler keeps the code and
// source position the exception carries; the second has neither, so it reports kInternal with an
// empty position.
void WriteDefaultMIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  try {
    WriteSections(analysis, stream, usn);
    // The standard metamorphoses leave their own domain's code.
    if (usn->code != 0) ReportUnmappedError(usn);
  } catch (const TKolmInspectKolmException& failure) {
    ReportCaught(failure.GetUSN(), failure.GetErrorCode(), usn);
  } catch (const TKolmInspectException&) {
    USNBlock none;
    ClearUSN(&none);
    ReportCaught(none, static_cast<int32_t>(ErrorCode::kInternal), usn);
  }
}

void WriteUniMIF(TFontAnalysis& analysis, FILE* stream, bool full, USNBlock* usn) {
  // Longer sequences come first, so a three-character ligature is listed before a two-character
  // one that begins the same way. The unsigned counter stops at 0 and does not wrap.
  for (uint32_t length = kMaxLength; length >= 1; --length) {
    WriteUniMIFLigatures(analysis, stream, full, false, length, usn);
    WriteUniMIFLigatures(analysis, stream, full, true, length, usn);
    if (usn->code != 0) return;
  }
}

// Each call walks all decompositions and keeps those of one kind, direction and length. The length
// is the number of characters from DecompositionCharacters, not of UTF-16 pieces.
void WriteUniMIFLigatures(TFontAnalysis& analysis, FILE* stream, bool full, bool rightToLeft,
                          uint32_t length, USNBlock*) {
  int32_t kind = full ? kFullDecomposition : kPartialDecomposition;
  bool headerWritten = false;
  for (uint32_t i = 0; i < analysis.CountDecompositions(); ++i) {
    TDecomposition decomposition = analysis.GetDecomposition(i);
    std::vector<uint32_t> components = DecompositionCharacters(decomposition);
    // Only kDirectionRightToLeft counts as right-to-left, so neutral records fall into the
    // left-to-right pass.
    if (decomposition.GetKind() != kind ||
        (decomposition.GetDirection() == kDirectionRightToLeft) != rightToLeft ||
        components.size() != length)
      continue;
    // The header waits for the first match, so a combination with no records writes nothing at
    // all.
    if (!headerWritten) {
      std::fprintf(stream,
                   "%s\n//\tAuto-generated UniMIF data\n//\t\tDecomposition length == %u\n"
                   "//\t\tDecomposition type == %s\n//\t\tDecomposition direction == %s\n%s\n\n",
                   kBannerRule, length, full ? "Full" : "Partial", rightToLeft ? "RTL" : "LTR",
                   kBannerRule);
      WriteUniversalLigatureListHeader(stream, rightToLeft);
      headerWritten = true;
    }
    uint16_t glyph = decomposition.GetGlyph();
    std::string line = "\t" + MIFGlyphToken(analysis.GetGlyphName(glyph), glyph) + "\t";
    for (uint32_t c : components)
      line += MIFGlyphToken(analysis.GetGlyphRefForChar(c), analysis.GetGlyphForCharacter(c)) + " ";
    char comment[64];
    // With the widest numbers this text is 31 characters long, well within the buffer.
    std::snprintf(comment, sizeof comment, "\t//\t(#%u) GID %5d == ", i, int(glyph));
    line += comment;
    for (size_t c = 0; c < components.size(); ++c)
      line += (c ? " + " : "") + UPlus(components[c]);
    std::fprintf(stream, "%s\n", line.c_str());
  }
  if (headerWritten) std::fputs("\n\n", stream);
}

// Forward is the only field that varies: it is "no" for right-to-left lists.
void WriteUniversalLigatureListHeader(FILE* stream, bool rightToLeft) {
  std::fprintf(stream,
               "Type          LigatureList\nName          NULL\nNamecode      27\n"
               "Setting       NULL\nSettingcode   0\nDefault       yes\nOrientation   HV\n"
               "Forward       %s\nExclusive     no\n\nList\n\n",
               rightToLeft ? "no" : "yes");
}

// The table is looked for again here because the function can also be called on its own. A font
// without one gets no output and no error.
void WriteGSUBMIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  uint8_t hasGSUB = KolmFontHasTable(analysis.GetFont(), kolm::tag::GSUB, usn);
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    return;
  }
  if (!hasGSUB) return;
  TGSUBAnalysis gsub(&analysis);
  // A feature for which NewFeature returns null is skipped; the others are freed after each turn
  // of the loop.
  for (uint32_t i = 0; i < gsub.GetFeatureCount(); ++i)
    if (std::unique_ptr<TGSUBFeature> feature = gsub.NewFeature(i)) feature->WriteMIF(stream);
}

// A table is an array of lines ended by an empty string, not by a null pointer, so whoever builds
// one must add that last line.
void WriteMagicMIFTable(FILE* stream, const char* const* table) {
  if (!gSettings.magicTables || table[0][0] == '\0') return;
  for (const char* const* line = table; **line; ++line) std::fputs(*line, stream);
}

// Writes the database ligatures for which the font, or the glyphs proposed for it, can supply both
// the result and every piece. A missing database, or a joiner pass without a joiner glyph, writes
// nothing.
void WriteLigatureListMIF(TFontAnalysis& analysis, FILE* stream, bool optional,
                          bool zeroWidthJoiner) {
  PlistArray database = FetchBundleArray(optional ? "OptionalLigatures" : "RequiredLigatures");
  if (!database) return;
  if (zeroWidthJoiner && !analysis.HasGlyphForName(kZeroWidthJoiner, nullptr)) return;
  // Builds the token from both the glyph name and the glyph number of a database name.
  auto nameOf = [&](const char* name) {
    return MIFGlyphToken(analysis.GetGlyphNameForName(name, nullptr),
                         analysis.GetGlyphForValue(analysis.GetNamedCharacter(name, nullptr)));
  };
  std::string joiner = zeroWidthJoiner ? nameOf(kZeroWidthJoiner) : std::string();
  bool headerWritten = false;
  for (uint32_t i = 0; i < database->count; ++i) {
    const KolmPlistValue* entry = &database->items[i];
    const KolmPlistValue* pieces = PlistLookup(entry, "pieces");
    if (!pieces || pieces->kind != kKolmPlistArray || !analysis.HasGlyphForEntry(entry, nullptr))
      continue;
    bool complete = true;
    // Stops at the first piece that is not a string or has no glyph, so the writing loop below can
    // rely on each piece having a name.
    for (uint32_t p = 0; p < pieces->count && complete; ++p) {
      const char* piece = PlistString(&pieces->items[p]);
      complete = piece && analysis.HasGlyphForName(piece, nullptr);
    }
    if (!complete) continue;
    if (!headerWritten) {
      LigatureListHeader h = HeaderOf(optional, zeroWidthJoiner);
      std::fprintf(stream,
                   "Type\t\tLigatureList\nName\t\t%s\nNamecode\t%d\nSetting\t%s\nSettingcode\t%d\n"
                   "Default\t%s\nOrientation\tHV\nForward\tyes\nExclusive\tno\n\nList\n",
                   h.name, h.namecode, h.setting, h.settingcode, h.defaultValue);
      headerWritten = true;
    }
    uint32_t value = analysis.GetPieceCharacter(entry, nullptr);
    std::string line = "\t" + MIFGlyphToken(analysis.GetEntryGlyphName(entry, nullptr),
                                            analysis.GetGlyphForValue(value)) + "\t";
    for (uint32_t p = 0; p < pieces->count; ++p) {
      // The joiner goes between pieces, not before the first: f and i become f, joiner, i.
      if (p > 0 && zeroWidthJoiner) line += "\t" + joiner;
      line += "\t" + nameOf(PlistString(&pieces->items[p]));
    }
    std::fprintf(stream, "%s\n", line.c_str());
  }
  std::fputc('\n', stream);
}

// The table is built on the first call and kept for the life of the process, so callers must not
// free it.
const char* const* HangulMIFTable() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out = {"Type\tLigatureList\n", "Name\tNULL\n", "Namecode\t27\n",
                                    "Setting\tNULL\n",     "Settingcode\t0\n", "Default\tyes\n",
                                    "Orientation\tHV\n",   "Forward\tyes\n", "Exclusive\tno\n",
                                    "\n",                  "List\n"};
    for (uint32_t i = 0; i < kHangulSyllableCount; ++i) {
      char line[64];
      // The index splits into 19 leads of 588 syllables, each 21 vowels of 28 endings. For U+D55C,
      // i is 10588, which gives lead 18, vowel 0 and t 4: U+1112 U+1161 U+11AB.
      uint32_t t = i % 28;
      int n = std::snprintf(line, sizeof line, "\tU+%04X\tU+%04X U+%04X",
                            kHangulSyllableFirst + i, 0x1100 + i / 588, 0x1161 + (i % 588) / 28);
      // t is 0 for a syllable with no final consonant, which has only two components.
      if (t != 0) std::snprintf(line + n, sizeof line - n, " U+%04X", 0x11A7 + t);
      out.push_back(std::string(line) + "\n");
    }
    out.push_back("\n");
    return out;
  }();
  // The pointers refer to the strings in lines, so lines must be complete first and must not
  // change afterwards.
  static const std::vector<const char*> table = [] {
    std::vector<const char*> out;
    for (const std::string& line : lines) out.push_back(line.c_str());
    // This empty line is the end mark that WriteMagicMIFTable stops at.
    out.push_back("");
    return out;
  }();
  return table.data();
}

}  // namespace kolminspect
