// The shaping document without its window: a font (PostScript name and point size), a sample
// string, the font's feature settings with their states, the glyphs of the latest layout, the
// glyph table's texts, the property-list document file and the Trace command. The window
// (shapebench/Application) shows it; the tests use it alone.
#ifndef SHAPEBENCH_SB_DOCUMENT_H
#define SHAPEBENCH_SB_DOCUMENT_H

#include <cstdint>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GlyphNames.h"
#include "InstalledFonts.h"
#include "KolmMemory.h"
#include "MorphTrace.h"
#include "SafeFiles.h"
#include "SBPropertyList.h"
#include "TextLayout.h"

namespace shapebench {

// The tracer's records and runs, as the document and its window use them.
using kolm::trace::FeaturePair;
using kolm::trace::GlyphRecord;
using kolm::trace::kDeletedGlyph;
using kolm::trace::kInsertedGlyph;
using kolm::trace::kInsertedKashidaLike;
using kolm::trace::kTextEnd;
using kolm::trace::MorphFont;
using kolm::trace::RunMetamorphosis;
using kolm::trace::TraceMetamorphosis;

class SBDocument;

// One setting of one feature type of the font.
struct SBFeature {
  uint32_t font = 0;  // the installed font's ID
  int32_t feature = 0;
  std::string featureName;
  int32_t selector = 0;
  std::string selectorName;
  bool isOn = false, isDefault = false, isExclusive = false;

  // The document file's dictionary (without "Font Name").
  PlistValue featureAsDictionary() const;
  // "Font Name" (a PostScript name) gives the font's ID, 0 when absent or not installed.
  static SBFeature featureWithDictionary(const PlistValue& dictionary);
};

// The document's feature list: built from the font's 'feat' table when first asked for, or
// taken from a document file.
class SBFeatureController {
 public:
  explicit SBFeatureController(SBDocument& document) : document_(document) {}

  const std::vector<SBFeature>& features();
  // Why the list built from the font lacks settings: the font file and the fault of a 'feat'
  // table that cannot be read whole; empty when it was read whole or the list came from a file.
  const std::string& damage() { features(); return damage_; }
  PlistValue featuresAsArray();
  // With null the list is dropped and built from the font when next asked for; then a new layout.
  void resetFromArray(const PlistValue* array);
  void setFeatures(std::vector<SBFeature> features);
  // An exclusive setting that was on gives its type back its defaults; one that was off turns on
  // and its siblings off. A non-exclusive setting toggles. Then a new layout.
  void toggleFeature(size_t row);
  // The one set of requests the drawing, the glyph table and the trace take: the pairs of the
  // settings off their defaults. An exclusive setting that is on and not its type's default gives
  // (type, selector); a non-exclusive setting off its default gives (type, selector) when on and
  // (type, selector + 1) when off. A setting at its default asks for nothing: the font's chains
  // apply their own defaults, as HarfBuzz applies them.
  std::vector<FeaturePair> fillFeatureArray();

 private:
  SBDocument& document_;
  bool built_ = false;
  std::vector<SBFeature> list_;
  std::string damage_;
};

struct SBFontChoice {
  std::string postScriptName;
  double pointSize = 0;
  bool operator==(const SBFontChoice&) const = default;
};

// A glyph of a laid-out run: its origin, 26.6 points from the run's left end along the baseline
// (x) and above it (y: a mark's offset), and its cluster: the UTF-16 offset of the first character
// it came from (a cluster's characters run to the next cluster's offset).
struct PlacedGlyph {
  uint32_t glyph = 0;
  int32_t x = 0;
  uint32_t cluster = 0;
  int32_t y = 0;
};

// The glyphs of a text at a size in visual order, left to right, and the face that draws them
// (null when no font is installed or it cannot be opened), which the document keeps open for its
// font and its sizes.
struct LaidOutRun {
  std::vector<PlacedGlyph> glyphs;
  int32_t advance = 0;
  std::shared_ptr<kolm::platform::LayoutFont> face;
};

inline constexpr double kMaxPointSize = 32767;
// A size the text can be laid out at: 1 to kMaxPointSize points.
bool IsUsablePointSize(double pointSize);
// The point size of a document whose file gives none.
inline constexpr double kNoPointSize = std::numeric_limits<double>::quiet_NaN();
inline constexpr uint32_t kNoGlyph = 0xFFFFFF;  // numbers that show no glyph, beside the deleted
inline constexpr uint32_t kMinusOneGlyph = 0xFFFFFFFF;

// The room the glyph table's drawn columns need at the document's size, 26.6 points: above and
// below the baseline (the font's ascent and descent, grown to the ink of the layout's glyphs),
// the widest glyph's ink and the widest row of characters (the advances of its cluster).
struct GlyphTableExtents {
  int32_t ascent = 0, descent = 0, glyphWidth = 0, charactersWidth = 0;
};

// True for the numbers the glyph table shows as the empty-set sign and draws nothing for.
bool IsNilGlyph(uint32_t glyph);

// The glyph table's columns, in their order.
enum class GlyphColumn { kUnicode, kCodePoint, kGID, kGlyph, kName, kNumber };
inline constexpr const char* kGlyphColumnIdentifiers[] = {"Unicode", "CodePoint", "GID",
                                                          "Glyph",   "Name",      "Number"};

// The application's default font as a document font: the installed font fontconfig gives for
// the system's sans-serif face, at twice applicationPointSize.
SBFontChoice DefaultDocumentFont(double applicationPointSize);

// The framework font of an installed font, disposed of without saving with the object.
class InstalledFrameworkFont {
 public:
  explicit InstalledFrameworkFont(uint32_t fontID);
  ~InstalledFrameworkFont();
  InstalledFrameworkFont(const InstalledFrameworkFont&) = delete;
  InstalledFrameworkFont& operator=(const InstalledFrameworkFont&) = delete;
  KmemHandle get() const { return font_; }

 private:
  KmemHandle font_ = nullptr;
};

class SBDocument {
 public:
  explicit SBDocument(SBFontChoice defaultFont);

  // The document's font as it holds it, also when it is not installed, has no name or a size the
  // text cannot be laid out at (kNoPointSize when its file gave none): a document keeps the font
  // and size it names, and saves them again, until the user chooses others.
  const SBFontChoice& font() const { return font_; }
  void setFont(SBFontChoice font);
  // True when the document's font is not installed (or not named): its text is then laid out in
  // the default font, whose PostScript name shownFontName gives ("" when there is none), until
  // the user chooses another.
  bool fontMissing() const { return !fontInstalled_; }
  const std::string& shownFontName() const { return shownFontName_; }
  // The whole point size the glyph table is laid out at: the document's, or the default font's
  // in place of one outside 1 to kMaxPointSize.
  int32_t layoutPointSize() const;
  // What is amiss with the document's font, as sentences for the window: a font not installed or
  // not named, a point size that cannot be used or is not given (each named, with what is shown
  // meanwhile and that the document keeps it), a Unicode 'cmap' subtable that cannot be read
  // (then nothing is drawn or traced). Empty when nothing is.
  std::string fontNotice();
  const std::u16string& string() const { return string_; }
  void setString(std::u16string string);
  // The string without a new layout: the glyphs and the glyph table stay those of the string laid
  // out last (laidOutString) until synchGlyphs, so that a window can wait for a pause in the
  // typing before it lays out a long text.
  void setStringWithoutLayout(std::u16string string);
  bool layoutPending() const { return layoutPending_; }
  // The string of the latest layout, and a number that changes with each layout.
  const std::u16string& laidOutString() const { return laidOutString_; }
  uint64_t layoutGeneration() const { return layoutGeneration_; }
  const std::vector<uint32_t>& glyphs() const { return glyphs_; }
  SBFeatureController& featureController() { return features_; }
  const SBFontChoice& defaultFont() const { return defaultFont_; }

  // The installed font the text is laid out in: the document's, or the default font in place of
  // one that is not installed; false when there is none.
  bool installedFont(kolm::platform::InstalledFont& font) const;
  // The installed ID of the document's own font; 0 when it is not installed.
  uint32_t fontID() const;
  // The framework's font over the font the text is laid out in; null when there is none.
  KmemHandle frameworkFont() const { return frameworkFont_ ? frameworkFont_->get() : nullptr; }
  // The string at a point size: through the metamorphosis tracer's engine with the feature
  // settings for a font with 'morx' or 'mort', through HarfBuzz for the others; each run of one
  // direction in its direction, the runs in visual order. Default-ignorable characters the tables
  // leave as they are become hidden glyphs (the font's space glyph, or the deleted glyph without
  // one), as HarfBuzz makes them. No glyphs for a font whose Unicode 'cmap' subtable cannot be
  // read (characterMapDamage).
  LaidOutRun layOut(int32_t pointSize);
  LaidOutRun layOut(std::u16string_view text, int32_t pointSize);
  // The same for a few characters, where a character the font lacks is drawn, with the rest,
  // from an installed font that has it.
  LaidOutRun layOutWithFallback(std::u16string_view text, int32_t pointSize);
  // A new layout at the document's size; then onChange.
  void synchGlyphs();

  // Glyph table, of the latest layout's string: a row for each glyph of the layout, in visual
  // order (a row for each UTF-16 unit when there are no glyphs). The character columns show the characters a glyph came from on
  // the cluster's first row with a glyph (a ligature's row, in either direction); the cluster's
  // other rows leave them empty.
  size_t glyphRowCount() const;
  std::u16string glyphTableText(size_t row, GlyphColumn column) const;
  // The characters of the row's character columns.
  std::u16string glyphRowCharacters(size_t row) const;
  // From the latest layout; zeros when there was none.
  const GlyphTableExtents& glyphTableExtents() const { return extents_; }
  // The row whose "CodePoint" text is the longest, for the column's width.
  size_t widestCodePointRow() const { return widestCodePointRow_; }

  // Document file. A font that is not installed keeps its name and size (fontMissing); the
  // string and the features stay as stored.
  bool dataRepresentation(std::string& data, std::string& error);
  // False with the fault as a clause ("it is not XML (line 1: …)"); the document is unchanged.
  bool loadDataRepresentation(const std::string& data, std::string& error);
  // Written beside the file and renamed over it only when whole; the file the document was read
  // from or last saved to only while it is as it was then; never a file the user may not write
  // (kolm::platform::IsWriteProtected), whatever its folder allows. False with the reason.
  bool writeToFile(const std::string& path, std::string& error);
  // False with a sentence that names the file and the fault. Only a regular file is read: a
  // folder, a FIFO, a device or a socket is refused before anything is read from it.
  bool readFromFile(const std::string& path, std::string& error);

  // The metamorphosis trace of the string with the settings off their defaults; nothing when the
  // document's font is not installed.
  void trace(std::ostream& out);

  // Called after every new layout (the window redraws).
  std::function<void()> onChange;

 private:
  SBFontChoice defaultFont_;
  SBFontChoice font_;
  std::u16string string_ = u"flashy fish.";
  std::u16string laidOutString_;
  bool layoutPending_ = false;
  uint64_t layoutGeneration_ = 0;
  std::vector<uint32_t> glyphs_;
  std::vector<std::string> glyphNames_;
  // Per glyph row, the UTF-16 range of its character columns (empty but on one row a cluster).
  std::vector<std::pair<size_t, size_t>> rowCharacters_;
  GlyphTableExtents extents_;
  size_t widestCodePointRow_ = 0;
  SBFeatureController features_{*this};
  // The installed font of font_ and the one its text is laid out in, found once for each font
  // set, and the framework's font over the latter.
  void findFont();
  bool fontInstalled_ = false, layoutInstalled_ = false;
  kolm::platform::InstalledFont installed_, layoutFont_;
  std::string shownFontName_;
  std::unique_ptr<InstalledFrameworkFont> frameworkFont_;
  // The framework font as the tracer's engine reads it (character map, morph table), read on the
  // first layout or trace that needs it rather than on each: every cell and view lays out.
  std::unique_ptr<MorphFont> morphFont_;
  const MorphFont& morphFont();
  // The faces of the layout font by size and its glyph names, opened and read once for each font
  // set: every keystroke and every cell drawn lays out.
  std::map<int32_t, std::shared_ptr<kolm::platform::LayoutFont>> faces_;
  std::shared_ptr<kolm::platform::LayoutFont> face(int32_t pointSize);
  std::unique_ptr<kolm::tools::FontGlyphNames> glyphNameTable_;
  std::string filePath_;  // the file read or last saved
  kolm::platform::FileState fileState_;
};

// The settings of each feature type of the font's 'feat' table, in its order, named from its
// 'name' table, each on when its morph table (or, for an exclusive type without one there, the
// 'feat' table) makes it the default; empty for a font without 'feat'. Reads are bounded: a
// damaged table gives the settings read before the damage, and fault (when given) says what is
// wrong with it; fault is left empty for a table read whole.
std::vector<SBFeature> FeaturesOfFont(KmemHandle font, uint32_t fontID, std::string* fault = nullptr);

// The font's 'name' string of the ID on the Macintosh platform, Roman script, any language (at
// most 256 bytes), as UTF-8; without one, the Windows platform's Unicode string; else empty.
std::string NameTableEntry(KmemHandle font, int32_t nameID);

// The PostScript names of the installed fonts, sorted, each once.
std::vector<std::string> InstalledPostScriptNames();

}  // namespace shapebench

#endif
