// Every kolmxml fuse fed damaged table documents made from dumps of the test fonts: cut short,
// attributes at hostile values, elements dropped or repeated, hostile XML, another table's
// document. Each fuse must fail with a clear error or store a table that dumps again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AatFixtures.h"
#include "SbitFixtures.h"
#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmTags.h"
#include "MetamorphosisFixtures.h"

namespace {

using hostile::DamagedDocument;

struct TableDocument {
  std::string font;
  uint32_t tag;
  std::string text;
};

const std::vector<std::string> kAllFonts = {"TestGLYFOne.ttf", "aat-feat.ttf", "TestCMAPMacTurkish.ttf"};
const std::vector<std::string> kSmallFonts = {"TestGLYFOne.ttf", "aat-feat.ttf"};

// The dump of every table of the font in the form the dispatch picks (or the generic form).
std::vector<TableDocument> Dumps(const std::string& name, bool generic) {
  std::vector<TableDocument> documents;
  std::vector<uint8_t> bytes = hostile::TestFont(name);
  hostile::FontFromBytes font(bytes);
  EXPECT_NE(font.font(), nullptr) << name;
  if (font.font() == nullptr) return documents;
  hostile::DumpOptions options;
  options.generic = generic;
  hostile::CapturedDiagnostics quiet;
  for (uint32_t tag : hostile::FontTags(font.font())) {
    std::string text = hostile::DumpToText(font.font(), tag, options);
    if (!text.empty()) documents.push_back({name, tag, text});
  }
  return documents;
}

// Fuses every damaged document of every table dump of every font.
template <class Make>
void CheckEveryDump(const std::vector<std::string>& fonts, bool generic, Make make) {
  hostile::FuseOptions options;
  options.generic = generic;
  for (const std::string& name : fonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    std::vector<TableDocument> dumps = Dumps(name, generic);
    ASSERT_FALSE(dumps.empty()) << name;
    for (const TableDocument& dump : dumps) {
      for (const DamagedDocument& document : make(dump.text)) {
        hostile::CheckDamagedDocument(name, font, dump.tag, options, document);
        if (::testing::Test::HasFailure()) return;  // one broken case says enough
      }
    }
  }
}

TEST(DamagedDocuments, SoundDumpsFuseBack) {
  CheckEveryDump(kAllFonts, false, [](const std::string& text) {
    return std::vector<DamagedDocument>{{"as dumped", text}};
  });
}

TEST(DamagedDocuments, CutShort) {
  CheckEveryDump(kAllFonts, false, [](const std::string& text) { return hostile::DocumentTruncations(text, 12); });
  CheckEveryDump(kSmallFonts, true, [](const std::string& text) { return hostile::DocumentTruncations(text, 4); });
}

TEST(DamagedDocuments, AttributesAtHostileValues) {
  CheckEveryDump(kSmallFonts, false, [](const std::string& text) { return hostile::AttributeExtremes(text, 2); });
  CheckEveryDump({"TestGLYFOne.ttf"}, true, [](const std::string& text) { return hostile::AttributeExtremes(text, 1); });
}

TEST(DamagedDocuments, ElementsDroppedOrRepeated) {
  CheckEveryDump(kAllFonts, false, [](const std::string& text) { return hostile::ElementDropsAndRepeats(text, 4); });
  CheckEveryDump(kSmallFonts, true, [](const std::string& text) { return hostile::ElementDropsAndRepeats(text, 2); });
}

TEST(DamagedDocuments, HostileXML) {
  CheckEveryDump({"TestGLYFOne.ttf"}, false, [](const std::string& text) {
    return hostile::HostileDocuments(hostile::RootElementName(text));
  });
}

// The 'gvar' fuse checks a document and stores nothing; damaged, it must still fail clearly or
// leave a table that dumps.
TEST(DamagedDocuments, GlyphVariations) {
  const std::string name = "TestGVARFour.ttf";
  const uint32_t gvar = 0x67766172;
  std::vector<uint8_t> font = hostile::TestFont(name);
  std::string text;
  {
    hostile::FontFromBytes open(font);
    ASSERT_NE(open.font(), nullptr);
    hostile::CapturedDiagnostics quiet;
    text = hostile::DumpToText(open.font(), gvar, hostile::DumpOptions{});
  }
  ASSERT_FALSE(text.empty());
  std::vector<DamagedDocument> documents = hostile::DocumentTruncations(text, 12);
  for (auto more : {hostile::AttributeExtremes(text, 4), hostile::ElementDropsAndRepeats(text, 8),
                    hostile::HostileDocuments("GVARTable")}) {
    documents.insert(documents.end(), more.begin(), more.end());
  }
  for (const DamagedDocument& document : documents) {
    hostile::CheckDamagedDocument(name, font, gvar, hostile::FuseOptions{}, document);
    if (HasFailure()) return;
  }
}

// The 'opbd' fuse, fed damaged dumps of both formats: glyphs past the font or given twice,
// values cut to 16 bits, the root or its format lost.
TEST(DamagedDocuments, OpticalBounds) {
  for (uint16_t format : {0, 1}) {
    const std::vector<uint8_t> font = kolmtest::FixtureFont(
        kolm::tag::opbd, kolmtest::OpticalBoundsTable(format, {{1, -20, 0, 5, 0}, {3, 0, 3, -1, -1}, {6, 7, 7, 7, 7}}));
    const std::string name = "'opbd' format " + std::to_string(format) + " fixture";
    std::string text;
    {
      hostile::FontFromBytes open(font);
      ASSERT_NE(open.font(), nullptr);
      hostile::CapturedDiagnostics quiet;
      text = hostile::DumpToText(open.font(), kolm::tag::opbd, hostile::DumpOptions{});
    }
    ASSERT_FALSE(text.empty());
    std::vector<DamagedDocument> documents = {{"as dumped", text}};
    for (auto more : {hostile::DocumentTruncations(text, 12), hostile::AttributeExtremes(text, 8),
                      hostile::ElementDropsAndRepeats(text, 8), hostile::HostileDocuments("OPBDTable")}) {
      documents.insert(documents.end(), more.begin(), more.end());
    }
    for (const DamagedDocument& document : documents) {
      hostile::CheckDamagedDocument(name, font, kolm::tag::opbd, hostile::FuseOptions{}, document);
      if (HasFailure()) return;
    }
  }
}

// The embedded-bitmap fuse, fed damaged dumps of a fixture holding every image format.
TEST(DamagedDocuments, EmbeddedBitmaps) {
  const std::vector<uint8_t> font = sbittest::BitmapFont(14, sbittest::EveryFormat());
  const std::string name = "'bloc' fixture";
  std::vector<DamagedDocument> documents = hostile::HostileDocuments("BitmapGlyph");
  for (bool compact : {false, true}) {
    std::string text;
    {
      hostile::FontFromBytes open(font);
      ASSERT_NE(open.font(), nullptr);
      hostile::CapturedDiagnostics quiet;
      hostile::DumpOptions options;
      options.compact = compact;
      text = hostile::DumpToText(open.font(), kolm::tag::bloc, options);
    }
    ASSERT_FALSE(text.empty());
    for (auto more : {std::vector<DamagedDocument>{{"as dumped", text}}, hostile::DocumentTruncations(text, 12),
                      hostile::AttributeExtremes(text, 6), hostile::ElementDropsAndRepeats(text, 8)}) {
      documents.insert(documents.end(), more.begin(), more.end());
    }
  }
  for (const DamagedDocument& document : documents) {
    hostile::CheckDamagedDocument(name, font, kolm::tag::bloc, hostile::FuseOptions{}, document);
    if (HasFailure()) return;
  }
}

TEST(DamagedDocuments, AnotherTablesDocument) {
  const std::string name = "TestGLYFOne.ttf";
  std::vector<uint8_t> font = hostile::TestFont(name);
  std::vector<TableDocument> dumps = Dumps(name, false);
  for (const TableDocument& into : dumps) {
    for (const TableDocument& from : dumps) {
      if (from.tag == into.tag) continue;
      DamagedDocument document{"given the '" + hostile::TagText(from.tag) + "' document", from.text};
      hostile::CheckDamagedDocument(name, font, into.tag, hostile::FuseOptions{}, document);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
