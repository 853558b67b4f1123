// The fixture font, its font map and the parse helper of the Morph Input File parser's tests.
#include "MorphFixture.h"

#include <gtest/gtest.h>

#include "PostFixture.h"
#include "TestSupport.h"

namespace morphfixture {

namespace {

// The font and its map live for the whole test program.
struct FixtureFont {
  postfixture::Font font;
  KolmFontMapData* map = nullptr;
  // The font is declared before the map, so its tables exist when the font map is built from it. A
  // nonzero code fails whichever test asks for the fixture first.
  FixtureFont() : font(Tables()) {
    USNBlock usn;
    ClearUSN(&usn);
    map = KolmNewFontMap(font.get(), nullptr, 0, &usn);
    EXPECT_EQ(usn.code, 0);
  }
  static std::vector<kolmtest::SfntTable> Tables() {
    std::vector<uint16_t> indices(kGlyphCount, 0);
    const std::vector<std::string> names = {"a", "b", "c", "d", "f", "i", "ff", "ffi", "x"};
    // In a format 2 post table an index from 258 up picks one of the font's own names: glyph 1
    // gets 258 (a), glyph 9 gets 266 (x). The other glyphs keep 0, the standard name .notdef.
    for (size_t i = 0; i < names.size(); ++i) indices[i + 1] = uint16_t(258 + i);
    return postfixture::Tables(uint16_t(kGlyphCount), postfixture::Post2(indices, names),
                               postfixture::Cmap({{0, 3, postfixture::Format4({{0x61, kA}})}}));
  }
};

FixtureFont& Fixture() {
  static FixtureFont fixture;
  return fixture;
}

}  // namespace

Parse Analyze(const std::string& text, uint16_t pseudoglyphBound) {
  FixtureFont& fixture = Fixture();
  Parse result;
  if (!fixture.map) return result;
  fixture.map->pseudoglyphBound = pseudoglyphBound;
  // The context reads the same characters that ClearComments has worked on, so both share one
  // writable, zero-terminated copy, which must live until the context is disposed of.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  kolmtest::RecordingUSN recording;
  ClearComments(copy.data(), &recording);
  PMFContext* context = NewPMFContext(fixture.font.get(), fixture.map, copy.data(), &recording);
  BuildAnalysis(context, &recording);
  result.code = recording.usn.code;
  // A Pascal string: byte 0 holds the length and the characters start at byte 1.
  result.extraText.assign(reinterpret_cast<const char*>(recording.usn.extraText + 1),
                          recording.usn.extraText[0]);
  result.errors = recording.errors;
  for (const std::string& line : recording.progress) result.progress += line;
  if (context) {
    result.subtableCount = context->subtableCount;
    if (context->subtableOffsets)
      result.offsets.assign(context->subtableOffsets,
                            context->subtableOffsets + context->subtableCount);
    // Both analysis and data are handles, hence the double dereferences; the bytes are copied
    // because the context is disposed of below.
    const FTBRecord& buffer = **context->analysis;
    result.analysis.assign(*buffer.data, *buffer.data + buffer.currentLength);
    result.classOffset = context->classOffset;
    result.stateOffset = context->stateOffset;
    result.actionOffset = context->actionOffset;
    result.listOffset = context->listOffset;
    result.actionCount = context->actionCount;
  }
  DisposePMFContext(context, &recording);
  // The map is shared by all calls, so a bound left here would reach the next parse.
  fixture.map->pseudoglyphBound = 0;
  return result;
}

std::string Header(const std::string& type, const std::string& orientation,
                   const std::string& isDefault) {
  return "Type\t" + type + "\nName\tTest Feature\nNamecode\t9\nSetting\tOn\nSettingcode\t1\n" +
         "Default\t" + isDefault + "\nOrientation\t" + orientation + "\nForward\tyes\n" +
         "Exclusive\tno\n";
}

std::string ContextualText::Text(const std::string& orientation,
                                 const std::string& isDefault) const {
  return Header("Contextual", orientation, isDefault) + "\n" + classes + "\n" + matrix + "\n" +
         actions + "\n" + lists;
}

// Reading past the end fails the test without stopping it, returns 0 and parks the reader at the
// end, so later reads fail too.
uint16_t Reader::U16() {
  if (at_ + 2 > bytes_.size()) {
    ADD_FAILURE() << "read past the analysis at " << at_;
    at_ = bytes_.size();
    return 0;
  }
  uint16_t value = uint16_t((bytes_[at_] << 8) | bytes_[at_ + 1]);
  at_ += 2;
  return value;
}

// A length word, the characters, then a pad byte after an odd length: "INVISIBLE" takes 2 + 9 + 1
// = 12 bytes.
std::string Reader::Text() {
  uint16_t length = U16();
  if (at_ + length > bytes_.size()) {
    ADD_FAILURE() << "text past the analysis at " << at_;
    return {};
  }
  std::string text(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + length));
  at_ += length + (length & 1);
  return text;
}

std::vector<uint16_t> Reader::U16s(size_t count) {
  std::vector<uint16_t> values;
  for (size_t i = 0; i < count; ++i) values.push_back(U16());
  return values;
}

// The section is a class count, then for each class its name, a glyph count and the glyphs, so the
// reads must keep this order.
std::vector<AnalysisClass> Classes(const Parse& parse) {
  Reader reader(parse.analysis, parse.classOffset);
  std::vector<AnalysisClass> classes(reader.U16());
  for (AnalysisClass& c : classes) {
    c.name = reader.Text();
    c.glyphs = reader.U16s(reader.U16());
  }
  return classes;
}

}  // namespace morphfixture
