// A fixture font with a font map for the Morph Input File parser's tests, texts of each subtable
// kind made from parts, and the parse of a text with what it left in its context.
#ifndef MORPH_FIXTURE_H
#define MORPH_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "Kolm.h"
#include "Morph/MorphInputFile.h"

namespace morphfixture {

// 400 glyphs; glyphs 1 to 9 are named a b c d f i ff ffi x, and U+0061 maps to glyph 1.
constexpr uint32_t kGlyphCount = 400;
enum : uint16_t { kA = 1, kB, kC, kD, kF, kI, kFF, kFFI, kX };

struct Parse {
  int32_t code = 0;
  std::string extraText;
  std::vector<std::string> errors;
  std::string progress;  // every progress text, in order
  uint32_t subtableCount = 0;
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> analysis;
  uint32_t classOffset = 0, stateOffset = 0, actionOffset = 0, listOffset = 0;
  uint16_t actionCount = 0;
};

// Parses the text (comments cleared first) against the fixture font; pseudoglyphBound is set in
// the font map for the call.
Parse Analyze(const std::string& text, uint16_t pseudoglyphBound = 0);

// The eight header lines of a subtable, after its type line.
std::string Header(const std::string& type, const std::string& orientation = "HV",
                   const std::string& isDefault = "no");

// A contextual subtable: one class line per entry of classes, a matrix, actions and lists.
struct ContextualText {
  std::string classes = "Letters\t10 11 12\n";
  std::string matrix =
      "\tEOT\tOOB\tDEL\tEOL\tLetters\n"
      "StartText\t1\t1\t1\t1\t2\n"
      "StartLine\t1\t1\t1\t1\t2\n";
  std::string actions =
      "\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
      "1\tStartText\tno\tyes\tnone\tnone\n"
      "2\tStartText\tno\tyes\tnone\tToB\n";
  std::string lists = "ToB\n\t10\t11\n";
  std::string Text(const std::string& orientation = "HV", const std::string& isDefault = "no") const;
};

// Big-endian reads of the analysis, moving forward.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, size_t at) : bytes_(bytes), at_(at) {}
  uint16_t U16();
  std::string Text();
  std::vector<uint16_t> U16s(size_t count);
  size_t at() const { return at_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_;
};

struct AnalysisClass {
  std::string name;
  std::vector<uint16_t> glyphs;
  bool operator==(const AnalysisClass&) const = default;
};
std::vector<AnalysisClass> Classes(const Parse& parse);

}  // namespace morphfixture

#endif
