// The font analysis run: the characters a font needs, its decompositions and the new glyphs it
// should gain.
#include "FontAnalysis.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "DatabaseLookup.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "KolmTags.h"
#include "MIFText.h"
#include "UnicodeTables.h"

namespace kolminspect {
namespace {

// Syllables in this range are decomposed by arithmetic, not through the table.
constexpr uint32_t kHangulFirst = 0xAC00;
constexpr uint32_t kHangulLast = 0xD7A3;
constexpr uint32_t kSurrogateFirst = 0xD800;
constexpr uint32_t kSurrogateLast = 0xDFFF;
// Private-use characters that copy glyph 1 rather than glyph 0.
constexpr uint32_t kCopiesGlyphOneFirst = 0xF80D;
constexpr uint32_t kCopiesGlyphOneLast = 0xF8FE;
// Full decompositions never nest deeper than this; a deeper chain means broken data.
constexpr int kMaxDecompositionDepth = 16;
constexpr size_t kFrameworkNameSize = 256;
// A version 2 table keeps its glyph count directly after these 32 bytes.
constexpr uint32_t kPostHeaderSize = 32;
// Name ID 6 in the framework's numbering (the sfnt value plus 1).
constexpr int32_t kPostScriptNameCode = 6 + 1;

bool IsSurrogate(uint32_t value) { return value >= kSurrogateFirst && value <= kSurrogateLast; }
// Also the bounds test for the needed array, which has one element per code point.
bool IsScalar(uint32_t value) { return value < kCodeSpaceSize && !IsSurrogate(value); }

// Maps the framework's code in the block before the exception takes it over.
[[noreturn]] void ThrowFramework(USNBlock* usn) {
  MapFrameworkStatus(usn);
  throw TKolmInspectKolmException(usn);
}
void ThrowIfFailed(USNBlock* usn) {
  if (usn->code != 0) ThrowFramework(usn);
}

// The built-in tables, indexed once per process.
const std::unordered_map<uint32_t, const CanonicalDecompositionEntry*>& CanonicalIndex() {
  // The map is allocated once and not freed, so it stays usable while other static objects are
  // destroyed. Entries with an empty second piece are left out, so DecomposeInto finds no
  // decomposition for them.
  static const auto* index = [] {
    auto* map = new std::unordered_map<uint32_t, const CanonicalDecompositionEntry*>;
    for (const auto* e = kCanonicalDecompositions; e->character != kTableEnd; ++e)
      if (e->pieces[1] != kNoPiece) map->emplace(e->character, e);
    return map;
  }();
  return *index;
}

// Single-piece entries too: the converter's decomposing passes are full canonical decompositions.
const std::unordered_map<uint32_t, const CanonicalDecompositionEntry*>& ConverterIndex() {
  static const auto* index = [] {
    auto* map = new std::unordered_map<uint32_t, const CanonicalDecompositionEntry*>;
    for (const auto* e = kCanonicalDecompositions; e->character != kTableEnd; ++e)
      map->emplace(e->character, e);
    return map;
  }();
  return *index;
}

const std::unordered_map<uint32_t, const char*>& GlyphNameIndex() {
  static const auto* index = [] {
    auto* map = new std::unordered_map<uint32_t, const char*>;
    for (const auto* e = kUnicodeGlyphNames; e->character != kTableEnd; ++e)
      map->emplace(e->character, e->name);
    return map;
  }();
  return *index;
}

// Clone partners of each character, in table order.
const std::unordered_map<uint32_t, std::vector<uint32_t>>& ClonePartners() {
  // Each pair is entered in both directions, so a character can be looked up from either side and
  // may have several partners.
  static const auto* index = [] {
    auto* map = new std::unordered_map<uint32_t, std::vector<uint32_t>>;
    for (const auto* e = kClonePairs; e->first != kTableEnd; ++e) {
      (*map)[e->first].push_back(e->second);
      (*map)[e->second].push_back(e->first);
    }
    return map;
  }();
  return *index;
}

const std::unordered_set<uint32_t>& RightToLeftSet() {
  static const auto* set = [] {
    auto* s = new std::unordered_set<uint32_t>;
    for (const uint32_t* c = kRightToLeft; *c != kTableEnd; ++c) s->insert(*c);
    return s;
  }();
  return *set;
}

// Stops at the first empty slot, so the result holds used pieces only.
std::vector<uint16_t> PiecesOf(const uint16_t* pieces) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < kMaxPieces && pieces[i] != kNoPiece; ++i) out.push_back(pieces[i]);
  return out;
}

// Canonical reordering of code points: the stable equivalent of exchanging neighbours whose
// classes are out of order until none are.
void OrderByCombiningClass(std::vector<uint32_t>& values) {
  // Stability keeps marks of equal class in their given order, which carries meaning. Class 0
  // sorts to the front, so text with several starters must be handed over one run of marks at a
  // time.
  std::stable_sort(values.begin(), values.end(), [](uint32_t a, uint32_t b) {
    return CombiningClassOf(a) < CombiningClassOf(b);
  });
}

// The full canonical decomposition of a code point, independent of any font.
void Decompose(uint32_t value, std::vector<uint32_t>& out, int depth) {
  // 588 is 21 vowels times 28 endings. For U+AC1D, s is 29: lead 0, vowel 1, ending 1, giving
  // U+1100 U+1162 U+11A8. An ending of 0 adds nothing.
  if (value >= kHangulFirst && value <= kHangulLast) {
    uint32_t s = value - kHangulFirst;
    out.push_back(0x1100 + s / 588);
    out.push_back(0x1161 + (s % 588) / 28);
    if (s % 28) out.push_back(0x11A7 + s % 28);
    return;
  }
  auto it = ConverterIndex().find(value);
  // A character without an entry stands for itself, as does one reached at the depth limit, so
  // data that refers back to itself cannot recurse without end.
  if (it == ConverterIndex().end() || depth >= kMaxDecompositionDepth) {
    out.push_back(value);
    return;
  }
  // The pieces are joined to code points before the recursion, because the index is keyed by whole
  // characters.
  std::vector<uint16_t> pieces = PiecesOf(it->second->pieces);
  for (uint32_t piece : JoinSurrogates(pieces.data(), pieces.size()))
    Decompose(piece, out, depth + 1);
}

}  // namespace

// Decomposes every character fully, orders the marks and encodes the result as UTF-16 again. For
// 0041 0302 0323 the marks have classes 230 and 220, so the result is 0041 0323 0302.
std::vector<uint16_t> CanonicalUnits(const std::u16string& text) {
  std::vector<uint16_t> units(text.begin(), text.end());
  std::vector<uint32_t> values;
  for (uint32_t value : JoinSurrogates(units.data(), units.size())) Decompose(value, values, 0);
  // Reorder each run of marks only; starters stay where they are.
  for (size_t i = 0; i < values.size();) {
    size_t end = i;
    while (end < values.size() && CombiningClassOf(values[end]) != 0) ++end;
    // A run of marks is sorted in a copy and written back, and the scan resumes after it; a
    // starter moves the scan on by one.
    if (end > i) {
      std::vector<uint32_t> run(values.begin() + i, values.begin() + end);
      OrderByCombiningClass(run);
      std::copy(run.begin(), run.end(), values.begin() + i);
      i = end;
    } else {
      ++i;
    }
  }
  std::vector<uint16_t> out;
  for (uint32_t value : values) AppendUTF16(value, out);
  return out;
}

namespace {

std::string Decimal(uint16_t glyph) { return std::to_string(glyph); }

// "vChar" of a glyph-piece entry; empty when the entry has none.
std::string PieceName(const KolmPlistValue* entry) {
  const char* name = PlistString(PlistLookup(entry, "vChar"));
  return name ? name : std::string();
}

// NamedValue looks up only names of 1 to 63 ASCII characters. The cast matters where char is
// signed: a byte from 0x80 up would be negative and pass the comparison.
bool IsPlainAsciiName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Exactly four digits are accepted. The cast is needed because isxdigit is undefined for negative
// values.
bool IsHexName(const std::string& name) {
  return name.size() == 4 && std::all_of(name.begin(), name.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

}  // namespace

// Turns UTF-16 into code points: D804 DC99 becomes 0x10000 + (4 << 10) + 0x99 = 0x11099. A
// surrogate without its partner is passed through unchanged, so callers that index by character
// test IsScalar first.
std::vector<uint32_t> JoinSurrogates(const uint16_t* units, size_t count) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < count; ++i) {
    uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low half has been used, so the loop must step over it too.
      ++i;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

// The reverse of JoinSurrogates: values from 0x10000 up become a pair, others a single unit.
void AppendUTF16(uint32_t value, std::vector<uint16_t>& units) {
  if (value >= 0x10000) {
    value -= 0x10000;
    units.push_back(uint16_t(0xD800 + (value >> 10)));
    units.push_back(uint16_t(0xDC00 + (value & 0x3FF)));
  } else {
    units.push_back(uint16_t(value));
  }
}

// Runs the whole analysis, so a constructed object is ready for queries. The entry is only
// referred to; the destructor disposes of the font map and the 'post' handle and leaves the font
// alone.
TFontAnalysis::TFontAnalysis(KolmFontListEntry* entry) : entry_(entry) {
  if (!entry_ || !entry_->font) throw TKolmInspectNULLException();
  // Without a Unicode 'cmap' there is nothing to analyse; this reports it and throws.
  subtables_ = FontCmapSubtables(entry_->font);
  unicodeIndex_ = UnicodeMappingIndex(subtables_);
  charGlyphs_ = TCharGlyphArray(entry_->font);
  USNBlock usn;
  ClearUSN(&usn);
  fontMap_ = KolmNewFontMap(entry_->font, nullptr, 1, &usn);
  ThrowIfFailed(&usn);
  // This count is the border between the two glyph ranges: numbers below it belong to the font,
  // numbers from it up to the proposed glyphs.
  glyphCount_ = KolmCountFontGlyphs(entry_->font, &usn);
  ThrowIfFailed(&usn);
  // Holds one state per code point: not needed, mapped by the font, or added by the analysis. It
  // is used only while Analyze runs.
  std::vector<uint8_t> needed(kCodeSpaceSize, kNotNeeded);
  Analyze(needed, &usn);
  // A failure in Analyze is left in the block with its code already mapped, so it is thrown
  // without passing through ThrowIfFailed, which would map it again.
  if (usn.code != 0) throw TKolmInspectKolmException(&usn);
}

TFontAnalysis::~TFontAnalysis() {
  USNBlock usn;
  ClearUSN(&usn);
  if (fontMap_) KolmDisposeFontMap(fontMap_, &usn);
  // Cleared again so that a failure with the font map does not carry over into the disposal of the
  // handle.
  ClearUSN(&usn);
  if (post_) KmemDisposeHandle(post_, &usn);
}

// Collects the needed characters first (the font's own, those of legacy encodings, then the pieces
// of decompositions) and only afterwards creates glyph records for the added ones. Mirror partners
// and clones follow, as they depend on which characters are needed. A proposed glyph's number is
// glyphCount_ plus its position in newGlyphs_, so the order of the additions fixes the numbers.
void TFontAnalysis::Analyze(std::vector<uint8_t>& needed, USNBlock* usn) {
  KmemHandle font = GetFont();
  for (uint32_t i = 0; i < charGlyphs_.GetCount(); ++i) {
    TCharGlyph pair = charGlyphs_.GetEntry(i);
    // The scalar test keeps the index inside the array and leaves surrogates unmarked.
    if (pair.GetGlyph() != kNoGlyph && IsScalar(pair.GetCharacter()))
      needed[pair.GetCharacter()] = kMappedByFont;
  }
  bool added = false;
  // Maps and reports the failure but does not throw; the code stays in the block and the
  // constructor throws.
  auto fail = [&] {
    MapFrameworkStatus(usn);
    ReportError(usn);
  };
  if (unicodeIndex_ == 0) {
    SetError(usn, ErrorCode::kNoUnicodeEncoding);
    return fail();
  }

  if (gSettings.legacyEncodings) {
    // A subtable of variation sequences maps no characters: there is nothing to convert.
    for (const CmapSubtable& subtable : subtables_) {
      if (!subtable.MapsCharacters()) continue;
      AnalyzeEncoding(subtable.index, needed, added, usn);
      if (usn->code != 0) return;
    }
  }

  // A font without 'post' is no error: post_ stays null and glyphs are referred to by number.
  if (KolmFontHasTable(font, kolm::tag::post, usn) && usn->code == 0)
    post_ = KolmGetFontTableHandle(font, kolm::tag::post, &postLength_, usn);
  if (usn->code != 0) return fail();

  // Closure: decompose every needed character until no pass adds a piece.
  for (bool more = true; more;) {
    // Another sweep is needed because a new piece with a lower code point than c has already been
    // passed. The loop ends because marks are only added, and each further sweep needs at least
    // one new mark.
    more = false;
    for (uint32_t c = 0; c < kCodeSpaceSize; ++c) {
      if (needed[c] == kNotNeeded) continue;
      GlyphAndPieces record;
      USNBlock inner;
      ClearUSN(&inner);
      if (!GetCanonicalDecomposition(c, record, &inner)) continue;
      int16_t direction = IsRightToLeft(c) ? kDirectionRightToLeft : kDirectionNeutral;
      // Later sweeps offer the same records again; Insert finds them present and returns.
      decompositions_.Insert(TDecomposition(record, kFullDecomposition, direction), this);
      std::vector<uint16_t> pieces = PiecesOf(record + 1);
      for (uint32_t piece : JoinSurrogates(pieces.data(), pieces.size())) {
        // Half of a broken surrogate pair is dropped here, and a character already marked keeps
        // its state, so one mapped by the font is not taken for an added one.
        if (!IsScalar(piece) || needed[piece] != kNotNeeded) continue;
        needed[piece] = kAddedByAnalysis;
        more = added = true;
        Trace("Adding U+%04X (used to build U+%04X)\n", piece, c);
      }
    }
  }
  if (AppendNamedDecompositions(needed)) added = true;

  if (added) {
    // Records are created in code point order, so among these characters a lower one gets a lower
    // glyph number.
    for (uint32_t c = 0; c < kCodeSpaceSize; ++c)
      if (needed[c] == kAddedByAnalysis && IsScalar(c)) AddNewGlyph(MakeNewGlyphData(c));
  }
  for (const MirrorPairEntry* e = kMirrorPairs; e->character != kTableEnd; ++e) {
    if (!IsScalar(e->character) || !IsScalar(e->mirror)) continue;
    // Only a pair with one side needed is of interest: the character is there and its mirror is
    // not.
    if (needed[e->character] == kNotNeeded || needed[e->mirror] != kNotNeeded) continue;
    AddNewGlyph(MakeMirrorPartner(e->mirror, e->character));
    Trace("Adding U+%04X (mirror of U+%04X)\n", e->mirror, e->character);
  }
  // Clones and mirrors are named after their base glyph and found again by that name, so fonts
  // without glyph names get none.
  if (HasPostGlyphNames()) {
    for (const uint32_t* c = kUnpairedMirrored; *c != kTableEnd; ++c) {
      if (!IsScalar(*c) || needed[*c] == kNotNeeded) continue;
      uint16_t glyph = GetGlyphForCharacter(*c);
      // Only glyphs the font has can be cloned: a proposed glyph has no metrics yet.
      if (glyph >= glyphCount_) continue;
      USNBlock inner;
      ClearUSN(&inner);
      KolmFixed advance = GetAdvanceForCharacter(*c, &inner);
      ThrowIfFailed(&inner);
      std::string name = GetGlyphRefForChar(*c);
      if (MirrorGlyphExists(name)) continue;
      // A name that is already taken is no failure. If the clone's name exists, the exception
      // comes before either record is added, and the loop goes on with the next character.
      try {
        AddNewGlyph(MakeCloneGlyph(name, glyph, advance));
        AddNewGlyph(MakeMirrorGlyph(name, glyph, advance));
        Trace("Adding clone and mirror of U+%04X\n", *c);
      } catch (const TKolmInspectDuplicateGlyphException&) {
      }
    }
  }
  // This must stay last: after it the array is in glyph order and can take no more insertions.
  decompositions_.Sort();
}

// Finds decompositions by glyph name, which also reaches glyphs that no character maps to. Returns
// whether a piece was newly marked, so that the caller knows records must be made.
bool TFontAnalysis::AppendNamedDecompositions(std::vector<uint8_t>& needed) {
  // Names are grouped first because several table entries may share one, and each of them gives a
  // record.
  std::unordered_map<std::string, std::vector<const NamedDecompositionEntry*>> byName;
  for (const NamedDecompositionEntry* e = kNamedDecompositions; e->name; ++e)
    byName[e->name].push_back(e);
  bool added = false;
  for (uint32_t g = 0; g < glyphCount_; ++g) {
    std::string name = GetGlyphName(uint16_t(g));
    auto it = byName.find(name);
    if (it == byName.end()) continue;
    for (const NamedDecompositionEntry* e : it->second) {
      TDecomposition record(uint16_t(g), *e);
      decompositions_.Insert(record, this);
      std::vector<uint16_t> pieces = PiecesOf(e->pieces);
      for (uint32_t piece : JoinSurrogates(pieces.data(), pieces.size())) {
        if (!IsScalar(piece) || needed[piece] != kNotNeeded) continue;
        needed[piece] = kAddedByAnalysis;
        added = true;
      }
      if (gSettings.verbose) {
        Trace("TFontAnalysis::AppendNamedDecompositions() inserted the glyph for \"%s\" (#%u)\t",
              name.c_str(), g);
        record.Print(gSettings.log);
        Trace("\n");
      }
    }
  }
  return added;
}

// Marks the lookup maps as out of date; IndexNewGlyphs rebuilds them at the next query, not after
// every addition.
void TFontAnalysis::AddNewGlyph(const TGlyphData& record) {
  newGlyphs_.Add(record);
  newGlyphIndexCurrent_ = false;
}

// Chooses the glyph a new character starts as a copy of. The default is 0 or 1, a clone partner
// mapped by the font replaces it, and failing that a name ending in "cmb" leads to its spacing
// form.
TGlyphData TFontAnalysis::MakeNewGlyphData(uint32_t character) {
  uint16_t copied = (character >= kCopiesGlyphOneFirst && character <= kCopiesGlyphOneLast) ? 1 : 0;
  auto named = GlyphNameIndex().find(character);
  TGlyphData record(copied, character, 0,
                    named != GlyphNameIndex().end() ? named->second : nullptr, false, false);
  auto partners = ClonePartners().find(character);
  if (partners != ClonePartners().end()) {
    for (uint32_t partner : partners->second) {
      // Only the font's own mapping is searched, so a partner that is itself just proposed is
      // passed over.
      uint16_t glyph = charGlyphs_.FindGlyph(partner);
      if (glyph != kNoGlyph) {
        record.SetGlyph(glyph);
        return record;
      }
    }
  }
  const std::string& name = record.GetName();
  // The length test makes sure something is left of the name once "cmb" is removed.
  if (name.size() > 3 && name.ends_with("cmb")) {
    // "acutecmb" looks for "acute". Glyph 0 is not accepted as a match, so the default stays.
    uint16_t glyph = GetGlyphForName(name.substr(0, name.size() - 3));
    if (glyph != 0 && glyph != kNoGlyph) record.SetGlyph(glyph);
  }
  return record;
}

// Starts with an ordinary new record and turns it into a flipped copy only if the source glyph is
// in the font and has metrics. Each early return still gives a usable, unflipped record.
TGlyphData TFontAnalysis::MakeMirrorPartner(uint32_t partner, uint32_t character) {
  TGlyphData record = MakeNewGlyphData(partner);
  const uint16_t glyph = GetGlyphForCharacter(character);
  // A character the analysis only proposes has no outline yet to flip.
  if (glyph >= glyphCount_) return record;
  // The flip turns about the middle of the advance: a font without metrics keeps the record.
  USNBlock inner;
  ClearUSN(&inner);
  const KolmFixed advance = GetAdvanceForCharacter(character, &inner);
  if (inner.code != 0) return record;
  record.SetGlyph(glyph);
  // The advance places the flipped outline: with an advance of 600 the middle is 300, and a point
  // at x 100 lands at 500.
  record.SetOffset(advance);
  record.SetMirrorFlag(true);
  return record;
}

// The record has no character, so it is found by name only. A taken name is reported by exception,
// which lets the caller give up the pair.
TGlyphData TFontAnalysis::MakeCloneGlyph(const std::string& baseName, uint16_t glyph,
                                         KolmFixed advance) {
  std::string name = baseName + "_clone";
  if (GlyphNameExists(name)) throw TKolmInspectDuplicateGlyphException();
  return TGlyphData(glyph, kNoCharacter, advance, name.c_str(), true, false);
}

TGlyphData TFontAnalysis::MakeMirrorGlyph(const std::string& baseName, uint16_t glyph,
                                          KolmFixed advance) {
  // GetGlyphData looks for this same ending when it links a glyph to its mirror, so the two must
  // agree.
  std::string name = baseName + "_mirror";
  if (GlyphNameExists(name)) throw TKolmInspectDuplicateGlyphException();
  return TGlyphData(glyph, kNoCharacter, advance, name.c_str(), false, true);
}

bool TFontAnalysis::IsRightToLeft(uint32_t character) const {
  return RightToLeftSet().count(character) != 0;
}

// The pieces of a character's decomposition, each decomposed again where the font allows it;
// false when the character has none or the result does not fit a record.
bool TFontAnalysis::DecomposeInto(uint32_t character, std::vector<uint16_t>& pieces, int depth) {
  // At the limit the caller gets false and keeps the piece as it is.
  if (depth >= kMaxDecompositionDepth) return false;
  std::vector<uint32_t> direct;
  // Syllables skip the glyph test below and are split even when the font has no glyph for them.
  if (character >= kHangulFirst && character <= kHangulLast) {
    Decompose(character, direct, 0);
  } else {
    auto it = CanonicalIndex().find(character);
    // A piece without a glyph is not taken apart. If the table gives U+1EAC as 1EA0 0302, the
    // result is 0041 0323 0302 when U+1EA0 has a glyph and 1EA0 0302 when it has none.
    if (it == CanonicalIndex().end() || GetGlyphForCharacter(character) == kNoGlyph) return false;
    std::vector<uint16_t> units = PiecesOf(it->second->pieces);
    direct = JoinSurrogates(units.data(), units.size());
  }
  std::vector<uint32_t> values;
  for (uint32_t piece : direct) {
    std::vector<uint16_t> inner;
    // A character listed as its own piece would otherwise recurse until the depth limit.
    if (IsScalar(piece) && piece != character && DecomposeInto(piece, inner, depth + 1)) {
      // Combining classes belong to whole characters, so the inner pieces are joined again before
      // they are sorted.
      std::vector<uint32_t> joined = JoinSurrogates(inner.data(), inner.size());
      values.insert(values.end(), joined.begin(), joined.end());
    } else {
      values.push_back(piece);
    }
  }
  // Sorting comes after all pieces are expanded, since marks from different levels can be out of
  // order with each other.
  OrderByCombiningClass(values);
  pieces.clear();
  for (uint32_t value : values) AppendUTF16(value, pieces);
  return true;
}

// Fills a record block for TDecomposition. The block is emptied first, so short sequences are
// padded and a false return leaves no old pieces behind.
bool TFontAnalysis::GetCanonicalDecomposition(uint32_t character, GlyphAndPieces& record,
                                              USNBlock* usn) {
  std::fill(std::begin(record), std::end(record), kNoPiece);
  if (usn->code != 0) return false;
  std::vector<uint16_t> pieces;
  if (!DecomposeInto(character, pieces, 0)) return false;
  if (pieces.size() > kMaxPieces) {
    Trace("Skipping the decomposition of U+%04X: %zu pieces do not fit a record\n", character,
          pieces.size());
    return false;
  }
  // Slot 0 is the glyph, which is why the pieces start at record + 1.
  record[0] = GetGlyphForCharacter(character);
  std::copy(pieces.begin(), pieces.end(), record + 1);
  return true;
}

// ---- 'post' names and the name index -------------------------------------------------------

bool TFontAnalysis::HasPostGlyphNames() const {
  // A table too short for its header names nothing.
  if (!post_ || postLength_ < kPostHeaderSize) return false;
  // post_ is a handle, a pointer to the pointer to the data. The version is stored with its
  // highest byte first.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*post_);
  uint32_t version = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  // Versions 1.0 and 2.0 pass, while 3.0 (0x00030000), which stores no glyph names, does not.
  return version <= 0x2FFFF;
}

// Reads every glyph's 'post' name once, so that name queries need no walk of the table.
void TFontAnalysis::ReadPostNames() {
  if (postNamesRead_) return;
  postNamesRead_ = true;
  if (!HasPostGlyphNames()) return;
  // An empty string means that the glyph has no name; PostName turns it into null.
  postNames_.assign(glyphCount_, std::string());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*post_);
  auto u16 = [&](size_t at) { return uint16_t((p[at] << 8) | p[at + 1]); };
  // Only version 2.0 is read here; other versions get their names from the framework below.
  bool version2 = postLength_ >= 34 && u16(0) == 2 && u16(2) == 0;
  if (version2) {
    uint32_t count = u16(32);
    // The name indexes start at byte 34 and take two bytes each, so with a count of 3 the strings
    // begin at 40.
    size_t stringsAt = 34 + 2 * size_t(count);
    if (stringsAt <= postLength_) {
      std::vector<std::string> strings;
      for (size_t at = stringsAt; at < postLength_;) {
        size_t length = p[at];
        // A string that would run past the table ends the scan; those read before it are kept.
        if (at + 1 + length > postLength_) break;
        strings.emplace_back(reinterpret_cast<const char*>(p + at + 1), length);
        at += 1 + length;
      }
      for (uint32_t g = 0; g < count && g < glyphCount_; ++g) {
        uint16_t index = u16(34 + 2 * g);
        // Indexes below 258 mean the standard names, the rest the font's own strings: 260 is
        // strings[2]. An index beyond the strings leaves the glyph unnamed.
        if (index < 258) postNames_[g] = gStandard258Names[index];
        else if (index - 258u < strings.size()) postNames_[g] = strings[index - 258];
      }
      return;
    }
  }
  for (uint32_t g = 0; g < glyphCount_; ++g) {
    USNBlock usn;
    ClearUSN(&usn);
    char name[kFrameworkNameSize] = {};
    KolmFindPSGlyphNameFromTable(post_, uint16_t(g), name, &usn);
    ThrowIfFailed(&usn);
    postNames_[g] = name;
  }
}

const std::string* TFontAnalysis::PostName(uint16_t glyph) const {
  // The names are read at the first query, so this const function has to change the object once.
  const_cast<TFontAnalysis*>(this)->ReadPostNames();
  if (glyph >= postNames_.size() || postNames_[glyph].empty()) return nullptr;
  return &postNames_[glyph];
}

// Gives a name for any number: the font's name, the name of a proposed glyph, or the number itself
// in decimal. In a font of 1000 glyphs, 1002 is entry 2 of the new glyphs.
std::string TFontAnalysis::GetGlyphName(uint16_t glyph, bool skipNewGlyphs) {
  if (!HasPostGlyphNames()) return Decimal(glyph);
  if (glyph >= glyphCount_) {
    uint32_t index = glyph - glyphCount_;
    if (!skipNewGlyphs && index < newGlyphs_.GetCount()) return newGlyphs_.GetEntry(index).GetName();
    return Decimal(glyph);
  }
  const std::string* name = PostName(glyph);
  return name ? *name : Decimal(glyph);
}

void TFontAnalysis::BuildGlyphNameIndex() {
  if (nameIndexBuilt_ || !HasPostGlyphNames()) return;
  nameIndexBuilt_ = true;
  nameIndex_.reserve(glyphCount_);
  // Only the font's glyphs go in, without the proposed ones, so the index stays valid while new
  // glyphs are added.
  for (uint32_t g = 0; g < glyphCount_; ++g)
    nameIndex_.emplace_back(uint16_t(g), GetGlyphName(uint16_t(g), true));
  // Glyphs were entered in ascending order and the sort is stable, so the lowest glyph comes first
  // among equal names and is the one found.
  std::stable_sort(nameIndex_.begin(), nameIndex_.end(),
                   [](const TGlyphName& a, const TGlyphName& b) { return CompareGlyphNames(a, b) < 0; });
}

uint16_t TFontAnalysis::GetGlyphForName(const std::string& name) {
  if (!HasPostGlyphNames()) return kNoGlyph;
  BuildGlyphNameIndex();
  TGlyphName key(kNoGlyph, name);
  auto it = std::lower_bound(nameIndex_.begin(), nameIndex_.end(), key,
                             [](const TGlyphName& a, const TGlyphName& b) { return CompareGlyphNames(a, b) < 0; });
  // lower_bound gives the next greater name when there is no match, so the name is checked for
  // equality.
  return (it != nameIndex_.end() && it->GetName() == name) ? it->GetGlyph() : kNoGlyph;
}

// Searches the font's names and then the proposed ones, so two new glyphs cannot get the same
// clone or mirror name either.
bool TFontAnalysis::GlyphNameExists(const std::string& name) {
  if (!HasPostGlyphNames()) return false;
  if (GetGlyphForName(name) != kNoGlyph) return true;
  IndexNewGlyphs();
  return newGlyphByName_.count(name) != 0;
}

// The first new glyph of each character and of each name.
void TFontAnalysis::IndexNewGlyphs() {
  if (newGlyphIndexCurrent_) return;
  newGlyphByCharacter_.clear();
  newGlyphByName_.clear();
  // Going backwards lets an earlier record overwrite a later one, so the first glyph of a
  // character or name wins.
  for (uint32_t i = newGlyphs_.GetCount(); i-- > 0;) {
    TGlyphData record = newGlyphs_.GetEntry(i);
    newGlyphByCharacter_[record.GetUnicode()] = i;
    newGlyphByName_[record.GetName()] = i;
  }
  newGlyphIndexCurrent_ = true;
}

// ---- characters, values and glyphs ---------------------------------------------------------

uint16_t TFontAnalysis::GetGlyphForCharacter(uint32_t character) {
  uint16_t glyph = charGlyphs_.FindGlyph(character);
  if (glyph != kNoGlyph) return glyph;
  IndexNewGlyphs();
  auto it = newGlyphByCharacter_.find(character);
  // Clones and mirrors all carry kNoCharacter, so that value must not lead to one of them.
  if (it == newGlyphByCharacter_.end() || character == kNoCharacter) return kNoGlyph;
  uint32_t glyphIndex = glyphCount_ + it->second;
  // Glyph numbers have 16 bits; a proposed glyph beyond that range counts as missing and is not
  // cut down to a wrong number.
  return glyphIndex < kNoGlyph ? uint16_t(glyphIndex) : kNoGlyph;
}

bool TFontAnalysis::HasGlyphForCharacter(uint32_t character) {
  return GetGlyphForCharacter(character) != kNoGlyph;
}

// Looks for the value in the framework's font map and then, if it is not there, as a character.
uint16_t TFontAnalysis::GetGlyphForValue(uint32_t value) {
  if (!valueIndexBuilt_) {
    valueIndexBuilt_ = true;
    if (fontMap_ && fontMap_->vChars) {
      // The walk runs from the last glyph to the first, so the lowest glyph wins for a shared
      // value. Negative entries are left out.
      for (uint32_t g = fontMap_->glyphCount; g-- > 0;)
        if (fontMap_->vChars[g] >= 0) glyphByValue_[fontMap_->vChars[g]] = uint16_t(g);
    }
  }
  auto it = glyphByValue_.find(int32_t(value));
  // The map's keys are signed, so a larger value would turn negative in the cast; it is treated as
  // not found.
  if (value <= 0x7FFFFFFF && it != glyphByValue_.end()) return it->second;
  return GetGlyphForCharacter(value);
}

bool TFontAnalysis::IsCharacterPresent(uint32_t value) {
  GetGlyphForValue(0);  // builds the index
  if (value <= 0x7FFFFFFF && glyphByValue_.count(int32_t(value))) return true;
  return HasGlyphForCharacter(value);
}

uint32_t TFontAnalysis::GetUnicodeForGlyph(uint16_t glyph) {
  // The reverse of the numbering in GetGlyphForCharacter: glyphs past the font's count are read
  // from the new records.
  if (glyph >= glyphCount_ && glyph - glyphCount_ < newGlyphs_.GetCount())
    return newGlyphs_.GetEntry(glyph - glyphCount_).GetUnicode();
  return charGlyphs_.FindCharacter(glyph);
}

// Gives U+ notation for a character without a glyph, and otherwise the glyph's name, or its number
// if it has no name.
std::string TFontAnalysis::GetGlyphRefForChar(uint32_t character) {
  uint16_t glyph = GetGlyphForCharacter(character);
  if (glyph == kNoGlyph) return UPlus(character);
  if (!HasPostGlyphNames()) return Decimal(glyph);
  if (glyph >= glyphCount_) return GetGlyphName(glyph);
  const std::string* name = PostName(glyph);
  return name ? *name : Decimal(glyph);
}

// The character stands in only when the font has no glyph names at all. A single unnamed glyph in
// a named font is shown by number, as is a proposed glyph.
std::string TFontAnalysis::FormatGlyphLabel(uint16_t glyph) {
  if (glyph < glyphCount_) {
    if (HasPostGlyphNames()) {
      const std::string* name = PostName(glyph);
      if (name) return *name;
    } else {
      uint32_t unicode = GetUnicodeForGlyph(glyph);
      if (unicode != kNoCharacter) return UPlus(unicode);
    }
  }
  return Decimal(glyph);
}

// Describes a glyph of the font; a number outside the font or its map gives a default record. The
// mirror comes from the character pairs first, and a match by name, tried later, replaces it.
TGlyphData TFontAnalysis::GetGlyphData(uint16_t glyph) {
  if (glyph >= glyphCount_ || !fontMap_ || glyph >= fontMap_->glyphCount) return TGlyphData();
  uint32_t unicode = fontMap_->unicodes ? fontMap_->unicodes[glyph] : kNoCharacter;
  const std::string* name = HasPostGlyphNames() ? PostName(glyph) : nullptr;
  TGlyphData record(glyph, unicode, 0, name ? name->c_str() : nullptr, false, false);
  record.SetPropertiesAndMirrorGlyphcode(fontMap_->classes ? fontMap_->classes[glyph] : 0,
                                         kNoGlyph);
  for (const MirrorPairEntry* e = kMirrorPairs; e->character != kTableEnd; ++e) {
    if (e->character != unicode) continue;
    // The mirror character is used as an index into the map's array, so it must lie inside the
    // code space.
    if (e->mirror < kCodeSpaceSize && fontMap_->glyphsByVChar) {
      uint16_t mirror = fontMap_->glyphsByVChar[e->mirror];
      if (mirror != kNoGlyph) record.SetMirrorGlyph(mirror);
    }
    break;
  }
  if (name) {
    size_t at = name->find("_mirror");
    if (at != std::string::npos) {
      // The link works both ways: "summation_mirror" finds "summation" here, while the branch
      // below leads from the base to its mirror if the character is listed as unpaired.
      uint16_t mirror = GetGlyphForName(name->substr(0, at));
      if (mirror != kNoGlyph) record.SetMirrorGlyph(mirror);
    } else {
      for (const uint32_t* c = kUnpairedMirrored; *c != kTableEnd; ++c) {
        if (*c != unicode) continue;
        uint16_t mirror = GetGlyphForName(*name + "_mirror");
        if (mirror != kNoGlyph) record.SetMirrorGlyph(mirror);
        break;
      }
    }
  }
  return record;
}

// ---- glyph-name database values ------------------------------------------------------------

uint32_t TFontAnalysis::NamedValue(std::string name, const char* suffix) {
  // Names the lookup does not take give kNoCharacter, which callers read as not found.
  if (!IsPlainAsciiName(name)) return kNoCharacter;
  USNBlock usn;
  ClearUSN(&usn);
  if (suffix && *suffix) {
    // With a suffix the name is first resolved without it; the standard name of that value plus
    // the suffix is then looked up. The inner call has no suffix, so the recursion is one level
    // deep.
    uint32_t plain = NamedValue(name, nullptr);
    char standard[kFrameworkNameSize] = {};
    KolmStandardGlyphNameForUnicode(plain, standard, &usn);
    ThrowIfFailed(&usn);
    name = std::string(standard) + suffix;
  }
  KolmGlyphLookupResult result{};
  KolmGlyphLookup(name.c_str(), &result, &usn);
  ThrowIfFailed(&usn);
  uint32_t value = kNoCharacter;
  // The database has priority. Only a name it does not know is read as hexadecimal, so "2044"
  // becomes 0x2044; the digit test beforehand keeps stoul from throwing.
  if (result.found) value = result.vChar;
  else if (IsHexName(name)) value = uint32_t(std::stoul(name, nullptr, 16));
  Trace("Glyph name \"%s\" ==> virtual character 0x%08X\n", name.c_str(), value);
  return value;
}

uint32_t TFontAnalysis::GetPieceCharacter(const KolmPlistValue* entry, const char* suffix) {
  return NamedValue(PieceName(entry), suffix);
}

uint32_t TFontAnalysis::GetNamedCharacter(const char* name, const char* suffix) {
  // A null name becomes an empty one, which NamedValue answers with kNoCharacter.
  return NamedValue(name ? name : "", suffix);
}

bool TFontAnalysis::HasGlyphForName(const char* name, const char* suffix) {
  return IsCharacterPresent(GetNamedCharacter(name, suffix));
}

bool TFontAnalysis::HasGlyphForEntry(const KolmPlistValue* entry, const char* suffix) {
  return IsCharacterPresent(GetPieceCharacter(entry, suffix));
}

// Asks whether the name is in the glyph-name database, not whether the font has a glyph for it.
bool TFontAnalysis::VirtualCharacterExists(const KolmPlistValue* entry, const char* suffix) {
  std::string name = PieceName(entry);
  if (name.empty()) return false;
  USNBlock usn;
  ClearUSN(&usn);
  if (suffix && *suffix) {
    uint32_t plain = GetPieceCharacter(entry, nullptr);
    if (plain != kNoCharacter) {
      char standard[kFrameworkNameSize] = {};
      uint8_t known = KolmStandardGlyphNameForUnicode(plain, standard, &usn);
      ThrowIfFailed(&usn);
      name = standard;
      if (known) {
        name += suffix;
        // Names with this suffix are looked up in lower case: "A" becomes "A.small" and then
        // "a.small".
        if (std::strcmp(suffix, ".small") == 0)
          for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        Trace("Synthesized glyph name '%s'\n", name.c_str());
      }
    }
  }
  KolmGlyphLookupResult result{};
  KolmGlyphLookup(name.c_str(), &result, &usn);
  ThrowIfFailed(&usn);
  Trace("vChar named \"%s\" %s\n", name.c_str(), result.found ? "exists" : "does not exist");
  return result.found != 0;
}

// The name getters below end here: value to glyph to name, with a decimal number when the glyph
// has no name.
std::string TFontAnalysis::GetValueGlyphName(uint32_t value) {
  std::string name = GetGlyphName(GetGlyphForValue(value));
  Trace("Virtual character 0x%08X ==> glyph name \"%s\"\n", value, name.c_str());
  return name;
}

std::string TFontAnalysis::GetEntryGlyphName(const KolmPlistValue* entry, const char* suffix) {
  return GetValueGlyphName(GetPieceCharacter(entry, suffix));
}

std::string TFontAnalysis::GetGlyphNameForName(const char* name, const char* suffix) {
  return GetValueGlyphName(GetNamedCharacter(name, suffix));
}

// ---- the rest of the queries ---------------------------------------------------------------

std::string TFontAnalysis::GetPostScriptName() {
  USNBlock usn;
  ClearUSN(&usn);
  // A font without a 'name' table has no PostScript name either.
  uint8_t hasNames = KolmFontHasTable(GetFont(), kolm::tag::name, &usn);
  ThrowIfFailed(&usn);
  if (!hasNames) return {};
  uint32_t index = 0;
  // The first call, without a buffer, only gives the length; the second fills a string of that
  // size.
  uint32_t length =
      KolmFindFontNameAsUTF8(GetFont(), kPostScriptNameCode, 0, 0, 0, nullptr, &index, &usn);
  ThrowIfFailed(&usn);
  if (length == 0) return {};
  std::string name(length, '\0');
  KolmFindFontNameAsUTF8(GetFont(), kPostScriptNameCode, 0, 0, 0, name.data(), &index, &usn);
  ThrowIfFailed(&usn);
  // Cuts the string at its first null, in case the length includes a terminator.
  return name.substr(0, std::strlen(name.c_str()));
}

KolmFixed TFontAnalysis::GetAdvanceWidth(uint16_t glyph, USNBlock* usn) {
  KolmLongMetrics metrics{};
  KolmGetHMTXMetrics(GetFont(), glyph, &metrics, usn);
  // Converts to 16.16 fixed point: an advance of 600 becomes 0x02580000. The cast comes first so
  // that the shift is done on an unsigned value.
  return KolmFixed(uint32_t(metrics.advance) << 16);
}

KolmFixed TFontAnalysis::GetAdvanceForCharacter(uint32_t character, USNBlock* usn) {
  return GetAdvanceWidth(GetGlyphForCharacter(character), usn);
}

KolmFixed TFontAnalysis::GetAdvanceForValue(uint32_t value, USNBlock* usn) {
  return GetAdvanceWidth(GetGlyphForValue(value), usn);
}

// Looks at the font's own mapping only, and only at the block U+0600 to U+06FF; characters the
// analysis adds do not count.
bool TFontAnalysis::HasArabicCharacters() const {
  for (uint32_t i = 0; i < charGlyphs_.GetCount(); ++i) {
    uint32_t c = charGlyphs_.GetEntry(i).GetCharacter();
    if (c >= 0x0600 && c <= 0x06FF) return true;
  }
  return false;
}

// Like the Arabic test, this reads the font's own mapping and stops at the first syllable found.
bool TFontAnalysis::HasHangulSyllables() const {
  for (uint32_t i = 0; i < charGlyphs_.GetCount(); ++i) {
    uint32_t c = charGlyphs_.GetEntry(i).GetCharacter();
    if (c >= kHangulFirst && c <= kHangulLast) return true;
  }
  return false;
}

}  // namespace kolminspect
