// The 'GSUB' features restated in the default Morph Input File, from a small font whose table
// holds a 'ccmp' ligature, a 'liga' feature, a 'vert' range substitution and an unsupported one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontAnalysis.h"
#include "GSUBAnalysis.h"
#include "GSUBFixture.h"
#include "InspectFixtures.h"
#include "LogCapture.h"

namespace kolminspect {
namespace {

using inspecttest::Bytes;
using namespace gsubfixture;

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
