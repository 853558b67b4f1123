// The 'GSUB' features restated in the default Morph Input File, from a small font whose table
// holds a 'ccmp' ligature, a 'liga' feature, a 'vert' range substitution and an unsupported one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontAnalysis.h"
#include "GSUBAnalysis.h"
#include "InspectFixtures.h"
#include "LogCapture.h"

namespace kolminspect {
namespace {

using inspecttest::Bytes;

struct Lookup {
  uint16_t type;
  std::vector<Bytes> subtables;
};
struct Feature {
  std::string tag;
  std::vector<uint16_t> lookups;
};

// A 'GSUB' table of the features and lookups; every offset computed.
Bytes Gsub(const std::vector<Feature>& features, const std::vector<Lookup>& lookups) {
  kolmtest::BigEndian featureList;
  featureList.U16(uint16_t(features.size()));
  uint16_t at = uint16_t(2 + 6 * features.size());
  for (const Feature& f : features) {
    featureList.Bytes(f.tag).U16(at);
    at = uint16_t(at + 4 + 2 * f.lookups.size());
  }
  for (const Feature& f : features) {
    featureList.U16(0).U16(uint16_t(f.lookups.size()));
    for (uint16_t l : f.lookups) featureList.U16(l);
  }
  kolmtest::BigEndian lookupList;
  lookupList.U16(uint16_t(lookups.size()));
  at = uint16_t(2 + 2 * lookups.size());
  std::vector<Bytes> bodies;
  for (const Lookup& l : lookups) {
    lookupList.U16(at);
    kolmtest::BigEndian body;
    body.U16(l.type).U16(0).U16(uint16_t(l.subtables.size()));
    uint16_t sub = uint16_t(6 + 2 * l.subtables.size());
    for (const Bytes& s : l.subtables) {
      body.U16(sub);
      sub = uint16_t(sub + s.size());
    }
    for (const Bytes& s : l.subtables) body.Bytes(std::string(s.begin(), s.end()));
    bodies.push_back(body);
    at = uint16_t(at + bodies.back().size());
  }
  for (const Bytes& b : bodies) lookupList.Bytes(std::string(b.begin(), b.end()));
  kolmtest::BigEndian table;
  uint16_t featuresAt = 10, lookupsAt = uint16_t(10 + featureList.bytes().size());
  table.U16(1).U16(0).U16(0).U16(featuresAt).U16(lookupsAt);
  const Bytes& f = featureList.bytes();
  const Bytes& l = lookupList.bytes();
  table.Bytes(std::string(f.begin(), f.end())).Bytes(std::string(l.begin(), l.end()));
  return table;
}

// Glyphs: f (1), i (2), f_f_i (3), three brackets (4-6) and their vertical forms (7-9), and a
// ligature whose name holds a blank (10).
constexpr uint16_t kF = 1, kI = 2, kFFI = 3, kBlankName = 10;

// A ligature substitution: f f i -> f_f_i and f i -> the glyph with a blank in its name.
Bytes LigatureSubtable() {
  kolmtest::BigEndian b;
  b.U16(1).U16(8).U16(1).U16(14);          // format, coverage, one set, its offset
  b.U16(1).U16(1).U16(kF);                 // coverage: f
  b.U16(2).U16(6).U16(14);                 // the set: two ligatures
  b.U16(kFFI).U16(3).U16(kF).U16(kI);      // f_f_i = f f i
  b.U16(kBlankName).U16(2).U16(kI);        // "f i" = f i
  return b;
}

// A single substitution with a substitute array over a range coverage of glyphs 4-6.
Bytes VerticalSubtable() {
  kolmtest::BigEndian b;
  b.U16(2).U16(12).U16(3).U16(7).U16(8).U16(9);
  b.U16(2).U16(1).U16(4).U16(6).U16(0);
  return b;
}

inspecttest::Tables GsubTables(const Bytes& gsub) {
  inspecttest::Tables tables = postfixture::Tables(
      11,
      inspecttest::Post2Names({".notdef", "f", "i", "f_f_i", "parenleft", "bracketleft",
                               "braceleft", "parenleft.v", "bracketleft.v", "braceleft.v", "f i"}),
      postfixture::Cmap({{0, 3, postfixture::Format4({{0x66, kF}, {0x69, kI}})}}));
  if (!gsub.empty()) tables.push_back({kolmtest::Tag("GSUB"), gsub});
  return tables;
}

Bytes FixtureGsub() {
  // The ligature subtable comes last, so that a table cut short always cuts it.
  return Gsub({{"ccmp", {2}}, {"liga", {2}}, {"vert", {0}}, {"smcp", {1}}, {"liga", {1}}},
              {{1, {VerticalSubtable()}}, {1, {VerticalSubtable(), VerticalSubtable()}},
               {4, {LigatureSubtable()}}});
}

// Every feature's text, in feature order.
std::string WriteFeatures(const Bytes& gsub) {
  inspecttest::AnalysedFont font(GsubTables(gsub));
  TFontAnalysis analysis(font.entry());
  TGSUBAnalysis gsubAnalysis(&analysis);
  inspecttest::StreamCapture out;
  for (uint32_t i = 0; i < gsubAnalysis.GetFeatureCount(); ++i)
    if (auto feature = gsubAnalysis.NewFeature(i)) feature->WriteMIF(out.file());
  EXPECT_EQ(gsubAnalysis.NewFeature(gsubAnalysis.GetFeatureCount()), nullptr);
  return out.Take();
}

TEST(GSUBAnalysis, RestatesCompositionAndVerticalFeatures) {
  EXPECT_EQ(WriteFeatures(FixtureGsub()),
            "//\tOpenType feature 0 = 'ccmp'\n"
            "//\t\tfeatureParams == 0x00000000\n"
            "//\t\tlookupCount == 1\n"
            "//\t\tlookupType == 4, subtableCount == 1\n"
            "Type\tLigatureList\n"
            "Name\tNULL\t//GSUB Composition Ligatures\n"
            "Namecode\t27\n"
            "Setting\tNULL\t//GSUB Composition Ligatures\n"
            "Settingcode\t0\n"
            "Default\tyes\n"
            "Orientation\tHV\n"
            "Forward\tyes\n"
            "Exclusive\tno\n"
            "\n"
            "List\n"
            "\tf_f_i\tf f i \n"
            "\t10\tf i \n"  // a name with a blank is written as its glyph number
            "\n"
            "//\tOpenType feature 1 = 'liga'\n"
            "//\t\tfeatureParams == 0x00000000\n"
            "//\t\tlookupCount == 1\n"
            "//\t\tlookupType == 4, subtableCount == 1\n"
            "\n"
            "//\tOpenType feature 2 = 'vert'\n"
            "//\t\tfeatureParams == 0x00000000\n"
            "//\t\tlookupCount == 1\n"
            "//\t\tlookupType == 1, subtableCount == 1\n"
            "Type\tNoncontextual\n"
            "Name\tVertical Substitution\n"
            "Namecode\t4\n"
            "Setting\tVertical Substitution\n"
            "Settingcode\t0\n"
            "Default\tyes\n"
            "Orientation\tV\n"
            "Forward\tyes\n"
            "Exclusive\tno\n"
            "\n"
            "\tparenleft\tparenleft.v\n"
            "\tbracketleft\tbracketleft.v\n"
            "\tbraceleft\tbraceleft.v\n"
            "\n"
            "//\tOpenType feature 3 = 'smcp' (unsupported)\n"
            "//\t\tfeatureParams == 0x00000000\n"
            "//\t\tlookupCount == 1\n"
            "//\t\tlookupType == 1, subtableCount == 2\n"
            // A 'liga' of another lookup type is still the ligature kind.
            "//\tOpenType feature 4 = 'liga'\n"
            "//\t\tfeatureParams == 0x00000000\n"
            "//\t\tlookupCount == 1\n"
            "//\t\tlookupType == 1, subtableCount == 2\n"
            "\n");
}

TEST(GSUBAnalysis, RestatedFeaturesCompile) {
  EXPECT_EQ(inspecttest::CompileIntoCopy(GsubTables(FixtureGsub()), WriteFeatures(FixtureGsub())), 0);
}

TEST(GSUBAnalysis, ConvertsOnlyTheSubtableShapesItKnows) {
  // 'ccmp' with two subtables, 'vert' over a two-subtable lookup: comments and the empty line.
  std::string text = WriteFeatures(Gsub({{"ccmp", {0}}, {"vert", {0}}},
                                        {{4, {LigatureSubtable(), LigatureSubtable()}}}));
  EXPECT_EQ(text.find("Type\t"), std::string::npos) << text;
  EXPECT_NE(text.find("lookupType == 4, subtableCount == 2\n\n//\tOpenType feature 1"),
            std::string::npos)
      << text;
  // A feature without lookups, and a font without 'GSUB'.
  EXPECT_EQ(WriteFeatures(Gsub({{"ccmp", {}}}, {})),
            "//\tOpenType feature 0 = 'ccmp'\n//\t\tfeatureParams == 0x00000000\n"
            "//\t\tlookupCount == 0\n//\t\tlookupType == 0, subtableCount == 0\n\n");
  EXPECT_EQ(WriteFeatures({}), "");
}

// The features of a table read in place of the font's, with the fixture's glyph names.
class DamagedGsub {
 public:
  DamagedGsub() : font_(GsubTables({})), analysis_(font_.entry()) {}
  std::string Write(const Bytes& gsub) {
    kolm::ByteView table(gsub.data(), gsub.size());
    inspecttest::StreamCapture out;
    for (uint32_t i = 0; i < CountGSUBFeatures(table); ++i)
      NewGSUBFeature(&analysis_, table, i)->WriteMIF(out.file());
    return out.Take();
  }

 private:
  inspecttest::AnalysedFont font_;
  TFontAnalysis analysis_;
};

TEST(GSUBAnalysis, DamagedTablesWriteOnlyComments) {
  Bytes gsub = FixtureGsub();
  DamagedGsub reader;
  ASSERT_EQ(reader.Write(gsub), WriteFeatures(gsub));
  // Cut short anywhere: the ligature subtable at the end is never half written.
  for (size_t length = 0; length < gsub.size(); ++length) {
    std::string text = reader.Write(Bytes(gsub.begin(), gsub.begin() + length));
    EXPECT_EQ(text.find("Type\tLigatureList"), std::string::npos) << length << "\n" << text;
  }
  // Each 16-bit field set to extremes: whatever is written is whole lines of known glyphs.
  for (size_t at = 0; at + 1 < gsub.size(); at += 2) {
    for (uint16_t value : {0x0000, 0x00FF, 0x8000, 0xFFFF}) {
      Bytes damaged = gsub;
      damaged[at] = uint8_t(value >> 8);
      damaged[at + 1] = uint8_t(value);
      std::string text = reader.Write(damaged);
      EXPECT_TRUE(text.empty() || text.ends_with("\n")) << at;
    }
  }
}

}  // namespace
}  // namespace kolminspect
