// shapebench's document reader fed damaged property lists made from a sound document: cut short,
// elements dropped or repeated, values of the wrong kind or out of range, hostile XML. Each must
// be refused with a reason or read into a document that saves again. And its feature list read
// from fonts whose 'feat', 'morx' and 'name' tables are damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmTags.h"
#include "SBDocument.h"
#include "ShapingFixture.h"

namespace {

using shapebench::SBDocument;
using shapebench::SBFeature;

// The undamaged text the cases below are derived from, built through the document's own setters
// and saver rather than typed in, so it follows whatever format dataRepresentation writes. The
// string holds an ampersand and angle brackets, which XML text must escape, so damage can also
// fall inside an escape.
std::string SoundDocument() {
  SBDocument document({"NoSuchFont-Regular", 24});
  std::vector<SBFeature> features(3);
  for (size_t i = 0; i < features.size(); ++i) {
    features[i].feature = 3;
    features[i].featureName = "Letter Case";
    features[i].selector = int32_t(i);
    features[i].selectorName = "Setting " + std::to_string(i);
    features[i].isExclusive = true;
    // Of the three exclusive settings, with selectors 0, 1 and 2, just the first is both on and
    // the default, so the document describes a state that an exclusive feature can really have.
    features[i].isOn = features[i].isDefault = i == 0;
  }
  document.featureController().setFeatures(features);
  document.setString(u"fi & <fl>");
  std::string data, error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so can't stand in a function
  // that returns a string. A failure here still ends the calling test, at the HasFailure check
  // after its first case.
  EXPECT_TRUE(document.dataRepresentation(data, error)) << error;
  return data;
}

TEST(DamagedShapeDocuments, RefusedOrReadWhole) {
  const std::string sound = SoundDocument();
  std::vector<hostile::DamagedDocument> cases = hostile::DocumentTruncations(sound, 24);
  for (auto& damaged : hostile::ElementDropsAndRepeats(sound, 16)) cases.push_back(std::move(damaged));
  for (auto& damaged : hostile::HostileDocuments("plist")) cases.push_back(std::move(damaged));
  const std::string head = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">";
  // None of the 5000 arrays is closed, so a parser that recurses for each element has gone to its
  // full depth before it finds the end missing.
  std::string deep = head;
  for (int i = 0; i < 5000; ++i) deep += "<array>";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"5000 nested arrays", deep},
      {"values of the wrong kind",
       head + "<dict><key>Font</key><array/><key>Point size</key><string>x</string><key>String</key>"
              "<integer>5</integer><key>Features</key><dict/></dict></plist>"},
      {"numbers out of range",
       head + "<dict><key>Point size</key><real>-1e308</real><key>Features</key><array><dict>"
              "<key>Feature</key><integer>-99999999999</integer><key>Selector</key>"
              "<real>1e300</real></dict><string>not a feature</string></array></dict></plist>"},
      {"an overflowing integer", head + "<dict><key>Point size</key><integer>99999999999999999999</integer></dict></plist>"},
      {"a real that is not a number", head + "<dict><key>Point size</key><real>nan</real></dict></plist>"},
      {"a key without its value", head + "<dict><key>String</key></dict></plist>"},
      {"text between entries", head + "<dict>text<key>String</key><string>a</string></dict></plist>"},
      {"an unknown element", head + "<dict><key>String</key><data>AAAA</data></dict></plist>"},
      {"a character reference XML forbids", head + "<dict><key>String</key><string>&#1;</string></dict></plist>"},
  };
  for (const auto& [what, text] : values) cases.push_back({what, text});

  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const hostile::DamagedDocument& damaged : cases) {
    timer.Start(damaged.what);
    // Each case gets a new document, so entries taken from one half-read text can't make the next
    // case look sound or broken.
    SBDocument document({"", 12});
    std::string error;
    // Both outcomes are accepted, and each carries its own duty: a text that loads must leave a
    // state the saver can write, and a refused one must fill in the error. Whether a given case
    // ought to load is not checked here.
    if (document.loadDataRepresentation(damaged.text, error)) {
      std::string data;
      EXPECT_TRUE(document.dataRepresentation(data, error)) << damaged.what << ": " << error;
    } else {
      EXPECT_FALSE(error.empty()) << damaged.what;
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedShapeDocuments, FeatureListsOfDamagedFonts) {
  const std::vector<uint8_t> font = shapingfixture::LigatureFont();
  std::vector<hostile::DamagedFont> cases = hostile::TableFieldExtremes(font, 48);
  for (auto& damaged : hostile::TableLengthCuts(font)) cases.push_back(std::move(damaged));
  size_t read = 0;
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const hostile::DamagedFont& damaged : cases) {
    // Cases that name no table are kept, since their damage may touch anything. The others run
    // only if at least one of their targets is feat, morx or name; a case aimed at glyf alone,
    // say, is skipped before the timer starts.
    const bool shaping = damaged.targets.empty() ||
                         std::any_of(damaged.targets.begin(), damaged.targets.end(), [](uint32_t tag) {
                           return tag == kolm::tag::feat || tag == kolm::tag::morx || tag == kolm::tag::name;
                         });
    if (!shaping) continue;
    timer.Start(damaged.what);
    hostile::FontFromBytes opened(damaged.bytes);
    // A font too damaged to open has no features to list. The case is passed over without counting
    // in read.
    if (!opened.font()) continue;
    // Whatever is read is bounded by the settings the table can hold.
    EXPECT_LE(shapebench::FeaturesOfFont(opened.font(), 0).size(), damaged.bytes.size() / 4) << damaged.what;
    // Counts the fonts that opened and had their features listed. The size check before it scales
    // with the damaged file: 4000 bytes allow at most 1000 features.
    ++read;
    if (::testing::Test::HasFailure()) return;
  }
  // Without this the test would pass even if no font opened and not one feature list had been
  // read.
  EXPECT_GT(read, 0u);
}

}  // namespace
