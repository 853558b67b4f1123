// The metamorphosis tracer: its trace of a compiled ligature, the same glyphs through 'mort',
// HarfBuzz's glyphs for every test font with 'morx', and the machine rules the trace shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Kolm.h"
#include "MorphCompilerFixture.h"
#include "MorphParser.h"
#include "RunProgram.h"
#include "SfntFixture.h"
#include "TestSupport.h"

namespace {

using namespace morxfixture;
using shapebench::FeaturePair;
using shapebench::GlyphRecord;

// The UTF-16 units the tracer reads, closed by kTextEnd. The tracer's entry points take no length,
// so a text without that last unit would be read past its end.
std::vector<uint16_t> Utf16(const std::u32string& text) {
  std::vector<uint16_t> units;
  for (char32_t c : text) {
    if (c > 0xFFFF) {
      // A character above U+FFFF becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
      // high bits, 0x3D, give 0xD83D, and its low ten bits, 0x200, give 0xDE00. The low half needs
      // no subtraction, since 0x10000 has no bits in the low ten.
      units.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(uint16_t(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(uint16_t(c));
    }
  }
  units.push_back(shapebench::kTextEnd);
  return units;
}

// The same text as UTF-8 for HarfBuzz's side of the comparison, with no end mark. U+00E9 takes the
// two-byte branch: 0xC0 | 3 and 0x80 | 0x29, so C3 A9.
std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// What one traced run leaves behind: the text it wrote and the code of its USNBlock, 0 when
// nothing was reported.
struct Traced {
  std::string trace;
  int32_t code;
};

// Runs the tracer with the requested feature pairs and hands back the status unchecked, so that
// each test can state the code it expects.
Traced Trace(KmemHandle font, const std::u32string& text,
             const std::vector<FeaturePair>& features = {}) {
  std::ostringstream out;
  USNBlock usn;
  ClearUSN(&usn);
  const std::vector<uint16_t> units = Utf16(text);
  shapebench::TraceMetamorphosis(font, uint32_t(features.size()), features.data(), units.data(),
                                 out, &usn);
  return {out.str(), usn.code};
}

// The glyphs left after a run with no features requested. Deleted glyphs stay in the run's records
// as kDeletedGlyph and are dropped here unless keepDeleted is set. A status other than 0 fails the
// calling test, but the glyphs are still returned.
std::vector<uint16_t> FinalGlyphs(KmemHandle font, const std::u32string& text,
                                  bool keepDeleted = false) {
  USNBlock usn;
  ClearUSN(&usn);
  const std::vector<uint16_t> units = Utf16(text);
  std::vector<uint16_t> glyphs;
  for (const GlyphRecord& record : shapebench::RunMetamorphosis(font, 0, nullptr, units.data(), &usn)) {
    if (keepDeleted || record.glyph != shapebench::kDeletedGlyph) glyphs.push_back(record.glyph);
  }
  EXPECT_EQ(usn.code, 0);
  return glyphs;
}

// The text after the last line that starts with marker.
std::string After(const std::string& trace, const std::string& marker) {
  // The search goes backwards, so a heading that occurs for several subtables yields the last
  // one's text. A marker that is absent gives an empty string, which no expected glyph list
  // equals.
  const size_t at = trace.rfind(marker);
  return at == std::string::npos ? std::string() : trace.substr(at + marker.size());
}

// Every character the font's Unicode 'cmap' maps, in code order.
std::u32string MappedCharacters(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  const uint32_t encoding = KolmFindFontUnicodeEncoding(font, &usn);
  uint32_t count = 0;
  uint16_t format = 0;
  KolmCGEntry* map = KolmMakeCGArrayFromFont(font, encoding, &count, &format, &usn);
  std::u32string text;
  // A null array ends the loop at once and gives an empty text, whatever the count says.
  for (uint32_t i = 0; map && i < count; ++i) text += char32_t(map[i].charCode);
  // The array belongs to the caller and was allocated by the library, so it goes back through the
  // library's own release call.
  KmemDisposePtr(map, &usn);
  return text;
}

// ---- a 'morx' made in code ----

Bytes Lookup8(uint16_t first, const std::vector<uint16_t>& values) {
  // A format 8 lookup, a trimmed array: the format, the first glyph, the count, then one value for
  // each consecutive glyph. It takes 6 bytes and 2 more a value, so three values make 12 bytes.
  kolmtest::BigEndian b;
  b.U16(8).U16(first).U16(uint16_t(values.size()));
  for (uint16_t v : values) b.U16(v);
  return b;
}

// A feature entry in its stored order. When its type and setting are requested, the chain's flags
// are ANDed with disable and then ORed with enable, so a disable of 0xFFFFFFFF clears nothing.
struct FeatureEntryBytes {
  uint16_t type, setting;
  uint32_t enable, disable;
};

// One chain of subtables (type and coverage bits, flags, body after the 12-byte header).
struct SubtableBytes {
  uint32_t coverage, flags;
  Bytes body;
};

// A version 2 'morx' with a single chain. The flags of a subtable are matched against the chain's
// flags, which start as defaultFlags, to decide whether it runs.
Bytes Morx(uint32_t defaultFlags, const std::vector<FeatureEntryBytes>& features,
           const std::vector<SubtableBytes>& subtables) {
  kolmtest::BigEndian chain;
  // The chain's length counts its own 16-byte header, 12 bytes a feature entry, and each subtable
  // with its header. Two features and two subtables of 8-byte bodies give 16 + 24 + 2 * 20 = 80.
  // It must agree with what is written below, as readers use it to bound the chain.
  size_t length = 16 + 12 * features.size();
  for (const SubtableBytes& s : subtables) length += 12 + s.body.size();
  chain.U32(defaultFlags).U32(uint32_t(length)).U32(uint32_t(features.size()));
  chain.U32(uint32_t(subtables.size()));
  for (const FeatureEntryBytes& f : features) chain.U16(f.type).U16(f.setting).U32(f.enable).U32(f.disable);
  for (const SubtableBytes& s : subtables) {
    // The stored subtable length includes these 12 header bytes; the next subtable is found by
    // adding it to the start of this one.
    chain.U32(uint32_t(12 + s.body.size())).U32(s.coverage).U32(s.flags);
    // The string is built from a range, not from a pointer, so zero bytes in the body do not cut
    // it short.
    chain.Bytes(std::string(s.body.begin(), s.body.end()));
  }
  kolmtest::BigEndian table;
  table.U16(2).U16(0).U32(1);
  Bytes out = table;
  out.insert(out.end(), chain.bytes().begin(), chain.bytes().end());
  return out;
}

// A state table of five classes (class 4: the glyphs a, b and c) with its rows and entries
// (new state, flags) and nothing after them.
Bytes StateTableBody(const std::vector<std::vector<uint16_t>>& rows,
                     const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
  const Bytes classes = Lookup8(kA, {4, 4, 4});
  // Offsets count from the start of the body, whose header is four 32-bit fields, 16 bytes. The
  // class lookup takes 12, so the state array starts at 28.
  const uint32_t stateArray = 16 + uint32_t(classes.size());
  // Every row must have exactly five cells of two bytes, or this offset misses the entries. Four
  // rows take 40 bytes, which puts the entry table at 68.
  const uint32_t entryTable = stateArray + uint32_t(rows.size() * 5 * 2);
  kolmtest::BigEndian b;
  // Classes 0 to 3 are the format's own (end of text, out of bounds, deleted glyph, end of line),
  // so the first class a table can give its glyphs is 4. A cell holds an entry index, and the new
  // state in an entry is a row index.
  b.U32(5).U32(16).U32(stateArray).U32(entryTable);
  b.Bytes(std::string(classes.begin(), classes.end()));
  for (const auto& row : rows)
    for (uint16_t cell : row) b.U16(cell);
  for (auto [state, flags] : entries) b.U16(state).U16(flags);
  return b;
}

// The pieces of the trace are looked for one by one, which leaves their order open; the closing
// glyph list is compared whole.
TEST(MorphParser, LigatureTrace) {
  Font font;
  ASSERT_EQ(Compile(font, HeaderText{"Ligatures", 1, "Common Ligatures", 2}.Text("LigatureList") +
                              "List\n\tff\tf f\n")
                .code,
            0);
  const Traced traced = Trace(font.get(), U"ff");
  EXPECT_EQ(traced.code, 0);
  for (const char* line :
       {"##################################################\n"
        "Parsing metamorphosis actions, featureCount == 0\nUnicode string:\n"
        "\t0 U+0066 LATIN SMALL LETTER F\n",
        "Executing chain 0 of 1\n", "\tFlags match; executing\n", "Parsing a ligature table\n",
        "\nState\tGlyphID\tClass\tNew state\tPush\tAdvance\tPerform action\tAction index\n",
        "\nAction table\nGlyph\tDelta\tTotal\tNew glyph\n"}) {
    EXPECT_NE(traced.trace.find(line), std::string::npos) << line << "\n" << traced.trace;
  }
  // The ligature replaces the first f and the second stays in its place as DEL, so the positions
  // still match those of the text.
  EXPECT_EQ(After(traced.trace, "Glyphs:\n"),
            "\t0\t7/ff\n\t1\tDEL\n##################################################\n")
      << traced.trace;

  // The same ligature from the 'mort' ligature compiler gives the same glyphs; its action
  // offsets are byte offsets from the start of the state table.
  USNBlock usn;
  ClearUSN(&usn);
  // The builder's calls depend on this order: the chain is opened before its ligature table is
  // compiled, and chain and table are finished before they are written to the font. All share one
  // USNBlock, checked once the builder is disposed of.
  KmemHandle builder = InitMorphTables(kGlyphCount, &usn);
  NewChain(builder, 1, &usn);
  LigInput input{};
  input.componentCount = 2;
  input.components[0] = input.components[1] = kF;
  input.ligature = kFF;
  CompileLigTable(builder, 1, 1, &input, 0, nullptr, 0, &usn);
  DumpChain(builder, &usn);
  DumpMorphTable(builder, &usn);
  Font mortFont;
  EXPECT_EQ(WriteMorphTable(mortFont.get(), builder, &usn), 1);
  DisposeMorphTables(builder, &usn);
  ASSERT_EQ(usn.code, 0);
  // With no 'morx' in the font, the trace below can come only from the 'mort' just written.
  ASSERT_EQ(mortFont.Table("morx"), Bytes{});
  const Traced mort = Trace(mortFont.get(), U"ff");
  EXPECT_EQ(After(mort.trace, "Glyphs:\n"), After(traced.trace, "Glyphs:\n"));
  const std::string actions = After(mort.trace, "Glyph\tDelta\tTotal\tNew glyph\n");
  ASSERT_FALSE(actions.empty()) << mort.trace;
  // The text starts at the first action row, so the delta is what follows its first tab; stoi
  // stops at the next one. An odd delta fails whatever its sign, since -3 % 2 is -1.
  const size_t delta = actions.find('\t') + 1;
  EXPECT_EQ(std::stoi(actions.substr(delta)) % 2, 0) << actions;
}

TEST(MorphParser, TestFontsShapeAsHarfBuzzDoes) {
  std::vector<std::string> names = kolmtest::TestFontNames({".ttf"});
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("TestMORX") && n != "aat-morx.ttf"; });
  // Guards against a missing or thinned font folder, with which the loop below would pass having
  // compared little or nothing.
  ASSERT_GE(names.size(), 16u);
  for (const std::string& name : names) {
    const Bytes bytes = kolmtest::ReadFile(kolmtest::DataPath("fonts/" + name));
    fixture::MemoryFont font(bytes);
    ASSERT_NE(font.get(), nullptr) << name;
    // All the mapped characters form one run, so neighbouring codes also exercise the contextual
    // and ligature subtables.
    const std::u32string text = MappedCharacters(font.get());
    EXPECT_EQ(FinalGlyphs(font.get(), text), Shape(bytes, Utf8(text))) << name;
  }
}

// A font read once serves run after run with the results and traces of runs that read it anew.
TEST(MorphParser, PreparedFontServesManyRuns) {
  for (const char* name : {"TestMORXFourteen.ttf", "TestMORXEighteen.ttf", "aat-morx.ttf"}) {
    fixture::MemoryFont font(kolmtest::ReadFile(kolmtest::DataPath(std::string("fonts/") + name)));
    ASSERT_NE(font.get(), nullptr) << name;
    const shapebench::MorphFont prepared(font.get());
    const std::u32string mapped = MappedCharacters(font.get());
    const std::u32string reversed(mapped.rbegin(), mapped.rend());
    // The first text comes round again after another one, so anything a run left behind in the
    // prepared font would show as a difference.
    for (const std::u32string& text : {mapped, reversed, mapped}) {
      const std::vector<uint16_t> units = Utf16(text);
      USNBlock usn;
      ClearUSN(&usn);
      std::vector<uint16_t> glyphs;
      for (const GlyphRecord& record : shapebench::RunMetamorphosis(prepared, 0, nullptr, units.data(), &usn)) {
        if (record.glyph != shapebench::kDeletedGlyph) glyphs.push_back(record.glyph);
      }
      EXPECT_EQ(usn.code, 0) << name;
      // FinalGlyphs and Trace take the font handle and not the prepared font, which makes them the
      // fresh reading to compare with.
      EXPECT_EQ(glyphs, FinalGlyphs(font.get(), text)) << name;
      std::ostringstream out;
      shapebench::TraceMetamorphosis(prepared, 0, nullptr, units.data(), out, &usn);
      EXPECT_EQ(out.str(), Trace(font.get(), text).trace) << name;
    }
  }
}

TEST(MorphParser, FontWithoutMetamorphosis) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  fixture::MemoryFont font(kolmtest::ReadFile(path));
  const Traced traced = Trace(font.get(), U"Ab");
  EXPECT_EQ(traced.code, 0);
  // The whole trace is compared: without a metamorphosis table there is no chain section, and the
  // glyphs are the ones the 'cmap' gives.
  EXPECT_EQ(traced.trace,
            "##################################################\n"
            "Parsing metamorphosis actions, featureCount == 0\nUnicode string:\n"
            "\t0 U+0041 LATIN CAPITAL LETTER A\n\t1 U+0062 LATIN SMALL LETTER B\n"
            "Glyphs:\n\t0\t36/A\n\t1\t69/b\n"
            "##################################################\n");
}

TEST(MorphParser, FlagsAndFeatures) {
  // A chain whose default flags leave every subtable off.
  Font off;
  HeaderText header{"Ligatures", 1, "Common Ligatures", 2};
  header.isDefault = false;
  ASSERT_EQ(Compile(off, header.Text("LigatureList") + "List\n\tff\tf f\n").code, 0);
  const Traced skipped = Trace(off.get(), U"ff");
  EXPECT_NE(skipped.trace.find("\tFlags don't match; skipping\n"), std::string::npos);
  EXPECT_EQ(skipped.trace.find("\tFlags match; executing\n"), std::string::npos);

  // One requested pair matches two feature entries: both apply, in order, so both swash
  // subtables run (a -> b, then b -> c).
  const Bytes morx = Morx(0, {{1, 2, 0x1, 0xFFFFFFFF}, {1, 2, 0x2, 0xFFFFFFFF}},
                          {{4, 0x1, Lookup8(kA, {kB})}, {4, 0x2, Lookup8(kB, {kC})}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  // Starting from flags 0, the first entry gives 0x1 and the second 0x3, so the masks of both
  // subtables match. Stopping at the first matching entry would leave the glyph at b.
  const std::vector<FeaturePair> pair = {{1, 2}};
  const Traced both = Trace(font.get(), U"a", pair);
  EXPECT_NE(both.trace.find("\t1/2\n"), std::string::npos);
  EXPECT_EQ(After(both.trace, "Glyphs:\n"),
            "\t0\t3/c\n##################################################\n");
  // With no feature requested the flags stay 0, neither subtable runs and a is unchanged.
  EXPECT_EQ(After(Trace(font.get(), U"a").trace, "Glyphs:\n"),
            "\t0\t1/a\n##################################################\n");
}

TEST(MorphParser, DescendingRearrangementMirrorsItsVerb) {
  // Walking c, b, a: c marks the first glyph, a the last with "Ax->xA". Read from the other end
  // the range is a b c and the verb "xD->Dx": c a b (not b c a).
  const std::vector<std::vector<uint16_t>> rows = {
      {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 3}};
  // Rows 0 and 1 are the start states, and a glyph there takes entry 1: mark first (0x8000), go to
  // row 2. Row 2 takes entry 4, which just moves to row 3. Row 3 takes entry 3: mark last (0x2000)
  // with verb 1, "Ax->xA", and back to row 0.
  const std::vector<std::pair<uint16_t, uint16_t>> entries = {
      {0, 0}, {2, 0x8000}, {0, 0}, {0, 0x2000 | 1}, {3, 0}};
  // Coverage bit 0x40000000 makes the subtable walk the glyphs from last to first; its type, in
  // the low bits, is 0 for rearrangement.
  const Bytes morx = Morx(1, {}, {{0x40000000, 1, StateTableBody(rows, entries)}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  EXPECT_EQ(FinalGlyphs(font.get(), U"abc"), (std::vector<uint16_t>{kC, kA, kB}));
  const Traced traced = Trace(font.get(), U"abc");
  EXPECT_NE(traced.trace.find("Parsing a rearrangement table\n"), std::string::npos);
  // The trace names the verb as the entry stores it, not the mirrored one that was applied.
  EXPECT_NE(traced.trace.find("\tno\tyes\tyes\tAx->xA\n"), std::string::npos) << traced.trace;

  // The same subtable ascending: a marks the first glyph, c the last: "Ax->xA" gives b c a.
  const Bytes ascending = Morx(1, {}, {{0, 1, StateTableBody(rows, entries)}});
  Font forward(Tables({{kolmtest::Tag("morx"), ascending}}));
  EXPECT_EQ(FinalGlyphs(forward.get(), U"abc"), (std::vector<uint16_t>{kB, kC, kA}));
}

TEST(MorphParser, MachinesThatNeverAdvanceAreCut) {
  // Entry 1 returns to state 1 with 0x4000, do not advance, so the same glyph selects the same
  // entry for ever. The step limit ends the subtable, and the run still reports 0.
  const Bytes morx = Morx(1, {}, {{0, 1, StateTableBody({{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
                                                         {{0, 0}, {1, 0x4000}})}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  const Traced traced = Trace(font.get(), U"ab");
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\tToo many steps without advancing; subtable ended\n"),
            std::string::npos);
}

TEST(MorphParser, LoneSurrogatesAreRefused) {
  Font font;
  // A low surrogate with no high one before it, a high one at the end of the text, and a high one
  // followed by an ordinary character.
  const std::vector<std::vector<uint16_t>> texts = {{0x61, 0xDC00, 0xFFFF}, {0x61, 0xD800, 0xFFFF},
                                                    {0xD800, 0x61, 0xFFFF}};
  for (const auto& text : texts) {
    std::ostringstream out;
    USNBlock usn;
    ClearUSN(&usn);
    shapebench::TraceMetamorphosis(font.get(), 0, nullptr, text.data(), out, &usn);
    EXPECT_EQ(usn.code, -76);
    // The text is refused before the first line is written, so not even the opening rule of the
    // trace appears.
    EXPECT_EQ(out.str(), "");
  }
  // A pair is one character.
  EXPECT_NE(Trace(font.get(), U"\U0001F600").trace.find("\t0 U+1F600 GRINNING FACE\n"),
            std::string::npos);
}

TEST(MorphParser, DamagedStateTablesEndTheirSubtable) {
  // An entry index past the entry table.
  const Bytes morx = Morx(1, {}, {{0, 1, StateTableBody({{0, 0, 0, 0, 9}, {0, 0, 0, 0, 9}},
                                                         {{0, 0}})}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  const Traced traced = Trace(font.get(), U"ab");
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\tSubtable data out of range; subtable ended\n"),
            std::string::npos);
}

}  // namespace
