// The Arabic joining table of the default Morph Input File, made for the font.
#include "ArabicJoiningMIF.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GSUBAnalysis.h"
#include "KolmInspectSettings.h"
#include "MIFText.h"
#include "MagicMIFTables.h"

namespace kolminspect {
namespace {

// A glyph as the file names it: the token the compiler finds it by.
struct NamedGlyph {
  uint16_t glyph = kNoGlyph;
  std::string token;
  bool found() const { return glyph != kNoGlyph; }
};

// The glyph of a character: the one the 'cmap' maps it to (the compiler maps U+XXXX the same
// way), else the one whose glyph name the framework's font map takes for it; none for 0.
NamedGlyph GlyphOf(TFontAnalysis& analysis, uint32_t character) {
  if (character == 0) return {};
  uint16_t glyph = analysis.GetGlyphForCharacter(character);
  if (glyph != kNoGlyph) return {glyph, UPlus(character)};
  glyph = analysis.GetGlyphForValue(character);
  if (glyph == kNoGlyph) return {};
  return {glyph, MIFGlyphToken(analysis.FormatGlyphLabel(glyph), glyph)};
}

// One class line; a glyph already in a class is not put in another.
class ClassLine {
 public:
  ClassLine(const char* name, std::set<uint16_t>& classed) : line_(name), classed_(classed) {
    line_ += '\t';
  }
  void Add(const NamedGlyph& g) {
    if (!g.found() || !classed_.insert(g.glyph).second) return;
    if (line_.back() != '\t') line_ += ' ';
    line_ += g.token;
  }
  const std::string& text() const { return line_; }

 private:
  std::string line_;
  std::set<uint16_t>& classed_;
};

// One substitution list; a glyph already substituted in it is not substituted again.
class SubstitutionList {
 public:
  explicit SubstitutionList(const char* name) : text_(std::string(name) + "\n") {}
  void Add(const NamedGlyph& from, const NamedGlyph& to) {
    if (!from.found() || !to.found() || !from_.insert(from.glyph).second) return;
    text_ += "\t" + from.token + "\t" + to.token + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::set<uint16_t> from_;
};

struct Ligature {
  uint16_t glyph;
  std::vector<uint16_t> components;
  std::string token;
};

// The ligatures the file forms before the joining table: the precomposed glyphs from their
// decompositions, and the font's 'ccmp' ligatures.
std::vector<Ligature> EarlierLigatures(TFontAnalysis& analysis) {
  std::vector<Ligature> ligatures;
  for (uint32_t i = 0; i < analysis.CountDecompositions(); ++i) {
    const TDecomposition decomposition = analysis.GetDecomposition(i);
    const uint16_t glyph = decomposition.GetGlyph();
    Ligature l{glyph, {}, MIFGlyphToken(analysis.GetGlyphName(glyph), glyph)};
    for (uint32_t c : DecompositionCharacters(decomposition))
      l.components.push_back(analysis.GetGlyphForCharacter(c));
    ligatures.push_back(std::move(l));
  }
  // A font without 'GSUB' has no features; a failure to read it throws.
  for (GSUBLigature& g : TGSUBAnalysis(&analysis).GetCompositionLigatures())
    ligatures.push_back({g.glyph, std::move(g.components),
                         MIFGlyphToken(analysis.FormatGlyphLabel(g.glyph), g.glyph)});
  return ligatures;
}

// The glyphs made of ignored glyphs alone, by ligatures of ignored glyphs too, in the order they
// are found.
void AddMarkLigatures(const std::vector<Ligature>& ligatures, std::set<uint16_t>& ignored,
                      ClassLine& ignores) {
  for (bool grew = true; grew;) {
    grew = false;
    for (const Ligature& l : ligatures) {
      if (ignored.count(l.glyph)) continue;
      bool marks = !l.components.empty();
      for (uint16_t c : l.components) marks = marks && ignored.count(c);
      if (!marks) continue;
      ignored.insert(l.glyph);
      ignores.Add({l.glyph, l.token});
      grew = true;
    }
  }
}

// The letters the font has without any of the presentation forms Unicode gives them.
void WarnOfLettersWithoutForms(TFontAnalysis& analysis) {
  std::string missing;
  for (const ArabicJoiningLetter& letter : kArabicJoiningLetters) {
    if (letter.ligature || !(letter.initial || letter.medial || letter.final) ||
        !GlyphOf(analysis, letter.character).found())
      continue;
    if (GlyphOf(analysis, letter.initial).found() || GlyphOf(analysis, letter.medial).found() ||
        GlyphOf(analysis, letter.final).found())
      continue;
    missing += " " + UPlus(letter.character);
  }
  if (!missing.empty())
    std::fprintf(gSettings.log,
                 "##### WARNING: The font holds no joining form of these Arabic letters, in its "
                 "'cmap' or by glyph name; the joining table leaves them isolated:%s\n",
                 missing.c_str());
}

void WriteLines(FILE* stream, const char* const* table) {
  for (const char* const* line = table; **line; ++line) std::fputs(*line, stream);
}

}  // namespace

void WriteArabicJoiningTable(TFontAnalysis& analysis, FILE* stream) {
  std::set<uint16_t> classed;
  ClassLine quads("Quads", classed), doubles("Doubles", classed), ignores("Ignores", classed),
      joiners("Joiners", classed);
  SubstitutionList toInitial("ToInitial"), toMedial("ToMedial"), toFinal("ToFinal");
  std::vector<std::pair<NamedGlyph, NamedGlyph>> finalToMedial;
  for (const ArabicJoiningLetter& letter : kArabicJoiningLetters) {
    const NamedGlyph glyph = GlyphOf(analysis, letter.character);
    const NamedGlyph final = GlyphOf(analysis, letter.final);
    (letter.joining == Joining::kDual ? quads : doubles).Add(glyph);
    toFinal.Add(glyph, final);
    if (letter.joining != Joining::kDual) continue;
    const NamedGlyph medial = GlyphOf(analysis, letter.medial);
    toInitial.Add(glyph, GlyphOf(analysis, letter.initial));
    toMedial.Add(glyph, medial);
    // The letter has taken its final form when ToMedial reaches it, unless the font had none.
    finalToMedial.emplace_back(final, medial);
  }
  for (const auto& [final, medial] : finalToMedial) toMedial.Add(final, medial);
  for (uint32_t c : kArabicJoinCausing) joiners.Add(GlyphOf(analysis, c));
  std::set<uint16_t> ignored;
  for (uint32_t c : kArabicTransparent) {
    const NamedGlyph glyph = GlyphOf(analysis, c);
    ignores.Add(glyph);
    if (glyph.found()) ignored.insert(glyph.glyph);
  }
  AddMarkLigatures(EarlierLigatures(analysis), ignored, ignores);
  WarnOfLettersWithoutForms(analysis);

  // A subtable whose classes hold no glyph would do nothing, and its class lookup could not be
  // built.
  if (classed.empty()) {
    std::fputs("// No Arabic joining: the font has no Arabic letter, mark or joiner.\n\n", stream);
    return;
  }
  WriteLines(stream, kArabicJoiningHeader);
  for (const ClassLine* line : {&quads, &doubles, &ignores, &joiners})
    std::fprintf(stream, "%s\n", line->text().c_str());
  std::fputc('\n', stream);
  WriteLines(stream, kArabicJoiningStates);
  for (const SubstitutionList* list : {&toInitial, &toMedial, &toFinal})
    std::fputs(list->text().c_str(), stream);
  std::fputc('\n', stream);
}

}  // namespace kolminspect
