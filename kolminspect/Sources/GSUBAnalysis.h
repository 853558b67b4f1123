// The font's OpenType glyph-substitution table restated for the default Morph Input File: every
// feature is listed in comments, the 'ccmp' composition ligatures become a Ligature subtable and
// the 'vert' single substitutions a Noncontextual one. Only the first lookup of a feature and the
// first subtable of that lookup are read; every offset and count is checked against the table,
// and a feature whose parts do not fit writes only its comment block.
#ifndef KOLMINSPECT_GSUB_ANALYSIS_H
#define KOLMINSPECT_GSUB_ANALYSIS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FontAnalysis.h"
#include "KolmReader.h"

namespace kolminspect {

class TGSUBFeature;

// A ligature of a ligature substitution: the glyph and the glyphs it is formed from.
struct GSUBLigature {
  uint16_t glyph = 0;
  std::vector<uint16_t> components;
};

class TGSUBAnalysis {
 public:
  // Copies the font's 'GSUB' (none: no features). Throws TKolmInspectNULLException for a null
  // analysis and TKolmInspectKolmException (code mapped) when the copy fails.
  explicit TGSUBAnalysis(TFontAnalysis* analysis);
  virtual ~TGSUBAnalysis();
  TGSUBAnalysis(const TGSUBAnalysis&) = delete;
  TGSUBAnalysis& operator=(const TGSUBAnalysis&) = delete;

  // The FeatureList's count, cut to the feature records the table holds; 0 without a table.
  virtual uint32_t GetFeatureCount() const;
  // Null past the count; the caller owns the feature, which must not outlive this object.
  virtual std::unique_ptr<TGSUBFeature> NewFeature(uint32_t index) const;
  // The ligatures of every 'ccmp' feature, as the file restates them.
  virtual std::vector<GSUBLigature> GetCompositionLigatures() const;
  virtual TFontAnalysis* GetAnalysis() const { return analysis_; }
  virtual KmemHandle GetFont() const { return analysis_ ? analysis_->GetFont() : nullptr; }
  virtual kolm::ByteView GetTable() const { return table_; }

 private:
  TFontAnalysis* analysis_;
  KmemPtr copy_ = nullptr;
  kolm::ByteView table_;
  USNBlock usn_;
};

// What the comment block of a feature shows and where its first subtable lies.
struct GSUBFeatureInfo {
  char tag[5] = "    ";
  uint16_t featureParams = 0;
  uint16_t lookupCount = 0;
  uint16_t lookupType = 0;
  uint16_t subtableCount = 0;
  bool readable = false;       // the Feature table, its first lookup and that lookup's header fit
  kolm::ByteView subtable;     // the first lookup's first subtable; empty when it does not fit
};

// The FeatureList's count, cut to the feature records the table holds.
uint32_t CountGSUBFeatures(kolm::ByteView table);
// Reads the record at the index; the fields that do not fit stay 0.
GSUBFeatureInfo ReadGSUBFeature(kolm::ByteView table, uint32_t index);
// The ligatures of a ligature substitution subtable (format 1), in the order it holds them;
// nothing when any part of it does not fit.
std::optional<std::vector<GSUBLigature>> ReadGSUBLigatures(kolm::ByteView subtable);

class TGSUBFeature {
 public:
  TGSUBFeature(TFontAnalysis* analysis, kolm::ByteView table, uint32_t index);
  TGSUBFeature(const TGSUBFeature&) = default;
  virtual ~TGSUBFeature() = default;
  virtual void WriteMIF(FILE* stream) = 0;

 protected:
  void WriteComments(FILE* stream, bool unsupported) const;
  // The glyph's label, safe to stand in a line.
  std::string Label(uint16_t glyph) const;

  TFontAnalysis* analysis_;
  kolm::ByteView table_;
  uint32_t index_;
  GSUBFeatureInfo info_;
};

class TGSUBccmpFeature : public TGSUBFeature {
 public:
  using TGSUBFeature::TGSUBFeature;
  void WriteMIF(FILE* stream) override;
  // The composition ligatures restated: those of the first lookup when it is a ligature
  // substitution of one subtable that fits; nothing otherwise.
  std::optional<std::vector<GSUBLigature>> Ligatures() const;
};

class TGSUBvertFeature : public TGSUBFeature {
 public:
  using TGSUBFeature::TGSUBFeature;
  void WriteMIF(FILE* stream) override;
};

class TGSUBLigatureFeature : public TGSUBFeature {
 public:
  using TGSUBFeature::TGSUBFeature;
  void WriteMIF(FILE* stream) override;
};

class TGSUBUnsupportedFeature : public TGSUBFeature {
 public:
  using TGSUBFeature::TGSUBFeature;
  void WriteMIF(FILE* stream) override;
};

// The kind of feature the record at the index is.
std::unique_ptr<TGSUBFeature> NewGSUBFeature(TFontAnalysis* analysis, kolm::ByteView table,
                                             uint32_t index);

}  // namespace kolminspect

#endif
