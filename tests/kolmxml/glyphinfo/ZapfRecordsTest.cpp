// The 'Zapf' glyph-information records: each family's XML element and binary form, both ways,
// and their damaged forms, over a small font made here.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GlyphInfo/FeatureInfo.h"
#include "GlyphInfo/GlyphInfo.h"
#include "GlyphInfo/NamedGroup.h"
#include "Kolm.h"
#include "KolmFontList.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"
#include "PlatformPaths.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;
using kolmtest::Tag;
using namespace kolmxml::zapf;

// The code left in the caller's block once an error has been printed. The specific code can then
// be told only from the message, which is why Reporting reads standard error.
constexpr int32_t kReported = -13;

// A 'name' table (Macintosh Roman English) with the given IDs and texts.
Bytes NameTable(const std::vector<std::pair<uint16_t, std::string>>& names) {
  // Builds the header, one 12-byte record per name, then the texts. With two names the texts start
  // at 6 + 24 = 30. The format wants records sorted, so names must be given in ascending order of
  // ID.
  BigEndian table;
  table.U16(0).U16(static_cast<uint16_t>(names.size())).U16(static_cast<uint16_t>(6 + 12 * names.size()));
  uint16_t offset = 0;
  for (const auto& [id, text] : names) {
    table.U16(1).U16(0).U16(0).U16(id).U16(static_cast<uint16_t>(text.size())).U16(offset);
    // Offsets count from the start of the texts: "Gill" is at 0 with length 4, so the next name
    // starts at 4.
    offset = static_cast<uint16_t>(offset + text.size());
  }
  // The texts must follow in the same order as the records, since the offsets were added up in
  // that order.
  for (const auto& [id, text] : names) table.Bytes(text);
  return table;
}

// An open font of ten glyphs with the given 'post' version (format 3: no glyph names); name 1 is
// "Gill", name 260 a text with characters XML and comments must not hold as they are.
class Font {
 public:
  // Writes the font to a scratch folder and opens it through a list of one reference. A failure to
  // open is recorded but does not stop the test, because a constructor cannot use ASSERT.
  explicit Font(uint32_t postVersion = 0x00010000) {
    std::string path = folder_.File("f.ttf");
    kolmtest::WriteFile(path, kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                                                   {Tag("maxp"), kolmtest::MaxpTable(10)},
                                                   {Tag("name"), NameTable({{1, "Gill"}, {260, "a--b & <c>"}})},
                                                   {Tag("post"), BigEndian().U32(postVersion).Zeros(28)}}));
    KolmFSRef reference{};
    std::snprintf(reference.path, sizeof(reference.path), "%s", path.c_str());
    USNBlock usn;
    ClearUSN(&usn);
    list_ = KolmFSRefToFontList(&reference, 1, &count_, &usn);
    EXPECT_EQ(usn.code, 0);
  }
  // The destructor's body runs before the members are destroyed, so the font is closed while its
  // folder object still exists.
  ~Font() {
    USNBlock usn;
    ClearUSN(&usn);
    if (list_ != nullptr) KolmDisposeFontList(list_, count_, &usn);
  }
  // The handle belongs to the list, so records that hold it must not be used after this object is
  // gone.
  KmemHandle get() const { return list_[0].font; }

 private:
  kolmtest::ScratchDir folder_;
  KolmFontList list_ = nullptr;
  uint32_t count_ = 0;
};

// What a step reported: the code of the message it printed (0 for none) and standard error.
struct Reported {
  // Message number k is reported as -k, so -57 stands for the 57th message text.
  int32_t code = 0;
  std::string err;
};

// Runs a step with standard error captured and works the error code out from the message printed.
// GoogleTest allows one such capture at a time, so a step must not call Reporting itself.
Reported Reporting(const std::function<void()>& step) {
  testing::internal::CaptureStderr();
  step();
  Reported result;
  result.err = testing::internal::GetCapturedStderr();
  // Message numbers start at 1 and the array at 0: message 57 is kMessageTexts[56].
  for (int32_t k = 1; k <= kolmxml::kMessageCount; ++k) {
    std::string line = std::string("##### ERROR:  ") + kolmxml::kMessageTexts[k - 1];
    if (result.err.compare(0, line.size(), line) == 0 &&
        (result.err.size() == line.size() || result.err[line.size()] == '\n' ||
         result.err[line.size()] == ' ')) {
      result.code = -k;
    }
  }
  return result;
}

// The record's binary form as Flatten appends it to an empty builder.
Bytes Flat(const TXMLParser& record, KmemHandle font, int32_t* code = nullptr) {
  // Flattens into a fresh builder and copies the result out. The 64 is just the starting size:
  // records of over 250 bytes pass through here too.
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle builder = NewFTBHandle(64, &usn);
  record.Flatten(font, builder, &usn);
  if (code != nullptr) *code = usn.code;
  // The bytes are copied before the builder is disposed of, because its data goes with it.
  Bytes bytes((*builder)->currentLength);
  // An empty record is skipped, as an empty vector's data pointer may be null and memcpy must not
  // be given one.
  if (!bytes.empty()) std::memcpy(bytes.data(), *(*builder)->data, bytes.size());
  // Disposal gets a block of its own, so it does not start with an error that Flatten may have
  // left in the first.
  USNBlock scratch;
  ClearUSN(&scratch);
  DisposeFTBHandle(builder, &scratch);
  return bytes;
}

// The record's XML as the dump writes it at level 0.
std::string Dump(const TXMLParser& record) {
  // The XML goes to the global output file, so that is pointed at a temporary file for the length
  // of the call.
  FILE* out = std::tmpfile();
  gOutputFile = out;
  USNBlock usn;
  ClearUSN(&usn);
  record.OutputXML(0, &usn);
  // Restored before the temporary file is closed; otherwise later output would go to a closed
  // stream.
  gOutputFile = stdout;
  // C requires a repositioning between writing a stream and reading it, and the reading has to
  // start at the top anyway.
  std::rewind(out);
  std::string text;
  char chunk[1024];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), out)) > 0;) text.append(chunk, got);
  std::fclose(out);
  EXPECT_EQ(usn.code, 0);
  return text;
}

// A parsed element; the document lives as long as the object.
class Element {
 public:
  explicit Element(const std::string& text)
      : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", 0)) {}
  // The node belongs to the document, so it is valid only while this object lives. Text that does
  // not parse gives no document and so a null root.
  const xmlNode* get() const { return xmlDocGetRootElement(doc_.get()); }

 private:
  kolmxml::XMLTree doc_;
};

// Reads the record from its element; the code it reported. The caller's block learns that the
// reading failed.
template <class Record>
int32_t ReadReporting(KmemHandle font, const std::string& text, Record& record) {
  // The record is replaced by one built from the element, even when reading fails, so the caller
  // can look at what was read before the failure.
  Element element(text);
  USNBlock usn;
  ClearUSN(&usn);
  Reported r = Reporting([&] { record = Record(font, element.get(), &usn); });
  // Message and block must agree: a printed error leaves kReported in the block, and no message
  // leaves 0.
  EXPECT_EQ(usn.code, r.code != 0 ? kReported : 0) << text;
  return r.code;
}

// The view points into the vector without owning it. A temporary vector is fine inside a call's
// arguments, since it lives to the end of that statement, but a view of one must not be stored.
kolm::ByteView View(const Bytes& bytes) { return kolm::ByteView(bytes.data(), bytes.size()); }

// A kind name read from its element inside a glyph info.
TGlyphInfo GlyphInfoFrom(KmemHandle font, const std::string& children, Reported* reported = nullptr) {
  // Kind names are read as children of a glyph info, so the given elements are wrapped in one for
  // glyph 2.
  Element element("<glyphInfo><fontGlyph glyphRefID=\"2\"/>" + children + "</glyphInfo>");
  USNBlock usn;
  ClearUSN(&usn);
  TGlyphInfo info;
  Reported r = Reporting([&] { info = TGlyphInfo(font, element.get(), &usn); });
  // A caller that leaves the pointer out gets no word of an error, so it has to check the returned
  // info itself.
  if (reported != nullptr) *reported = r;
  return info;
}

class ZapfRecords : public testing::Test {
 protected:
  // The three switches are globals. Turning them off after each test, including one that stopped
  // at an ASSERT, keeps an option set in one test from changing the dumps of the next.
  void TearDown() override {
    gIncludePSNames = gIncludeUnicodeNames = gIncludeNameEntries = false;
  }
  Font font_;
};

// ---- named groups ----

TEST_F(ZapfRecords, NamedGroupsFlattenAndReadBack) {
  TNamedGlyphGroup group(font_.get(), 256);
  group.AddGlyph(3);
  group.AddGlyph(7);
  USNBlock usn;
  ClearUSN(&usn);
  FTBHandle builder = NewFTBHandle(64, &usn);
  // The bytes are the group count 1, name ID 0x0100 (256), glyph count 2 and glyphs 3 and 7: five
  // 16-bit words, 10 bytes.
  group.FlattenWithHeader(font_.get(), builder, 1, &usn);
  EXPECT_EQ(Bytes(*(*builder)->data, *(*builder)->data + (*builder)->currentLength),
            (Bytes{0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x07}));
  DisposeFTBHandle(builder, &usn);
  EXPECT_EQ(group.GetFlattenedSize(&usn), 10u);

  TNamedGroupGroup groups(font_.get(), 300);
  groups.AddGroup(group);
  // The header 0x8002 counts two entries. The first, 0x4000, carries the outer group's name 0x012C
  // (300) and no glyphs in 6 bytes. The second is a zero word followed by name 256, two glyphs and
  // their IDs, 10 bytes. That makes 2 + 6 + 10 = 18, and two fill bytes bring it to 20.
  const Bytes expected = {0x80, 0x02, 0x40, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00,
                          0x01, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00};
  EXPECT_EQ(Flat(groups, font_.get()), expected);
  EXPECT_EQ(groups.GetFlattenedSize(&usn), 20u);

  // The name entry is the group's own name, not one more group: no growth per round trip.
  TNamedGroupGroup back(font_.get());
  uint32_t consumed = 0;
  back.Resurrect(View(expected), consumed, &usn);
  ASSERT_EQ(usn.code, 0);
  // Reading stops after the last entry at 18; the two fill bytes are counted by GetFlattenedSize
  // but not here.
  EXPECT_EQ(consumed, 18u);
  EXPECT_EQ(back.GetNameID(), 300);
  ASSERT_EQ(back.GetGroups().GetCount(), 1u);
  EXPECT_EQ(back.GetGroups().GetAt(0), group);
  EXPECT_EQ(Flat(back, font_.get()), expected);

  // A glyph's group list is no group of groups.
  back.Resurrect(View({0x40, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}), consumed, &usn);
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(back.GetGroups().GetCount(), 0u);
}

TEST_F(ZapfRecords, NamedGroupsFromXML) {
  // "Yes" and "no" test that case does not matter, and the inner fontName stands last although the
  // dump writes it first.
  Element element(
      "<namedGroupGroup isAltForms=\"Yes\"><fontName nameRefID=\"1\"/>"
      "<namedGlyphGroup isAltForms=\"no\"><fontGlyph glyphRefID=\"3\"/><fontGlyph glyphRefID=\"7\"/>"
      "<fontName nameRefID=\"256\"/></namedGlyphGroup></namedGroupGroup>");
  USNBlock usn;
  ClearUSN(&usn);
  TNamedGroupGroup groups(font_.get(), element.get(), &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_TRUE(groups.IsAltForms());
  // The outer group has no glyphs of its own, so this answer comes from the group inside it.
  EXPECT_TRUE(groups.ContainsGlyph(7));
  EXPECT_FALSE(groups.ContainsGlyph(4));
  // With this on, the dump looks names up in the font. Name 1 is there and gives "Gill"; name 256
  // is not, so its comment is blank and it gets no nameString.
  gIncludeNameEntries = true;
  EXPECT_EQ(Dump(groups),
            "<namedGroupGroup isAltForms=\"YES\">\n"
            "\t<fontName nameRefID=\"1\" nameString=\"Family\" />\t<!--Gill -->\n"
            "\t<namedGlyphGroup isAltForms=\"NO\">\n"
            "\t\t<fontName nameRefID=\"256\" />\t<!-- -->\n"
            "\t\t<fontGlyph glyphRefID=\"3\" />\n"
            "\t\t<fontGlyph glyphRefID=\"7\" />\n"
            "\t</namedGlyphGroup>\n"
            "</namedGroupGroup>\n");
}

// A damaged element, the code it must report and the glyphs read before the failure.
struct XMLCase {
  const char* text;
  int32_t code;
  // Counts what the record still holds after the failure, as reading stops at the first bad child.
  uint32_t glyphs;
};

// Damaged groups: the failure named, the glyphs read before it kept.
TEST_F(ZapfRecords, DamagedGroups) {
  // Stray text between two glyphs ends the reading there, so glyph 3 is kept and glyph 4 is not
  // reached. The name ID 70000 is above the 16-bit limit of 65535.
  const XMLCase xmlCases[] = {
      {"<namedGlyphGroup><fontGlyph glyphRefID=\"3\"/>text<fontGlyph glyphRefID=\"4\"/></namedGlyphGroup>", -78, 1},
      {"<namedGlyphGroup><fontName nameRefID=\"70000\"/></namedGlyphGroup>", -63, 0},
      {"<namedGlyphGroup><glyph/></namedGlyphGroup>", -78, 0},
  };
  for (const XMLCase& c : xmlCases) {
    TNamedGlyphGroup group;
    EXPECT_EQ(ReadReporting(font_.get(), c.text, group), c.code) << c.text;
    EXPECT_EQ(group.GetGlyphs().GetCount(), c.glyphs) << c.text;
  }
  struct BinaryCase {
    const char* what;
    Bytes bytes;
    int32_t code;
  };
  // The first case carries all 22 bytes for its 11 glyphs, so it is refused for exceeding the
  // font's ten and not for lack of data. The second announces two glyphs and holds one. The third
  // ends halfway through an entry word, the fourth halfway through the header.
  const BinaryCase binaryCases[] = {
      {"more glyphs than the font", BigEndian().U16(1).U16(1).U16(11).Zeros(22), -122},
      {"glyphs past the data", {0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x03}, -57},
      {"entry word past the data", {0x80, 0x02, 0x40}, -57},
      {"header cut", {0x80}, -57},
  };
  for (const BinaryCase& c : binaryCases) {
    USNBlock usn;
    ClearUSN(&usn);
    TNamedGroupGroup groups(font_.get());
    // Starting at 99 shows that a failed read really sets the count to 0 and does not just leave
    // it alone.
    uint32_t consumed = 99;
    EXPECT_EQ(Reporting([&] { groups.Resurrect(View(c.bytes), consumed, &usn); }).code, c.code) << c.what;
    EXPECT_EQ(consumed, 0u) << c.what;
  }
}

TEST_F(ZapfRecords, GroupOffsets) {
  // Glyph 1 is in both groups and glyph 2 only in the second, so the tests can tell a first match
  // from a later one.
  TNamedGlyphGroupArray groups(font_.get());
  TNamedGlyphGroup first(font_.get(), 256), second(font_.get(), 257);
  first.AddGlyph(1);
  second.AddGlyph(1);
  second.AddGlyph(2);
  groups.Append(first);
  groups.Append(second);
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(groups.GetGroupOffset(2, &usn), 8);  // after the first group's 8 bytes
  // A glyph that is in no group gives -1, which cannot be mistaken for the first group's offset of
  // 0.
  EXPECT_EQ(groups.GetGroupOffset(5, &usn), -1);
  EXPECT_EQ(groups.CountGroupsWithGlyph(1), 2u);
  FTBHandle builder = NewFTBHandle(16, &usn);
  // Glyph 1's second group lies 8 bytes in, so with a base of 100 the single offset written is
  // 108.
  groups.AppendGroupOffsets(1, builder, 100, 100, &usn);  // the first one is skipped
  EXPECT_EQ(Bytes(*(*builder)->data, *(*builder)->data + (*builder)->currentLength),
            (Bytes{0, 0, 0, 108}));
  DisposeFTBHandle(builder, &usn);
}

// ---- kind names ----

TEST_F(ZapfRecords, KindNamesBothWays) {
  struct Case {
    std::string element;
    Bytes bytes;
    std::string dump;
  };
  const std::string longName(255, 'n');
  // The first byte is the kind: 0x45 is 69, followed by the name ID 0x0104 (260). String kinds
  // have a length byte next, and é, two bytes in UTF-8, becomes the single Mac Roman byte 0x8E, so
  // that name has length 5. Element names match in any case, a value attribute can replace the
  // fontName child, and a note without either is stored as 0.
  const Case cases[] = {
      {"<designerShortName><fontName nameRefID=\"260\"/></designerShortName>", {0x45, 0x01, 0x04},
       "<designerShortName>\n\t<fontName nameRefID=\"260\" />\n</designerShortName>\n"},
      {"<DESIGNERSHORTNAME value=\"260\"/>", {0x45, 0x01, 0x04},
       "<designerShortName>\n\t<fontName nameRefID=\"260\" />\n</designerShortName>\n"},
      {"<versionHistoryNote/>", {0x44, 0x00, 0x00}, "<versionHistoryNote>\n</versionHistoryNote>\n"},
      {"<CIDKorean value=\"65535\"/>", {0x43, 0xFF, 0xFF}, "<CIDKorean value=\"65535\" />\n"},
      {"<universalName/>", {0x00, 0x00}, "<universalName value=\"\" />\n"},
      {"<adobeName value=\"a&amp;&lt;&quot;\xC3\xA9\"/>", {0x02, 0x05, 'a', '&', '<', '"', 0x8E},
       "<adobeName value=\"a&amp;&lt;&quot;\xC3\xA9\" />\n"},
  };
  for (const Case& c : cases) {
    Reported r;
    TGlyphInfo info = GlyphInfoFrom(font_.get(), c.element, &r);
    EXPECT_EQ(r.code, 0) << c.element << r.err;
    ASSERT_EQ(info.GetKindNames().GetCount(), 1u) << c.element;
    const TKindName& kindName = info.GetKindNames().GetAt(0);
    Bytes bytes = Flat(kindName, font_.get());
    EXPECT_EQ(bytes, c.bytes) << c.element;
    std::string dump = Dump(kindName);
    EXPECT_EQ(dump, c.dump) << c.element;
    // The dump reads back to the same bytes.
    TGlyphInfo back = GlyphInfoFrom(font_.get(), dump);
    // The second reading starts from the dump, which for the shortcut forms differs from the
    // element first given.
    ASSERT_EQ(back.GetKindNames().GetCount(), 1u) << dump;
    EXPECT_EQ(Flat(back.GetKindNames().GetAt(0), font_.get()), c.bytes) << dump;
  }
  TGlyphInfo longest = GlyphInfoFrom(font_.get(), "<universalName value=\"" + longName + "\"/>");
  // 255 characters is the most a length byte can hold: one byte of kind, one of length and the
  // text make 257.
  EXPECT_EQ(Flat(longest.GetKindNames().GetAt(0), font_.get()).size(), 257u);

  // -n puts the name's text in a comment that stays a comment.
  gIncludeNameEntries = true;
  // XML forbids two hyphens in a row inside a comment, so "a--b" is written "a- -b". The & and <
  // need no escaping there and stay as they are.
  EXPECT_EQ(Dump(TNameBasedKindName(font_.get(), 69, 260)),
            "<designerShortName>\n\t<fontName nameRefID=\"260\" />\t<!--a- -b & <c> -->\n"
            "</designerShortName>\n");
}

TEST_F(ZapfRecords, KindNamesRefused) {
  struct Case {
    std::string children;
    int32_t code;
    uint32_t kept;
  };
  std::string manyNames;
  // Gives 257 valid names, one more than a glyph info takes, so the last is refused and 256 are
  // kept.
  for (int i = 0; i < 257; ++i) manyNames += "<CIDJapanese value=\"" + std::to_string(i) + "\"/>";
  // A value that does not fit is an error and is not cut down: 70000 and 65536 exceed 16 bits, and
  // 256 characters exceed the length byte. An unknown element fails with a different code, and the
  // name before it is kept.
  const Case cases[] = {
      {"<CIDJapanese value=\"70000\"/>", -63, 0},
      {"<designerLongName><fontName nameRefID=\"65536\"/></designerLongName>", -63, 0},
      {"<universalName value=\"" + std::string(256, 'n') + "\"/>", -63, 0},
      {"<CIDKorean/>", -63, 0},
      {"<quorlinName value=\"x\"/><kindName/>", -78, 1},
      {manyNames, -63, 256},
  };
  for (const Case& c : cases) {
    Reported r;
    TGlyphInfo info = GlyphInfoFrom(font_.get(), c.children, &r);
    EXPECT_EQ(r.code, c.code) << c.children.substr(0, 80) << r.err;
    EXPECT_EQ(info.GetKindNames().GetCount(), c.kept) << c.children.substr(0, 80);
  }
}

TEST_F(ZapfRecords, KindElementNames) {
  // The kinds form two ranges, 0 to 4 and 64 to 72. The numbers 5 and 73 are the first ones past
  // each.
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "universalName"}, {1, "quorlinName"}, {4, "unicodeLikeName"}, {5, "INVALID KIND NAME TYPE"},
      {64, "CIDJapanese"},  {72, "designerHistoricalNote"}, {73, "INVALID KIND NAME TYPE"}};
  // No font is needed here, as the name depends on the kind alone.
  for (auto [kind, name] : cases) EXPECT_STREQ(TKindName(nullptr, kind).GetKindElementName(), name);
}

TEST_F(ZapfRecords, KindNamesFromBytes) {
  struct Case {
    const char* what;
    // Chooses which of the two record types reads the bytes, so a kind can also be handed to the
    // wrong one.
    bool string;
    Bytes bytes;
    int32_t code;
    uint32_t consumed;
  };
  // A value kind is 3 bytes, the kind and a 16-bit value; a string kind is the kind, a length and
  // that many characters. The wrong sort of kind gives -1, and data that end too early give -57.
  // In both cases nothing is consumed.
  const Case cases[] = {
      {"value kind", false, {0x40, 0x12, 0x34}, 0, 3},
      {"a string kind as a value", false, {0x04, 0x12, 0x34}, -1, 0},
      {"value cut", false, {0x40, 0x12}, -57, 0},
      {"string kind", true, {0x02, 0x02, 'a', 'b'}, 0, 4},
      {"string past the data", true, {0x00, 0x05, 'a', 'b'}, -57, 0},
      {"a value kind as a string", true, {0x40, 0x00}, -1, 0},
  };
  for (const Case& c : cases) {
    TStringBasedKindName text(font_.get());
    TValueBasedKindName value(font_.get());
    // The cast gives both branches the common base type, which the conditional needs to yield a
    // reference.
    TKindName& record = c.string ? static_cast<TKindName&>(text) : value;
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t consumed = 99;
    EXPECT_EQ(Reporting([&] { record.Resurrect(View(c.bytes), consumed, &usn); }).code, c.code) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
  }
  TValueBasedKindName value(font_.get());
  USNBlock usn;
  ClearUSN(&usn);
  // This overload does not report how much it consumed, and the caller passes one whole record.
  value.Resurrect(View({0x40, 0x12, 0x34}), &usn);
  EXPECT_EQ(value.GetKind(), 64);
  EXPECT_EQ(value.GetValue(), 0x1234);
}

// ---- glyph infos and Unicode values ----

// A glyph info record with its two offsets, units and kind names.
Bytes GlyphRecord(const std::vector<uint16_t>& units, const Bytes& kindNames, uint16_t kindCount) {
  // Offsets of 0xFFFFFFFF stand for no groups and no features. The kind count is passed separately
  // from the bytes so that a test can make the two disagree. No fill is added: the size is 12
  // bytes plus 2 per unit plus the kind names.
  BigEndian record;
  record.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(static_cast<uint16_t>(units.size()));
  for (uint16_t unit : units) record.U16(unit);
  record.U16(kindCount);
  Bytes bytes = record;
  bytes.insert(bytes.end(), kindNames.begin(), kindNames.end());
  return bytes;
}

TEST_F(ZapfRecords, UnicodeValuesFromUnits) {
  struct Case {
    const char* what;
    std::vector<uint16_t> units;
    std::vector<uint32_t> values;
  };
  // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
  // partner is kept as a value of its own, so that damaged data can be written back unchanged.
  const Case cases[] = {
      {"a surrogate pair", {0xD83D, 0xDE00}, {0x1F600}},
      {"a lone high surrogate last", {0x41, 0xD83D}, {0x41, 0xD83D}},
      {"a high surrogate before another unit", {0xD83D, 0x41}, {0xD83D, 0x41}},
      {"a lone low surrogate", {0xDE00, 0xD83D, 0xDE00}, {0xDE00, 0x1F600}},
  };
  for (const Case& c : cases) {
    Bytes record = GlyphRecord(c.units, {}, 0);
    TGlyphInfo info(font_.get(), 2);
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t consumed = 0;
    info.Resurrect(View(record), consumed, &usn);
    ASSERT_EQ(usn.code, 0) << c.what;
    EXPECT_EQ(consumed, record.size()) << c.what;
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < info.GetUnicodes().GetCount(); ++i) {
      values.push_back(info.GetUnicodes().GetAt(i).GetValue());
    }
    EXPECT_EQ(values, c.values) << c.what;
    // Written back as the same units.
    Bytes flat = Flat(info.GetUnicodes(), font_.get());
    // The array's flat form starts with its 2-byte count. In the record the units start at 10,
    // after two offsets and the count, and stop 2 bytes before the end, at the kind count.
    EXPECT_EQ(Bytes(flat.begin() + 2, flat.end()), Bytes(record.begin() + 10, record.end() - 2)) << c.what;
  }
}

TEST_F(ZapfRecords, UnicodeElements) {
  kolmtest::ScratchDir data, cache;
  std::filesystem::copy_file(kolmtest::DataPath("unicode/UnicodeData.txt"), data.File("UnicodeData.txt"));
  // The folders are process-wide settings, so they are set back to empty below, before the scratch
  // folders go out of scope.
  kolm::platform::SetResourceFolder(data.path());
  kolm::platform::SetCacheFolder(cache.path());
  EXPECT_EQ(Dump(TUnicode(font_.get(), 0x1F600)), "<unicode value=\"U+1F600\" />\n");
  EXPECT_EQ(Dump(TUnicode(font_.get(), 0x41)), "<unicode value=\"U+0041\" />\n");
  gIncludeUnicodeNames = true;
  EXPECT_EQ(Dump(TUnicode(font_.get(), 0x41)),
            "<unicode value=\"U+0041\" charName=\"LATIN CAPITAL LETTER A\" />\n");
  // U+E000 is for private use and has no character name, so the attribute is left out even with
  // names switched on.
  EXPECT_EQ(Dump(TUnicode(font_.get(), 0xE000)), "<unicode value=\"U+E000\" />\n");
  kolm::platform::SetResourceFolder("");
  kolm::platform::SetCacheFolder("");

  // A negative number is the code expected and any other the value read, which is why the type is
  // wider than the value. Digits are hexadecimal with or without a prefix, so "110000" is
  // 0x110000, one past the last code point 0x10FFFF.
  const std::pair<const char*, int64_t> values[] = {
      {"U+1F600", 0x1F600}, {"0x41", 0x41}, {"$41", 0x41}, {"110000", -63}};
  for (auto [text, value] : values) {
    TUnicode unicode;
    int32_t code = ReadReporting(font_.get(), std::string("<unicode value=\"") + text + "\"/>", unicode);
    if (value < 0) {
      EXPECT_EQ(code, value) << text;
    } else {
      EXPECT_EQ(unicode.GetValue(), static_cast<uint32_t>(value)) << text;
    }
  }
}

TEST_F(ZapfRecords, GlyphInfoBothWays) {
  // No units and one kind-64 name: 15 bytes and one fill byte.
  TGlyphInfo info(font_.get(), 4);
  USNBlock usn;
  ClearUSN(&usn);
  // Two offsets, two counts and a 3-byte kind name make 8 + 4 + 3 = 15 bytes.
  const Bytes record = GlyphRecord({}, {0x40, 0x12, 0x34}, 1);
  uint32_t consumed = 0;
  info.Resurrect(View(record), consumed, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(consumed, 15u);
  // The size includes the fill to a multiple of 4, whereas the count consumed above does not.
  EXPECT_EQ(info.GetFlattenedSize(&usn), 16u);
  TGlyphInfoArray infos(font_.get());
  // The array has a place for each of the font's ten glyphs from the start, so records are set by
  // glyph ID and not appended.
  ASSERT_EQ(infos.GetCount(), 10u);
  infos.SetAt(4, info);
  infos.SetAt(10, info);  // past the end: nothing
  FTBHandle builder = NewFTBHandle(64, &usn);
  infos.FlattenGlyphRecord(font_.get(), builder, 4, 0xFFFFFFFF, 0xFFFFFFFF, &usn);
  // The two offsets come from the caller and not from the record. Glyph 5 was not set, so just its
  // zero counts follow them.
  infos.FlattenGlyphRecord(font_.get(), builder, 5, 0, 0x10, &usn);
  Bytes expected = record;
  expected.push_back(0);
  const Bytes empty = {0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0};
  expected.insert(expected.end(), empty.begin(), empty.end());
  EXPECT_EQ(Bytes(*(*builder)->data, *(*builder)->data + (*builder)->currentLength), expected);
  DisposeFTBHandle(builder, &usn);
  EXPECT_EQ(infos.GetGlyphRecordSize(4, &usn), 16u);
  EXPECT_EQ(infos.GetGlyphRecordSize(5, &usn), 12u);

  // XML -> record -> bytes -> record -> the same XML.
  TGlyphInfo fromXML = GlyphInfoFrom(
      font_.get(),
      "<unicodeList><unicode value=\"U+1F600\"/><unicode value=\"U+0041\"/></unicodeList>"
      "<CIDJapanese value=\"4660\"/><designerShortName><fontName nameRefID=\"260\"/></designerShortName>");
  const std::string dump =
      "<glyphInfo>\n\t<fontGlyph glyphRefID=\"2\" />\n\t<unicodeList>\n"
      "\t\t<unicode value=\"U+1F600\" />\n\t\t<unicode value=\"U+0041\" />\n\t</unicodeList>\n"
      "\t<CIDJapanese value=\"4660\" />\n"
      "\t<designerShortName>\n\t\t<fontName nameRefID=\"260\" />\n\t</designerShortName>\n"
      "</glyphInfo>\n";
  EXPECT_EQ(Dump(fromXML), dump);
  FILE* trace = std::tmpfile();  // the verbose trace writes the same text
  fromXML.PrintXML(0, trace);
  std::rewind(trace);
  // One byte more than expected is allowed for, so a trace that is too long fails the comparison
  // instead of being cut to a match.
  std::string traced(dump.size() + 1, '\0');
  traced.resize(std::fread(traced.data(), 1, traced.size(), trace));
  std::fclose(trace);
  EXPECT_EQ(traced, dump);
  Bytes flat = Flat(fromXML, font_.get());
  // Flatten starts at the unit count and leaves the offsets out. U+1F600 takes two units, so the
  // count is 3 for two characters. Then come two kind names of 3 bytes each: 2 + 6 + 2 + 6 = 16
  // bytes.
  EXPECT_EQ(flat, (Bytes{0, 3, 0xD8, 0x3D, 0xDE, 0x00, 0, 0x41, 0, 2, 0x40, 0x12, 0x34, 0x45, 0x01, 0x04}));
  // Reading expects the two offsets in front, so 8 bytes are put before the flat form.
  Bytes withOffsets(8, 0xFF);
  withOffsets.insert(withOffsets.end(), flat.begin(), flat.end());
  // The record does not hold its glyph ID, so it must be given here for the comparison with
  // fromXML to succeed.
  TGlyphInfo back(font_.get(), 2);
  back.Resurrect(View(withOffsets), consumed, &usn);
  EXPECT_EQ(consumed, 8u + flat.size());
  EXPECT_EQ(back, fromXML);
  EXPECT_EQ(Dump(back), dump);
}

TEST_F(ZapfRecords, DamagedGlyphInfoRecords) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;
  };
  // 20 bytes with one Unicode unit, a string kind and a value kind, so the cuts below reach every
  // sort of field.
  const Bytes sound = GlyphRecord({0x41}, {0x00, 0x01, 'x', 0x40, 0x00, 0x01}, 2);
  Bytes unitsPastTheData = GlyphRecord({0x41}, {}, 0);
  // Byte 9 is the low byte of the unit count, which follows the two offsets.
  unitsPastTheData[9] = 0x7F;  // 127 units
  // Kinds 5 and 73 lie just past the two valid ranges. The case with 257 names carries all their
  // bytes, so it is the limit that refuses it and not a lack of data.
  std::vector<Case> cases = {
      {"kind 5", GlyphRecord({}, {0x05, 0x00}, 1), -111},
      {"kind 73", GlyphRecord({}, {0x49, 0x00, 0x00}, 1), -111},
      {"257 kind names", GlyphRecord({}, Bytes(3 * 257, 0x40), 257), -63},
      {"unit count past the data", unitsPastTheData, -57},
  };
  // Every length from 0 to 19 is tried, so no field may be read without checking that it is there.
  for (size_t cut = 0; cut < sound.size(); ++cut) {
    cases.push_back({"cut short", Bytes(sound.begin(), sound.begin() + cut), -57});
  }
  for (const Case& c : cases) {
    TGlyphInfo info(font_.get(), 1);
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t consumed = 0;
    Reported r = Reporting([&] { info.Resurrect(View(c.bytes), consumed, &usn); });
    EXPECT_EQ(r.code, c.code) << c.what << " at " << c.bytes.size();
    EXPECT_LE(consumed, c.bytes.size()) << c.what;
  }

  // More Unicode units than the 16-bit count holds are refused when flattened.
  TUnicodeArray many(font_.get());
  // U+10000 needs two units, so 32768 of them make 65536, one more than the count can hold.
  for (int i = 0; i < 32768; ++i) many.Append(TUnicode(font_.get(), 0x10000));
  EXPECT_EQ(Reporting([&] { Flat(many, font_.get()); }).code, -52);
}

TEST_F(ZapfRecords, PostScriptNamesForGlyphs) {
  gIncludePSNames = true;
  // A format 3 'post' has no names, so the name is made from the glyph ID: glyph 5 becomes "a5".
  Font unnamed(0x00030000);
  EXPECT_EQ(Dump(TGlyphID(unnamed.get(), 5)), "<fontGlyph glyphRefID=\"5\" glyphName=\"a5\" />\n");
  // A 'post' 1.0 names glyphs in the standard order; each reference takes its own font's names.
  EXPECT_EQ(Dump(TGlyphID(font_.get(), 5)), "<fontGlyph glyphRefID=\"5\" glyphName=\"quotedbl\" />\n");
}

// ---- feature infos ----

TEST_F(ZapfRecords, FeatureInfosBothWays) {
  // Four spellings of one hexadecimal number, which must all give 0xA1 and be dumped as 00A1.
  for (const char* context : {"00A1", "0xa1", "a1", "U+00A1"}) {
    Element element(std::string("<featureInfo context=\"") + context +
                    "\"><fontGlyph glyphRefID=\"3\"/><aatFeature type=\"1\" setting=\"2\"/>"
                    "<otFeatureTag value=\"li\"/></featureInfo>");
    USNBlock usn;
    ClearUSN(&usn);
    TFeatureInfo info(font_.get(), element.get(), &usn);
    ASSERT_EQ(usn.code, 0) << context;
    EXPECT_EQ(info.GetContext(), 0xA1) << context;
    EXPECT_EQ(Dump(info),
              "<featureInfo context=\"00A1\">\n\t<fontGlyph glyphRefID=\"3\" />\n"
              "\t<aatFeature type=\"1\" setting=\"2\" />\n\t<otFeatureTag value=\"li  \" />\n"
              "</featureInfo>\n");
    const Bytes flat = Flat(info, font_.get());
    // Context, one feature with type 1 and setting 2, then one tag: 2 + 2 + 4 + 2 + 4 = 14 bytes
    // and two of fill. The short tag "li" is padded with spaces to four characters. The glyph is
    // not part of this form.
    EXPECT_EQ(flat, (Bytes{0x00, 0xA1, 0, 1, 0, 1, 0, 2, 0, 1, 'l', 'i', ' ', ' ', 0, 0}));
    EXPECT_EQ(info.GetFlattenedSize(&usn), 16u);
    TFeatureInfo back(font_.get());
    uint32_t consumed = 0;
    back.Resurrect(View(flat), consumed, &usn);
    EXPECT_EQ(consumed, 14u);
    back.AddGlyph(3);  // the table adds the glyphs
    EXPECT_EQ(back, info);
  }
  // Even an empty info has its context and two zero counts, 6 bytes, filled up to 8.
  EXPECT_EQ(Flat(TFeatureInfo(font_.get()), font_.get()), Bytes(8, 0));

  TFeatureInfoArray infos(font_.get());
  TFeatureInfo first(font_.get()), second(font_.get());
  first.AddGlyph(1);
  second.AddGlyph(2);
  second.AddGlyph(1);
  infos.Append(first);
  infos.Append(second);
  USNBlock usn;
  ClearUSN(&usn);
  // Glyph 2 is only in the second info, which starts after the first one's 8 bytes. Glyph 1 is in
  // both and gets the offset of the first, 0, while a glyph in neither gets -1.
  EXPECT_EQ(infos.GetFeatureInfoOffset(2, &usn), 8);
  EXPECT_EQ(infos.GetFeatureInfoOffset(1, &usn), 0);
  EXPECT_EQ(infos.GetFeatureInfoOffset(9, &usn), -1);
  EXPECT_EQ(infos.CountFeatureInfosWithGlyph(1), 2u);
}

TEST_F(ZapfRecords, DamagedFeatureInfos) {
  // Type, setting and context must each fit 16 unsigned bits, and the context may not be left out.
  // A child that does not belong there stops the reading, so the glyph before it is kept and the
  // one after it is not.
  const XMLCase xmlCases[] = {
      {"<featureInfo context=\"1\"><aatFeature type=\"65536\" setting=\"0\"/></featureInfo>", -63, 0},
      {"<featureInfo context=\"1\"><aatFeature type=\"1\" setting=\"-1\"/></featureInfo>", -63, 0},
      {"<featureInfo context=\"10000\"><fontGlyph glyphRefID=\"1\"/></featureInfo>", -63, 0},
      {"<featureInfo><fontGlyph glyphRefID=\"1\"/></featureInfo>", -63, 0},
      {"<featureInfo context=\"1\"><fontGlyph glyphRefID=\"1\"/><fontName nameRefID=\"1\"/>"
       "<fontGlyph glyphRefID=\"2\"/></featureInfo>", -78, 1},
  };
  for (const XMLCase& c : xmlCases) {
    TFeatureInfo info;
    EXPECT_EQ(ReadReporting(font_.get(), c.text, info), c.code) << c.text;
    EXPECT_EQ(info.GetGlyphs().GetCount(), c.glyphs) << c.text;
  }
  // These 14 bytes end with the tag and have no fill, so each shorter length cuts into a field or
  // leaves one out and must fail.
  const Bytes sound = {0, 1, 0, 1, 0, 1, 0, 2, 0, 1, 'l', 'i', 'g', 'a'};
  for (size_t cut = 0; cut < sound.size(); ++cut) {
    TFeatureInfo info(font_.get());
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t consumed = 0;
    EXPECT_EQ(Reporting([&] { info.Resurrect(View(Bytes(sound.begin(), sound.begin() + cut)), consumed, &usn); }).code,
              -57)
        << cut;
  }
}

}  // namespace
