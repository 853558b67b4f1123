// kolminspect's proposals carried out by kolmaugment on copies of real fonts, and the results read
// back by independent readers: fontTools recomputes every added glyph's box and side bearing,
// FreeType draws mirrored, scaled and shifted composites where their pieces say, HarfBuzz shapes
// Arabic and Hebrew through the 'morx' compiled from kolminspect's Morph Input File, with the
// metamorphosis tracer beside it, and random Arabic text joined on every Arabic face as the
// face's own 'GSUB' joins it.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "InstalledFonts.h"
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

  // The glyphs for the text, in the direction and script its characters give, from the left.
  std::vector<uint16_t> Glyphs(const std::u32string& text) const {
    std::vector<uint16_t> glyphs;
    for (const auto& [glyph, cluster] : Shaped(text)) glyphs.push_back(glyph);
    return glyphs;
  }
  // Their names.
  std::vector<std::string> Shape(const std::u32string& text) const { return Names(face_, Glyphs(text)); }
  // Each glyph with its cluster: the index of the first character it stands for.
  std::vector<std::pair<uint16_t, uint32_t>> Shaped(const std::u32string& text) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), int(text.size()),
                        0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font_, buffer, nullptr, 0);
    unsigned length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
    std::vector<std::pair<uint16_t, uint32_t>> glyphs;
    for (unsigned i = 0; i < length; ++i) glyphs.emplace_back(uint16_t(infos[i].codepoint), infos[i].cluster);
    hb_buffer_destroy(buffer);
    return glyphs;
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

// A font made ready for HarfBuzz to shape through 'morx', as the README does it: kolminspect -U
// writes the Morph Input File for the font itself, and kolmaugment -m compiles it into a copy
// without the OpenType layout tables.
struct Enabled {
  std::string path;     // the copy; empty after a failure, which is reported
  std::string inspect;  // what kolminspect said
};

// Made once per font for the tests of this program.
const Enabled& EnabledFont(const std::string& source) {
  static std::map<std::string, std::pair<std::unique_ptr<kolmtest::ScratchDir>, Enabled>> made;
  const std::string name = std::filesystem::path(source).filename().string();
  auto [at, added] = made.emplace(source, std::make_pair(nullptr, Enabled{}));
  if (added) {
    auto folder = std::make_unique<kolmtest::ScratchDir>();
    kolmtest::RunResult run = RunIn(kKolminspect, *folder, {"-U", "-m", "enabler.mif", source});
    EXPECT_EQ(run.status, 0) << source << run.err;
    at->second.second.inspect = run.out + run.err;
    CopyFont(*folder, source, name);
    RemoveOpenTypeLayout(folder->File(name));
    if (run.status == 0) run = RunIn(kKolmaugment, *folder, {"-m", "enabler.mif", name});
    EXPECT_EQ(run.status, 0) << source << run.err;
    if (run.status == 0 && !::testing::Test::HasFatalFailure()) {
      at->second.second.path = folder->File(name);
      at->second.first = std::move(folder);
    }
  }
  return at->second.second;
}

// DejaVu Sans given the 'morx' of kolminspect's Morph Input File (with -U) shapes Arabic and
// Hebrew words, in HarfBuzz and in the tracer, as its own 'GSUB' does: each list runs in the
// direction its Forward line gives, in layout order, so the right-to-left lists (Forward no)
// take a right-to-left run from its first character. The expected glyphs are HarfBuzz's, from
// the left, on the font as installed (with its 'GSUB'), except where noted.
TEST(Pipeline, RightToLeftWordsShapeAsTheFontsOwnGSUB) {
  const std::string font = EnabledFont(kDejaVuSans).path;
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

std::string Hex(const std::u32string& text) {
  std::string out;
  char code[8];
  for (char32_t c : text) {
    std::snprintf(code, sizeof code, "%04X ", unsigned(c));
    out += code;
  }
  return out;
}

// ---- Arabic joining, judged against the font's own 'GSUB' ----------------------------------

// The Arabic script's blocks: Arabic, its Supplement, Extended-B and -A, the presentation forms.
bool InArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream split(line);
  for (std::string field; std::getline(split, field, separator);) fields.push_back(field);
  return fields;
}

enum Form { kIsolated, kInitial, kMedial, kFinal };

// Unicode's data on the Arabic script, read from Debian's unicode-data: the joining type of each
// character that joins or is transparent (ArabicShaping.txt, and its rule for the characters it
// does not list), each letter's positional presentation forms and the characters' names.
struct ArabicData {
  std::map<char32_t, char> joining;  // 'D', 'R', 'C' or 'T'
  std::map<char32_t, std::map<Form, char32_t>> forms;
  std::map<char32_t, std::string> names;
};

const ArabicData& Arabic() {
  static const ArabicData data = [] {
    ArabicData d;
    std::map<char32_t, char> listed;
    std::ifstream shaping("/usr/share/unicode/ArabicShaping.txt");
    for (std::string line; std::getline(shaping, line);) {
      const std::vector<std::string> f = Split(line.substr(0, line.find('#')), ';');
      if (f.size() >= 3) listed[char32_t(std::stoul(f[0], nullptr, 16))] = f[2].at(1);
    }
    const std::map<std::string, Form> tags = {{"<initial>", kInitial}, {"<medial>", kMedial}, {"<final>", kFinal}};
    std::ifstream unicode("/usr/share/unicode/UnicodeData.txt");
    for (std::string line; std::getline(unicode, line);) {
      const std::vector<std::string> f = Split(line, ';');
      if (f.size() < 6) continue;
      const char32_t c = char32_t(std::stoul(f[0], nullptr, 16));
      if (!InArabicScript(c)) continue;
      d.names[c] = f[1];
      const auto type = listed.find(c);
      const char joining = type != listed.end() ? type->second
                           : (f[2] == "Mn" || f[2] == "Me" || f[2] == "Cf") ? 'T' : 'U';
      if (joining != 'U') d.joining[c] = joining;
      const std::vector<std::string> parts = Split(f[5], ' ');
      if (parts.size() == 2 && tags.count(parts[0]))
        d.forms[char32_t(std::stoul(parts[1], nullptr, 16))].emplace(tags.at(parts[0]), c);
    }
    return d;
  }();
  return data;
}

constexpr char32_t kTatweel = 0x0640, kZeroWidthNonJoiner = 0x200C, kZeroWidthJoiner = 0x200D;

// Whether HarfBuzz joins a text through the 'morx' of a copy as it does through the font's own
// 'GSUB', letter by letter, for the letters whose presentation forms the font holds (in its
// 'cmap' or under a glyph name uniXXXX). The letter's glyph is the last of its cluster (the
// marks come before it from the left). Both sides are read as the form they show: the 'GSUB'
// glyph as the forms for which the 'GSUB' gives it to a letter alone beside tatweels (a font may
// draw an isolated letter with its presentation form, or a form it lacks with the letter's own
// glyph), the 'morx' glyph as the form whose glyph it is: the letter's presentation form, its own
// glyph where the font holds none (the final form for a medial one without its own).
class JoiningJudge {
 public:
  JoiningJudge(const std::string& original, const std::string& enabled) : gsub_(original), morx_(enabled) {
    FT_Face face = gsub_.face().get();
    for (const auto& [c, joining] : Arabic().joining) {
      if (!FT_Get_Char_Index(face, c)) continue;
      if (joining == 'T') marks_.push_back(c);
      if (joining != 'D' && joining != 'R') continue;
      const bool held = ExpectForms(c, joining);
      (held ? withForms_ : withoutForms_).push_back(c);
      if (held) heldLetters_.insert(c);
    }
    const char32_t k = FT_Get_Char_Index(face, kTatweel) ? kTatweel : kZeroWidthJoiner;
    for (char32_t c : withForms_) Probe(c, k);
    for (char32_t c : withoutForms_) Probe(c, k);
  }

  const std::vector<char32_t>& withForms() const { return withForms_; }
  const std::vector<char32_t>& withoutForms() const { return withoutForms_; }
  const std::vector<char32_t>& marks() const { return marks_; }
  bool Maps(char32_t c) const { return FT_Get_Char_Index(gsub_.face().get(), c) != 0; }

  // The letters compared, and those the 'GSUB' showed in no form of theirs: joined into a
  // ligature with another letter, or given a glyph of the font's own that is none of its forms
  // (a contextual alternate).
  struct Tally {
    int compared = 0, unshown = 0;
  };

  // Empty when the text joins alike; else both shapings, by glyph name.
  std::string Difference(const std::u32string& text, Tally& tally) const {
    const auto gsub = gsub_.Shaped(text), morx = morx_.Shaped(text);
    const auto ours = Clusters(morx), theirs = Clusters(gsub);
    bool alike = Notdefs(morx) <= Notdefs(gsub);
    for (uint32_t i = 0; i < text.size(); ++i) {
      if (!heldLetters_.count(text[i])) continue;
      if (!theirs.count(i) || !gsubForms_.count(theirs.at(i))) {
        ++tally.unshown;
        continue;
      }
      ++tally.compared;
      alike = alike && ours.count(i) && Joined(theirs.at(i), ours.at(i));
    }
    if (alike) return {};
    return Hex(text) + "'morx' " + Labels(morx_.face(), morx) + ", 'GSUB' " + Labels(gsub_.face(), gsub);
  }

 private:
  using Shaped = std::vector<std::pair<uint16_t, uint32_t>>;

  static std::map<uint32_t, uint16_t> Clusters(const Shaped& shaped) {
    std::map<uint32_t, uint16_t> last;
    for (const auto& [glyph, cluster] : shaped) last[cluster] = glyph;
    return last;
  }
  static std::vector<uint16_t> Glyphs(const Shaped& shaped) {
    std::vector<uint16_t> glyphs;
    for (const auto& [glyph, cluster] : shaped) glyphs.push_back(glyph);
    return glyphs;
  }
  // The glyphs by name, or by number where they have none.
  static std::string Labels(const Face& face, const Shaped& shaped) {
    std::vector<std::string> names = Names(face, Glyphs(shaped));
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].empty()) names[i] = "#" + std::to_string(shaped[i].first);
    return ::testing::PrintToString(names);
  }
  static size_t Notdefs(const Shaped& shaped) {
    return size_t(std::count_if(shaped.begin(), shaped.end(), [](const auto& g) { return g.first == 0; }));
  }

  // The glyph the font holds for a character: the one its 'cmap' maps it to, else one named
  // uniXXXX; 0 for none.
  uint16_t Held(char32_t c) const {
    FT_Face face = gsub_.face().get();
    if (FT_UInt glyph = FT_Get_Char_Index(face, c)) return uint16_t(glyph);
    char name[16];
    std::snprintf(name, sizeof name, "uni%04X", unsigned(c));
    return uint16_t(FT_Get_Name_Index(face, name));
  }

  // The glyph the 'morx' must give the letter in each form; whether the font holds any form.
  bool ExpectForms(char32_t letter, char joining) {
    std::map<Form, uint16_t> held;
    const auto forms = Arabic().forms.find(letter);
    if (forms != Arabic().forms.end())
      for (const auto& [form, c] : forms->second)
        if (uint16_t glyph = Held(c)) held[form] = glyph;
    const uint16_t own = Held(letter);
    auto heldOr = [&](Form form, uint16_t otherwise) { return held.count(form) ? held.at(form) : otherwise; };
    const uint16_t final = heldOr(kFinal, own);
    expected_[{letter, kIsolated}] = own;
    expected_[{letter, kFinal}] = final;
    expected_[{letter, kInitial}] = joining == 'D' ? heldOr(kInitial, own) : own;
    expected_[{letter, kMedial}] = joining == 'D' ? heldOr(kMedial, final) : final;
    return !held.empty();
  }

  void Probe(char32_t letter, char32_t k) {
    const struct {
      Form form;
      std::u32string text;
      uint32_t at;
    } probes[] = {{kIsolated, {letter}, 0}, {kInitial, {letter, k}, 0}, {kMedial, {k, letter, k}, 1},
                  {kFinal, {k, letter}, 1}};
    for (const auto& p : probes) {
      const auto clusters = Clusters(gsub_.Shaped(p.text));
      if (clusters.count(p.at)) gsubForms_[clusters.at(p.at)].insert({letter, p.form});
    }
  }

  bool Joined(uint16_t gsub, uint16_t morx) const {
    if (gsub == morx) return true;
    for (const auto& letterForm : gsubForms_.at(gsub)) {
      const auto expected = expected_.find(letterForm);
      if (expected != expected_.end() && expected->second == morx) return true;
    }
    return false;
  }

  Shaper gsub_, morx_;
  std::vector<char32_t> withForms_, withoutForms_, marks_;
  std::set<char32_t> heldLetters_;
  std::map<std::pair<char32_t, Form>, uint16_t> expected_;
  std::map<uint16_t, std::set<std::pair<char32_t, Form>>> gsubForms_;
};

// Random Arabic text of the kinds the joining table must handle: letters with their forms, and
// beside them letters without forms of their own, every mark the font maps (one or two), pairs
// of marks that fonts make one glyph (shadda with a vowel, hamza with a vowel), tatweel, the
// zero-width non-joiner and (where the font maps it) joiner. A lam is never followed by an alef:
// the lam-alef ligatures are another table's.
class ArabicTexts {
 public:
  explicit ArabicTexts(const JoiningJudge& judge) : judge_(judge) {
    for (char32_t vowel : {0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650}) {
      pairs_.push_back({0x0651, vowel});
      pairs_.push_back({vowel, 0x0651});
    }
    for (char32_t vowel : {0x064B, 0x064C, 0x064E, 0x064F, 0x0652}) pairs_.push_back({0x0654, vowel});
    pairs_.push_back({0x0655, 0x0650});
    pairs_.push_back({0x0651, 0x0670});
    std::erase_if(pairs_, [&](const std::u32string& p) { return !judge.Maps(p[0]) || !judge.Maps(p[1]); });
    for (const std::vector<char32_t>* letters : {&judge.withForms(), &judge.withoutForms()})
      for (char32_t c : *letters) {
        const std::string& name = Arabic().names.at(c);
        if (name.find(" LAM") != std::string::npos) lams_.insert(c);
        if (name.find(" ALEF") != std::string::npos) alefs_.insert(c);
      }
  }

  std::u32string Next(std::mt19937& random) const {
    const std::vector<char32_t>& with = judge_.withForms();
    const std::vector<char32_t>& without = judge_.withoutForms();
    const std::vector<char32_t>& marks = judge_.marks();
    std::u32string text;
    char32_t letter = 0;
    for (size_t k = 1 + random() % 8; k > 0; --k) {
      const unsigned kind = random() % 100;
      char32_t c = with[random() % with.size()];
      if (kind < 20 && !without.empty()) c = without[random() % without.size()];
      else if (kind < 27 && judge_.Maps(kTatweel)) c = kTatweel;
      else if (kind < 31) c = kZeroWidthNonJoiner;
      else if (kind < 33 && judge_.Maps(kZeroWidthJoiner)) c = kZeroWidthJoiner;
      while (lams_.count(letter) && alefs_.count(c)) c = with[random() % with.size()];
      text += c;
      letter = c;
      const unsigned marked = random() % 100;
      if (marked < 30 && !marks.empty()) {
        for (size_t m = 1 + (random() % 3 == 0); m > 0; --m) text += marks[random() % marks.size()];
      } else if (marked < 45 && !pairs_.empty()) {
        text += pairs_[random() % pairs_.size()];
      }
    }
    return text;
  }

 private:
  const JoiningJudge& judge_;
  std::vector<std::u32string> pairs_;
  std::set<char32_t> lams_, alefs_;
};

// Noto Sans Arabic with its presentation forms left out of the 'cmap': its positional glyphs
// are known by their names alone, as in fonts that draw the forms without encoding them.
std::string NamedFormsFont() {
  static const kolmtest::ScratchDir folder;
  const std::string path = folder.File("NotoSansArabicNamedForms.ttf");
  if (!std::filesystem::exists(path)) {
    kolmtest::RunResult run = kolmtest::RunProgram(
        "/usr/bin/python3", {kolmtest::DataPath("kolmaugment/unmap_presentation_forms.py"), kNotoSansArabic, path});
    EXPECT_EQ(run.out, "unmapped\n") << run.err;
  }
  return path;
}

// The faces the joining is checked on: the copy of Noto Sans Arabic the suite carries, the same
// font with its forms known by name only, and every installed face that has beh (the first face
// of a collection).
std::vector<std::string> ArabicFaces() {
  std::vector<std::string> faces = {kNotoSansArabic, "named forms"};
  for (const kolm::platform::InstalledFaceFacts& face : kolm::platform::DescribeInstalledFonts(0, 0x0628))
    if (face.hasCharacter && face.font.faceIndex == 0) faces.push_back(face.font.path);
  return faces;
}

class ArabicJoining : public ::testing::TestWithParam<std::string> {
 protected:
  std::string Source() const { return GetParam() == "named forms" ? NamedFormsFont() : GetParam(); }
};

// On every face, random text joins through the 'morx' of kolminspect's Morph Input File as
// through the font's own 'GSUB', letter by letter, for the letters whose forms the font holds:
// at most one text in a hundred may differ (a font's 'GSUB' may do more than join: a ligature of
// two letters, a contextual form of its own). No text gets a .notdef the 'GSUB' does not give. A
// font that holds no form of its letters gets a warning that names them.
TEST_P(ArabicJoining, RandomTextJoinsAsTheFontsOwnGSUB) {
  const std::string source = Source();
  const Enabled& enabled = EnabledFont(source);
  ASSERT_FALSE(enabled.path.empty()) << source;
  const JoiningJudge judge(source, enabled.path);
  if (judge.withForms().empty()) {
    const auto& without = judge.withoutForms();
    const auto named = std::find_if(without.begin(), without.end(), [](char32_t c) { return Arabic().forms.count(c); });
    ASSERT_NE(named, without.end()) << source;
    char first[8];
    std::snprintf(first, sizeof first, "U+%04X", unsigned(*named));
    EXPECT_NE(enabled.inspect.find("##### WARNING: The font holds no joining form of these Arabic letters, in its "
                                   "'cmap' or by glyph name; the joining table leaves them isolated: " +
                                   std::string(first)),
              std::string::npos)
        << enabled.inspect;
    return;
  }
  const ArabicTexts texts(judge);
  std::mt19937 random(99);
  constexpr int kTexts = 1000;
  int differ = 0;
  JoiningJudge::Tally tally;
  for (int n = 0; n < kTexts; ++n) {
    const std::u32string text = texts.Next(random);
    const std::string difference = judge.Difference(text, tally);
    // The first few differences are shown; only more than one text in a hundred fails.
    if (!difference.empty() && ++differ <= 5) std::cout << source << ": " << difference << "\n";
  }
  std::cout << source << ": " << differ << " of " << kTexts << " texts differ; " << tally.compared
            << " letters compared, " << tally.unshown << " shown by the 'GSUB' in no form of theirs\n";
  EXPECT_LE(differ * 100, kTexts) << source;
  EXPECT_GT(tally.compared, kTexts) << source;
}

// The seven verses of the Fatiha, fully vowelled.
const std::u32string kFatiha[] = {
      U"\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u064E\u0651\u0647\u0650 \u0671\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650 \u0671\u0644\u0631\u064E\u0651\u062D\u0650\u064A\u0645\u0650",
      U"\u0671\u0644\u0652\u062D\u064E\u0645\u0652\u062F\u064F \u0644\u0650\u0644\u064E\u0651\u0647\u0650 \u0631\u064E\u0628\u0650\u0651 \u0671\u0644\u0652\u0639\u064E\u0670\u0644\u064E\u0645\u0650\u064A\u0646\u064E",
      U"\u0671\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650 \u0671\u0644\u0631\u064E\u0651\u062D\u0650\u064A\u0645\u0650",
      U"\u0645\u064E\u0670\u0644\u0650\u0643\u0650 \u064A\u064E\u0648\u0652\u0645\u0650 \u0671\u0644\u062F\u0650\u0651\u064A\u0646\u0650",
      U"\u0625\u0650\u064A\u064E\u0651\u0627\u0643\u064E \u0646\u064E\u0639\u0652\u0628\u064F\u062F\u064F \u0648\u064E\u0625\u0650\u064A\u064E\u0651\u0627\u0643\u064E \u0646\u064E\u0633\u0652\u062A\u064E\u0639\u0650\u064A\u0646\u064F",
      U"\u0671\u0647\u0652\u062F\u0650\u0646\u064E\u0627 \u0671\u0644\u0635\u0650\u0651\u0631\u064E\u0670\u0637\u064E \u0671\u0644\u0652\u0645\u064F\u0633\u0652\u062A\u064E\u0642\u0650\u064A\u0645\u064E",
      U"\u0635\u0650\u0631\u064E\u0670\u0637\u064E \u0671\u0644\u064E\u0651\u0630\u0650\u064A\u0646\u064E \u0623\u064E\u0646\u0652\u0639\u064E\u0645\u0652\u062A\u064E \u0639\u064E\u0644\u064E\u064A\u0652\u0647\u0650\u0645\u0652 \u063A\u064E\u064A\u0652\u0631\u0650 \u0671\u0644\u0652\u0645\u064E\u063A\u0652\u0636\u064F\u0648\u0628\u0650 \u0639\u064E\u0644\u064E\u064A\u0652\u0647\u0650\u0645\u0652 \u0648\u064E\u0644\u064E\u0627 \u0671\u0644\u0636\u064E\u0651\u0622\u0644\u0650\u0651\u064A\u0646\u064E",
};

// The texts the joining was found wanting on each join as the font's own 'GSUB' joins them; on
// Noto Sans Arabic, and on its copy that knows its forms by name alone, the 'morx' gives the very
// glyphs of the 'GSUB' for the marked texts and for the Fatiha.
TEST(Pipeline, ArabicExamplesJoinAsTheFontsOwnGSUB) {
  struct Case {
    std::string font;
    std::u32string text;
    bool sameGlyphs;
  };
  std::vector<Case> cases = {
      // Letters without forms of their own join: alef final after hah with hamza above, khah
      // initial before gaf with ring, and alef with hamza final after noon ghunna.
      {kNotoSansArabic, U"\u0681\u0627\u06CC", false},
      {kDejaVuSans, U"\u062E\u06B0", false},
      {kDejaVuSans, U"\u06BA\u0623", false},
      // Marks added after Unicode 3.2 stand between letters: the middle beh medial, lam and alef
      // one ligature.
      {kDejaVuSans, U"\u0628\u0628\u0615\u0628", true},
      {kNotoSansArabic, U"\u0644\u0610\u0627", true},
      // The shadda and fatha that the font's 'ccmp' makes one glyph stand between the behs.
      {kNotoSansArabic, U"\u0628\u064E\u0651\u0628", true},
      // Forms the 'cmap' does not map are found by their glyph names.
      {NamedFormsFont(), U"\u0628\u0628\u0628", true},
  };
  for (const std::u32string& verse : kFatiha) {
    cases.push_back({kNotoSansArabic, verse, true});
    cases.push_back({NamedFormsFont(), verse, true});
    cases.push_back({kDejaVuSans, verse, false});
  }
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.font)) continue;
    const Enabled& enabled = EnabledFont(c.font);
    ASSERT_FALSE(enabled.path.empty()) << c.font;
    JoiningJudge::Tally tally;
    EXPECT_EQ(JoiningJudge(c.font, enabled.path).Difference(c.text, tally), "") << c.font;
    // A lam-alef shows its letters in no form of theirs: the glyphs themselves are compared.
    EXPECT_TRUE(tally.compared > 0 || c.sameGlyphs) << c.font << " " << Hex(c.text);
    if (c.sameGlyphs) EXPECT_EQ(Shape(enabled.path, c.text), Shape(c.font, c.text)) << c.font << " " << Hex(c.text);
  }
}

std::string FaceName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::to_string(info.index) + "_" + std::filesystem::path(info.param).stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faces, ArabicJoining, ::testing::ValuesIn(ArabicFaces()), FaceName);

}  // namespace
