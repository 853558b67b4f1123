// The drivers that feed a font or a table document to the framework's readers and to every
// kolmxml dump and fuse; shared by the damaged-input tests and the fuzz targets.
#ifndef KOLM_HOSTILE_INPUT_H
#define KOLM_HOSTILE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kolm.h"

namespace hostile {

// A font object over its own copy of the bytes (writable, never saved); font() is null when the
// framework refuses them.
class FontFromBytes {
 public:
  FontFromBytes(const uint8_t* data, size_t size);
  explicit FontFromBytes(const std::vector<uint8_t>& bytes)
      : FontFromBytes(bytes.data(), bytes.size()) {}
  ~FontFromBytes();
  FontFromBytes(const FontFromBytes&) = delete;
  FontFromBytes& operator=(const FontFromBytes&) = delete;
  KmemHandle font() const { return font_; }

 private:
  KmemHandle bytes_ = nullptr;
  KmemHandle font_ = nullptr;
};

// The tags of the font's directory, in directory order.
std::vector<uint32_t> FontTags(KmemHandle font);

// Calls every reading routine of the framework that takes a font: tables, names, encodings and
// their maps, glyphs, metrics, features, variations and glyph names.
void ReadEveryPart(KmemHandle font);

// Up to limit characters the font's Unicode 'cmap' maps (no surrogates, no U+FFFF), as UTF-16 in
// code order; a few letters when the font has no Unicode 'cmap'.
std::vector<uint16_t> MappedText(KmemHandle font, size_t limit);

// The dump options a run can set on the command line.
struct DumpOptions {
  bool generic = false;
  bool compact = false;
  bool names = false;     // -n, -p, -u and -x together
  bool utf16 = false;
};

// Dumps the table through kolmxml's dispatch into output (null: thrown away); the status code.
int32_t DumpTag(KmemHandle font, uint32_t tag, const DumpOptions& options, FILE* output);
// The dump as text; empty when the dump failed.
std::string DumpToText(KmemHandle font, uint32_t tag, const DumpOptions& options);

struct FuseOptions {
  bool generic = false;
  bool glyphNamesFirst = false;
  bool longLoca = false;
};

// Fuses the document into the font through kolmxml's dispatch; the status code.
int32_t FuseDocument(KmemHandle font, uint32_t tag, const std::string& document,
                     const FuseOptions& options);

// What the parse of a Morph Input File text against a font and its map left.
struct MorphTextResult {
  int32_t code = 0;
  bool reported = false;   // an error text was delivered through the callback
  bool consistent = true;  // the subtable offsets lie inside the analysis, in order
};
// Clears the text's comments and builds its analysis, as the morph compiler's first stage does.
MorphTextResult AnalyzeMorphText(KmemHandle font, KolmFontMapData* map, const std::string& text);

// Compiles the text into a fresh copy of the font (bytes), with the font map made for the font
// those bytes hold, as AddMorphFromMIFData does for a caller; its lookup tables in format 8, or
// each in its smallest format. Consistent: after a success the copy holds 'morx' and 'feat' and
// the 'morx' dump reads the table; after a failure its 'morx' and 'feat' are as they were (none
// when the font had none).
MorphTextResult CompileMorphText(const std::vector<uint8_t>& fontBytes, KolmFontMapData* map,
                                 const std::string& text, bool smallestLookups = false);

struct AddGlyphsResult {
  int32_t code = 0;
  bool reported = false;   // an error text was delivered through the callback
  bool changed = false;    // the adder said it changed the font
  bool restored = true;    // after a failure every table is as it was
};
// Parses the text as an Add List against a fresh font over the bytes and, when it gives a list,
// adds its glyphs.
AddGlyphsResult AddGlyphsFromText(const std::vector<uint8_t>& font, const std::string& text);

// Every table of the font, tag and bytes, in directory order.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> TableBytes(KmemHandle font);

// What compiling a Justification Input File into a fresh font over the bytes left.
struct JustTextResult {
  int32_t code = 0;
  int messages = 0;        // error texts delivered through the callback
  bool consistent = false; // after a success the 'just' dump reads the table (in a font with
                           // 'post': the dump requires it even without names); after a failure
                           // the font is as it was
};
JustTextResult CompileJustFile(const std::vector<uint8_t>& font, const KolmFSSpec& file);

// What a run of the multiscript enabler on a fresh font over some bytes left.
struct EnablerResult {
  bool opened = false;    // the framework took the bytes as a font
  int32_t code = 0;
  bool changed = false;   // the enabler said it changed the font
  bool restored = true;   // after a failure: every table as it was and no change claimed
};
// Runs the multiscript enabler with the context's steps and file slots on a fresh font over the
// bytes (the context's font is set here); after a success, afterSuccess (when given) is handed
// the enabled font.
EnablerResult EnableFontFromBytes(const std::vector<uint8_t>& font, EMFEnablerContext context,
                                  void (*afterSuccess)(KmemHandle font) = nullptr);

struct FeatureNamesResult {
  int32_t code = 0;
  bool reported = false;  // an error text was delivered through the callback
};
// Writes the 'feat' and 'name' tables of a 'mort' builder holding one feature with one setting
// into a fresh font over the bytes (the old 'name' and 'feat' are read).
FeatureNamesResult WriteFeatureNamesFromBuilder(const std::vector<uint8_t>& font);

// Points the C stream stderr at a file for as long as the object lives; the sanitizers write to
// descriptor 2 directly, so their reports still show.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics();
  ~CapturedDiagnostics();
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;
  // What was written since the last Take, and starts afresh.
  std::string Take();

 private:
  FILE* saved_;
  FILE* capture_;
};

}  // namespace hostile

#endif
