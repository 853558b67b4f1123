// The metamorphosis tracer: its trace of a compiled ligature, the same glyphs through 'mort',
// the published shaping cases of the 'morx' test fonts, HarfBuzz's glyphs and clusters for every
// test font with 'morx' over many texts, and the machines' rules (marks, the ligature stack,
// directions, the growth bound, feature flags) on fixtures, checked against HarfBuzz.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <hb.h>

#include "GlyphNames.h"
#include "Kolm.h"
#include "MetamorphosisFixtures.h"
#include "MorphCompilerFixture.h"
#include "MorphTrace.h"
#include "AatFixtures.h"
#include "PostFixture.h"
#include "RunProgram.h"
#include "SfntFixture.h"
#include "TestSupport.h"
#include "TextLayout.h"

namespace {

using namespace morxfixture;
using kolm::trace::FeaturePair;
using kolm::trace::GlyphRecord;

std::vector<uint16_t> Utf16(const std::u32string& text) {
  return kolmtest::UTF16Units(text, kolm::trace::kTextEnd);
}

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

struct Traced {
  std::string trace;
  int32_t code;
};

Traced Trace(KmemHandle font, const std::u32string& text,
             const std::vector<FeaturePair>& features = {}) {
  std::ostringstream out;
  USNBlock usn;
  ClearUSN(&usn);
  const std::vector<uint16_t> units = Utf16(text);
  kolm::trace::TraceMetamorphosis(font, uint32_t(features.size()), features.data(), units.data(),
                                 out, &usn);
  return {out.str(), usn.code};
}

std::vector<uint16_t> FinalGlyphs(KmemHandle font, const std::u32string& text,
                                  bool keepDeleted = false) {
  USNBlock usn;
  ClearUSN(&usn);
  const std::vector<uint16_t> units = Utf16(text);
  std::vector<uint16_t> glyphs;
  for (const GlyphRecord& record : kolm::trace::RunMetamorphosis(font, 0, nullptr, units.data(), &usn)) {
    if (keepDeleted || record.glyph != kolm::trace::kDeletedGlyph) glyphs.push_back(record.glyph);
  }
  EXPECT_EQ(usn.code, 0);
  return glyphs;
}

// The text after the last line that starts with marker.
std::string After(const std::string& trace, const std::string& marker) {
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
  for (uint32_t i = 0; map && i < count; ++i) text += char32_t(map[i].charCode);
  KmemDisposePtr(map, &usn);
  return text;
}

// ---- a 'morx' made in code ----

Bytes Lookup8(uint16_t first, const std::vector<uint16_t>& values) {
  kolmtest::BigEndian b;
  b.U16(8).U16(first).U16(uint16_t(values.size()));
  for (uint16_t v : values) b.U16(v);
  return b;
}

struct FeatureEntryBytes {
  uint16_t type, setting;
  uint32_t enable, disable;
};

// One chain of subtables (type and coverage bits, flags, body after the 12-byte header).
struct SubtableBytes {
  uint32_t coverage, flags;
  Bytes body;
};

Bytes Morx(uint32_t defaultFlags, const std::vector<FeatureEntryBytes>& features,
           const std::vector<SubtableBytes>& subtables) {
  kolmtest::BigEndian chain;
  size_t length = 16 + 12 * features.size();
  for (const SubtableBytes& s : subtables) length += 12 + s.body.size();
  chain.U32(defaultFlags).U32(uint32_t(length)).U32(uint32_t(features.size()));
  chain.U32(uint32_t(subtables.size()));
  for (const FeatureEntryBytes& f : features) chain.U16(f.type).U16(f.setting).U32(f.enable).U32(f.disable);
  for (const SubtableBytes& s : subtables) {
    chain.U32(uint32_t(12 + s.body.size())).U32(s.coverage).U32(s.flags);
    chain.Bytes(std::string(s.body.begin(), s.body.end()));
  }
  kolmtest::BigEndian table;
  table.U16(2).U16(0).U32(1);
  Bytes out = table;
  out.insert(out.end(), chain.bytes().begin(), chain.bytes().end());
  return out;
}

// A state-table subtable body: the glyphs from a on get the classes given, the rows one cell a
// class, the entries as their words (new state, flags, then the subtable type's own), and the
// type's tables after them, their offsets in the header after the four state-table fields.
Bytes Machine(const std::vector<uint16_t>& classes, const std::vector<std::vector<uint16_t>>& rows,
              const std::vector<std::vector<uint16_t>>& entries, const std::vector<Bytes>& tables = {}) {
  const Bytes lookup = Lookup8(kA, classes);
  const uint32_t header = 16 + 4 * uint32_t(tables.size());
  const uint32_t stateArray = header + uint32_t(lookup.size());
  const uint32_t entryTable = stateArray + uint32_t(rows.size() * rows[0].size() * 2);
  uint32_t at = entryTable;
  for (const auto& entry : entries) at += uint32_t(entry.size() * 2);
  kolmtest::BigEndian b;
  b.U32(uint32_t(rows[0].size())).U32(header).U32(stateArray).U32(entryTable);
  for (const Bytes& table : tables) {
    b.U32(at);
    at += uint32_t(table.size());
  }
  b.Bytes(std::string(lookup.begin(), lookup.end()));
  for (const auto& row : rows)
    for (uint16_t cell : row) b.U16(cell);
  for (const auto& entry : entries)
    for (uint16_t word : entry) b.U16(word);
  for (const Bytes& table : tables) b.Bytes(std::string(table.begin(), table.end()));
  return b;
}

// A state table of five classes (class 4: the glyphs a, b and c) with its rows and entries
// (new state, flags) and nothing after them.
Bytes StateTableBody(const std::vector<std::vector<uint16_t>>& rows,
                     const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
  std::vector<std::vector<uint16_t>> words;
  for (auto [state, flags] : entries) words.push_back({state, flags});
  return Machine({4, 4, 4}, rows, words);
}

// The rules' fixtures give a, b, c and d classes 4 to 7; a row is the entry for every class
// but those named.
constexpr uint16_t kClassA = 4, kClassB = 5, kClassC = 6;
const std::vector<uint16_t> kLetterClasses = {4, 5, 6, 7};
std::vector<uint16_t> Row(const std::vector<std::pair<uint16_t, uint16_t>>& cells) {
  std::vector<uint16_t> row(8, 0);
  for (auto [glyphClass, entry] : cells) row[glyphClass] = entry;
  return row;
}

Bytes Words16(const std::vector<uint16_t>& words) {
  kolmtest::BigEndian b;
  for (uint16_t w : words) b.U16(w);
  return b;
}

Bytes Words32(const std::vector<uint32_t>& words) {
  kolmtest::BigEndian b;
  for (uint32_t w : words) b.U32(w);
  return b;
}

// A contextual subtable's substitution tables: offsets, then the lookups.
Bytes Substitutions(const std::vector<Bytes>& lookups) {
  kolmtest::BigEndian b;
  uint32_t at = uint32_t(4 * lookups.size());
  for (const Bytes& lookup : lookups) {
    b.U32(at);
    at += uint32_t(lookup.size());
  }
  for (const Bytes& lookup : lookups) b.Bytes(std::string(lookup.begin(), lookup.end()));
  return b;
}

TEST(MorphTrace, LigatureTrace) {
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
  EXPECT_EQ(After(traced.trace, "Glyphs:\n"),
            "\t0\t7/ff\n\t1\tDEL\n##################################################\n")
      << traced.trace;

  // The same ligature from the 'mort' ligature compiler gives the same glyphs; its action
  // offsets are byte offsets from the start of the state table.
  USNBlock usn;
  ClearUSN(&usn);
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
  ASSERT_EQ(mortFont.Table("morx"), Bytes{});
  const Traced mort = Trace(mortFont.get(), U"ff");
  EXPECT_EQ(After(mort.trace, "Glyphs:\n"), After(traced.trace, "Glyphs:\n"));
  const std::string actions = After(mort.trace, "Glyph\tDelta\tTotal\tNew glyph\n");
  ASSERT_FALSE(actions.empty()) << mort.trace;
  const size_t delta = actions.find('\t') + 1;
  EXPECT_EQ(std::stoi(actions.substr(delta)) % 2, 0) << actions;
}

// A test font as the published cases name it: the engine's font, its glyph names and its
// advances at 1000 units an em.
class PublishedFont {
 public:
  explicit PublishedFont(const std::string& path)
      : memory_(kolmtest::ReadFile(path)), layout_(kolm::platform::LayoutFont::Open(path, 0, 1000)) {
    if (memory_.get()) {
      morph_ = std::make_unique<kolm::trace::MorphFont>(memory_.get());
      names_.Reset(memory_.get());
    }
  }
  bool ok() const { return morph_ && layout_; }

  // The run as the cases write it: each glyph's name in visual order, "@x,y" after it where its
  // pen is not at the origin; deleted glyphs left out.
  std::string Run(const std::u32string& text) {
    const std::vector<uint16_t> units = Utf16(text);
    USNBlock usn;
    ClearUSN(&usn);
    const std::vector<GlyphRecord> records =
        kolm::trace::RunMetamorphosis(*morph_, 0, nullptr, units.data(), &usn);
    EXPECT_EQ(usn.code, 0);
    std::string out = "[";
    int32_t pen = 0;
    for (const GlyphRecord& record : records) {
      if (record.glyph == kolm::trace::kDeletedGlyph) continue;
      if (out.size() > 1) out += '|';
      std::string name;
      ClearUSN(&usn);
      if (!names_.Name(record.glyph, name, &usn)) name = std::to_string(record.glyph);
      out += name;
      if (pen != 0) out += "@" + std::to_string(pen) + ",0";
      pen += (layout_->GlyphAdvance(record.glyph) + 32) / 64;
    }
    return out + "]";
  }

 private:
  fixture::MemoryFont memory_;
  std::unique_ptr<kolm::platform::LayoutFont> layout_;
  std::unique_ptr<kolm::trace::MorphFont> morph_;
  kolm::tools::FontGlyphNames names_;
};

// The published cases of the 'morx' test fonts, one a line: the font (relative to the cases'
// folder), the shaper's options, the code points and the expected run ("*": any run, as long as
// the engine comes back). The options ask for the font's default settings at 1000 units an em.
TEST(MorphTrace, PublishedMorxCases) {
  const std::filesystem::path folder = kolmtest::DataPath("text-rendering-tests");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".tests") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::unique_ptr<PublishedFont>> fonts;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '@') continue;
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
      ASSERT_EQ(fields.size(), 4u) << line;
      const std::string path = (folder / fields[0]).lexically_normal().string();
      std::unique_ptr<PublishedFont>& font = fonts[path];
      if (!font) font = std::make_unique<PublishedFont>(path);
      ASSERT_TRUE(font->ok()) << path;
      std::u32string text;
      std::istringstream codes(fields[2]);
      for (std::string code; std::getline(codes, code, ',');) text += char32_t(std::stoul(code.substr(2), nullptr, 16));
      const std::string run = font->Run(text);
      if (fields[3] != "*") {
        EXPECT_EQ(run, fields[3]) << file.filename() << ": " << fields[2];
      }
      any = true;
    }
    EXPECT_TRUE(any) << file;
  }
}

// A glyph and its cluster, as HarfBuzz and the engine give them.
struct Shaped {
  uint16_t glyph;
  uint32_t cluster;
  bool operator==(const Shaped&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shaped& s) {
  return out << s.glyph << "@" << s.cluster;
}

// HarfBuzz's run of the text (UTF-16 clusters) in the direction and script its characters give,
// with the features; HarfBuzz runs 'morx' for a font without 'GSUB'.
std::vector<Shaped> HarfBuzzRun(hb_font_t* font, const std::u32string& text,
                                const std::vector<hb_feature_t>& features = {}) {
  const std::vector<uint16_t> units = Utf16(text);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, units.data(), int(units.size() - 1), 0, int(units.size() - 1));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, features.data(), unsigned(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  std::vector<Shaped> glyphs;
  for (unsigned i = 0; i < count; ++i) glyphs.push_back({uint16_t(info[i].codepoint), info[i].cluster});
  hb_buffer_destroy(buffer);
  return glyphs;
}

// The engine's run without its deleted glyphs.
std::vector<Shaped> EngineRun(const kolm::trace::MorphFont& font, const std::u32string& text,
                              const std::vector<FeaturePair>& features = {}) {
  const std::vector<uint16_t> units = Utf16(text);
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<Shaped> glyphs;
  for (const GlyphRecord& r : kolm::trace::RunMetamorphosis(font, uint32_t(features.size()), features.data(), units.data(), &usn)) {
    if (r.glyph != kolm::trace::kDeletedGlyph) glyphs.push_back({r.glyph, r.cluster});
  }
  EXPECT_EQ(usn.code, 0);
  return glyphs;
}

// HarfBuzz's font over bytes (which must outlive it).
class HarfBuzzFont {
 public:
  explicit HarfBuzzFont(const Bytes& bytes) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    font_ = hb_font_create(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  ~HarfBuzzFont() { hb_font_destroy(font_); }
  HarfBuzzFont(const HarfBuzzFont&) = delete;
  HarfBuzzFont& operator=(const HarfBuzzFont&) = delete;
  hb_font_t* get() const { return font_; }

 private:
  hb_font_t* font_;
};

// Texts over the characters: every one of one and two characters, then longer ones drawn by a
// fixed sequence, so that each run of the test sees the same texts.
std::vector<std::u32string> TextsOf(const std::u32string& characters, size_t longer) {
  std::vector<std::u32string> texts;
  for (char32_t a : characters) {
    texts.push_back({a});
    for (char32_t b : characters) texts.push_back({a, b});
  }
  uint32_t seed = 12345;
  for (size_t i = 0; i < longer; ++i) {
    std::u32string text;
    const size_t length = 3 + i % 14;
    for (size_t k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += characters[(seed >> 16) % characters.size()];
    }
    texts.push_back(text);
  }
  return texts;
}

// The glyphs and clusters of every test font with 'morx' over many texts of its characters are
// HarfBuzz's.
TEST(MorphTrace, TestFontsShapeAsHarfBuzzDoes) {
  std::vector<std::string> names = kolmtest::TestFontNames({".ttf"});
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("TestMORX") && n != "aat-morx.ttf"; });
  ASSERT_GE(names.size(), 16u);
  for (const std::string& name : names) {
    const Bytes bytes = kolmtest::ReadFile(kolmtest::DataPath("fonts/" + name));
    fixture::MemoryFont font(bytes);
    ASSERT_NE(font.get(), nullptr) << name;
    const kolm::trace::MorphFont engine(font.get());
    const HarfBuzzFont harfBuzz(bytes);
    // TestMORXFourteen's machine never moves on from E, rearranging at every step: the engine
    // ends such a subtable after a bound of steps, HarfBuzz after a budget of its own, so what
    // they leave differs (its published case asks only that shaping comes back).
    const bool endless = name == "TestMORXFourteen.ttf";
    size_t differ = 0;
    for (const std::u32string& text : TextsOf(MappedCharacters(font.get()), 400)) {
      if (endless && text.find(U'E') != std::u32string::npos) continue;
      const std::vector<Shaped> ours = EngineRun(engine, text), theirs = HarfBuzzRun(harfBuzz.get(), text);
      if (ours != theirs && ++differ <= 3) {
        ADD_FAILURE() << name << " " << Utf8(text) << "\n  engine:   " << ::testing::PrintToString(ours)
                      << "\n  HarfBuzz: " << ::testing::PrintToString(theirs);
      }
    }
    EXPECT_EQ(differ, 0u) << name;
  }
}

// A font read once serves run after run with the results and traces of runs that read it anew.
TEST(MorphTrace, PreparedFontServesManyRuns) {
  for (const char* name : {"TestMORXFourteen.ttf", "TestMORXEighteen.ttf", "aat-morx.ttf"}) {
    fixture::MemoryFont font(kolmtest::ReadFile(kolmtest::DataPath(std::string("fonts/") + name)));
    ASSERT_NE(font.get(), nullptr) << name;
    const kolm::trace::MorphFont prepared(font.get());
    const std::u32string mapped = MappedCharacters(font.get());
    const std::u32string reversed(mapped.rbegin(), mapped.rend());
    for (const std::u32string& text : {mapped, reversed, mapped}) {
      const std::vector<uint16_t> units = Utf16(text);
      USNBlock usn;
      ClearUSN(&usn);
      std::vector<uint16_t> glyphs;
      for (const GlyphRecord& record : kolm::trace::RunMetamorphosis(prepared, 0, nullptr, units.data(), &usn)) {
        if (record.glyph != kolm::trace::kDeletedGlyph) glyphs.push_back(record.glyph);
      }
      EXPECT_EQ(usn.code, 0) << name;
      EXPECT_EQ(glyphs, FinalGlyphs(font.get(), text)) << name;
      std::ostringstream out;
      kolm::trace::TraceMetamorphosis(prepared, 0, nullptr, units.data(), out, &usn);
      EXPECT_EQ(out.str(), Trace(font.get(), text).trace) << name;
    }
  }
}

TEST(MorphTrace, FontWithoutMetamorphosis) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  fixture::MemoryFont font(kolmtest::ReadFile(path));
  const Traced traced = Trace(font.get(), U"Ab");
  EXPECT_EQ(traced.code, 0);
  EXPECT_EQ(traced.trace,
            "##################################################\n"
            "Parsing metamorphosis actions, featureCount == 0\nUnicode string:\n"
            "\t0 U+0041 LATIN CAPITAL LETTER A\n\t1 U+0062 LATIN SMALL LETTER B\n"
            "Glyphs:\n\t0\t36/A\n\t1\t69/b\n"
            "##################################################\n");
}

TEST(MorphTrace, FlagsAndFeatures) {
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
  const std::vector<FeaturePair> pair = {{1, 2}};
  const Traced both = Trace(font.get(), U"a", pair);
  EXPECT_NE(both.trace.find("\t1/2\n"), std::string::npos);
  EXPECT_EQ(After(both.trace, "Glyphs:\n"),
            "\t0\t3/c\n##################################################\n");
  EXPECT_EQ(After(Trace(font.get(), U"a").trace, "Glyphs:\n"),
            "\t0\t1/a\n##################################################\n");
}

TEST(MorphTrace, DescendingRearrangementMirrorsItsVerb) {
  // Walking c, b, a: c marks the first glyph, a the last with "Ax->xA". Read from the other end
  // the range is a b c and the verb "xD->Dx": c a b (not b c a).
  const std::vector<std::vector<uint16_t>> rows = {
      {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 3}};
  const std::vector<std::pair<uint16_t, uint16_t>> entries = {
      {0, 0}, {2, 0x8000}, {0, 0}, {0, 0x2000 | 1}, {3, 0}};
  const Bytes morx = Morx(1, {}, {{0x40000000, 1, StateTableBody(rows, entries)}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  EXPECT_EQ(FinalGlyphs(font.get(), U"abc"), (std::vector<uint16_t>{kC, kA, kB}));
  const Traced traced = Trace(font.get(), U"abc");
  EXPECT_NE(traced.trace.find("Parsing a rearrangement table\n"), std::string::npos);
  EXPECT_NE(traced.trace.find("\tno\tyes\tyes\tAx->xA\n"), std::string::npos) << traced.trace;

  // The same subtable ascending: a marks the first glyph, c the last: "Ax->xA" gives b c a.
  const Bytes ascending = Morx(1, {}, {{0, 1, StateTableBody(rows, entries)}});
  Font forward(Tables({{kolmtest::Tag("morx"), ascending}}));
  EXPECT_EQ(FinalGlyphs(forward.get(), U"abc"), (std::vector<uint16_t>{kB, kC, kA}));
}

TEST(MorphTrace, MachinesThatNeverAdvanceAreCut) {
  const Bytes morx = Morx(1, {}, {{0, 1, StateTableBody({{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
                                                         {{0, 0}, {1, 0x4000}})}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  const Traced traced = Trace(font.get(), U"ab");
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\tToo many steps without advancing; subtable ended\n"),
            std::string::npos);
}

TEST(MorphTrace, LoneSurrogatesAreRefused) {
  Font font;
  const std::vector<std::vector<uint16_t>> texts = {{0x61, 0xDC00, 0xFFFF}, {0x61, 0xD800, 0xFFFF},
                                                    {0xD800, 0x61, 0xFFFF}};
  for (const auto& text : texts) {
    std::ostringstream out;
    USNBlock usn;
    ClearUSN(&usn);
    kolm::trace::TraceMetamorphosis(font.get(), 0, nullptr, text.data(), out, &usn);
    EXPECT_EQ(usn.code, -76);
    EXPECT_EQ(out.str(), "");
  }
  // A pair is one character.
  EXPECT_NE(Trace(font.get(), U"\U0001F600").trace.find("\t0 U+1F600 GRINNING FACE\n"),
            std::string::npos);
}

TEST(MorphTrace, DamagedStateTablesEndTheirSubtable) {
  // An entry index past the entry table.
  const Bytes morx = Morx(1, {}, {{0, 1, StateTableBody({{0, 0, 0, 0, 9}, {0, 0, 0, 0, 9}},
                                                         {{0, 0}})}});
  Font font(Tables({{kolmtest::Tag("morx"), morx}}));
  const Traced traced = Trace(font.get(), U"ab");
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\tSubtable data out of range; subtable ended\n"),
            std::string::npos);
}

// A fixture font (the compiler fixture's glyphs, with the tables given) as the engine and as
// HarfBuzz read it.
class BothFonts {
 public:
  explicit BothFonts(const std::vector<kolmtest::SfntTable>& extra)
      : bytes_(kolmtest::BuildSfnt(Tables(extra))), memory_(bytes_), engine_(memory_.get()), harfBuzz_(bytes_) {}
  KmemHandle font() const { return memory_.get(); }
  const kolm::trace::MorphFont& engine() const { return engine_; }
  hb_font_t* harfBuzz() const { return harfBuzz_.get(); }

 private:
  Bytes bytes_;
  fixture::MemoryFont memory_;
  kolm::trace::MorphFont engine_;
  HarfBuzzFont harfBuzz_;
};

std::vector<uint16_t> GlyphsOf(const std::vector<Shaped>& run) {
  std::vector<uint16_t> glyphs;
  for (const Shaped& s : run) glyphs.push_back(s.glyph);
  return glyphs;
}

// A 'cmap' for a to d and the Hebrew letters alef to dalet, both on the glyphs a to d.
kolmtest::SfntTable LatinAndHebrewCmap() {
  return {kolmtest::Tag("cmap"),
          postfixture::Cmap({{0, 3, postfixture::Format4({{'a', kA}, {'b', kB}, {'c', kC}, {'d', kD},
                                                          {0x05D0, kA}, {0x05D1, kB}, {0x05D2, kC},
                                                          {0x05D3, kD}})}})};
}

// One subtable, its text and the glyphs it must give in visual order (deleted ones left out).
struct RuleCase {
  const char* what;
  uint32_t coverage;  // type and coverage bits
  Bytes body;
  std::u32string text;
  std::vector<uint16_t> expected;
  bool harfBuzz = true;  // HarfBuzz shapes the text the same way (it runs one direction a text)
};

void CheckRules(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    const BothFonts font({LatinAndHebrewCmap(), {kolmtest::Tag("morx"), Morx(1, {}, {{c.coverage, 1, c.body}})}});
    EXPECT_EQ(GlyphsOf(EngineRun(font.engine(), c.text)), c.expected) << c.what;
    if (c.harfBuzz) {
      EXPECT_EQ(GlyphsOf(HarfBuzzRun(font.harfBuzz(), c.text)), c.expected) << c.what << " (HarfBuzz)";
    }
  }
}

constexpr uint16_t kNone = 0xFFFF;

// The marked glyph is the first one until an entry marks one; the end of text changes nothing
// until then.
TEST(MorphTrace, ContextualMarkStartsAtTheFirstGlyph) {
  const Bytes aToX = Substitutions({Lookup8(kA, {kX})}), cToZ = Substitutions({Lookup8(kC, {kZ})});
  const std::vector<std::vector<uint16_t>> atC(2, Row({{kClassC, 1}})), atEnd(2, Row({{0, 1}})),
      atEndMarkA(2, Row({{0, 1}, {kClassA, 2}}));
  CheckRules({
      {"change mark before any mark", 1, Machine(kLetterClasses, atC, {{0, 0, kNone, kNone}, {0, 0, 0, kNone}}, {aToX}),
       U"abc", {kX, kB, kC}},
      {"end of text, nothing marked", 1, Machine(kLetterClasses, atEnd, {{0, 0, kNone, kNone}, {0, 0, kNone, 0}}, {cToZ}),
       U"abc", {kA, kB, kC}},
      {"end of text after a mark", 1,
       Machine(kLetterClasses, atEndMarkA, {{0, 0, kNone, kNone}, {0, 0, kNone, 0}, {0, 0x8000, kNone, kNone}}, {cToZ}),
       U"abc", {kA, kB, kZ}},
  });
}

// Insertion marks: the first glyph until set; a marked insertion before the marked glyph leaves
// the mark on the first glyph inserted; a mark set with an insertion names the current glyph's
// place from before it.
TEST(MorphTrace, InsertionMarks) {
  const Bytes xy = Words16({kX, kY});
  constexpr uint16_t kMark = 0x8000, kCurrentBefore = 0x0800, kMarkedBefore = 0x0400, kOneCurrent = 1 << 5;
  CheckRules({
      {"marked insertion before any mark", 5,
       Machine(kLetterClasses, {Row({{kClassC, 1}}), Row({{kClassC, 1}})},
               {{0, 0, kNone, kNone}, {0, kMarkedBefore | 1, kNone, 0}}, {xy}),
       U"abc", {kX, kA, kB, kC}},
      {"the mark keeps its index", 5,
       Machine(kLetterClasses, std::vector(2, Row({{kClassA, 1}, {kClassB, 2}, {kClassC, 3}})),
               {{0, 0, kNone, kNone}, {0, kMark, kNone, kNone}, {0, kMarkedBefore | 1, kNone, 0},
                {0, kMarkedBefore | 1, kNone, 1}},
               {xy}),
       U"abc", {kY, kX, kA, kB, kC}},
      {"a mark set with an insertion", 5,
       Machine(kLetterClasses, std::vector(2, Row({{kClassA, 1}, {kClassC, 2}})),
               {{0, 0, kNone, kNone}, {0, kMark | kCurrentBefore | kOneCurrent, 0, kNone}, {0, 1, kNone, 1}}, {xy}),
       U"abc", {kX, kY, kA, kB, kC}},
  });
}

// An action list that takes more components than were pushed forms nothing and deletes nothing.
TEST(MorphTrace, LigatureStackUnderflow) {
  const std::vector<Bytes> tables = {Words32({0x00000000, 0x80000000}), Words16({0, 0, 1}), Words16({kX, kY})};
  const std::vector<std::vector<uint16_t>> rows(2, Row({{kClassA, 1}, {kClassB, 2}}));
  const Bytes pushed = Machine(kLetterClasses, rows, {{0, 0, 0}, {0, 0x8000, 0}, {0, 0xA000, 0}}, tables);
  const Bytes notPushed = Machine(kLetterClasses, rows, {{0, 0, 0}, {0, 0, 0}, {0, 0xA000, 0}}, tables);
  CheckRules({
      {"both components pushed", 2, pushed, U"ab", {kY}},
      {"one component pushed", 2, notPushed, U"ab", {kA, kB}},
  });
  const BothFonts font({{kolmtest::Tag("morx"), Morx(1, {}, {{2, 1, notPushed}})}});
  const Traced traced = Trace(font.font(), U"ab");
  EXPECT_NE(traced.trace.find("\tMore components taken than were pushed; action list ended, its deletions undone\n"),
            std::string::npos) << traced.trace;
}

// An action whose component, ligature or action index leads outside its table ends the list as
// if it had not begun past the last ligature stored: the components it deleted since come back and
// the machine goes on, as in HarfBuzz. In "bcc" (the case of the published test font MORX-41) b c
// form x, then the second c's list deletes c and reads x's component outside the table: x c stay.
TEST(MorphTrace, LigatureActionsOutOfRangeLoseNoGlyph) {
  auto offset = [](int32_t value) { return uint32_t(value) & 0x3FFFFFFF; };
  constexpr uint32_t kLast = 0x80000000;
  // Rows: a b pushed from the start; in state 2 (after b) a c pushes and runs the list at 0,
  // in state 3 (after that) at 2.
  const std::vector<std::vector<uint16_t>> rows = {Row({{kClassB, 1}}), Row({{kClassB, 1}}),
                                                   Row({{kClassC, 2}}), Row({{kClassC, 3}})};
  auto machine = [&](const std::vector<uint32_t>& actions, const std::vector<uint16_t>& components,
                     uint16_t secondList = 2) {
    return Machine(kLetterClasses, rows,
                   {{0, 0, 0}, {2, 0x8000, 0}, {3, 0xA000, 0}, {0, 0xA000, secondList}},
                   {Words32(actions), Words16(components), Words16({kX})});
  };
  // c: component 0 (value 0), then b: component 1 (value 0), last: ligature 0, x. The second list
  // the same over c and x.
  const std::vector<uint32_t> sound = {offset(-kC), kLast | offset(1 - kB), offset(-kC), kLast | offset(1 - kX)};
  std::vector<uint32_t> componentOut = sound;
  componentOut[3] = kLast | offset(1000);
  CheckRules({
      {"sound", 2, machine(sound, {0, 0}), U"bcc", {kX}},
      {"component index outside", 2, machine(componentOut, {0, 0}), U"bcc", {kX, kC}},
      {"ligature index outside", 2, machine(sound, {0, 5}), U"bc", {kB, kC}},
      {"action index outside", 2, machine(sound, {0, 0}, 400), U"bcc", {kX, kC}},
  });
  const BothFonts font({{kolmtest::Tag("morx"), Morx(1, {}, {{2, 1, machine(componentOut, {0, 0})}})}});
  const Traced traced = Trace(font.font(), U"bcc");
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\tAction, component or ligature index out of range; action list ended, its "
                              "deletions undone\n"),
            std::string::npos)
      << traced.trace;
  EXPECT_EQ(traced.trace.find("Subtable data out of range"), std::string::npos) << traced.trace;
}

// A font whose Unicode 'cmap' subtable has segments out of order or overlapping is not traced:
// one line names the subtable and the segments, and the run gives no glyphs.
TEST(MorphTrace, DamagedCharacterMapIsNamed) {
  const BothFonts font({{kolmtest::Tag("cmap"), postfixture::Cmap({{3, 1, postfixture::Format4Segments(
                                                                            {{'b', 'd', kB}, {'a', 'a', kA}})}})}});
  const Traced traced = Trace(font.font(), U"ab");
  EXPECT_EQ(traced.code, -18);
  EXPECT_EQ(traced.trace,
            "The 'cmap' subtable (platform 3, encoding 1, format 4) is damaged: its segments are out of order or "
            "overlap (segment 2, U+0061 to U+0061, does not begin after segment 1, U+0062 to U+0064); nothing "
            "traced\n");
  const std::vector<uint16_t> units = Utf16(U"ab");
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_TRUE(kolm::trace::RunMetamorphosis(font.engine(), 0, nullptr, units.data(), &usn).empty());
  EXPECT_EQ(usn.code, -18);
}

// A contextual subtable in which b after a becomes y.
Bytes YAfterA() {
  return Machine(kLetterClasses, {Row({{kClassA, 1}}), Row({{kClassA, 1}}), Row({{kClassA, 1}, {kClassB, 2}})},
                 {{0, 0, kNone, kNone}, {2, 0, kNone, kNone}, {0, 0, kNone, 0}},
                 {Substitutions({Lookup8(kB, {kY})})});
}

// A subtable takes the glyphs in logical order with the logical-order bit, else in the order
// they are laid out (left to right, the characters' order reversed for right-to-left text); the
// descending bit reverses either. The text's directions come from the bidirectional algorithm.
TEST(MorphTrace, DirectionAndCoverage) {
  const Bytes follow = YAfterA();
  const std::u32string latin = U"ab", hebrew = U"\u05D0\u05D1", mixed = U"ab \u05D0\u05D1";
  CheckRules({
      {"left to right, layout order", 1, follow, latin, {kA, kY}},
      {"left to right, logical order", 0x10000001, follow, latin, {kA, kY}},
      {"left to right, descending", 0x40000001, follow, latin, {kA, kB}},
      {"left to right, descending logical", 0x50000001, follow, latin, {kA, kB}},
      {"right to left, layout order", 1, follow, hebrew, {kB, kA}},
      {"right to left, logical order", 0x10000001, follow, hebrew, {kY, kA}},
      {"right to left, descending", 0x40000001, follow, hebrew, {kY, kA}},
      {"right to left, descending logical", 0x50000001, follow, hebrew, {kB, kA}},
      // Each run on its own; the blank (glyph 0) belongs to the left-to-right paragraph's run.
      {"mixed, layout order", 1, follow, mixed, {kA, kY, 0, kB, kA}, false},
      {"mixed, logical order", 0x10000001, follow, mixed, {kA, kY, 0, kY, kA}, false},
  });
  const BothFonts font({LatinAndHebrewCmap(), {kolmtest::Tag("morx"), Morx(1, {}, {{1, 1, follow}})}});
  const Traced traced = Trace(font.font(), mixed);
  for (const char* line : {"Run 0 of 2: characters 0 to 2, left to right\n",
                           "Run 1 of 2: characters 3 to 4, right to left\n",
                           "\tGlyphs taken from last to first\n"}) {
    EXPECT_NE(traced.trace.find(line), std::string::npos) << line << traced.trace;
  }
}

// A vertical-only subtable does not run on horizontal text, and the trace says so and why; one
// for either orientation runs. HarfBuzz, shaping horizontally, agrees on the glyphs.
TEST(MorphTrace, VerticalSubtablesSkipHorizontalText) {
  const Bytes follow = YAfterA();
  struct Case {
    uint32_t coverage;
    std::vector<uint16_t> expected;
    const char* line;
  };
  const std::vector<Case> cases = {
      {0x80000001, {kA, kB},
       "\tFlags match; skipping: the subtable is for vertical text only, and this text is horizontal\n"},
      {0xA0000001, {kA, kY}, "\tFlags match; executing\nParsing a contextual table\n"},
  };
  for (const Case& c : cases) {
    CheckRules({{"coverage", c.coverage, follow, U"ab", c.expected}});
    const BothFonts font({LatinAndHebrewCmap(), {kolmtest::Tag("morx"), Morx(1, {}, {{c.coverage, 1, follow}})}});
    const std::string trace = Trace(font.font(), U"ab").trace;
    EXPECT_NE(trace.find(std::string("Executing subtable 0 of 1\n") + c.line), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Parsing a contextual table") == std::string::npos, c.expected.back() == kB) << trace;
  }
}

// NotoSansMath-Regular maps its characters above U+FFFF through its (3,10) format 12 subtable:
// the tracer reads that subtable, not the BMP one, and gives every character of the font's map
// the glyph HarfBuzz gives it.
TEST(MorphTrace, CharactersAboveTheBasicPlane) {
  const Bytes bytes = kolmtest::ReadFile(kolmtest::DataPath("shapebench/NotoSansMath-Regular.ttf"));
  fixture::MemoryFont font(bytes);
  ASSERT_NE(font.get(), nullptr);
  const kolm::trace::MorphFont engine(font.get());
  ASSERT_EQ(engine.characterMapStatus().code, 0);
  const HarfBuzzFont harfBuzz(bytes);
  hb_set_t* characters = hb_set_create();
  hb_face_collect_unicodes(hb_font_get_face(harfBuzz.get()), characters);
  size_t count = 0, above = 0, differ = 0;
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(characters, &c);) {
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(harfBuzz.get(), c, &glyph);
    const std::vector<Shaped> ours = EngineRun(engine, std::u32string(1, char32_t(c)));
    ++count;
    above += c > 0xFFFF;
    if ((ours.size() != 1 || ours[0].glyph != glyph) && ++differ <= 3) {
      ADD_FAILURE() << "U+" << std::hex << c << ": " << ::testing::PrintToString(ours) << ", HarfBuzz "
                    << std::dec << glyph;
    }
  }
  hb_set_destroy(characters);
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(count, 2472u);
  EXPECT_GT(above, 1000u);

  const std::u32string text = U"A\U0001D400B";
  EXPECT_EQ(GlyphsOf(EngineRun(engine, text)), (std::vector<uint16_t>{1, 73, 81}));
  EXPECT_EQ(GlyphsOf(HarfBuzzRun(harfBuzz.get(), text)), (std::vector<uint16_t>{1, 73, 81}));
  const Traced traced = Trace(font.get(), text);
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\t1 U+1D400 MATHEMATICAL BOLD CAPITAL A\n"), std::string::npos) << traced.trace;
  EXPECT_NE(traced.trace.find("Glyphs:\n\t0\t1/A\n\t1\t73/"), std::string::npos) << traced.trace;
}

// In a right-to-left run a character with a mirror image shows the glyph of its mirror
// character when the font has one, before the tables run; left-to-right runs, and characters
// whose mirror the font lacks, keep their own glyphs. The font maps ( to x and ) to y.
TEST(MorphTrace, MirroredCharactersInRightToLeftRuns) {
  const auto cmap = [](bool closing) {
    std::vector<std::pair<uint16_t, uint16_t>> pairs = {{'(', kX}, {'a', kA}, {'b', kB}, {0x05D0, kA}, {0x05D1, kB}};
    if (closing) pairs.insert(pairs.begin() + 1, {')', kY});
    return kolmtest::SfntTable{kolmtest::Tag("cmap"), postfixture::Cmap({{0, 3, postfixture::Format4(pairs)}})};
  };
  // A swash subtable that changes c, which no text here holds.
  const kolmtest::SfntTable morx = {kolmtest::Tag("morx"), Morx(1, {}, {{4, 1, Lookup8(kC, {kZ})}})};
  struct Case {
    const char* what;
    bool closing;  // the font maps )
    std::u32string text;
    std::vector<uint16_t> expected;  // from the left
  } cases[] = {
      {"both in a right-to-left run", true, U"\u05D0(\u05D1)", {kX, kB, kY, kA}},
      // ( keeps its glyph; ) has none of its own and takes that of (.
      {"the mirror of ( missing", false, U"\u05D0(\u05D1)", {kX, kB, kX, kA}},
      {"left to right", true, U"a(b)", {kA, kX, kB, kY}},
  };
  for (const Case& c : cases) {
    const BothFonts font({cmap(c.closing), morx});
    EXPECT_EQ(GlyphsOf(EngineRun(font.engine(), c.text)), c.expected) << c.what;
    EXPECT_EQ(GlyphsOf(HarfBuzzRun(font.harfBuzz(), c.text)), c.expected) << c.what << " (HarfBuzz)";
  }
}

// 'mort' has the descending bit (0x4000) but no logical-order bit: its 0x1000 is undefined and
// changes nothing. The fixture's rearrangement (its other state machines made vertical, so that
// they do not run) marks the first a and swaps it with the glyph after it, so "aab" comes out
// unchanged taken first to last and as "aba" taken last to first.
TEST(MorphTrace, MortDirectionBits) {
  struct Case {
    const char* what;
    uint32_t coverage;
    std::u32string text;
    std::vector<uint16_t> expected;  // in visual order
    bool harfBuzz = true;  // HarfBuzz takes the 0x1000 for the 'morx' logical-order bit
  };
  const std::u32string latin = U"aab", hebrew = U"\u05D0\u05D0\u05D1";
  const std::vector<Case> cases = {
      {"left to right, layout order", 0x0000, latin, {kA, kA, kB}},
      {"left to right, descending", 0x4000, latin, {kA, kB, kA}},
      {"right to left, layout order", 0x0000, hebrew, {kA, kB, kA}},
      {"right to left, descending", 0x4000, hebrew, {kB, kA, kA}},
      {"right to left, descending and the undefined 0x1000", 0x5000, hebrew, {kB, kA, kA}, false},
  };
  for (const Case& c : cases) {
    kolmtest::MetamorphosisFixture mort = kolmtest::FixtureWithCoverage(false, 0, c.coverage);
    for (size_t k : {1, 2, 5}) {
      kolm::StoreU16(&mort.table[mort.at["subtable " + std::to_string(k) + " length"] + 2], uint16_t(0x8000 | k));
    }
    const BothFonts font({LatinAndHebrewCmap(), {kolmtest::Tag("mort"), mort.table}});
    EXPECT_EQ(GlyphsOf(EngineRun(font.engine(), c.text)), c.expected) << c.what;
    if (c.harfBuzz) {
      EXPECT_EQ(GlyphsOf(HarfBuzzRun(font.harfBuzz(), c.text)), c.expected) << c.what << " (HarfBuzz)";
    }
  }
}

// Insertion subtables that each put nine glyphs after every a would grow "aa" tenfold a subtable;
// the run stops at its bound with a note, and the later subtables still run.
TEST(MorphTrace, GrowthIsBounded) {
  const Bytes nineAs = Machine(kLetterClasses, std::vector(2, Row({{kClassA, 1}})),
                               {{0, 0, kNone, kNone}, {0, 9 << 5, 0, kNone}},
                               {Words16(std::vector<uint16_t>(9, kA))});
  std::vector<SubtableBytes> subtables(8, SubtableBytes{5, 1, nineAs});
  subtables.push_back({4, 1, Lookup8(kA, {kB})});
  const BothFonts font({{kolmtest::Tag("morx"), Morx(1, {}, subtables)}});
  const Traced traced = Trace(font.font(), U"aa");
  EXPECT_EQ(traced.code, 0);
  EXPECT_NE(traced.trace.find("\tThe glyph run would grow past 256 glyphs; subtable ended\n"), std::string::npos);
  // 2, 20, 200; the third subtable inserts until nine more would pass the bound, and the
  // swash subtable after it still runs.
  const std::vector<Shaped> run = EngineRun(font.engine(), U"aa");
  EXPECT_EQ(run.size(), 200u + 6 * 9);
  EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](const Shaped& s) { return s.glyph == kB; }));
}

// An exclusive setting's feature entry clears the flags of its whole type and sets its own:
// the chain's flags become (flags AND disable) OR enable, as HarfBuzz makes them.
TEST(MorphTrace, ExclusiveSettingTurnsItsSubtablesOn) {
  // Number case (type 21): upper-case numbers (selector 1, flag 1) by default, lower-case (0,
  // flag 2) on request; a becomes b or c.
  const Bytes morx = Morx(1, {{21, 0, 0x2, ~0x3u}, {21, 1, 0x1, ~0x3u}},
                          {{4, 0x1, Lookup8(kA, {kB})}, {4, 0x2, Lookup8(kA, {kC})}});
  const Bytes feat = kolmtest::FeatureNameTable({{21, 0xC001, 256, {{0, 257}, {1, 258}}}});
  const BothFonts font({{kolmtest::Tag("morx"), morx}, {kolmtest::Tag("feat"), feat}});
  struct Case {
    std::vector<FeaturePair> pairs;
    std::vector<hb_feature_t> features;
    uint16_t glyph;
  };
  hb_feature_t onum, lnum;
  ASSERT_TRUE(hb_feature_from_string("onum", -1, &onum) && hb_feature_from_string("lnum", -1, &lnum));
  for (const Case& c : std::vector<Case>{{{}, {}, kB}, {{{21, 0}}, {onum}, kC}, {{{21, 1}}, {lnum}, kB}}) {
    EXPECT_EQ(GlyphsOf(EngineRun(font.engine(), U"a", c.pairs)), std::vector<uint16_t>{c.glyph});
    EXPECT_EQ(GlyphsOf(HarfBuzzRun(font.harfBuzz(), U"a", c.features)), std::vector<uint16_t>{c.glyph});
  }
}

}  // namespace
