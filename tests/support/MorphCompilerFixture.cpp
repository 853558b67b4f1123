// The fixture fonts, the compile helper, the 'morx' and 'feat' readers and HarfBuzz shaping of
// the Morph Input File compiler's tests.
#include "MorphCompilerFixture.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>

#include "PostFixture.h"
#include "TestSupport.h"

namespace morxfixture {

namespace {

// Builds a 'name' table of format 0. Its strings start at byte 18, after the 6-byte header and the
// single 12-byte record. The record is platform 1, encoding 0, language 0, name ID 1, with its
// length taken from the string and its offset counted from the string area.
Bytes NameTable() {
  // One record: the family name.
  const std::string family = "Fixture";
  kolmtest::BigEndian b;
  b.U16(0).U16(1).U16(6 + 12);
  b.U16(1).U16(0).U16(0).U16(1).U16(uint16_t(family.size())).U16(0);
  b.Bytes(family);
  return b;
}

USNBlock Clear() {
  USNBlock usn;
  ClearUSN(&usn);
  return usn;
}

}  // namespace

// Reads big-endian and gives 0 when the two bytes do not both lie inside the data, so a truncated
// table reads as zeros; U32 inherits this for each half separately.
uint16_t U16(const Bytes& b, size_t at) {
  return at + 2 <= b.size() ? uint16_t((b[at] << 8) | b[at + 1]) : 0;
}
uint32_t U32(const Bytes& b, size_t at) { return (uint32_t(U16(b, at)) << 16) | U16(b, at + 2); }

// Prints 16 bytes to a line in groups of four, for readable differences between tables. Output
// that isn't empty ends in exactly one newline: five bytes 1 to 5 give "01020304 05" and a
// newline.
std::string Hex(const Bytes& b) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", b[i]);
    out += two;
    out += (i % 16 == 15) ? "\n" : (i % 4 == 3 ? " " : "");
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::vector<kolmtest::SfntTable> Tables(const std::vector<kolmtest::SfntTable>& extra) {
  std::vector<uint16_t> indices(kGlyphCount, 0);
  const std::vector<std::string> names = {"a", "b", "c", "d", "f", "i", "ff", "ffi", "x", "y", "z"};
  // In 'post' format 2, indices from 258 on select the font's own names, so glyph 1 ("a") gets 258
  // and glyph 11 ("z") gets 268. Glyph 0 and any glyph after 11 keep index 0, which is .notdef.
  for (size_t i = 0; i < names.size(); ++i) indices[i + 1] = uint16_t(258 + i);
  std::vector<std::pair<uint16_t, uint16_t>> letters;
  for (auto [ch, glyph] : {std::pair{'a', kA}, {'b', kB}, {'c', kC}, {'d', kD}, {'f', kF}, {'i', kI}})
    letters.push_back({uint16_t(ch), glyph});
  std::vector<kolmtest::SfntTable> tables =
      postfixture::Tables(kGlyphCount, postfixture::Post2(indices, names),
                          postfixture::Cmap({{0, 3, postfixture::Format4(letters)}}));
  tables.push_back({kolmtest::Tag("name"), NameTable()});
  for (const kolmtest::SfntTable& t : extra) {
    // An extra table replaces the one already there with its tag; if extra repeats a tag, its last
    // table wins.
    std::erase_if(tables, [&](const kolmtest::SfntTable& old) { return old.tag == t.tag; });
    tables.push_back(t);
  }
  std::sort(tables.begin(), tables.end(),
            [](const kolmtest::SfntTable& a, const kolmtest::SfntTable& b) { return a.tag < b.tag; });
  return tables;
}

// The font is made over the pointer to bytes_, a member, so the data outlasts the disposal in the
// destructor body. A failure is only recorded as a test failure, and the handles may then stay
// null.
Font::Font(const std::vector<kolmtest::SfntTable>& tables) : bytes_(kolmtest::BuildSfnt(tables)) {
  USNBlock usn = Clear();
  font_ = KolmNewFontFromPtr(bytes_.data(), 0, uint32_t(bytes_.size()), &usn);
  if (font_) map_ = KolmNewFontMap(font_, nullptr, 0, &usn);
  EXPECT_EQ(usn.code, 0);
}

// The map was made from the font, so it goes first.
Font::~Font() {
  USNBlock usn = Clear();
  if (map_) KolmDisposeFontMap(map_, &usn);
  if (font_) KolmDisposeFont(font_, 0, &usn);
}

// A missing table comes back as empty bytes, the same as a table of length 0.
Bytes Font::Table(const char (&tag)[5]) const {
  std::map<uint32_t, Bytes> all = AllTables();
  auto found = all.find(kolmtest::Tag(tag));
  return found == all.end() ? Bytes{} : found->second;
}

std::map<uint32_t, Bytes> Font::AllTables() const {
  std::map<uint32_t, Bytes> tables;
  USNBlock usn = Clear();
  uint32_t count = KolmCountFontTables(font_, &usn);
  for (uint32_t i = 1; i <= count; ++i) {
    KolmFourCharCode tag = 0;
    // Table indices start at 1. This first call, without a buffer, only asks for the length and
    // tag; the second fills a buffer of that size.
    uint32_t length = KolmGetFontTable(font_, i, nullptr, &tag, &usn);
    Bytes bytes(length);
    KolmGetFontTable(font_, i, bytes.data(), &tag, &usn);
    tables[tag] = bytes;
  }
  EXPECT_EQ(usn.code, 0);
  return tables;
}

Bytes Font::Save() const {
  std::vector<kolmtest::SfntTable> tables;
  for (auto& [tag, bytes] : AllTables()) tables.push_back({tag, bytes});
  return kolmtest::BuildSfnt(tables);
}

std::map<uint16_t, std::string> Font::MacNames() const {
  std::map<uint16_t, std::string> names;
  USNBlock usn = Clear();
  uint32_t count = KolmCountFontNames(font_, &usn);
  for (uint32_t i = 1; i <= count; ++i) {
    uint32_t code = 0, platform = 0, script = 0, language = 0;
    uint32_t length = KolmGetFontName(font_, i, &code, &platform, &script, &language, nullptr, &usn);
    std::string text(length, '\0');
    KolmGetFontName(font_, i, nullptr, nullptr, nullptr, nullptr, text.data(), &usn);
    // Keeps only names reported with platform 2, keyed by the reported code less one; a later name
    // with the same key replaces an earlier one.
    if (platform == 2) names[uint16_t(code - 1)] = text;
  }
  EXPECT_EQ(usn.code, 0);
  return names;
}

// The compiler gets a writable, NUL-terminated copy, so the caller's text stays as it was. The
// code, errors and joined progress lines are taken from the recording block passed to the call.
Compiled Compile(Font& font, const std::string& text, bool smallest) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  kolmtest::RecordingUSN recording;
  Compiled result;
  result.changed = AddMorphFromMIFData(font.get(), font.map(), copy.data(), smallest, &recording);
  result.code = recording.usn.code;
  result.errors = recording.errors;
  for (const std::string& line : recording.progress) result.progress += line;
  return result;
}

std::string HeaderText::Text(const std::string& kind) const {
  auto yesNo = [](bool v) { return std::string(v ? "yes" : "no"); };
  return "Type\t" + kind + "\nName\t" + name + "\nNamecode\t" + std::to_string(type) +
         "\nSetting\t" + setting + "\nSettingcode\t" + std::to_string(selector) + "\nDefault\t" +
         yesNo(isDefault) + "\nOrientation\t" + orientation + "\nForward\t" + yesNo(forward) +
         "\nExclusive\t" + yesNo(exclusive) + "\n";
}

// Walks the chains by their own lengths and checks that these add up. A chain with one feature and
// one 40-byte subtable must have length 16 + 12 + 40 = 68, and the last chain must end exactly
// where the table does.
std::vector<Chain> ReadMorx(const Bytes& morx) {
  std::vector<Chain> chains(U32(morx, 4));
  size_t at = 8;
  for (Chain& chain : chains) {
    chain.defaults = U32(morx, at);
    const uint32_t length = U32(morx, at + 4);
    chain.features.resize(U32(morx, at + 8));
    chain.subtables.resize(U32(morx, at + 12));
    size_t p = at + 16;
    for (FeatureEntry& f : chain.features) {
      f = {U16(morx, p), U16(morx, p + 2), U32(morx, p + 4), U32(morx, p + 8)};
      p += 12;
    }
    for (Subtable& s : chain.subtables) {
      const uint32_t size = U32(morx, p);
      s.coverage = U32(morx, p + 4);
      s.flags = U32(morx, p + 8);
      // A subtable's length includes its 12-byte header. A smaller one would turn the copied range
      // around, and a larger one would run past the table, so reading stops here and the remaining
      // entries stay at their initial values.
      if (size < 12 || p + size > morx.size()) {
        ADD_FAILURE() << "subtable length " << size << " at " << p;
        return chains;
      }
      s.body.assign(morx.begin() + long(p + 12), morx.begin() + long(p + size));
      p += size;
    }
    EXPECT_EQ(p, at + length);
    at += length;
  }
  EXPECT_EQ(at, morx.size());
  return chains;
}

std::vector<Feature> ReadFeat(const Bytes& feat) {
  std::vector<Feature> features(U16(feat, 4));
  for (size_t i = 0; i < features.size(); ++i) {
    // Feature records of 12 bytes follow a 12-byte header, so record 2 starts at 36. The settings
    // offset counts from the start of the table, and each setting takes 4 bytes: its value, then
    // its name ID.
    const size_t at = 12 + 12 * i;
    Feature& f = features[i];
    f.type = U16(feat, at);
    f.flags = U16(feat, at + 8);
    f.nameID = U16(feat, at + 10);
    const uint32_t offset = U32(feat, at + 4);
    for (uint16_t s = 0; s < U16(feat, at + 2); ++s)
      f.settings.push_back({U16(feat, offset + 4 * s), U16(feat, offset + 4 * s + 2)});
  }
  return features;
}

// Shapes with HarfBuzz's default features, left to right as Latin. The blob refers to the caller's
// bytes without copying them, which works because everything made from it is released before
// returning.
std::vector<uint16_t> Shape(const Bytes& font, const std::string& text) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.data()),
                                   unsigned(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hbFont = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
  hb_shape(hbFont, buffer, nullptr, 0);
  unsigned count = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  std::vector<uint16_t> glyphs;
  // After shaping, the codepoint field holds a glyph index, no longer a character. The info array
  // belongs to the buffer, so it is copied out before the buffer is destroyed.
  for (unsigned i = 0; i < count; ++i) glyphs.push_back(uint16_t(info[i].codepoint));
  hb_buffer_destroy(buffer);
  hb_font_destroy(hbFont);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return glyphs;
}

}  // namespace morxfixture
