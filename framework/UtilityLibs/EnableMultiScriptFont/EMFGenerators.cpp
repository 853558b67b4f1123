// The standard-feature morph generators: each maps the framework's vChar lists to the font's
// glyphs and, when the font has what its feature needs, writes one Morph Input File subtable
// into a temporary file and returns it as an analysis.
#include <functional>
#include <string_view>

#include "EMFInternal.h"
#include "FontTableBuilder/FontTableBuilder.h"

// Turns lists of characters the font has glyphs for into text describing one morph feature. Each
// exported function picks a constant header and the lists it needs, maps them to glyph numbers and
// gives up with 0 when a required list comes back empty. Otherwise it hands Generate a callback
// that writes the part of the text specific to that feature. Generate writes the header lines,
// runs the callback through a Writer and converts the result to a file. The status block is shared
// by every step, so a 0 with an error in it means failure, while a 0 without one means the font
// lacks the glyphs.
KOLM_SOURCE_FILE("UtilityLibs/EnableMultiScriptFont/EMFGenerators");

namespace {

using kolm::emf::MappedList;

constexpr uint32_t kGeneratorBlockSize = 32768;

// The header lines of a subtable.
struct Header {
  // Decides which body must follow: "LigatureList" goes with LigatureBody, "Noncontextual" with
  // plain glyph pairs and "Contextual" with classes, a state table, an entry table and
  // substitution lists.
  const char* kind;
  const char* name;
  // Generate writes this number to the text and also stores it as the analysis's type, so the file
  // and the analysis agree. The settingCode below is used the same way for the selector.
  uint16_t nameCode;
  const char* setting;
  uint16_t settingCode;
  bool isDefault;
  const char* orientation;
  // False for the Arabic and Hebrew headers and true for the rest. It is the one value in which
  // the two "Common Ligatures" headers differ.
  bool forward;
  bool exclusive;
};

// Appends Morph Input File text; every call does nothing once the block holds an error.
class Writer {
 public:
  // The writer only borrows the handle and the status block. Generate creates the handle and
  // decides whether it is converted or disposed of.
  Writer(FTBHandle ftb, PostTable post, USNBlock* usn) : ftb_(ftb), post_(post), usn_(usn) {}

  void Text(std::string_view text) {
    if (KOLM_FAILED(usn_)) return;
    FTBAppendData(ftb_, text.data(), uint32_t(text.size()), usn_);
    // The answer is dropped on purpose: the call is made for its side effect of converting a table
    // builder error into the enabler's domain. Later calls then find the error in the block.
    kolm::emf::FTBSucceeded(usn_);
  }
  void Number(uint32_t value) {
    if (KOLM_FAILED(usn_)) return;
    FTBAppendNumber(ftb_, int32_t(value), 0, usn_);
    kolm::emf::FTBSucceeded(usn_);
  }
  void Glyph(uint16_t glyph, bool blank = false) {
    AppendGlyphNameOrNumber(ftb_, glyph, post_, blank, usn_);
  }
  // Glyph `at` of every element of `stride` glyphs, each but the last followed by a blank.
  void Members(const MappedList& list, uint32_t stride, uint32_t at) {
    // Lists are flat arrays, so element i starts at i * stride. With stride 4 and at 0 this writes
    // glyphs 0, 4, 8 and so on, which is the first form of each group of four. The last glyph gets
    // no blank because the caller writes what follows it.
    for (uint32_t i = 0; i < list.count; ++i)
      Glyph(list.glyphs[i * stride + at], i + 1 < list.count);
  }
  // One line per element: prefix, glyph from, separator, glyph to, CR.
  void Lines(const MappedList& list, uint32_t stride, uint32_t from, uint32_t to,
             std::string_view prefix, std::string_view separator) {
    // The two offsets choose a column of each element. With stride 4, from 3 and to 2, the first
    // line pairs glyphs 3 and 2 and the second pairs glyphs 7 and 6.
    for (uint32_t i = 0; i < list.count; ++i) {
      Text(prefix);
      Glyph(list.glyphs[i * stride + from]);
      Text(separator);
      Glyph(list.glyphs[i * stride + to]);
      Text("\r");
    }
  }
  void LigatureLines(const MappedList& list) {
    AppendMappedList(ftb_, list.glyphs, list.count, post_, usn_);
  }

 private:
  FTBHandle ftb_;
  PostTable post_;
  USNBlock* usn_;
};

// Steps common to every generator once its lists mapped: the analysis's type and selector, the
// file with its header and body. A failure leaves no file behind.
uint8_t Generate(const Header& header, EMFAnalysis* analysis, PostTable post, USNBlock* usn,
                 const std::function<void(Writer&)>& body, bool bodyStartsWithNewline = false) {
  // Stops before the analysis is touched when the caller's mapping has already failed.
  if (KOLM_FAILED(usn)) return 0;
  if (!analysis) {
    EMF_FAIL(usn, kEMFErrInternal);
    return 0;
  }
  // Set before the file exists, so these two fields may have changed even when the answer is 0.
  // Only an answer of 1 means that the analysis also has its file.
  analysis->type = header.nameCode;
  analysis->selector = header.settingCode;
  FTBHandle ftb = NewFTBDiskHandle(kGeneratorBlockSize, usn);
  // A failure here returns at once instead of going to the cleanup at the end, because there is no
  // usable handle to dispose of yet.
  if (!kolm::emf::FTBSucceeded(usn)) return 0;
  Writer w(ftb, post, usn);
  auto line = [&w](std::string_view keyword, std::string_view value) {
    w.Text(keyword);
    w.Text("\t");
    w.Text(value);
    w.Text("\n");
  };
  auto numberLine = [&w](std::string_view keyword, uint16_t value) {
    w.Text(keyword);
    w.Text("\t");
    w.Number(value);
    w.Text("\n");
  };
  line("Type", header.kind);
  line("Name", header.name);
  numberLine("Namecode", header.nameCode);
  line("Setting", header.setting);
  numberLine("Settingcode", header.settingCode);
  line("Default", header.isDefault ? "yes" : "no");
  line("Orientation", header.orientation);
  line("Forward", header.forward ? "yes" : "no");
  line("Exclusive", header.exclusive ? "yes" : "no");
  // A blank line separates the header from the body. A body that opens with its own newline, as
  // the ordinals one does, sets the flag so that there is one blank line and not two.
  if (!bodyStartsWithNewline) w.Text("\n");
  body(w);
  // The body returns nothing, so an error in any of its writes shows up only here, in the status
  // block. A text cut short by an error is therefore never converted to a file.
  if (!KOLM_FAILED(usn)) {
    FTBConvertToFile(ftb, &analysis->file, usn);
    if (kolm::emf::FTBSucceeded(usn)) return 1;
  }
  // Reached when a write or the conversion failed. Disposal gets its own status block so that it
  // can't overwrite the error the caller has to see.
  kolm::ScratchUSN scratch;
  DisposeFTBHandle(ftb, &scratch);
  return 0;
}

// ---- bodies ----

// Ligature lists, with an Ignore block of the vowels when there are any.
void LigatureBody(Writer& w, const MappedList& ligatures, const MappedList* ignore) {
  // The block is left out both when the caller passes null and when the font has none of the
  // vowels, so the keyword never stands without glyphs under it.
  if (ignore && !ignore->empty()) {
    w.Text("Ignore\n");
    for (uint32_t i = 0; i < ignore->count; ++i) {
      w.Text("\t");
      w.Glyph(ignore->glyphs[i]);
      w.Text("\r");
    }
    // An empty line ends the Ignore block before the List keyword starts.
    w.Text("\r");
  }
  w.Text("List\n");
  w.LigatureLines(ligatures);
  w.Text("\r");
}

// One line per pair: the glyph to replace, a blank, its replacement.
void NoncontextualBody(Writer& w, const MappedList& pairs, bool secondFirst) {
  // Pair i sits at 2 * i and 2 * i + 1, and secondFirst swaps the direction of the replacement.
  // For i = 1 the line is glyph 2 then glyph 3 without it, and glyph 3 then glyph 2 with it. One
  // list can thus serve two opposite features.
  for (uint32_t i = 0; i < pairs.count; ++i) {
    w.Glyph(pairs.glyphs[2 * i + (secondFirst ? 1 : 0)], true);
    w.Glyph(pairs.glyphs[2 * i + (secondFirst ? 0 : 1)]);
    w.Text("\r");
  }
}

void HideDiacriticsBody(Writer& w, const MappedList& vowels) {
  w.Text("Vowel\t");
  w.Members(vowels, 1, 0);
  // The rows are states, the columns are classes, and each number names a line of the entry table
  // below. Only the Vowel column leads to entry 2, which replaces the current glyph through
  // ToDeleted. Both entries return to StartText, so each vowel is handled by itself, whatever
  // stands before it.
  w.Text("\n\n\tEOT\tOOB\tDEL\tEOL\tVowel\n"
         "StartText\t1\t1\t1\t1\t2\n"
         "StartLine\t1\t1\t1\t1\t2\n\n");
  w.Text("\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
         "1\tStartText\tno\tyes\tnone\tnone\n"
         "2\tStartText\tno\tyes\tnone\tToDeleted\n\n");
  w.Text("ToDeleted\n");
  // Every member of the Vowel class needs a line here, since entry 2 sends all of them through
  // this list. DEL as the replacement marks the glyph as deleted.
  for (uint32_t i = 0; i < vowels.count; ++i) {
    w.Text("\t");
    w.Glyph(vowels.glyphs[i]);
    w.Text("\tDEL\n");
  }
  w.Text("\n\n");
}

// ---- the generator shapes ----

uint8_t Noncontextual(const Header& header, int16_t fromID, int16_t toID, bool numbersOnly,
                      KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                      USNBlock* usn) {
  MappedList pairs;
  pairs.glyphs = MapPairedResources(map, fromID, toID, &pairs.count, usn);
  // An empty list is not an error: the answer is 0 with nothing in the status block, and no file
  // is begun.
  if (KOLM_FAILED(usn) || pairs.empty()) return 0;
  // With numbersOnly the writer gets no post table to take glyph names from. The callback may
  // capture the local list by reference because Generate runs it before returning.
  return Generate(header, analysis, numbersOnly ? nullptr : post, usn,
                  [&](Writer& w) { NoncontextualBody(w, pairs, false); });
}

// The case generators read (lowercase, uppercase) pairs.
uint8_t LetterCase(const Header& header, bool upperFirst, KolmFontMapData* map,
                   EMFAnalysis* analysis, PostTable post, USNBlock* usn) {
  MappedList pairs;
  pairs.glyphs = MakeLowerUppers(map, &pairs.count, usn);
  if (KOLM_FAILED(usn) || pairs.empty()) return 0;
  // For a pair (a, A), upperFirst writes "A a", which turns capitals into small letters. Without
  // it the line is "a A", the other way round.
  return Generate(header, analysis, post, usn,
                  [&](Writer& w) { NoncontextualBody(w, pairs, upperFirst); });
}

// The ligature list is tested before the vowels are read; writeVowels puts them in an Ignore
// block.
uint8_t Ligatures(const Header& header, int16_t ligatureID, int16_t vowelID, bool writeVowels,
                  KolmFontMapData* map, EMFAnalysis* analysis, PostTable post, USNBlock* usn) {
  MappedList ligatures;
  ligatures.glyphs = MapListResource(map, ligatureID, &ligatures.count, usn);
  // Leaving here means that a font without these ligatures never reaches the vowel list, so a
  // missing vowel resource can't turn a plain "not applicable" into an error.
  if (KOLM_FAILED(usn) || ligatures.empty()) return 0;
  MappedList vowels;
  // An ID of 0 skips the vowels altogether. An empty vowel list, unlike an empty ligature list,
  // does not stop the feature; only a failure to read it does.
  if (vowelID) {
    vowels.glyphs = MapSingleResource(map, vowelID, &vowels.count, usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  return Generate(header, analysis, post, usn, [&](Writer& w) {
    LigatureBody(w, ligatures, writeVowels ? &vowels : nullptr);
  });
}

uint8_t HideDiacritics(const Header& header, int16_t vowelID, KolmFontMapData* map,
                       EMFAnalysis* analysis, PostTable post, USNBlock* usn) {
  MappedList vowels;
  vowels.glyphs = MapSingleResource(map, vowelID, &vowels.count, usn);
  if (KOLM_FAILED(usn) || vowels.empty()) return 0;
  return Generate(header, analysis, post, usn, [&](Writer& w) { HideDiacriticsBody(w, vowels); });
}

// Ligatures treats this value as "no list", so a resource with ID 0 could not be used for vowels.
constexpr int16_t kNoVowels = 0;

// Holds the same values as kHebrewHideDiacritics; what differs between the two features is the
// vowel list their generators pass along.
const Header kArabicHideDiacritics = {"Contextual", "Diacritics", 9, "Hide Diacritics", 1,
                                      false, "HV", false, true};
// Shared by the Arabic common, Arabic vowel and Hebrew ligature generators, so a change here
// affects all three.
const Header kRightToLeftCommonLigatures = {"LigatureList", "Ligatures", 1, "Common Ligatures", 2,
                                       true, "HV", false, false};
const Header kArabicRequiredLigatures = {"LigatureList", "Ligatures", 1, "Required Ligatures", 0,
                                         true, "HV", false, false};
const Header kArabicForms = {"Contextual", "Cursive Connection", 2, "Full Cursive Connection", 2,
                             true, "H", false, true};
const Header kHiraganaKatakana = {"Noncontextual", "Transliteration", 23, "Hiragana to Katakana",
                                  2, false, "HV", true, true};
const Header kKatakanaHiragana = {"Noncontextual", "Transliteration", 23, "Katakana to Hiragana",
                                  3, false, "HV", true, true};
const Header kFullWidth = {"Noncontextual", "CJK Latin Spacing", 103, "Full Width", 3,
                           false, "HV", true, true};
const Header kCommonLigatures = {"LigatureList", "Ligatures", 1, "Common Ligatures", 2,
                                 true, "HV", true, false};
const Header kHebrewHideDiacritics = {"Contextual", "Diacritics", 9, "Hide Diacritics", 1,
                                      false, "HV", false, true};
const Header kHebrewShowDiacritics = {"Contextual", "Diacritics", 9, "Show Diacritics", 0,
                                      true, "HV", false, true};
// The four Letter Case headers share type 3 and differ in selector: 1 for capitals, 2 for lower
// case, 3 for small capitals and 4 for initial capitals. All are exclusive and none is on by
// default.
const Header kInitialCaps = {"Contextual", "Letter Case", 3, "Initial Capitals", 4,
                             false, "HV", true, true};
const Header kSmallCaps = {"Noncontextual", "Letter Case", 3, "Small Capitals", 3,
                           false, "HV", true, true};
const Header kToLower = {"Noncontextual", "Letter Case", 3, "All Lower Case", 2,
                         false, "HV", true, true};
const Header kToUpper = {"Noncontextual", "Letter Case", 3, "All Capitals", 1,
                         false, "HV", true, true};
const Header kIcelandicLigatures = {"LigatureList", "Ligatures", 1, "Icelandic Ligatures", 32,
                                    false, "HV", true, false};
// Ordinals, inferiors and superiors share type 10 with selectors 3, 2 and 1. This one is
// contextual because a letter changes only after a digit, while the other two replace their glyphs
// wherever they stand.
const Header kOrdinals = {"Contextual", "Vertical Position", 10, "Ordinals", 3,
                          false, "H", true, true};
const Header kInferiors = {"Noncontextual", "Vertical Position", 10, "Inferiors", 2,
                           false, "HV", true, true};
const Header kSuperiors = {"Noncontextual", "Vertical Position", 10, "Superiors", 1,
                           false, "HV", true, true};

}  // namespace

extern "C" {

uint8_t DoArabicDiacriticsHide(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                               USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return HideDiacritics(kArabicHideDiacritics, kEMFArabicVowelList, map, analysis, post, usn);
}

uint8_t DoArabicLigaturesCommon(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Ligatures(kRightToLeftCommonLigatures, kEMFArabicCommonLigatures, kEMFArabicVowelList, true,
                   map, analysis, post, usn);
}

uint8_t DoArabicLigaturesCommonVowels(KolmFontMapData* map, EMFAnalysis* analysis,
                                      PostTable post, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // Yields the same type and selector as DoArabicLigaturesCommon but from another ligature list.
  // No vowels are read, so the text has no Ignore block.
  return Ligatures(kRightToLeftCommonLigatures, kEMFArabicVowelLigatures, kNoVowels, false, map,
                   analysis, post, usn);
}

uint8_t DoArabicLigaturesRequired(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                  USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Ligatures(kArabicRequiredLigatures, kEMFArabicRequiredLigatures, kEMFArabicVowelList,
                   true, map, analysis, post, usn);
}

uint8_t DoArabicForms(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                      USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // Each pair holds the base and final form of a letter that joins on one side only. Each quad
  // holds the isolated, initial, medial and final forms, in that order, and the offsets used below
  // depend on it.
  MappedList vowels, pairs, quads;
  vowels.glyphs = MapSingleResource(map, kEMFArabicVowelList, &vowels.count, usn);
  pairs.glyphs = MapPairedResources(map, kEMFArabicRightJoiningList,
                                    kEMFArabicRightJoiningFinalList, &pairs.count, usn);
  quads.glyphs = MapQuadResources(map, kEMFArabicIsolatedList, kEMFArabicInitialList,
                                  kEMFArabicMedialList, kEMFArabicFinalList, &quads.count, usn);
  // The vowels are not tested because the feature works without them: their class then gets a
  // number that matches nothing. Without pairs or quads there would be no letters to shape.
  if (KOLM_FAILED(usn) || pairs.empty() || quads.empty()) return 0;
  // Classes the font has no glyph for get numbers past its last glyph, which match nothing.
  const uint32_t glyphCount = map->glyphCount;
  // These are read only when the matching flag below is true; otherwise a number past the last
  // glyph is written in their place.
  uint16_t kashida, space, replacement;
  const bool hasKashida = kolm::emf::GlyphOf(*map, kEMFKashidaVChar, kashida);
  // Both glyphs are required, since a space without its replacement could not be substituted. If
  // either is missing, the class and the ToSpace list both fall back to the same unused number.
  const bool hasSpaces = kolm::emf::GlyphOf(*map, kEMFSpecialSpaceVChar, space) &&
                         kolm::emf::GlyphOf(*map, kEMFSpecialSpaceReplacementVChar, replacement);
  return Generate(kArabicForms, analysis, post, usn, [&](Writer& w) {
    w.Text("Joiner\t");
    w.Members(quads, 4, 0);
    w.Text("\nCutter\t");
    w.Members(pairs, 2, 0);
    w.Text("\nVowel\t");
    // The three fallbacks are kept apart so that no two classes claim the same number. In a font
    // of 500 glyphs, numbered 0 to 499, they are 500 for Vowel, 501 for Kashida and 502 for
    // SpecialSpace.
    if (vowels.empty()) w.Number(glyphCount);
    else w.Members(vowels, 1, 0);
    w.Text("\nKashida\t");
    if (hasKashida) w.Glyph(kashida);
    else w.Number(glyphCount + 1);
    w.Text("\nSpecialSpace\t");
    if (hasSpaces) w.Glyph(space);
    else w.Number(glyphCount + 2);
    // For three joiners in a row, the first takes entry 3 and is marked. The second takes entry 5,
    // which makes the first initial and the second final and moves the mark. The third takes entry
    // 8, which turns the second from final to medial and becomes final itself. A joiner with
    // nothing to join stays isolated. A cutter ends the run, as entries 4, 7 and 11 return to
    // StartText.
    w.Text("\n\n\tEOT\tOOB\tDEL\tEOL\tJoiner\tCutter\tVowel\tKashida\tSpecialSpace\n"
           "StartText\t1\t1\t1\t1\t3\t1\t1\t1\t2\n"
           "StartLine\t1\t1\t1\t1\t3\t1\t1\t1\t2\n"
           "SawInitial\t1\t1\t14\t1\t5\t4\t14\t6\t2\n"
           "SawMedial\t1\t1\t9\t1\t8\t7\t9\t10\t2\n"
           "SawKashida\t1\t1\t13\t1\t12\t11\t13\t13\t2\n\n");
    // Vowels and deleted glyphs inside a run use entries 9, 13 and 14, which keep both the state
    // and the mark, so letters join across them. A kashida uses entry 6 or 10 to shape the marked
    // letter at once. The letter after it then takes entry 11 or 12, which changes only the
    // current glyph.
    w.Text("\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
           "1\tStartText\tno\tyes\tnone\tnone\n"
           "2\tStartText\tno\tyes\tnone\tToSpace\n"
           "3\tSawInitial\tyes\tyes\tnone\tnone\n"
           "4\tStartText\tno\tyes\tToInitial\tToFinal\n"
           "5\tSawMedial\tyes\tyes\tToInitial\tToFinal\n"
           "6\tSawKashida\tno\tyes\tToInitial\tnone\n"
           "7\tStartText\tno\tyes\tToMedial\tToFinal\n"
           "8\tSawMedial\tyes\tyes\tToMedial\tToFinal\n"
           "9\tSawMedial\tno\tyes\tnone\tnone\n"
           "10\tSawKashida\tno\tyes\tToMedial\tnone\n"
           "11\tStartText\tno\tyes\tnone\tToFinal\n"
           "12\tSawMedial\tyes\tyes\tnone\tToFinal\n"
           "13\tSawKashida\tno\tyes\tnone\tnone\n"
           "14\tSawInitial\tno\tyes\tnone\tnone\n");
    w.Text("\nToInitial\n");
    w.Lines(quads, 4, 0, 1, "\t", " ");
    // A letter already made final becomes medial when another joiner follows.
    w.Text("\nToMedial\n");
    w.Lines(quads, 4, 3, 2, "\t", " ");
    w.Text("\nToFinal\n");
    // Both lists go into ToFinal because the current glyph of the entries that use it can be a
    // joiner or a cutter. The final form is at offset 3 in a quad but at offset 1 in a pair.
    w.Lines(quads, 4, 0, 3, "\t", " ");
    w.Lines(pairs, 2, 0, 1, "\t", " ");
    w.Text("\nToSpace\n\t");
    if (hasSpaces) {
      w.Glyph(space, true);
      w.Glyph(replacement);
    } else {
      // Keeps the ToSpace list from being empty by mapping the unused number to itself. It must
      // stay the number given to the SpecialSpace class above.
      w.Number(glyphCount + 2);
      w.Text(" ");
      w.Number(glyphCount + 2);
    }
    w.Text("\n\n");
  });
}

uint8_t DoHiraganaKatakana(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                           USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // The list order sets the direction of the replacement. DoKatakanaHiragana passes the same two
  // lists the other way round.
  return Noncontextual(kHiraganaKatakana, kEMFHiraganaList, kEMFKatakanaList, true, map,
                       analysis, post, usn);
}

uint8_t DoKatakanaHiragana(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                           USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Noncontextual(kKatakanaHiragana, kEMFKatakanaList, kEMFHiraganaList, true, map,
                       analysis, post, usn);
}

uint8_t DoCJKLatinSpacingToMono(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Noncontextual(kFullWidth, kEMFProportionalList, kEMFFullWidthList, true, map, analysis,
                       post, usn);
}

uint8_t DoGreekLigaturesCommon(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                               USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Ligatures(kCommonLigatures, kEMFGreekLigatures, kNoVowels, false, map, analysis, post,
                   usn);
}

uint8_t DoHebrewDiacriticsHide(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                               USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return HideDiacritics(kHebrewHideDiacritics, kEMFHebrewVowelList, map, analysis, post, usn);
}

uint8_t DoHebrewDiacriticsShow(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                               USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // Each triple holds the shaped, narrow and wide form of one vowel, in that order.
  MappedList narrow, triples, wide;
  narrow.glyphs = MapSingleResource(map, kEMFHebrewNarrowLetterList, &narrow.count, usn);
  triples.glyphs = MapTripleResources(map, kEMFHebrewShapedVowelList, kEMFHebrewNarrowVowelList,
                                      kEMFHebrewWideVowelList, &triples.count, usn);
  wide.glyphs = MapSingleResource(map, kEMFHebrewWideLetterList, &wide.count, usn);
  // All three lists are required: the state table has to tell wide letters from narrow ones, and
  // without vowels there is nothing to replace.
  if (KOLM_FAILED(usn) || narrow.empty() || triples.empty() || wide.empty()) return 0;
  return Generate(kHebrewShowDiacritics, analysis, post, usn, [&](Writer& w) {
    w.Text("WideLetter\t");
    w.Members(wide, 1, 0);
    w.Text("\nNarrowLetter\t");
    w.Members(narrow, 1, 0);
    w.Text("\nVowel\t");
    // All three forms of each vowel join the class, and every glyph but the very last is followed
    // by a blank. With two triples, only the sixth glyph, at i = 1 and k = 2, goes without.
    for (uint32_t i = 0; i < triples.count; ++i)
      for (uint32_t k = 0; k < 3; ++k) w.Glyph(triples.glyphs[3 * i + k], i + 1 < triples.count || k < 2);
    // A letter only sets the state, and the vowel right after it is the glyph that changes. A wide
    // letter takes entry 3 to SawWide, where a vowel takes entry 5 and goes through ToWide; narrow
    // letters use entries 2 and 4 with ToNarrow. Both vowel entries return to StartText, so a
    // second vowel after the same letter is left alone.
    w.Text("\n\n\tEOT\tOOB\tDEL\tEOL\tWideLetter\tNarrowLetter\tVowel\n"
           "StartText\t1\t1\t1\t1\t3\t2\t1\n"
           "StartLine\t1\t1\t1\t1\t3\t2\t1\n"
           "SawWide\t1\t1\t1\t1\t3\t2\t5\n"
           "SawNarrow\t1\t1\t1\t1\t3\t2\t4\n\n");
    w.Text("\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
           "1\tStartText\tno\tyes\tnone\tnone\n"
           "2\tSawNarrow\tno\tyes\tnone\tnone\n"
           "3\tSawWide\tno\tyes\tnone\tnone\n"
           "4\tStartText\tno\tyes\tnone\tToNarrow\n"
           "5\tStartText\tno\tyes\tnone\tToWide\n\n");
    w.Text("ToNarrow\n");
    // Only the shaped form at offset 0 is looked up here and in ToWide. A vowel already in its
    // narrow or wide form is in the class but has no line, so it stays as it is.
    w.Lines(triples, 3, 0, 1, "\t", " ");
    w.Text("\nToWide\n");
    w.Lines(triples, 3, 0, 2, "\t", " ");
    w.Text("\n\n");
  });
}

uint8_t DoHebrewLigaturesCommon(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // The vowels are read (a missing list fails) but, unlike the Arabic lists, not written.
  return Ligatures(kRightToLeftCommonLigatures, kEMFHebrewLigatures, kEMFHebrewVowelList, false, map,
                   analysis, post, usn);
}

uint8_t DoLetterCaseInitialCaps(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  MappedList pairs;
  pairs.glyphs = MakeLowerUppers(map, &pairs.count, usn);
  if (KOLM_FAILED(usn) || pairs.empty()) return 0;
  return Generate(kInitialCaps, analysis, post, usn, [&](Writer& w) {
    w.Text("Upper\t");
    // The pairs are (lowercase, uppercase), so offset 1 gives the capitals and offset 0 the small
    // letters.
    w.Members(pairs, 2, 1);
    w.Text("\nLower\t");
    w.Members(pairs, 2, 0);
    // InWord keeps later letters from changing. In "ab c", a takes entry 3 and becomes A, and b
    // takes entry 2 and stays. The space belongs to no listed class and returns to StartText, so c
    // becomes C. A word that starts with a capital enters InWord through entry 2 without any
    // replacement.
    w.Text("\n\n\tEOT\tOOB\tDEL\tEOL\tUpper\tLower\nStartText\t1\t1\t1\t1\t2\t3\n"
           "StartLine\t1\t1\t1\t1\t2\t3\nInWord\t1\t1\t2\t1\t2\t2\n");
    w.Text("\n\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
           "1\tStartText\tno\tyes\tnone\tnone\n2\tInWord\tno\tyes\tnone\tnone\n");
    w.Text("3\tInWord\tno\tyes\tnone\tLowerToUpper\n\nLowerToUpper\n");
    w.Lines(pairs, 2, 0, 1, "\t", "\t");
  });
}

uint8_t DoLetterCaseSmallCaps(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                              USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Noncontextual(kSmallCaps, kEMFSmallCapsBaseList, kEMFSmallCapsList, false, map,
                       analysis, post, usn);
}

uint8_t DoLetterCaseToLower(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                            USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  // Passing true makes the capital the glyph to replace. DoLetterCaseToUpper uses the same pairs
  // with false.
  return LetterCase(kToLower, true, map, analysis, post, usn);
}

uint8_t DoLetterCaseToUpper(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                            USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return LetterCase(kToUpper, false, map, analysis, post, usn);
}

uint8_t DoLigaturesCommon(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                          USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Ligatures(kCommonLigatures, kEMFCommonLigatures, kNoVowels, false, map, analysis, post,
                   usn);
}

uint8_t DoLigaturesIcelandic(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                             USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Ligatures(kIcelandicLigatures, kEMFIcelandicLigatures, kNoVowels, false, map, analysis,
                   post, usn);
}

uint8_t DoVerticalPositionOrdinals(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                   USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  MappedList digits;
  digits.glyphs = MapSingleResource(map, kEMFDigitList, &digits.count, usn);
  // Without digits no letter could ever follow one, so the letter pairs are not even read.
  if (KOLM_FAILED(usn) || digits.empty()) return 0;
  MappedList pairs;
  pairs.glyphs = MapPairedResources(map, kEMFOrdinalBaseList, kEMFOrdinalList, &pairs.count, usn);
  if (KOLM_FAILED(usn) || pairs.empty()) return 0;
  return Generate(
      kOrdinals, analysis, post, usn,
      [&](Writer& w) {
        // This leading newline is the blank line after the header, which is why Generate is called
        // with true as its last argument. The two must change together.
        w.Text("\nDigit\t");
        w.Members(digits, 1, 0);
        w.Text("\nLetter\t");
        w.Members(pairs, 2, 0);
        // In "1st a", the digit takes entry 2 to SawDigit, and s and t each take entry 3 and
        // become ordinals. The space returns to StartText, where a takes entry 1 and stays as it
        // is. InOrdinal lets every letter of the suffix change, not just the first.
        w.Text("\n\n\tEOT\tOOB\tDEL\tEOL\tDigit\tLetter\n"
               "StartText\t1\t1\t1\t1\t2\t1\n"
               "StartLine\t1\t1\t1\t1\t2\t1\n"
               "SawDigit\t1\t1\t2\t1\t2\t3\n"
               "InOrdinal\t1\t1\t1\t1\t2\t3\n");
        w.Text("\n\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
               "1\tStartText\tno\tyes\tnone\tnone\n"
               "2\tSawDigit\tno\tyes\tnone\tnone\n"
               "3\tInOrdinal\tno\tyes\tnone\tToOrdinal\n");
        w.Text("\nToOrdinal\n");
        w.Lines(pairs, 2, 0, 1, "\t", "\t");
      },
      true);
}

uint8_t DoVerticalPositionInferiors(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                    USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Noncontextual(kInferiors, kEMFInferiorBaseList, kEMFInferiorList, false, map, analysis,
                       post, usn);
}

uint8_t DoVerticalPositionSuperiors(KolmFontMapData* map, EMFAnalysis* analysis, PostTable post,
                                    USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  return Noncontextual(kSuperiors, kEMFSuperiorBaseList, kEMFSuperiorList, false, map, analysis,
                       post, usn);
}

}  // extern "C"
