// The font analysis run on small fonts made in memory: needed characters, decompositions, new
// glyphs, legacy round trips, name queries and the noncontextual MIF sections.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FontAnalysis.h"
#include "KolmInspectExceptions.h"
#include "InspectFixtures.h"
#include "LogCapture.h"
#include "PostFixture.h"

namespace kolminspect {
namespace {

using inspecttest::Hhea;
using inspecttest::Hmtx;
using inspecttest::Post2Names;
using postfixture::Bytes;
using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// A format 0 (byte) subtable: the codes given map to their glyphs, the rest to glyph 0.
Bytes Format0(const Pairs& pairs) {
  std::vector<uint8_t> glyphs(256, 0);
  // Codes index a table of 256 entries without a check, so they must be below 256. Glyph numbers
  // are cut to one byte, so they must be too.
  for (const auto& p : pairs) glyphs[p.first] = uint8_t(p.second);
  kolmtest::BigEndian b;
  // The length 262 is the 6 bytes of the three header fields plus the 256 glyph bytes.
  b.U16(0).U16(262).U16(0);
  for (uint8_t g : glyphs) b.U8(g);
  return b;
}

// A format 12 subtable of single-character groups.
Bytes Format12(const std::vector<std::pair<uint32_t, uint16_t>>& pairs) {
  kolmtest::BigEndian b;
  // The header takes 16 bytes and each group 12, so one pair gives a length of 28. Groups are
  // written in the order given, and the format wants them sorted by character.
  b.U16(12).U16(0).U32(uint32_t(16 + 12 * pairs.size())).U32(0).U32(uint32_t(pairs.size()));
  for (const auto& p : pairs) b.U32(p.first).U32(p.first).U32(p.second);
  return b;
}

// The parts of a test font that vary between tests. Glyph numbers in the cmap, names in post and
// entries in advances all have to agree with the glyph count, which includes glyph 0.
struct FontSpec {
  std::vector<postfixture::Subtable> cmap;
  Bytes post;  // empty: none
  uint16_t glyphs;
  std::vector<uint16_t> advances;  // empty: no 'hhea' and 'hmtx'
};

// A font object with a list entry of its own, as the driver hands one to the analysis.
class AnalysedFont {
 public:
  explicit AnalysedFont(const FontSpec& spec) {
    std::vector<kolmtest::SfntTable> tables =
        postfixture::Tables(spec.glyphs, spec.post, postfixture::Cmap(spec.cmap));
    if (!spec.advances.empty()) {
      // The count in 'hhea' is the number of advances written to 'hmtx', so the two tables must be
      // built from the same vector.
      tables.push_back({kolmtest::Tag("hhea"), Hhea(uint16_t(spec.advances.size()))});
      tables.push_back({kolmtest::Tag("hmtx"), Hmtx(spec.advances)});
    }
    font_ = std::make_unique<postfixture::Font>(tables);
    // The entry only borrows the font that font_ owns, so an entry, or a copy of one, must not be
    // used after this object is gone.
    entry_.font = font_->get();
    entry_.kind = kKolmEntryDataForkFont;
  }
  KolmFontListEntry* entry() { return &entry_; }

 private:
  std::unique_ptr<postfixture::Font> font_;
  KolmFontListEntry entry_{};
};

// Looks through the whole list, because a glyph can have decompositions of several kinds. A match
// needs the same pieces in the same order and number; a longer or shorter list does not count.
bool HasDecomposition(TFontAnalysis& analysis, uint16_t glyph, int32_t kind,
                      const std::vector<uint16_t>& pieces) {
  for (uint32_t i = 0; i < analysis.CountDecompositions(); ++i) {
    TDecomposition d = analysis.GetDecomposition(i);
    if (d.GetGlyph() != glyph || d.GetKind() != kind) continue;
    std::vector<uint16_t> have;
    // Pieces end at the first empty slot, or at kMaxPieces when all slots are filled. They are
    // 16-bit units, so a character above U+FFFF takes two of them.
    for (uint32_t p = 0; p < kMaxPieces && !d.IsPieceEmpty(p); ++p) have.push_back(d.GetPiece(p));
    if (have == pieces) return true;
  }
  return false;
}

// A font with e and e acute but no combining acute: U+00E9 decomposes to U+0065 U+0301, and the
// second piece is what the analysis finds lacking.
FontSpec LatinE() {
  return {{{0, 3, postfixture::Format4({{0x65, 1}, {0xE9, 2}})}},
          Post2Names({".notdef", "e", "eacute"}),
          3,
          {}};
}

TEST(FontAnalysis, NeededMarkBecomesANewGlyphNamedFromTheTable) {
  inspecttest::LogCapture log(true);
  gSettings.newGlyphs = true;
  AnalysedFont font(LatinE());
  TFontAnalysis analysis(font.entry());
  EXPECT_TRUE(HasDecomposition(analysis, 2, kFullDecomposition, {0x65, 0x301}));
  ASSERT_EQ(analysis.CountNewGlyphs(), 1u);
  EXPECT_EQ(analysis.GetNewGlyph(0).GetUnicode(), 0x301u);
  EXPECT_EQ(analysis.GetNewGlyph(0).GetName(), "acutecomb");
  // New glyphs are numbered on from the font's own. With glyphs 0 to 2 in the font, the first new
  // one is 3, which equals the glyph count.
  EXPECT_EQ(analysis.GetGlyphForCharacter(0x301), analysis.GetGlyphCount());
  EXPECT_EQ(analysis.GetUnicodeForGlyph(uint16_t(analysis.GetGlyphCount())), 0x301u);
  // The new glyph copies glyph 0; glyph 0 keeps its own name all the same.
  EXPECT_EQ(analysis.GetGlyphName(uint16_t(analysis.GetGlyphCount())), "acutecomb");
  EXPECT_EQ(analysis.GetGlyphName(0), ".notdef");
  EXPECT_EQ(analysis.GetGlyphRefForChar(0x301), "acutecomb");
  // U+0302 has no glyph and nothing in this font needs it, so the reference falls back to the code
  // point instead of a name.
  EXPECT_EQ(analysis.GetGlyphRefForChar(0x302), "U+0302");
  EXPECT_EQ(analysis.GetGlyphForName("eacute"), 2);
  EXPECT_NE(log.Take().find("Adding U+0301 (used to build U+00E9)\n"), std::string::npos);

  // A second analysis of the same font with the setting off proposes nothing, so U+0301 stays
  // without a glyph.
  gSettings.newGlyphs = false;
  TFontAnalysis without(font.entry());
  EXPECT_EQ(without.CountNewGlyphs(), 0u);
  EXPECT_EQ(without.GetGlyphForCharacter(0x301), kNoGlyph);
}

TEST(FontAnalysis, FullDecompositionGoesThroughPiecesTheFontHas) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  // U+1E69 is U+1E63 plus U+0307, and U+1E63 is s plus U+0323. The first font has a glyph for
  // U+1E63, so that piece is expanded further and three pieces result. The second has none, so the
  // expansion stops at two.
  struct Case {
    Pairs pairs;
    std::vector<uint16_t> pieces;
  } cases[] = {
      {{{0x1E63, 2}, {0x1E69, 1}}, {0x73, 0x323, 0x307}},
      {{{0x1E69, 1}}, {0x1E63, 0x307}},
  };
  for (const Case& c : cases) {
    AnalysedFont font({{{0, 3, postfixture::Format4(c.pairs)}}, {}, 3, {}});
    TFontAnalysis analysis(font.entry());
    EXPECT_TRUE(HasDecomposition(analysis, 1, kFullDecomposition, c.pieces)) << c.pairs.size();
    // Without a glyph for U+1E63 its own pieces are not needed through it.
    EXPECT_EQ(analysis.HasGlyphForCharacter(0x323), c.pairs.size() == 2) << c.pairs.size();
  }
}

TEST(FontAnalysis, NewGlyphsCopyAPartnerOrAPlainGlyph) {
  inspecttest::LogCapture log;
  AnalysedFont font({{{0, 3, postfixture::Format4({{0x41, 1}, {0x2D9, 2}})}},
                     Post2Names({".notdef", "A", "dotaccent"}),
                     3,
                     {}});
  TFontAnalysis analysis(font.entry());
  struct Case {
    uint32_t character;
    uint16_t copied;
    const char* name;
  } cases[] = {
      {0x0307, 2, "dotaccentcmb"},  // the plain accent's glyph
      {0xF8F0, 1, nullptr},     // private use without a partner copies glyph 1
      {0x0302, 0, "circumflexcmb"},  // no "circumflex" glyph
  };
  for (const Case& c : cases) {
    // The record is asked for directly, so the choice of the copied glyph shows without a composed
    // character in the font that needs the mark.
    TGlyphData record = analysis.MakeNewGlyphData(c.character);
    EXPECT_EQ(record.GetGlyph(), c.copied) << std::hex << c.character;
    // A null name in the table means that the name is left unchecked for that case.
    if (c.name) { EXPECT_EQ(record.GetName(), c.name); }
  }
}

TEST(FontAnalysis, HangulSyllableInAFontWithoutGlyphNames) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  AnalysedFont font({{{0, 3, postfixture::Format4({{0xAC01, 1}})}},
                     postfixture::PostHeader(0x00030000),
                     2,
                     {}});
  TFontAnalysis analysis(font.entry());
  // U+AC01 is the second syllable of the block: the first leading consonant, the first vowel and
  // the first trailing consonant, which gives U+1100, U+1161 and U+11A8. The font has none of the
  // three, so they become glyphs 2, 3 and 4.
  EXPECT_TRUE(HasDecomposition(analysis, 1, kFullDecomposition, {0x1100, 0x1161, 0x11A8}));
  EXPECT_EQ(analysis.GetGlyphForCharacter(0x1100), 2);
  EXPECT_EQ(analysis.GetGlyphForCharacter(0x1161), 3);
  EXPECT_EQ(analysis.GetGlyphForCharacter(0x11A8), 4);
  ASSERT_EQ(analysis.CountNewGlyphs(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(analysis.GetNewGlyph(i).GetCloneFlag());
    EXPECT_FALSE(analysis.GetNewGlyph(i).GetMirrorFlag());
  }
  EXPECT_FALSE(analysis.HasPostGlyphNames());
  EXPECT_EQ(analysis.GetGlyphName(1), "1");
  EXPECT_EQ(analysis.GetGlyphForName("A"), kNoGlyph);
  EXPECT_FALSE(analysis.GlyphNameExists("1"));
  EXPECT_EQ(analysis.FormatGlyphLabel(1), "U+AC01");
  EXPECT_TRUE(analysis.HasHangulSyllables());
  EXPECT_FALSE(analysis.HasArabicCharacters());
}

TEST(FontAnalysis, SupplementaryDecompositionMarksScalarsNotSurrogates) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  AnalysedFont font({{{0, 4, Format12({{0x1D15E, 1}})}}, Post2Names({".notdef", "halfnote"}), 2,
                     {}});
  TFontAnalysis analysis(font.entry());
  // U+1D15E decomposes to U+1D157 and U+1D165, stored as surrogate pairs. For U+1D157, the offset
  // 0xD157 from 0x10000 splits into 0x34 and 0x157, giving D834 DD57.
  EXPECT_TRUE(HasDecomposition(analysis, 1, kFullDecomposition, {0xD834, 0xDD57, 0xD834, 0xDD65}));
  std::vector<uint32_t> proposed;
  for (uint32_t i = 0; i < analysis.CountNewGlyphs(); ++i)
    proposed.push_back(analysis.GetNewGlyph(i).GetUnicode());
  // Each pair must be joined again before a glyph is proposed. Taking the units singly would ask
  // for glyphs for D834, DD57 and DD65, which are not characters.
  EXPECT_EQ(proposed, (std::vector<uint32_t>{0x1D157, 0x1D165}));
}

TEST(FontAnalysis, CloneAndMirrorOfAnUnpairedMirroredCharacter) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  // U+2211 is mirrored in right-to-left text but has no partner character to show instead, so a
  // clone and a mirrored copy of its own glyph are needed.
  FontSpec spec{{{0, 3, postfixture::Format4({{0x2211, 1}})}},
                Post2Names({".notdef", "summation"}),
                2,
                {500, 700}};
  AnalysedFont font(spec);
  TFontAnalysis analysis(font.entry());
  ASSERT_EQ(analysis.CountNewGlyphs(), 2u);
  bool sawClone = false, sawMirror = false;
  for (uint32_t i = 0; i < 2; ++i) {
    TGlyphData g = analysis.GetNewGlyph(i);
    EXPECT_EQ(g.GetGlyph(), 1);
    // The offset is the advance of glyph 1, 700 units, as a 16.16 fixed-point number.
    EXPECT_EQ(g.GetOffset(), 700 << 16);
    // The two records are told apart by name, so their order does not matter. Each must carry its
    // own flag and not the other one.
    if (g.GetName() == "summation_clone") sawClone = g.GetCloneFlag() && !g.GetMirrorFlag();
    if (g.GetName() == "summation_mirror") sawMirror = g.GetMirrorFlag() && !g.GetCloneFlag();
  }
  EXPECT_TRUE(sawClone);
  EXPECT_TRUE(sawMirror);

  // Now the font brings its own summation_mirror as glyph 2. Names, glyph count and advances are
  // changed together to keep the three tables in step.
  spec.post = Post2Names({".notdef", "summation", "summation_mirror"});
  spec.glyphs = 3;
  spec.advances = {500, 700, 700};
  AnalysedFont mirrored(spec);
  TFontAnalysis again(mirrored.entry());
  EXPECT_EQ(again.CountNewGlyphs(), 0u);
  // The existing mirror names its partner.
  EXPECT_EQ(again.GetGlyphData(1).GetMirrorGlyph(), 2);
  EXPECT_EQ(again.GetGlyphData(2).GetMirrorGlyph(), 1);
}

TEST(FontAnalysis, AFontWithoutAUnicodeCmapIsRefused) {
  inspecttest::LogCapture log;
  AnalysedFont font({{{1, 0, Format0({{0x41, 1}})}}, {}, 2, {}});
  testing::internal::CaptureStderr();
  // The handler for the derived exception has to come before the one for its base, or the base
  // handler would take both and a framework failure would pass as the expected refusal.
  try {
    TFontAnalysis analysis(font.entry());
    ADD_FAILURE() << "analysed";
  } catch (const TKolmInspectKolmException&) {
    ADD_FAILURE() << "not a framework failure";
  } catch (const TKolmInspectException&) {
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "##### ERROR:  The font has no Unicode cmap!\n");
}

// A Unicode subtable and Macintosh Roman subtables mapping 0x8E (e acute).
FontSpec WithMacRoman(const Pairs& unicode, const std::vector<Pairs>& roman) {
  FontSpec spec{{{0, 3, postfixture::Format4(unicode)}}, {}, 5, {}};
  // Each entry of roman becomes a further (1, 0) subtable behind the Unicode one, in the order
  // given, so a test can let two of them disagree about the same code.
  for (const Pairs& pairs : roman) spec.cmap.push_back({1, 0, Format0(pairs)});
  return spec;
}

TEST(FontAnalysis, LegacyRoundTripAddsOrMarksTheCharacter) {
  inspecttest::LogCapture log(true);
  gSettings.newGlyphs = true;
  AnalysedFont font(WithMacRoman({{0x41, 1}}, {{{0x41, 1}, {0x8E, 2}}}));
  {
    // With legacy encodings off, the Roman subtable adds nothing: glyph 2 is mapped from 0x8E, yet
    // U+00E9 has no glyph, and no converter is created.
    TFontAnalysis analysis(font.entry());
    EXPECT_EQ(analysis.GetGlyphForCharacter(0xE9), kNoGlyph);
    EXPECT_EQ(log.Take().find("Creating a Text Encoding Converter"), std::string::npos);
  }
  gSettings.legacyEncodings = true;
  {
    TFontAnalysis analysis(font.entry());
    EXPECT_EQ(analysis.GetGlyphForCharacter(0xE9), 2);
    // The pair must be entered in both directions, from character to glyph and from glyph to
    // character.
    EXPECT_EQ(analysis.GetCharGlyphArray().FindCharacter(2), 0xE9u);
    // The decomposing pass reads the legacy glyph as e + combining acute.
    EXPECT_TRUE(HasDecomposition(analysis, 2, kFullDecomposition, {0x65, 0x301}));
    EXPECT_NE(log.Take().find("Creating a Text Encoding Converter"), std::string::npos);
  }
  // Another character already uses the glyph: U+00E9 is needed instead.
  AnalysedFont shared(WithMacRoman({{0x41, 1}, {0x42, 2}}, {{{0x8E, 2}}}));
  TFontAnalysis analysis(shared.entry());
  // Glyph 2 already belongs to U+0042, so the font's own map is left alone and U+00E9 gets a new
  // glyph, numbered from the glyph count upwards.
  EXPECT_EQ(analysis.GetCharGlyphArray().FindGlyph(0xE9), kNoGlyph);
  uint16_t proposed = analysis.GetGlyphForCharacter(0xE9);
  ASSERT_NE(proposed, kNoGlyph);
  EXPECT_GE(proposed, analysis.GetGlyphCount());
  EXPECT_EQ(analysis.GetUnicodeForGlyph(proposed), 0xE9u);
  EXPECT_NE(log.Take().find("Adding U+00E9 (needed for 0x8E in encoding 2)"), std::string::npos);
}

TEST(FontAnalysis, ALaterLegacyGlyphReplacesTheRoundTripPairInBothOrders) {
  inspecttest::LogCapture log;
  gSettings.legacyEncodings = true;
  // Both Roman subtables map 0x8E, the first to glyph 2 and the second to glyph 3.
  AnalysedFont font(WithMacRoman({{0x41, 1}}, {{{0x8E, 2}}, {{0x8E, 3}}}));
  TFontAnalysis analysis(font.entry());
  const TCharGlyphArray& map = analysis.GetCharGlyphArray();
  EXPECT_EQ(map.FindGlyph(0xE9), 3);
  EXPECT_EQ(map.FindCharacter(3), 0xE9u);
  // The reverse entry of the replaced glyph has to go too, or glyph 2 would still claim U+00E9
  // while the character leads to glyph 3.
  EXPECT_EQ(map.FindCharacter(2), kNoCharacter);
}

TEST(FontAnalysis, ScriptWithoutAConverterIsReportedAndTheRunGoesOn) {
  inspecttest::LogCapture log;
  gSettings.legacyEncodings = true;
  // The Thai subtable is put between the Unicode and the Roman one, so the Roman subtable still
  // lies ahead when the conversion fails.
  FontSpec spec = WithMacRoman({{0x41, 1}}, {{{0x8E, 2}}});
  // Macintosh script 21 (Thai) has no converter here.
  spec.cmap.insert(spec.cmap.begin() + 1, {1, 21, Format0({{0xA1, 3}})});
  AnalysedFont font(spec);
  TFontAnalysis analysis(font.entry());
  EXPECT_NE(log.Take().find("could not create a conversion path"), std::string::npos);
  // Glyph 2 comes from the Roman subtable, which shows that the failure skipped one subtable and
  // did not end the pass.
  EXPECT_EQ(analysis.GetGlyphForCharacter(0xE9), 2);
}

TEST(FontAnalysis, FamilyScriptLimitsTheMacintoshSubtablesUnderL) {
  inspecttest::LogCapture log;
  gSettings.legacyEncodings = true;
  gSettings.familyScriptOnly = true;
  AnalysedFont font(WithMacRoman({{0x41, 1}}, {{{0x8E, 2}}}));
  struct Case {
    uint16_t kind;
    int16_t family;
    uint16_t glyph;
  } cases[] = {
      {kKolmEntryDataForkFont, 0, 2},          // no family: never filtered
      {kKolmEntrySuitcaseMemory, 128, 2},      // a Roman family
      {kKolmEntrySuitcaseMemory, 0x4000, kNoGlyph},  // a Japanese family
  };
  for (const Case& c : cases) {
    // The copy shares the font object and differs only in kind and family, so a different result
    // comes from the filter alone.
    KolmFontListEntry entry = *font.entry();
    entry.kind = c.kind;
    // The family ID is set only for the suitcase kind, the one whose part of u holds it. Family
    // IDs from 0x4000 up are divided among the non-Roman scripts, and Japanese comes first.
    if (c.kind == kKolmEntrySuitcaseMemory) entry.u.suitcase.familyID = c.family;
    TFontAnalysis analysis(&entry);
    EXPECT_EQ(analysis.GetCharGlyphArray().FindGlyph(0xE9), c.glyph) << c.family;
  }
}

TEST(FontAnalysis, GlyphDataNamesTheMirrorPartner) {
  inspecttest::LogCapture log;
  AnalysedFont font({{{0, 3, postfixture::Format4({{0x28, 1}, {0x29, 2}, {0x41, 3}})}},
                     Post2Names({".notdef", "parenleft", "parenright", "A"}),
                     4,
                     {}});
  TFontAnalysis analysis(font.entry());
  EXPECT_EQ(analysis.GetGlyphData(1).GetMirrorGlyph(), 2);
  EXPECT_EQ(analysis.GetGlyphData(2).GetMirrorGlyph(), 1);
  EXPECT_EQ(analysis.GetGlyphData(3).GetMirrorGlyph(), kNoGlyph);
  EXPECT_EQ(analysis.GetGlyphData(3).GetName(), "A");
  EXPECT_EQ(analysis.GetGlyphData(3).GetUnicode(), 0x41u);
  // The font has glyphs 0 to 3, so 4 is the first number out of range. It gives a record without a
  // glyph.
  EXPECT_EQ(analysis.GetGlyphData(4).GetGlyph(), kNoGlyph);
}

TEST(FontAnalysis, NamedCharactersReadFourHexDigitsOnly) {
  inspecttest::LogCapture log;
  AnalysedFont font(LatinE());
  TFontAnalysis analysis(font.entry());
  // Hex digits of either case are read, and one bad character spoils the whole name: "00G1" gives
  // 0xFFFF and not the value of its leading digits.
  struct Case {
    const char* name;
    uint32_t value;
  } cases[] = {{"0041", 0x41}, {"00e9", 0xE9}, {"zzzq", 0xFFFF}, {"00G1", 0xFFFF}};
  for (const Case& c : cases) {
    // Names the glyph-name database knows answer its value; the hex reading is the fallback.
    KolmGlyphLookupResult known{};
    USNBlock usn;
    ClearUSN(&usn);
    KolmGlyphLookup(c.name, &known, &usn);
    // A name found in the database would not reach the hex reading, so such a case says nothing
    // about it and is skipped.
    if (known.found) continue;
    EXPECT_EQ(analysis.GetNamedCharacter(c.name, nullptr), c.value) << c.name;
  }
  EXPECT_EQ(analysis.GetNamedCharacter("eacute", nullptr), 0xE9u);
  EXPECT_TRUE(analysis.HasGlyphForName("eacute", nullptr));
}

TEST(FontAnalysis, SmallCapsSectionPairsPlainAndFormGlyphs) {
  inspecttest::LogCapture log;
  // The form glyph a.small has no character of its own, so it can be paired with a only through
  // its name.
  AnalysedFont font({{{0, 3, postfixture::Format4({{0x61, 1}})}},
                     Post2Names({".notdef", "a", "a.small"}),
                     3,
                     {}});
  TFontAnalysis analysis(font.entry());
  inspecttest::StreamCapture out;
  analysis.WriteSmallCapsMIF(out.file());
  EXPECT_EQ(out.Take(),
            "\nType\tNoncontextual\nName\tLetter Case\nNamecode\t3\nSetting\tSmall Caps\n"
            "Settingcode\t3\nDefault\tno\nOrientation\tHV\nForward\tyes\nExclusive\tyes\n"
            "a\ta.small\n");
  // No name here marks an old-style figure, so the section is left out entirely, header included.
  analysis.WriteOldStyleFiguresMIF(out.file());
  EXPECT_EQ(out.Take(), "");
}

// The installed fonts the suite's packages bring; skipped where they are missing.
void AnalyseInstalledFont(const char* path, bool legacy) {
  // The skip returns from this helper only, so a test that calls it twice still makes the second
  // call.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  gSettings.legacyEncodings = legacy;
  KolmFileRef ref = postfixture::FileRef(path);
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSRefToFontList(&ref, 1, &count, &usn);
  ASSERT_TRUE(list && count > 0 && usn.code == 0);
  {
    // The inner block ends the analysis before the list is disposed of, because the analysis was
    // built on an entry of that list.
    TFontAnalysis analysis(&list[0]);
    EXPECT_GT(analysis.CountDecompositions(), 0u);
    for (uint32_t i = 0; i < analysis.CountNewGlyphs(); ++i) {
      uint32_t u = analysis.GetNewGlyph(i).GetUnicode();
      // Over a large real font, this catches a surrogate half taken for a character of its own.
      EXPECT_FALSE(u >= 0xD800 && u <= 0xDFFF) << std::hex << u;
    }
  }
  KolmDisposeFontList(list, count, &usn);
}

TEST(FontAnalysisInstalled, DejaVuSans) {
  // Run once without and once with legacy encodings, so both paths see the same font.
  AnalyseInstalledFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false);
  AnalyseInstalledFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true);
}

TEST(FontAnalysisInstalled, WenQuanYiZenHei) {
  // The file is a collection, and only the first font in its list is analysed.
  AnalyseInstalledFont("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", false);
}

}  // namespace
}  // namespace kolminspect
