// kolminspect's proposals carried out by kolmaugment on copies of real fonts, and the results read
// back by independent readers: fontTools recomputes every added glyph's box and side bearing,
// FreeType draws mirrored, scaled and shifted composites where their pieces say, HarfBuzz shapes
// Arabic and Hebrew through the 'morx' compiled from kolminspect's Morph Input File, with the
// metamorphosis tracer beside it, and random Arabic text as the fonts' own 'GSUB' does.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Kolm.h"
#include "MorphTrace.h"
#include "KolmTags.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

const std::string kKolminspect = KOLM_BINARY_DIR "/kolminspect/kolminspect";
const std::string kKolmaugment = KOLM_BINARY_DIR "/kolmaugment/kolmaugment";
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const std::string kNotoSansArabic = kolmtest::DataPath("arabic/NotoSansArabic-Regular.ttf");

kolmtest::RunResult RunIn(const std::string& program, const kolmtest::ScratchDir& folder,
                        const std::vector<std::string>& args) {
  kolmtest::RunOptions options;
  options.folder = folder.path();
  return kolmtest::RunProgram(program, args, options);
}

std::string CopyFont(const kolmtest::ScratchDir& folder, const std::string& from, const std::string& as) {
  const std::string path = folder.File(as);
  std::filesystem::copy_file(from, path);
  return path;
}

// A face of the font, closed with the library.
class Face {
 public:
  explicit Face(const std::string& path) {
    if (FT_Init_FreeType(&library_) == 0) FT_New_Face(library_, path.c_str(), 0, &face_);
  }
  ~Face() {
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Face get() const { return face_; }
  FT_UInt Glyph(const char* name) const { return FT_Get_Name_Index(face_, name); }
  // The outline's control box and advance in font units, placed as FreeType places the glyph
  // (by its side bearing).
  std::vector<long> Ink(FT_UInt glyph) const {
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return {};
    FT_BBox b;
    FT_Outline_Get_CBox(&face_->glyph->outline, &b);
    return {b.xMin, b.yMin, b.xMax, b.yMax};
  }
  long Advance(FT_UInt glyph) const {
    return FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) == 0 ? face_->glyph->advance.x : -1;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

std::string AddList(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<glyphAddList>\n" + body +
         "</glyphAddList>\n";
}

std::string Piece(const std::string& glyph, int x, int y, const std::string& scale = "") {
  return "<pieceGlyph glyphRefID=\"" + glyph + "\"><position X=\"" + std::to_string(x) + "\" Y=\"" +
         std::to_string(y) + "\"/>" + (scale.empty() ? "" : "<scale>" + scale + "</scale>") +
         "</pieceGlyph>";
}

TEST(Pipeline, ProposedGlyphsAreAddedAndBoxedAsFontToolsComputes) {
  for (const std::string& source : {kDejaVuSans, kLiberationSerif}) {
    kolmtest::ScratchDir folder;
    const std::string font = CopyFont(folder, source, "font.ttf");
    const long before = Face(font).get()->num_glyphs;
    kolmtest::RunResult run = RunIn(kKolminspect, folder, {"-g", "add.xml", "font.ttf"});
    ASSERT_EQ(run.status, 0) << source << run.err;
    run = RunIn(kKolmaugment, folder, {"-A", "add.xml", "font.ttf"});
    ASSERT_EQ(run.status, 0) << source << run.err;
    ASSERT_GT(Face(font).get()->num_glyphs, before) << source;
    // Glyphs built from the glyph-piece database follow the analysis's own.
    const std::string list = kolmtest::ReadText(folder.File("add.xml"));
    const size_t database = list.find("Unicode characters which can be made using other characters");
    ASSERT_NE(database, std::string::npos);
    EXPECT_NE(list.find("<newGlyph name=", database), std::string::npos) << source;
    run = kolmtest::RunProgram("/usr/bin/python3", {kolmtest::DataPath("kolmaugment/composite_bounds.py"),
                                                    font, std::to_string(before)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("checked ")) << source << "\n" << run.out;
  }
}

TEST(Pipeline, MirroredScaledAndShiftedCompositesAreDrawnWhereTheirPiecesSay) {
  kolmtest::ScratchDir folder;
  const std::string font = CopyFont(folder, kLiberationSerif, "font.ttf");
  std::vector<long> paren, a, grave;
  long parenAdvance = 0;
  {
    Face face(font);
    paren = face.Ink(face.Glyph("parenleft"));
    parenAdvance = face.Advance(face.Glyph("parenleft"));
    a = face.Ink(face.Glyph("A"));
    grave = face.Ink(face.Glyph("grave"));
  }
  ASSERT_EQ(paren.size(), 4u);
  // As kolminspect writes a mirror: flipped about the origin, moved right by the advance. Later
  // pieces may be flipped too (across, then upside down), each placed by its own offset.
  const std::string list = AddList(
      "<newGlyph name=\"mirrored\">" + Piece("parenleft", int(parenAdvance), 0, "<scalePair X=\"-1.0\" Y=\"1.0\"/>") +
      "</newGlyph>\n<newGlyph name=\"halved\">" + Piece("A", 100, 0, "<doubleScale value=\"0.5\"/>") +
      "</newGlyph>\n<newGlyph name=\"accentleft\">" + Piece("A", 0, 0) + Piece("grave", -300, 300) +
      "</newGlyph>\n<newGlyph name=\"flippedsecond\">" + Piece("A", 0, 0) +
      Piece("parenleft", 2000, 0, "<scalePair X=\"-1.0\" Y=\"1.0\"/>") +
      Piece("parenleft", 2000, 500, "<scalePair X=\"1.0\" Y=\"-1.0\"/>") + "</newGlyph>\n");
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("add.xml"), std::vector<uint8_t>(list.begin(), list.end())));
  const long before = Face(font).get()->num_glyphs;
  kolmtest::RunResult run = RunIn(kKolmaugment, folder, {"-A", "add.xml", "font.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // fontTools flattens the composite into its pieces' outlines as they were placed, recomputes
  // the boxes the glyphs and the font's headers hold, and finds them as stored.
  run = kolmtest::RunProgram("/usr/bin/python3", {kolmtest::DataPath("kolmaugment/composite_points.py"), font,
                                                  "flippedsecond", "A:0:0:1:1", "parenleft:2000:0:-1:1",
                                                  "parenleft:2000:500:1:-1"});
  EXPECT_EQ(run.out, "same\n") << run.err;
  run = kolmtest::RunProgram("/usr/bin/python3", {kolmtest::DataPath("kolmaugment/composite_bounds.py"), font,
                                                  std::to_string(before)});
  EXPECT_EQ(run.out, "checked 4\n") << run.err;

  Face face(font);
  EXPECT_EQ(face.Ink(face.Glyph("mirrored")),
            (std::vector<long>{parenAdvance - paren[2], paren[1], parenAdvance - paren[0], paren[3]}));
  const std::vector<long> halved = face.Ink(face.Glyph("halved"));
  ASSERT_EQ(halved.size(), 4u);
  const std::vector<long> expected{100 + a[0] / 2, a[1] / 2, 100 + a[2] / 2, a[3] / 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(halved[i], expected[i], 1) << i;
  EXPECT_EQ(face.Ink(face.Glyph("accentleft")),
            (std::vector<long>{std::min(a[0], grave[0] - 300), std::min(a[1], grave[1] + 300),
                               std::max(a[2], grave[2] - 300), std::max(a[3], grave[3] + 300)}));
  EXPECT_EQ(face.Ink(face.Glyph("flippedsecond")),
            (std::vector<long>{std::min({a[0], 2000 - paren[2], 2000 + paren[0]}),
                               std::min({a[1], paren[1], 500 - paren[3]}),
                               std::max({a[2], 2000 - paren[0], 2000 + paren[2]}),
                               std::max({a[3], paren[3], 500 - paren[1]})}));
}

// The pairs of Unicode's bidi mirroring data: each character with its mirror image.
std::vector<std::pair<char32_t, char32_t>> MirrorPairs() {
  std::vector<std::pair<char32_t, char32_t>> pairs;
  std::ifstream data("/usr/share/unicode/BidiMirroring.txt");
  for (std::string line; std::getline(data, line);) {
    line = line.substr(0, line.find('#'));
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    pairs.push_back({char32_t(std::stoul(line.substr(0, semicolon), nullptr, 16)),
                     char32_t(std::stoul(line.substr(semicolon + 1), nullptr, 16))});
  }
  return pairs;
}

// A character whose mirror image the font lacks gets one from kolminspect -g: the font's own
// glyph of the character, flipped across its advance (on Liberation Serif, U+29F5 from the
// glyph of U+2215), drawn by FreeType where the flip puts it.
TEST(Pipeline, MissingMirrorImagesAreTheirPartnersFlipped) {
  const std::vector<std::pair<char32_t, char32_t>> pairs = MirrorPairs();
  ASSERT_GT(pairs.size(), 300u);
  for (const std::string& source : {kLiberationSerif, kDejaVuSans}) {
    kolmtest::ScratchDir folder;
    const std::string font = CopyFont(folder, source, "font.ttf");
    ASSERT_EQ(RunIn(kKolminspect, folder, {"-g", "add.xml", "font.ttf"}).status, 0) << source;
    kolmtest::RunResult run = RunIn(kKolmaugment, folder, {"-A", "add.xml", "font.ttf"});
    ASSERT_EQ(run.status, 0) << source << run.err;
    const Face before(source), after(font);
    int built = 0;
    for (const auto& [character, mirror] : pairs) {
      const FT_UInt own = FT_Get_Char_Index(before.get(), character);
      const FT_UInt image = FT_Get_Char_Index(after.get(), mirror);
      if (!own || FT_Get_Char_Index(before.get(), mirror) || !image) continue;
      ++built;
      const std::vector<long> ink = before.Ink(own), flipped = after.Ink(image);
      const long advance = before.Advance(own);
      ASSERT_EQ(ink.size(), 4u);
      EXPECT_EQ(flipped, (std::vector<long>{advance - ink[2], ink[1], advance - ink[0], ink[3]}))
          << source << " U+" << std::hex << unsigned(mirror);
      EXPECT_EQ(after.Advance(image), advance) << source << " U+" << std::hex << unsigned(mirror);
    }
    EXPECT_GE(built, 1) << source;
    if (source == kLiberationSerif) {
      const std::string list = kolmtest::ReadText(folder.File("add.xml"));
      EXPECT_NE(list.find("<newGlyph name=\"uni29F5\" Unicode=\"U+29F5\" >\t<!-- REVERSE SOLIDUS "
                          "OPERATOR-->\n\t\t<pieceGlyph glyphRefID=\"uni2215\">"),
                std::string::npos);
    }
  }
}

TEST(Pipeline, AccentedLettersAreBuiltFromTheirPieces) {
  // Liberation Serif cut down to the basic Latin letters and the combining marks.
  kolmtest::ScratchDir folder;
  kolmtest::RunResult run = kolmtest::RunProgram(
      "/usr/bin/python3", {"-m", "fontTools.subset", kLiberationSerif, "--unicodes=U+0041-005A,U+0061-007A,U+0300-036F",
                           "--glyph-names", "--output-file=" + folder.File("font.ttf")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string font = folder.File("font.ttf");
  std::vector<long> a, c;
  {
    Face face(font);
    a = face.Ink(face.Glyph("A"));
    c = face.Ink(face.Glyph("c"));
  }
  ASSERT_EQ(RunIn(kKolminspect, folder, {"-g", "add.xml", "font.ttf"}).status, 0);
  run = RunIn(kKolmaugment, folder, {"-A", "add.xml", "font.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;
  Face face(font);
  ASSERT_NE(face.Glyph("Aacute"), 0u);
  const std::vector<long> aacute = face.Ink(face.Glyph("Aacute"));
  // The acute stands above the A, a twentieth of the em (102 units) or more away.
  EXPECT_EQ(aacute[1], a[1]);
  EXPECT_GE(aacute[3], a[3] + 102);
  EXPECT_LE(aacute[0], a[0]);
  EXPECT_GE(aacute[2], a[2] - 1);
  // The cedilla hangs below the c.
  const std::vector<long> ccedilla = face.Ink(face.Glyph("ccedilla"));
  EXPECT_LT(ccedilla[1], c[1]);
  EXPECT_EQ(ccedilla[3], c[3]);
  // The new mapping finds the built glyph.
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0xC1), face.Glyph("Aacute"));
}

// The fonts of a file through the framework.
KolmFontList OpenFonts(const std::string& path, uint8_t readOnly, uint32_t& count, USNBlock* usn) {
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return KolmFSSpecToFontList(&spec, readOnly, &count, usn);
}

// The font without its OpenType layout tables, so that HarfBuzz shapes with 'morx'.
void RemoveOpenTypeLayout(const std::string& path) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = OpenFonts(path, 0, count, &usn);
  ASSERT_EQ(usn.code, 0);
  for (KolmFourCharCode tag : {kolm::tag::GSUB, kolm::tag::GPOS, kolm::tag::GDEF})
    KolmDeleteFontTable(list[0].font, 0, tag, nullptr, &usn);
  KolmDisposeAndCloseFontList(count, list, &usn);
  ASSERT_EQ(usn.code, 0);
}

// The names of the glyphs, in the order they are shown from the left.
std::vector<std::string> Names(const Face& face, const std::vector<uint16_t>& glyphs) {
  std::vector<std::string> names;
  for (uint16_t glyph : glyphs) {
    char name[64] = "";
    FT_Get_Glyph_Name(face.get(), glyph, name, sizeof name);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> Names(const std::string& path, const std::vector<uint16_t>& glyphs) {
  return Names(Face(path), glyphs);
}

// HarfBuzz on one font, for many texts.
class Shaper {
 public:
  explicit Shaper(const std::string& path) : face_(path) {
    font_ = hb_ft_font_create_referenced(face_.get());
  }
  ~Shaper() { hb_font_destroy(font_); }
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;
  const Face& face() const { return face_; }

  // The glyphs' names for the text, in the direction and script its characters give.
  std::vector<std::string> Shape(const std::u32string& text) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), int(text.size()),
                        0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font_, buffer, nullptr, 0);
    unsigned length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
    std::vector<uint16_t> glyphs;
    for (unsigned i = 0; i < length; ++i) glyphs.push_back(uint16_t(infos[i].codepoint));
    hb_buffer_destroy(buffer);
    return Names(face_, glyphs);
  }

 private:
  Face face_;
  hb_font_t* font_ = nullptr;
};

std::vector<std::string> Shape(const std::string& path, const std::u32string& text) {
  return Shaper(path).Shape(text);
}

// The metamorphosis tracer's glyphs for the text (its deleted glyphs left out).
std::vector<std::string> Trace(const std::string& path, const std::u32string& text) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = OpenFonts(path, 1, count, &usn);
  if (usn.code != 0 || count == 0) return {"(font not opened)"};
  const std::vector<uint16_t> units = kolmtest::UTF16Units(text, kolm::trace::kTextEnd);
  std::vector<uint16_t> glyphs;
  for (const kolm::trace::GlyphRecord& r : kolm::trace::RunMetamorphosis(list[0].font, 0, nullptr, units.data(), &usn)) {
    if (r.glyph != kolm::trace::kDeletedGlyph) glyphs.push_back(r.glyph);
  }
  USNBlock closing;
  ClearUSN(&closing);
  KolmDisposeFontList(list, count, &closing);
  if (usn.code != 0) return {"(trace failed: " + std::to_string(usn.code) + ")"};
  return Names(path, glyphs);
}

// The coverage of every subtable of the font's 'morx', read from the published layout.
std::vector<uint32_t> MorxCoverages(const std::string& path) {
  const std::vector<uint8_t> file = kolmtest::ReadFile(path);
  auto u16 = [&](size_t at) { return uint32_t(file.at(at) << 8 | file.at(at + 1)); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  std::vector<uint32_t> coverages;
  for (uint32_t i = 0, tables = u16(4); i < tables; ++i) {
    if (u32(12 + 16 * i) != kolm::tag::morx) continue;
    size_t chain = u32(12 + 16 * i + 8) + 8;
    for (uint32_t c = 0, chains = u32(chain - 4); c < chains; ++c) {
      size_t subtable = chain + 16 + 12 * size_t(u32(chain + 8));
      for (uint32_t s = 0, count = u32(chain + 12); s < count; ++s) {
        coverages.push_back(u32(subtable + 4));
        subtable += u32(subtable);
      }
      chain += u32(chain + 4);
    }
  }
  return coverages;
}

// A copy of the font without its OpenType layout tables, given the 'morx' that kolmaugment -m
// compiles from the Morph Input File kolminspect -U writes for that copy; made once per font for
// the tests of this program. Empty after a failure, which is reported.
std::string EnabledFont(const std::string& source) {
  static std::map<std::string, std::unique_ptr<kolmtest::ScratchDir>> folders;
  const std::string name = std::filesystem::path(source).filename().string();
  auto [at, added] = folders.emplace(source, nullptr);
  if (added) {
    auto folder = std::make_unique<kolmtest::ScratchDir>();
    CopyFont(*folder, source, name);
    RemoveOpenTypeLayout(folder->File(name));
    kolmtest::RunResult run = RunIn(kKolminspect, *folder, {"-U", "-m", "enabler.mif", name});
    EXPECT_EQ(run.status, 0) << source << run.err;
    if (run.status == 0) run = RunIn(kKolmaugment, *folder, {"-m", "enabler.mif", name});
    EXPECT_EQ(run.status, 0) << source << run.err;
    if (run.status == 0 && !::testing::Test::HasFatalFailure()) at->second = std::move(folder);
  }
  return at->second ? at->second->File(name) : std::string();
}

// DejaVu Sans given the 'morx' of kolminspect's Morph Input File (with -U) shapes Arabic and
// Hebrew words, in HarfBuzz and in the tracer, as its own 'GSUB' does: each list runs in the
// direction its Forward line gives, in layout order, so the right-to-left lists (Forward no)
// take a right-to-left run from its first character. The expected glyphs are HarfBuzz's, from
// the left, on the font as installed (with its 'GSUB'), except where noted.
TEST(Pipeline, RightToLeftWordsShapeAsTheFontsOwnGSUB) {
  const std::string font = EnabledFont(kDejaVuSans);
  ASSERT_FALSE(font.empty());
  struct Case {
    std::u32string text;
    std::vector<std::string> glyphs;
    bool gsub = true;  // the installed font's 'GSUB' gives these glyphs too
  };
  const Case cases[] = {
      // The article: alef and lam stand apart (no lam-alef matched backwards).
      {U"\u0627\u0644", {"uni0644", "uni0627"}},
      {U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629",
       {"uniFE94", "uniFEF4", "uniFE91", "uniFEAE", "uniFECC", "uniFEDF", "uni0627"}},
      {U"\u0627\u0644\u0644\u0647", {"uniFEEA", "uniFEE0", "uniFEDF", "uni0627"}},
      {U"\u0644\u0627\u0644\u0627", {"uniFEFB", "uniFEFB"}},
      // A lam-alef after a joining letter takes its final form.
      {U"\u0628\u0644\u0627", {"uniFEFC", "uniFE91"}},
      {U"\u0628\u0644\u0623", {"uniFEF8", "uniFE91"}},
      // The hamza above stays on the beh it follows; the alef after it stays plain.
      {U"\u0628\u0654\u0627", {"uniFE8E", "uni0654", "uniFE91"}},
      // Three meem are three joined letters (meem meem, meem meem yeh and meem alef ligatures
      // share their beginnings), as are the others: presentation-form ligatures are rare ones.
      {U"\u0645\u0645\u0645", {"uniFEE2", "uniFEE4", "uniFEE3"}},
      {U"\u0628\u0633\u0645", {"uniFEE2", "uniFEB4", "uniFE91"}},
      {U"\u0628\u0647\u0628", {"uniFE90", "uniFEEC", "uniFE91"}},
      {U"\u0628\u064A\u0631\u0648\u062A", {"uni062A", "uni0648", "uniFEAE", "uniFEF4", "uniFE91"}},
      // Initial, medial, medial, final; after an alef, which joins nothing after it, a beh stands alone.
      {U"\u0628\u0628\u0628\u0628", {"uniFE90", "uniFE92", "uniFE92", "uniFE91"}},
      {U"\u0628\u0627\u0628", {"uni0628", "uniFE8E", "uniFE91"}},
      // Mirrored pairs in right-to-left runs.
      {U"\u05D0(\u05D1)", {"parenleft", "uni05D1", "parenright", "uni05D0"}},
      {U"\u05D0<\u05D1>", {"less", "uni05D1", "greater", "uni05D0"}},
      {U"(\u0627\u0644)", {"parenleft", "uni0644", "uni0627", "parenright"}},
      {U"\u00AB\u0628\u0644\u0627\u00BB", {"guillemotleft", "uniFEFC", "uniFE91", "guillemotright"}},
      // Shin, dagesh and shin dot compose (a right-to-left list of the font's decompositions),
      // which the installed font's 'GSUB' does not do.
      {U"\u05E9\u05BC\u05C1", {"uniFB2C"}, false},
  };
  for (const Case& c : cases) {
    std::string word;
    for (char32_t ch : c.text) word += std::to_string(unsigned(ch)) + " ";
    EXPECT_EQ(Shape(font, c.text), c.glyphs) << word << " (HarfBuzz)";
    EXPECT_EQ(Trace(font, c.text), c.glyphs) << word << " (tracer)";
    if (c.gsub) {
      EXPECT_EQ(Shape(kDejaVuSans, c.text), c.glyphs) << word << " ('GSUB')";
    }
  }
  // The coverage is as the Forward lines say, without the logical-order bit.
  const std::vector<uint32_t> coverages = MorxCoverages(font);
  ASSERT_FALSE(coverages.empty());
  int descending = 0;
  for (uint32_t coverage : coverages) {
    EXPECT_EQ(coverage & 0x10000000, 0u) << std::hex << coverage;
    if (coverage & 0x40000000) ++descending;
  }
  EXPECT_GE(descending, 1);
}

// The isolated presentation form of each letter that has one, by the glyph names the font gives
// the two: a font may draw an isolated letter with either (its 'isol' feature chooses), and
// Unicode counts them as one letter in one form.
std::map<std::string, std::string> IsolatedFormNames(const Face& face) {
  std::map<std::string, std::string> nominal;
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  for (std::string line; std::getline(data, line);) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    if (fields.size() < 6 || !fields[5].starts_with("<isolated> ") ||
        fields[5].find(' ', 11) != std::string::npos)
      continue;
    const FT_UInt form = FT_Get_Char_Index(face.get(), FT_ULong(std::stoul(fields[0], nullptr, 16)));
    const FT_UInt letter =
        FT_Get_Char_Index(face.get(), FT_ULong(std::stoul(fields[5].substr(11), nullptr, 16)));
    if (form && letter) nominal[Names(face, {uint16_t(form)})[0]] = Names(face, {uint16_t(letter)})[0];
  }
  return nominal;
}

std::string Hex(const std::u32string& text) {
  std::string out;
  char code[8];
  for (char32_t c : text) {
    std::snprintf(code, sizeof code, "%04X ", unsigned(c));
    out += code;
  }
  return out;
}

// Random Arabic text shaped through the 'morx' of kolminspect's Morph Input File on the font
// stripped of its OpenType layout tables comes out as the font's own 'GSUB' shapes it (by glyph
// names): letters U+0621 to U+063A and U+0641 to U+064A that the font maps, each now and then
// followed by one of the marks U+064B to U+0652. No letter is lost to .notdef. The file names
// glyphs by their characters, so it reaches only the letters whose joining forms Unicode encodes
// (U+063B to U+063F have none); left out too are the letters whose shaping the file cannot know
// from the font alone: Noto Sans Arabic's 'rlig' makes lam and alef maksura one of the
// presentation-form ligatures, which the file keeps for the rare ligatures, off by default, as
// other fonts do.
TEST(Pipeline, RandomArabicShapesAsTheFontsOwnGSUB) {
  struct FontCase {
    std::string path;
    std::u32string leftOut;
  };
  const FontCase fonts[] = {{kDejaVuSans, U""}, {kNotoSansArabic, U"\u0649"}};
  std::mt19937 random(89);
  for (const FontCase& f : fonts) {
    const std::string enabled = EnabledFont(f.path);
    ASSERT_FALSE(enabled.empty()) << f.path;
    const Shaper gsub(f.path), morx(enabled);
    const std::map<std::string, std::string> isolated = IsolatedFormNames(gsub.face());
    std::u32string letters;
    for (char32_t c = 0x0621; c <= 0x064A; ++c)
      if ((c <= 0x063A || c >= 0x0641) && FT_Get_Char_Index(gsub.face().get(), c) &&
          f.leftOut.find(c) == std::u32string::npos)
        letters += c;
    ASSERT_GT(letters.size(), 30u) << f.path;
    int differ = 0;
    for (int n = 0; n < 500; ++n) {
      std::u32string text;
      for (size_t k = 1 + random() % 8; k > 0; --k) {
        text += letters[random() % letters.size()];
        if (random() % 4 == 0) text += char32_t(0x064B + random() % 8);
      }
      std::vector<std::string> expected = gsub.Shape(text);
      for (std::string& name : expected)
        if (isolated.count(name)) name = isolated.at(name);
      const std::vector<std::string> shaped = morx.Shape(text);
      EXPECT_EQ(std::count(shaped.begin(), shaped.end(), ".notdef"), 0) << Hex(text) << f.path;
      if (shaped != expected && ++differ <= 10)
        ADD_FAILURE() << Hex(text) << "in " << f.path << ": 'morx' "
                      << ::testing::PrintToString(shaped) << ", 'GSUB' "
                      << ::testing::PrintToString(expected);
    }
    EXPECT_EQ(differ, 0) << f.path;
  }
}

}  // namespace
