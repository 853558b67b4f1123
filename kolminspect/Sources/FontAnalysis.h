// The analysis of one font: which characters it needs, the decompositions it can build and the
// glyphs it should gain; the constructor runs it, and the writers read the result through the
// queries below.
#ifndef KOLMINSPECT_FONT_ANALYSIS_H
#define KOLMINSPECT_FONT_ANALYSIS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "AnalysisQueries.h"
#include "CharGlyph.h"
#include "Decomposition.h"
#include "GlyphData.h"
#include "Kolm.h"
#include "KolmFontList.h"
#include "KolmFontMap.h"

namespace kolminspect {

// One byte per code point while the analysis runs.
enum NeededMark : uint8_t { kNotNeeded = 0, kMappedByFont = 1, kAddedByAnalysis = 2 };
inline constexpr uint32_t kCodeSpaceSize = 0x110000;

class TFontAnalysis : public TAnalysisQueries {
 public:
  // Runs the whole analysis. Throws TKolmInspectKolmException for a framework failure and
  // TKolmInspectException for a font without a Unicode 'cmap'.
  explicit TFontAnalysis(KolmFontListEntry* entry);
  ~TFontAnalysis() override;
  TFontAnalysis(const TFontAnalysis&) = delete;
  TFontAnalysis& operator=(const TFontAnalysis&) = delete;

  virtual KolmFontListEntry* GetFontListEntry() const { return entry_; }
  virtual KmemHandle GetFont() const { return entry_ ? entry_->font : nullptr; }
  virtual KolmFontMapData* GetFontMap() const { return fontMap_; }
  // Name ID 6 from any platform as UTF-8; empty when the font has none.
  virtual std::string GetPostScriptName();
  virtual uint32_t GetGlyphCount() const { return glyphCount_; }
  virtual uint32_t CountDecompositions() const { return decompositions_.GetCount(); }
  virtual TDecomposition GetDecomposition(uint32_t index) const {
    return decompositions_.GetEntry(index);
  }
  virtual uint32_t CountNewGlyphs() const { return newGlyphs_.GetCount(); }
  // A font glyph with its Unicode value, 'post' name, properties and mirror glyph.
  virtual TGlyphData GetGlyphData(uint16_t glyph);
  virtual TGlyphData GetNewGlyph(uint32_t index) const { return newGlyphs_.GetEntry(index); }
  virtual uint32_t CountCharGlyphs() const { return charGlyphs_.GetCount(); }
  virtual TCharGlyph GetCharGlyph(uint32_t index) const { return charGlyphs_.GetEntry(index); }
  virtual const TCharGlyphArray& GetCharGlyphArray() const { return charGlyphs_; }
  // The font's 'cmap' subtables, and the one its Unicode mapping was read from.
  const std::vector<CmapSubtable>& GetCmapSubtables() const { return subtables_; }
  uint32_t GetUnicodeMappingIndex() const { return unicodeIndex_; }
  virtual uint16_t GetSpareValue() const { return 0; }
  // 'post' versions 1.0, 2.0 and 2.5.
  virtual bool HasPostGlyphNames() const;
  virtual bool GlyphNameExists(const std::string& name);
  virtual uint16_t GetGlyphForName(const std::string& name);
  virtual KmemHandle GetPostTable() const { return post_; }
  virtual uint32_t GetPostTableLength() const { return post_ ? postLength_ : 0; }
  // The glyph's 'post' name, read with all the others on the first call; null for a glyph the
  // table names nothing (or an empty name).
  const std::string* PostName(uint16_t glyph) const;
  virtual bool HasGlyphForName(const char* name, const char* suffix);
  virtual bool HasGlyphForEntry(const KolmPlistValue* entry, const char* suffix);
  virtual bool IsCharacterPresent(uint32_t value);
  virtual bool HasGlyphForCharacter(uint32_t character);
  // The virtual character of a glyph-piece entry's "vChar" name, or of a name; with a suffix,
  // of the standard name of the plain value plus the suffix. 0xFFFF when unknown.
  virtual uint32_t GetPieceCharacter(const KolmPlistValue* entry, const char* suffix);
  virtual uint32_t GetNamedCharacter(const char* name, const char* suffix);
  virtual uint16_t GetGlyphForValue(uint32_t value);
  // The mapped glyph, else glyph count + i for new glyph i of the character, else 0xFFFF.
  uint16_t GetGlyphForCharacter(uint32_t character) override;
  virtual uint32_t GetUnicodeForGlyph(uint16_t glyph);
  virtual std::string GetEntryGlyphName(const KolmPlistValue* entry, const char* suffix);
  virtual std::string GetGlyphNameForName(const char* name, const char* suffix);
  virtual std::string GetValueGlyphName(uint32_t value);
  virtual std::string GetGlyphRefForChar(uint32_t character);
  // Font glyphs by their 'post' names, glyph count + i by new glyph i's name (unless skipped);
  // the decimal index otherwise.
  virtual std::string GetGlyphName(uint16_t glyph, bool skipNewGlyphs = false);
  virtual std::string GetGlyphLabel(uint16_t glyph) { return FormatGlyphLabel(glyph); }
  virtual std::string FormatGlyphLabel(uint16_t glyph);
  // 16.16 advances from 'hmtx'; a failure is left in the block.
  virtual KolmFixed GetAdvanceForCharacter(uint32_t character, USNBlock* usn);
  virtual KolmFixed GetAdvanceForValue(uint32_t value, USNBlock* usn);
  virtual KolmFixed GetAdvanceWidth(uint16_t glyph, USNBlock* usn);
  virtual bool HasArabicCharacters() const;
  virtual bool HasHangulSyllables() const;
  // Noncontextual Morph Input File subtables for small capitals and old-style figures.
  virtual void WriteSmallCapsMIF(FILE* stream);
  virtual void WriteOldStyleFiguresMIF(FILE* stream);

  bool VirtualCharacterExists(const KolmPlistValue* entry, const char* suffix);
  void BuildGlyphNameIndex();

  // The full, canonically ordered decomposition of a character the font has a glyph for (or of
  // any Hangul syllable) as a glyph and UTF-16 pieces; false when there is none.
  bool GetCanonicalDecomposition(uint32_t character, GlyphAndPieces& record, USNBlock* usn);
  uint16_t GetCombiningClass(uint32_t character) const { return CombiningClassOf(character); }
  bool IsRightToLeft(uint32_t character) const;

  TGlyphData MakeNewGlyphData(uint32_t character);
  TGlyphData MakeCloneGlyph(const std::string& baseName, uint16_t glyph, KolmFixed advance);
  TGlyphData MakeMirrorGlyph(const std::string& baseName, uint16_t glyph, KolmFixed advance);
  // The missing mirror partner of a character: the font's glyph of the character flipped across
  // its advance, or, when the font has no such glyph or no advance for it, the record
  // MakeNewGlyphData makes.
  TGlyphData MakeMirrorPartner(uint32_t partner, uint32_t character);
  bool MirrorGlyphExists(const std::string& baseName) { return GlyphNameExists(baseName + "_mirror"); }

  // Built-in pair table of a noncontextual section: (plain character, form value).
  struct FormPair {
    uint32_t plain;
    uint32_t form;
  };

 protected:
  void WriteNoncontextualMIF(FILE* stream, const char* suffix, const FormPair* pairs,
                             int featureType, const char* featureName, int setting,
                             const char* settingName);

 private:
  void Analyze(std::vector<uint8_t>& needed, USNBlock* usn);
  bool AppendNamedDecompositions(std::vector<uint8_t>& needed);
  void AddNewGlyph(const TGlyphData& record);
  void IndexNewGlyphs();
  void ReadPostNames();
  bool DecomposeInto(uint32_t character, std::vector<uint16_t>& pieces, int depth);
  uint32_t NamedValue(std::string name, const char* suffix);

  // Legacy encodings (-M).
  void AnalyzeEncoding(uint32_t index, std::vector<uint8_t>& needed, bool& added, USNBlock* usn);
  void CheckEncodingRoundTrip(uint32_t index, uint32_t macScript, bool macPlatform,
                              bool decompose, bool fill, std::vector<uint8_t>& needed,
                              bool& added);
  void AddRoundTripCharGlyph(uint32_t character, uint16_t glyph);
  // The Unicode subtable's specific ID plus 1; a 1.1 subtable (2) counts as 2.0 (4) unless it
  // maps the old Hangul block.
  uint32_t GetUnicodeEncodingVersion();
  uint32_t FamilyScript() const;

  KolmFontListEntry* entry_ = nullptr;
  KolmFontMapData* fontMap_ = nullptr;
  uint32_t glyphCount_ = 0;
  TDecompositionArray decompositions_;
  TGlyphDataArray newGlyphs_;
  std::vector<CmapSubtable> subtables_;
  uint32_t unicodeIndex_ = 0;
  TCharGlyphArray charGlyphs_;
  uint32_t postLength_ = 0;
  KmemHandle post_ = nullptr;

  // Lookups built on first use; none changes what the queries answer.
  bool postNamesRead_ = false;
  std::vector<std::string> postNames_;
  bool nameIndexBuilt_ = false;
  std::vector<TGlyphName> nameIndex_;
  bool newGlyphIndexCurrent_ = false;
  std::unordered_map<uint32_t, uint32_t> newGlyphByCharacter_;
  std::unordered_map<std::string, uint32_t> newGlyphByName_;
  bool valueIndexBuilt_ = false;
  std::unordered_map<int32_t, uint16_t> glyphByValue_;
};

// Code points from UTF-16 units; a lone surrogate stays a value of its own.
std::vector<uint32_t> JoinSurrogates(const uint16_t* units, size_t count);
// The decomposition's pieces as characters: a surrogate pair is one supplementary character.
inline std::vector<uint32_t> DecompositionCharacters(const TDecomposition& decomposition) {
  return JoinSurrogates(decomposition.GetPieces(), decomposition.CountPieces());
}
// The text in canonical decomposition order (Unicode 3.2 data), as UTF-16 units; what the
// decomposing passes of the legacy-encoding analysis use in place of a converter variant.
std::vector<uint16_t> CanonicalUnits(const std::u16string& text);
// Appends the UTF-16 units of a code point.
void AppendUTF16(uint32_t value, std::vector<uint16_t>& units);

}  // namespace kolminspect

#endif
