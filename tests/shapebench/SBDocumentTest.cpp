// shapebench's document without a window: the default document, features from 'feat' and their
// toggles, layouts through the tracer's engine, the glyph table, the property-list file (round
// trip, a font that is not installed, failed saves, hostile files) and the text forms of scalar
// values.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <hb.h>
#include <unicode/uchar.h>

#include "AatFixtures.h"
#include "FontFolder.h"
#include "MorphCompilerFixture.h"
#include "SBDocument.h"
#include "SBStrings.h"
#include "ShapingFixture.h"
#include "TestSupport.h"
#include "TextLayout.h"

namespace {

using kolm::trace::FeaturePair;
using shapebench::GlyphColumn;
using shapebench::SBDocument;
using shapebench::SBFeature;
using shapebench::SBFontChoice;

// fontconfig reads its configuration once a process: one folder, holding the ligature font and
// in force before the first test, serves every test.
class InstalledFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<kolmtest::FontFolder>();
    folder_->Add("BenchLigatures.ttf", shapingfixture::LigatureFont());
    folder_->Add("BenchRequiredOff.ttf", shapingfixture::RequiredLigatureOffFont());
    folder_->Add("BenchOutOfOrder.ttf", shapingfixture::OutOfOrderCmapFont());
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<kolmtest::FontFolder> folder_;
};
[[maybe_unused]] ::testing::Environment* const kInstalledFonts =
    ::testing::AddGlobalTestEnvironment(new InstalledFonts);

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

const SBFontChoice kDefault{shapingfixture::kPostScriptName, 24};

std::string Read(const std::string& path) {
  const std::vector<uint8_t> bytes = kolmtest::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint32_t> GlyphsOf(SBDocument& document, const std::u16string& text) {
  document.setString(text);
  return document.glyphs();
}

TEST(SBDocument, NewDocumentAndTheDefaultFont) {
  SBDocument document(shapebench::DefaultDocumentFont(12));
  EXPECT_EQ(document.string(), u"flashy fish.");
  // The application's default is an installed font, at twice the size asked for.
  EXPECT_EQ(document.font().pointSize, 24);
  EXPECT_FALSE(document.fontMissing());
}

TEST(SBDocument, FeaturesComeFromTheFont) {
  SBDocument document(kDefault);
  const std::vector<SBFeature>& features = document.featureController().features();
  ASSERT_FALSE(features.empty());
  const auto common = std::find_if(features.begin(), features.end(),
                                   [](const SBFeature& f) { return f.feature == 1 && f.selector == 2; });
  ASSERT_NE(common, features.end());
  EXPECT_EQ(common->featureName, "Ligatures");
  EXPECT_EQ(common->selectorName, "Common Ligatures");
  EXPECT_TRUE(common->isDefault && common->isOn && !common->isExclusive);
  EXPECT_NE(common->font, 0u);
}

// HarfBuzz's glyphs of the text in the font file, with the features ("rlig", "-liga" …).
std::vector<uint32_t> HarfBuzzGlyphs(const std::vector<uint8_t>& font, const std::string& text,
                                     const std::vector<std::string>& features = {}) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.data()), unsigned(font.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hbFont = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  std::vector<hb_feature_t> parsed(features.size());
  for (size_t i = 0; i < features.size(); ++i) hb_feature_from_string(features[i].c_str(), -1, &parsed[i]);
  hb_shape(hbFont, buffer, parsed.data(), unsigned(parsed.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  std::vector<uint32_t> glyphs;
  for (unsigned i = 0; i < count; ++i) glyphs.push_back(info[i].codepoint);
  hb_buffer_destroy(buffer);
  hb_font_destroy(hbFont);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return glyphs;
}

// The settings of an exclusive type start at the default its 'feat' record names (flags 0xC001:
// the second setting, "off"), as the font's chain applies it. The drawing, the glyph table and
// the trace ask for the settings off their defaults alone, and agree with HarfBuzz: no ligature
// by default, the ligature once "on" is chosen. A save holds the font's default.
TEST(SBDocument, ExclusiveDefaultsFromFeatAreTheOneSetOfRequests) {
  using shapingfixture::kF, shapingfixture::kI, shapingfixture::kFI;
  const std::vector<uint8_t> bytes = shapingfixture::RequiredLigatureOffFont();
  SBDocument document({shapingfixture::kRequiredOffPostScriptName, 24});
  ASSERT_FALSE(document.fontMissing());
  const std::vector<SBFeature>& features = document.featureController().features();
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[0].selectorName, "Required Ligatures On");
  EXPECT_EQ(features[1].selectorName, "Required Ligatures Off");
  EXPECT_TRUE(features[0].isExclusive && !features[0].isOn && !features[0].isDefault);
  EXPECT_TRUE(features[1].isExclusive && features[1].isOn && features[1].isDefault);
  EXPECT_TRUE(document.featureController().fillFeatureArray().empty());

  struct State {
    std::vector<uint32_t> glyphs;
    std::vector<FeaturePair> requested;
    std::vector<std::string> harfBuzzFeatures;
    const char* subtable;
  };
  const State states[] = {
      {{kF, kI}, {}, {}, "\tFlags don't match; skipping\n"},
      {{kFI, kolm::trace::kDeletedGlyph}, {{1, 0}}, {"rlig"}, "\tFlags match; executing\n"},
  };
  for (const State& state : states) {
    if (!state.requested.empty()) document.featureController().toggleFeature(0);
    EXPECT_EQ(GlyphsOf(document, u"fi"), state.glyphs);
    EXPECT_EQ(document.featureController().fillFeatureArray(), state.requested);
    std::vector<uint32_t> drawn;
    for (const shapebench::PlacedGlyph& g : document.layOut(24).glyphs) drawn.push_back(g.glyph);
    EXPECT_EQ(drawn, state.glyphs);
    std::vector<uint32_t> expected = state.glyphs;
    std::erase(expected, kolm::trace::kDeletedGlyph);
    EXPECT_EQ(HarfBuzzGlyphs(bytes, "fi", state.harfBuzzFeatures), expected);
    std::ostringstream trace;
    document.trace(trace);
    EXPECT_NE(trace.str().find("featureCount == " + std::to_string(state.requested.size()) + "\n"), std::string::npos);
    EXPECT_NE(trace.str().find(state.subtable), std::string::npos) << trace.str();
  }
  // Saved with "on" chosen: each setting's default is the font's.
  kolmtest::ScratchDir folder;
  std::string error;
  ASSERT_TRUE(document.writeToFile(folder.File("required.sbdoc"), error)) << error;
  SBDocument reopened(kDefault);
  ASSERT_TRUE(reopened.readFromFile(folder.File("required.sbdoc"), error)) << error;
  const std::vector<SBFeature>& saved = reopened.featureController().features();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_TRUE(!saved[0].isDefault && saved[0].isOn);
  EXPECT_TRUE(saved[1].isDefault && !saved[1].isOn);
}

// A 'feat' table cut short gives the settings before the cut and says what is wrong with it.
TEST(SBDocument, FeatTableFaults) {
  const std::vector<uint8_t> feat = kolmtest::FeatureNameTable({
      {1, 0, 300, {{0, 301}, {2, 302}}},
      {3, 0x8000, 303, {{0, 304}, {1, 305}, {2, 306}}},
  });
  ASSERT_EQ(feat.size(), 56u);
  struct Case {
    size_t length;
    size_t settings;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {56, 5, ""},
      {6, 0, "the table is 6 bytes long, shorter than its 12-byte header"},
      {30, 0, "the settings of feature type 1 (2 from offset 36) run past the table's end (30 bytes)"},
      {42, 1, "the settings of feature type 1 (2 from offset 36) run past the table's end (42 bytes)"},
      {54, 4, "the settings of feature type 3 (3 from offset 44) run past the table's end (54 bytes)"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> cut(feat.begin(), feat.begin() + long(c.length));
    morxfixture::Font font(morxfixture::Tables({{kolmtest::Tag("feat"), cut}}));
    std::string fault = "not set";
    EXPECT_EQ(shapebench::FeaturesOfFont(font.get(), 0, &fault).size(), c.settings) << c.length;
    EXPECT_EQ(fault, c.fault) << c.length;
  }
}

TEST(SBDocument, NamesFromTheMacintoshPlatformElseWindows) {
  struct Case {
    std::vector<kolmtest::NameRecord> records;
    std::string name;
  };
  const std::vector<Case> cases = {
      {{{1, 0, 0, 300, "Mac \x8E"}, {3, 1, 0x409, 300, kolmtest::UTF16("Windows")}}, "Mac \u00E9"},
      {{{3, 1, 0x409, 300, kolmtest::UTF16("Windows")}}, "Windows"},
      {{{3, 1, 0x409, 301, kolmtest::UTF16("Other")}}, ""},
  };
  for (const Case& c : cases) {
    morxfixture::Font font(morxfixture::Tables({{kolmtest::Tag("name"), kolmtest::NameTable(c.records)}}));
    EXPECT_EQ(shapebench::NameTableEntry(font.get(), 300), c.name);
  }
}

TEST(SBDocument, LayoutFollowsTheSettingsAndFillsTheGlyphTable) {
  SBDocument document(kDefault);
  using shapingfixture::kF, shapingfixture::kI, shapingfixture::kFI;
  // The ligature's row holds both its characters; the deleted glyph's row, of the same
  // cluster, none.
  EXPECT_EQ(GlyphsOf(document, u"fi"), (std::vector<uint32_t>{kFI, kolm::trace::kDeletedGlyph}));
  EXPECT_EQ(document.glyphTableText(0, GlyphColumn::kGID), u"3");
  EXPECT_EQ(document.glyphTableText(0, GlyphColumn::kName), u"fi");
  EXPECT_EQ(document.glyphTableText(0, GlyphColumn::kUnicode), u"fi");
  EXPECT_EQ(document.glyphTableText(0, GlyphColumn::kCodePoint), u"U+0066 U+0069");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kGID), u"\u2205");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kName), u"");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kUnicode), u"");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kCodePoint), u"");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kNumber), u"1");
  // A ligature after other glyphs: each row its own characters.
  GlyphsOf(document, u"f fi");
  ASSERT_EQ(document.glyphRowCount(), 4u);
  const std::vector<std::u16string> characters = {u"f", u" ", u"fi", u""};
  for (size_t row = 0; row < characters.size(); ++row) EXPECT_EQ(document.glyphRowCharacters(row), characters[row]);

  const std::vector<SBFeature>& features = document.featureController().features();
  const size_t row = size_t(std::find_if(features.begin(), features.end(),
                                         [](const SBFeature& f) { return f.selector == 2; }) -
                            features.begin());
  document.featureController().toggleFeature(row);
  EXPECT_EQ(document.glyphs(), (std::vector<uint32_t>{kF, shapingfixture::kSpace, kF, kI}));
  EXPECT_EQ(document.glyphTableText(3, GlyphColumn::kName), u"i");
  EXPECT_EQ(document.glyphTableText(3, GlyphColumn::kUnicode), u"i");
  // Off while on by default: requested as selector + 1.
  EXPECT_EQ(document.featureController().fillFeatureArray(), (std::vector<FeaturePair>{{1, 3}}));
  // Trace asks for the same pairs.
  std::ostringstream trace;
  document.trace(trace);
  EXPECT_NE(trace.str().find("featureCount == 1\n"), std::string::npos) << trace.str();
  EXPECT_NE(trace.str().find("\t1/3\n"), std::string::npos) << trace.str();

  // The string is used whole: a long one lays out every character.
  EXPECT_EQ(GlyphsOf(document, std::u16string(3000, u'f')).size(), 3000u);
  // A surrogate pair is one glyph, one character.
  EXPECT_EQ(GlyphsOf(document, u"f\U0001F600").size(), 2u);
  EXPECT_EQ(document.glyphRowCount(), 2u);
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kUnicode), u"\U0001F600");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kCodePoint), u"U+1F600");
  EXPECT_EQ(document.glyphTableText(1, GlyphColumn::kGID), u"0");
  // An empty string has no glyphs.
  EXPECT_TRUE(GlyphsOf(document, u"").empty());
}

TEST(SBDocument, FeatureToggles) {
  SBDocument document(SBFontChoice{});
  auto make = [](int32_t type, int32_t selector, bool isDefault, bool exclusive) {
    SBFeature f;
    f.feature = type;
    f.selector = selector;
    f.isOn = f.isDefault = isDefault;
    f.isExclusive = exclusive;
    return f;
  };
  // An exclusive type (3) of three settings and a non-exclusive setting on by default.
  shapebench::SBFeatureController& controller = document.featureController();
  controller.setFeatures({make(3, 0, true, true), make(3, 1, false, true), make(3, 2, false, true),
                          make(1, 2, true, false)});
  struct Step {
    size_t row;
    std::vector<bool> on;
    std::vector<FeaturePair> requested;
  };
  const std::vector<Step> steps = {
      {2, {false, false, true, true}, {{3, 2}}},  // on: its siblings turn off
      {1, {false, true, false, true}, {{3, 1}}},
      {1, {true, false, false, true}, {}},        // off again: the type's defaults return
      {3, {true, false, false, false}, {{1, 3}}},
      {3, {true, false, false, true}, {}},
  };
  for (const Step& step : steps) {
    controller.toggleFeature(step.row);
    std::vector<bool> on;
    for (const SBFeature& f : controller.features()) on.push_back(f.isOn);
    EXPECT_EQ(on, step.on) << "row " << step.row;
    EXPECT_EQ(controller.fillFeatureArray(), step.requested) << "row " << step.row;
  }
}

TEST(SBDocument, SaveAndReopen) {
  kolmtest::ScratchDir folder;
  SBDocument document(kDefault);
  document.setFont({shapingfixture::kPostScriptName, 30.5});
  document.setString(u" fi & <fi> \u00E9\U0001F600\r\n");
  document.featureController().toggleFeature(0);
  const std::vector<SBFeature> saved = document.featureController().features();
  std::string error;
  const std::string path = folder.File("fi.sbdoc");
  ASSERT_TRUE(document.writeToFile(path, error)) << error;
  const std::string text = Read(path);
  for (const char* key : {"<key>Font</key>", "<key>Point size</key>", "<key>String</key>",
                          "<key>Features</key>", "<key>Selector Name</key>", "<real>30.5</real>"})
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;

  SBDocument reopened(SBFontChoice{});
  ASSERT_TRUE(reopened.readFromFile(path, error)) << error;
  EXPECT_EQ(reopened.font(), document.font());
  EXPECT_EQ(reopened.string(), document.string());
  const std::vector<SBFeature>& features = reopened.featureController().features();
  ASSERT_EQ(features.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(features[i].feature, saved[i].feature);
    EXPECT_EQ(features[i].selector, saved[i].selector);
    EXPECT_EQ(features[i].selectorName, saved[i].selectorName);
    EXPECT_EQ(features[i].isOn, saved[i].isOn);
    EXPECT_EQ(features[i].isDefault, saved[i].isDefault);
  }
  EXPECT_EQ(reopened.glyphs(), document.glyphs());
}

// A document keeps the font it names when that font is not installed: it is laid out in the
// default font meanwhile, offers no settings of its own, traces nothing and is saved with the
// font's name and size, until another font is chosen.
TEST(SBDocument, FontNotInstalledKeepsItsNameAndSize) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("other.sbdoc");
  kolmtest::WriteFile(path, Bytes(
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
      "<key>Font</key><string>NoSuchFont-Bold</string><key>Point size</key><real>50</real>"
      "<key>String</key><string>abc</string><key>Features</key><array><dict>"
      "<key>Feature</key><integer>37</integer><key>Feature Name</key><string>Swash</string>"
      "<key>Selector</key><integer>4</integer><key>Selector Name</key><string>Fancy</string>"
      "<key>On</key><true/><key>Default</key><false/><key>Exclusive</key><true/>"
      "</dict></array></dict></plist>\n"));
  SBDocument document(kDefault);
  std::string error;
  ASSERT_TRUE(document.readFromFile(path, error)) << error;
  EXPECT_EQ(document.font(), (SBFontChoice{"NoSuchFont-Bold", 50}));
  EXPECT_TRUE(document.fontMissing());
  EXPECT_EQ(document.shownFontName(), kDefault.postScriptName);
  EXPECT_EQ(document.string(), u"abc");
  EXPECT_EQ(document.glyphs().size(), 3u);
  EXPECT_EQ(document.fontID(), 0u);
  std::ostringstream trace;
  document.trace(trace);
  EXPECT_EQ(trace.str(), "");
  const std::vector<SBFeature>& features = document.featureController().features();
  ASSERT_EQ(features.size(), 1u);
  EXPECT_EQ(features[0].feature, 37);
  EXPECT_EQ(features[0].selector, 4);
  EXPECT_EQ(features[0].selectorName, "Fancy");
  EXPECT_TRUE(features[0].isOn && features[0].isExclusive && !features[0].isDefault);
  ASSERT_TRUE(document.writeToFile(folder.File("again.sbdoc"), error)) << error;
  const std::string saved = Read(folder.File("again.sbdoc"));
  EXPECT_NE(saved.find("<string>NoSuchFont-Bold</string>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<real>50"), std::string::npos) << saved;
  // Without stored settings the list stays empty rather than taking the stand-in font's.
  document.featureController().resetFromArray(nullptr);
  EXPECT_TRUE(document.featureController().features().empty());
  document.setFont(kDefault);
  EXPECT_FALSE(document.fontMissing());
  EXPECT_EQ(document.shownFontName(), kDefault.postScriptName);
}

TEST(SBDocument, FailedSavesWriteNothing) {
  kolmtest::ScratchDir folder;
  SBDocument document(SBFontChoice{"Any", 12});
  std::string error;
  // Into a folder that is not there, and below a file.
  kolmtest::WriteFile(folder.File("file"), Bytes("x"));
  for (const std::string& path : {folder.File("missing/doc.sbdoc"), folder.File("file/doc.sbdoc")}) {
    EXPECT_FALSE(document.writeToFile(path, error)) << path;
    EXPECT_FALSE(error.empty());
  }
  // A string that has no UTF-8 form cannot be stored: the old file stays as it was.
  const std::string old = folder.File("old.sbdoc");
  ASSERT_TRUE(document.writeToFile(old, error)) << error;
  const std::string before = Read(old);
  for (const std::u16string& text : {std::u16string(u"a\xD800" "b"), std::u16string(u"bell \x0007")}) {
    document.setString(text);
    error.clear();
    EXPECT_FALSE(document.writeToFile(old, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(old), before);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

  // A file changed by another writer since it was opened is not replaced.
  SBDocument opened(SBFontChoice{"Any", 12});
  ASSERT_TRUE(opened.readFromFile(old, error)) << error;
  kolmtest::WriteFile(old, Bytes(before + "<!-- another writer -->\n"));
  EXPECT_FALSE(opened.writeToFile(old, error));
  EXPECT_NE(error.find("changed"), std::string::npos) << error;
  EXPECT_EQ(Read(old), before + "<!-- another writer -->\n");
  // Saved elsewhere it is that file's document.
  ASSERT_TRUE(opened.writeToFile(folder.File("new.sbdoc"), error)) << error;
  EXPECT_TRUE(opened.writeToFile(folder.File("new.sbdoc"), error)) << error;
}

// A folder nobody may write into: read-only for its owner, and, for the superuser, whom
// permissions do not bind, immutable as well. Writable again when the object goes.
class LockedFolder {
 public:
  explicit LockedFolder(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path);
    chmod(path.c_str(), 0555);
    if (geteuid() != 0) {
      locked_ = true;
      return;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      locked_ = immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  ~LockedFolder() {
    if (immutable_) {
      const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) close(fd);
    }
    chmod(path_.c_str(), 0755);
  }
  bool locked() const { return locked_; }

 private:
  std::string path_;
  bool locked_ = false, immutable_ = false;
};

TEST(SBDocument, SaveIntoAReadOnlyFolderFails) {
  kolmtest::ScratchDir folder;
  LockedFolder locked(folder.File("locked"));
  if (!locked.locked()) GTEST_SKIP() << "the file system cannot make the folder immutable";
  SBDocument document(SBFontChoice{"Any", 12});
  std::string error;
  EXPECT_FALSE(document.writeToFile(folder.File("locked/doc.sbdoc"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("locked")));
}

TEST(SBDocument, RefusedDocumentsLeaveTheDocumentAsItWas) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("secret"), Bytes("SECRET"));
  const std::vector<std::string> documents = {
      "",
      "not XML at all",
      "<?xml version=\"1.0\"?><dict/>",
      "<plist><string>a</string><string>b</string></plist>",
      "<plist><dict><key>String</key></dict></plist>",
      "<plist><dict><key>Point size</key><real>1e</real></dict></plist>",
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" + folder.File("secret") +
          "\">]><plist><dict><key>String</key><string>&x;</string></dict></plist>",
  };
  for (const std::string& text : documents) {
    SBDocument document(SBFontChoice{"Any", 12});
    std::string error;
    if (document.loadDataRepresentation(text, error)) {
      // Accepted only without what lies outside the document.
      EXPECT_EQ(document.string().find(u"SECRET"), std::u16string::npos) << text;
    } else {
      EXPECT_FALSE(error.empty()) << text;
      EXPECT_EQ(document.string(), u"flashy fish.") << text;
    }
  }
}

// A file that cannot be read as a document is refused with a message that names it and the
// fault; the document stays as it was.
TEST(SBDocument, UnreadableDocumentsAreNamed) {
  kolmtest::ScratchDir folder;
  struct Case {
    const char* name;
    const char* text;  // null: no such file
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"missing.sbdoc", nullptr, "No such file or directory"},
      {"text.sbdoc", "not XML at all", "it is not XML (line 1: Start tag expected, '<' not found)"},
      {"dict.sbdoc", "<?xml version=\"1.0\"?>\n<dict/>", "it is XML but not a property list (its root element is <dict>)"},
      {"two.sbdoc", "<plist><string>a</string><string>b</string></plist>", "its property list does not hold exactly one value"},
      {"number.sbdoc", "<plist>\n<dict><key>Point size</key>\n<real>1e</real></dict></plist>",
       "its property list is damaged at line 3: not a real number: \"1e\""},
      {"array.sbdoc", "<plist><array/></plist>", "its property list does not hold a document"},
      {"size.sbdoc", "<plist><dict><key>Point size</key><string>big</string></dict></plist>",
       "its point size (\"Point size\") is not a number"},
      {"infinite.sbdoc", "<plist><dict><key>Point size</key><real>inf</real></dict></plist>",
       "its point size (\"Point size\") is not a number"},
      {"font.sbdoc", "<plist><dict><key>Font</key><integer>3</integer></dict></plist>",
       "its font (\"Font\") is not a string"},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    if (c.text) kolmtest::WriteFile(path, Bytes(c.text));
    SBDocument document(kDefault);
    std::string error;
    EXPECT_FALSE(document.readFromFile(path, error)) << c.name;
    EXPECT_EQ(error, "The document \u201C" + path + "\u201D could not be opened: " + c.fault + ".");
    EXPECT_EQ(document.string(), u"flashy fish.") << c.name;
  }
}

// Only a regular file is read: a folder, a FIFO (which no writer feeds: reading it would wait
// for ever) and a device are refused with what they are, and the document stays as it was.
TEST(SBDocument, OnlyRegularFilesAreRead) {
  kolmtest::ScratchDir folder;
  const std::string directory = folder.File("folder.sbdoc"), fifo = folder.File("fifo.sbdoc");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {directory, "it is a folder"},
      {fifo, "it is a FIFO (a named pipe), not a file"},
      {"/dev/null", "it is a device, not a file"},
  };
  for (const auto& [path, fault] : cases) {
    SBDocument document(kDefault);
    document.setString(u"kept");
    std::string error;
    EXPECT_FALSE(document.readFromFile(path, error)) << path;
    EXPECT_EQ(error, "The document \u201C" + path + "\u201D could not be opened: " + fault + ".");
    EXPECT_EQ(document.string(), u"kept");
  }
}

// A document that names no font, or a point size the text cannot be laid out at or none, opens
// with a notice that names what it holds; its text is laid out meanwhile in the default font at
// its size, and a save after an edit keeps the font and size as the file gave them.
TEST(SBDocument, FontsAndSizesTheTextCannotUseAreKept) {
  const std::string name = std::string("<key>Font</key><string>") + shapingfixture::kPostScriptName + "</string>";
  const std::string kept = std::string(" The text is shown at 24 points; the document keeps ");
  const std::string savedName = std::string("<string>") + shapingfixture::kPostScriptName + "</string>";
  struct Case {
    std::string entries;
    std::string font;
    double size;  // NaN: none
    std::string notice;
    std::vector<std::string> saved, absent;
  };
  const Case cases[] = {
      {name + "<key>Point size</key><real>-5</real>", shapingfixture::kPostScriptName, -5,
       "The point size -5 is outside 1 to 32767." + kept + "-5 until you choose another size.",
       {"<real>-5</real>", savedName}, {}},
      {name + "<key>Point size</key><integer>0</integer>", shapingfixture::kPostScriptName, 0,
       "The point size 0 is outside 1 to 32767." + kept + "0 until you choose another size.", {"<real>0</real>"}, {}},
      {name + "<key>Point size</key><real>40000.5</real>", shapingfixture::kPostScriptName, 40000.5,
       "The point size 40000.5 is outside 1 to 32767." + kept + "40000.5 until you choose another size.",
       {"<real>40000.5</real>"}, {}},
      {name, shapingfixture::kPostScriptName, shapebench::kNoPointSize,
       "The document gives no point size. The text is shown at 24 points; the document is saved without one "
       "until you choose a size.",
       {savedName}, {"Point size"}},
      {"<key>Point size</key><real>30</real>", "", 30,
       std::string("The document names no font. The text is shown in ") + shapingfixture::kPostScriptName +
           ". The document is saved without a font until you choose one.",
       {"<real>30</real>"}, {"<key>Font</key>"}},
      {name + "<key>Point size</key><real>30</real>", shapingfixture::kPostScriptName, 30, "", {"<real>30</real>", savedName}, {}},
  };
  kolmtest::ScratchDir folder;
  for (const Case& c : cases) {
    const std::string path = folder.File("kept.sbdoc");
    kolmtest::WriteFile(path, Bytes("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>" + c.entries +
                                    "<key>String</key><string>fi</string></dict></plist>\n"));
    SBDocument document(kDefault);
    std::string error;
    ASSERT_TRUE(document.readFromFile(path, error)) << error;
    EXPECT_EQ(document.font().postScriptName, c.font) << c.entries;
    if (std::isnan(c.size)) {
      EXPECT_TRUE(std::isnan(document.font().pointSize)) << c.entries;
    } else {
      EXPECT_EQ(document.font().pointSize, c.size) << c.entries;
    }
    EXPECT_EQ(document.fontNotice(), c.notice) << c.entries;
    EXPECT_EQ(document.layoutPointSize(), shapebench::IsUsablePointSize(c.size) ? int32_t(c.size) : 24) << c.entries;
    EXPECT_EQ(document.glyphs().size(), 2u) << c.entries;
    document.setString(u"fi fi");
    ASSERT_TRUE(document.writeToFile(path, error)) << error;
    const std::string saved = Read(path);
    for (const std::string& text : c.saved) EXPECT_NE(saved.find(text), std::string::npos) << text << "\n" << saved;
    for (const std::string& text : c.absent) EXPECT_EQ(saved.find(text), std::string::npos) << text << "\n" << saved;
  }
}

// A document the user may not write is not replaced, though its folder would let a new file take
// its place: the save fails with a message that says so, and the file keeps its bytes and mode.
TEST(SBDocument, WriteProtectedDocumentsAreNotReplaced) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("protected.sbdoc");
  SBDocument document(kDefault);
  std::string error;
  ASSERT_TRUE(document.writeToFile(path, error)) << error;
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = Read(path);
  SBDocument opened(kDefault);
  ASSERT_TRUE(opened.readFromFile(path, error)) << error;
  opened.setString(u"edited");
  EXPECT_FALSE(opened.writeToFile(path, error));
  EXPECT_EQ(error, "The document was not saved: \u201C" + path +
                       "\u201D is write-protected. Save it under another name with Save As\u2026");
  EXPECT_EQ(Read(path), before);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  ASSERT_TRUE(opened.writeToFile(folder.File("elsewhere.sbdoc"), error)) << error;
}

// Default-ignorable characters the tables leave alone are laid out as HarfBuzz lays them out: the
// space glyph, taking no room. Every such character of the basic plane and a sample of the
// others, between two letters of the ligature font (its 'morx' run by the tracer's engine), give
// HarfBuzz's glyphs and pen positions. The bidirectional controls among them (U+202E …) start
// runs of their own, which the layout puts in visual order and HarfBuzz, given one direction,
// does not: for them the glyphs and the run's advance are compared.
TEST(SBDocument, DefaultIgnorablesTakeNoRoom) {
  const std::vector<uint8_t> bytes = shapingfixture::LigatureFont();
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_font_set_scale(font, 24 * 64 * 1000 / shapingfixture::kUnitsPerEm, 24 * 64 * 1000 / shapingfixture::kUnitsPerEm);
  SBDocument document(kDefault);
  std::vector<uint32_t> characters;
  // HarfBuzz 6 does not take U+180F (a Mongolian variation selector since Unicode 14) as ignorable.
  for (uint32_t c = 0; c < 0x10000; ++c)
    if (kolm::platform::IsDefaultIgnorable(c) && c != 0x180F) characters.push_back(c);
  for (uint32_t c = 0x10000; c < 0xF0000; c += 97)
    if (kolm::platform::IsDefaultIgnorable(c)) characters.push_back(c);
  ASSERT_GT(characters.size(), 80u);
  size_t differ = 0;
  for (uint32_t c : characters) {
    std::u16string text = u"i";
    if (c > 0xFFFF) {
      text += char16_t(0xD800 + ((c - 0x10000) >> 10));
      text += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      text += char16_t(c);
    }
    text += u"i";
    std::vector<std::pair<uint32_t, int32_t>> ours, theirs;
    const shapebench::LaidOutRun run = document.layOut(text, 24);
    for (const shapebench::PlacedGlyph& g : run.glyphs)
      if (g.glyph != kolm::trace::kDeletedGlyph) ours.emplace_back(g.glyph, g.x);
    ours.emplace_back(0xFFFF, run.advance);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
    int32_t pen = 0;
    for (unsigned i = 0; i < count; ++i) {
      theirs.emplace_back(info[i].codepoint, pen + position[i].x_offset);
      pen += position[i].x_advance;
    }
    theirs.emplace_back(0xFFFF, pen);
    hb_buffer_destroy(buffer);
    if (u_charDirection(UChar32(c)) != U_BOUNDARY_NEUTRAL) {
      for (auto* run : {&ours, &theirs}) {
        for (auto& [glyph, x] : *run) x = glyph == 0xFFFF ? x : 0;
        std::sort(run->begin(), run->end());
      }
    }
    if (ours != theirs && ++differ <= 5) {
      ADD_FAILURE() << std::hex << "U+" << c << "\n  ours:     " << ::testing::PrintToString(ours)
                    << "\n  HarfBuzz: " << ::testing::PrintToString(theirs);
    }
  }
  EXPECT_EQ(differ, 0u);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

// A font whose Unicode 'cmap' subtable holds its segments out of order is named as damaged in the
// notice; nothing is laid out or traced in it (the trace is the one line that names the damage).
TEST(SBDocument, DamagedCharacterMapDrawsAndTracesNothing) {
  SBDocument document({shapingfixture::kOutOfOrderPostScriptName, 24});
  ASSERT_FALSE(document.fontMissing());
  const std::string damage =
      "The 'cmap' subtable (platform 0, encoding 3, format 4) is damaged: its segments are out of order or "
      "overlap (segment 2, U+0020 to U+0020, does not begin after segment 1, U+0066 to U+0066)";
  EXPECT_EQ(document.fontNotice(), damage + ". Nothing is drawn or traced in this font.");
  EXPECT_TRUE(GlyphsOf(document, u"fi f").empty());
  EXPECT_EQ(document.glyphRowCount(), 4u);
  EXPECT_TRUE(document.layOut(24).glyphs.empty());
  EXPECT_TRUE(document.layOutWithFallback(u"f", 24).glyphs.empty());
  std::ostringstream trace;
  document.trace(trace);
  EXPECT_EQ(trace.str(), damage + "; nothing traced\n");
}

// The "CodePoint" column is sized by its widest text: the row with the most codes, those above
// U+FFFF counting a digit more.
TEST(SBDocument, WidestCodePointRow) {
  SBDocument document(kDefault);
  GlyphsOf(document, u"f fi \U0001F600");
  EXPECT_EQ(document.glyphTableText(document.widestCodePointRow(), GlyphColumn::kCodePoint), u"U+0066 U+0069");
  GlyphsOf(document, u"f \U0001F600 i");
  EXPECT_EQ(document.glyphTableText(document.widestCodePointRow(), GlyphColumn::kCodePoint), u"U+1F600");
}

TEST(SBStrings, ScalarValuesAndTheirTextForms) {
  for (const char* text : {"U+0041", "u0041", "0x41", "\\u41", "41"})
    EXPECT_EQ(shapebench::stringFromUnicodeIdentifier(text), u"A") << text;
  EXPECT_EQ(shapebench::stringFromUnicodeIdentifier("U+1F600"), u"\U0001F600");
  EXPECT_EQ(shapebench::stringFromUnicodeScalarValue(0x1F600), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(shapebench::stringFromUnicodeScalarValue(0xFFFF), std::u16string(1, u'\xFFFF'));
}

}  // namespace
