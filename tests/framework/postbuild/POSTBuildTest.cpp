// Tests of 'post' building: names files, numbered-names files, appended names, canonical names
// through a 'TRAN' resource, and shortening to formats 1.0 and 2.5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolmPOSTBuild.h"
#include "PostFixture.h"
#include "ResourceFork.h"

using namespace postfixture;

namespace {

constexpr uint32_t kV1 = 0x00010000, kV2 = 0x00020000, kV25 = 0x00028000, kV3 = 0x00030000,
                   kV4 = 0x00040000;

// Reads the glyph count at byte 32 and the 16-bit name indices that follow it. An index below 258
// is a standard Macintosh name, and 258 + n is the nth stored string, so {0, 3, 258} reads as
// .notdef, space and the first custom name.
std::vector<uint16_t> Indices(const Bytes& post) {
  std::vector<uint16_t> out;
  for (uint16_t g = 0; g < Get16(post, 32); ++g) out.push_back(Get16(post, 34 + 2 * g));
  return out;
}

// The length-prefixed strings of a 2.0 table.
std::vector<std::string> Strings(const Bytes& post) {
  std::vector<std::string> out;
  // The strings start right after the index array: with three glyphs that is 34 + 6 = byte 40. A
  // step is the length byte plus its characters, 8 bytes for "myglyph". The table must be well
  // formed, as the length is not compared with the bytes left.
  for (size_t at = 34 + 2 * size_t(Get16(post, 32)); at < post.size(); at += 1 + post[at])
    out.emplace_back(post.begin() + at + 1, post.begin() + at + 1 + post[at]);
  return out;
}

class PostBuild : public ::testing::Test {
 protected:
  // The USNBlock is new for each call, so a code set by an earlier case cannot show up in a later
  // one.
  uint8_t Make(Font& font, const std::string& text, int32_t& code) {
    KolmFileRef file = TextFile(dir_, "names.txt", text);
    USNBlock usn;
    ClearUSN(&usn);
    uint8_t changed = KolmMakePostTable(font.get(), &file, &usn);
    code = usn.code;
    return changed;
  }
  // Here count goes in as well as out: a caller can preset it to see whether a failing call writes
  // it.
  uint8_t MakeItl5(Font& font, const std::string& text, uint32_t& count, int32_t& code) {
    KolmFileRef file = TextFile(dir_, "numbered.txt", text);
    USNBlock usn;
    ClearUSN(&usn);
    uint8_t changed = KolmMakeItl5PostTable(font.get(), &file, &count, &usn);
    code = usn.code;
    return changed;
  }
  kolmtest::ScratchDir dir_;
};

TEST_F(PostBuild, NamesFileBuildsFormat2) {
  Font font(Tables(3, PostHeader(kV3)));
  int32_t code = 0;
  // Three names must come out of this text for the three glyphs. The comment line, the blank line
  // and the dashes give none, and on the other lines the first word alone counts, whatever follows
  // it and whether the line ends in CR LF or LF.
  EXPECT_EQ(Make(font, "// names\n.notdef\n\n----\nspace   extra words\r\nmyglyph /* x */\n", code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  EXPECT_EQ(Get32(post, 0), kV2);
  EXPECT_EQ(int16_t(Get16(post, 8)), kFixtureUnderline);  // the old header is kept
  EXPECT_EQ(Indices(post), (std::vector<uint16_t>{0, 3, 258}));
  EXPECT_EQ(Strings(post), std::vector<std::string>{"myglyph"});
}

TEST_F(PostBuild, ACustomNameUsedTwiceIsStoredTwice) {
  Font font(Tables(4, PostHeader(kV3)));
  int32_t code = 0;
  EXPECT_EQ(Make(font, "a.alt\nA\na.alt\nzz\n", code), 1);
  Bytes post = font.Table("post");
  // A is standard name 36 and takes no string. The second a.alt does not reuse 258 but takes the
  // next number, 259, which pushes zz to 260.
  EXPECT_EQ(Indices(post), (std::vector<uint16_t>{258, 36, 259, 260}));
  EXPECT_EQ(Strings(post), (std::vector<std::string>{"a.alt", "a.alt", "zz"}));
}

TEST_F(PostBuild, AFontWithoutPostGetsTheDefaultHeader) {
  Font font(Tables(2, {}));
  int32_t code = 0;
  EXPECT_EQ(Make(font, ".notdef\nA\n", code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  // 32 header bytes, 2 for the glyph count and 2 for each of the two indices; both names are
  // standard, so no strings follow.
  ASSERT_EQ(post.size(), 38u);
  EXPECT_EQ(Get32(post, 0), kV2);
  // The default header has a zero italic angle at byte 4, an underline position of -85 at byte 8
  // and a thickness of 42 at byte 10.
  EXPECT_EQ(Get32(post, 4), 0u);
  EXPECT_EQ(int16_t(Get16(post, 8)), -85);
  EXPECT_EQ(Get16(post, 10), 42);
}

TEST_F(PostBuild, Post4Names) {
  Font font(Tables(3, PostHeader(kV2)));
  int32_t code = 0;
  // The names decide the format here, not the old 2.0 version. The digits after the prefix are
  // read as a hexadecimal character code and may be short or in lower case: a9 gives 0xA9.
  EXPECT_EQ(Make(font, "post4_0041\nplain\npost4_a9\n", code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  // 32 header bytes plus two 16-bit codes. Format 4.0 has no glyph count, so the first code sits
  // at byte 32, where a 2.0 table keeps its count.
  ASSERT_EQ(post.size(), 36u);  // names without the prefix add no code
  EXPECT_EQ(Get32(post, 0), kV4);
  EXPECT_EQ(Get16(post, 32), 0x41);
  EXPECT_EQ(Get16(post, 34), 0xA9);
}

TEST_F(PostBuild, FailuresLeaveThePostAlone) {
  const Bytes original = Post2({0, 1, 2}, {});
  // The first two texts give four and two names for three glyphs. The third has the right number,
  // so its failure can come only from the name of 256 characters, one more than a length byte can
  // express.
  const struct {
    std::string text;
    int32_t code;
  } cases[] = {
      {".notdef\nspace\nmyglyph\nextra\n", -26},
      {".notdef\nspace\n", -26},
      {".notdef\n" + std::string(256, 'x') + "\nb\n", -11},
  };
  for (const auto& c : cases) {
    Font font(Tables(3, original));
    int32_t code = 0;
    EXPECT_EQ(Make(font, c.text, code), 0);
    EXPECT_EQ(code, c.code);
    // Comparing the whole table shows that nothing was stored before the failure was found.
    EXPECT_EQ(font.Table("post"), original);
  }
  Font font(Tables(3, original));
  // Called directly because Make would create the file first.
  KolmFileRef missing = FileRef(dir_.File("missing.txt"));
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmMakePostTable(font.get(), &missing, &usn), 0);
  EXPECT_EQ(usn.code, -3);
}

TEST_F(PostBuild, ShortHeaderIsRefused) {
  // A 'post' header takes 32 bytes and this one has 20. One name for one glyph keeps the count
  // right, so the short header alone causes the refusal.
  Font font(Tables(1, Bytes(20, 0)));
  int32_t code = 0;
  EXPECT_EQ(Make(font, "A\n", code), 0);
  EXPECT_EQ(code, -25);
}

TEST_F(PostBuild, NumberedNames) {
  Font font(Tables(5, PostHeader(kV3)));
  uint32_t count = 0;
  int32_t code = 0;
  // The number after a name is its glyph index, so the lines may come in any order. The highest
  // one, 4, makes the count 5.
  EXPECT_EQ(MakeItl5(font, "zeta 4 rest of line\n\nA 1\nalpha 0\n", count, code), 1);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(count, 5u);
  Bytes post = font.Table("post");
  EXPECT_EQ(Get32(post, 0), kV2);
  EXPECT_EQ(Indices(post), (std::vector<uint16_t>{258, 36, 0, 0, 259}));  // gaps: .notdef
  // Strings are stored by glyph, not by line: alpha at glyph 0 gets 258 and zeta at glyph 4 gets
  // 259, although zeta comes first in the file.
  EXPECT_EQ(Strings(post), (std::vector<std::string>{"alpha", "zeta"}));
}

TEST_F(PostBuild, NumberedNamesErrors) {
  const struct {
    std::string text;
    int32_t code;
  } cases[] = {
      {"A 0\nB\n", -21},
      {"A 0\nB x1\n", -8},
      {"A 0\nB 65535\n", -22},  // would wrap as a 16-bit number
      {"A 0\nB 1\n", -26},       // two glyphs named, three in the font
      {"", -26},                 // one glyph, .notdef
  };
  for (const auto& c : cases) {
    Font font(Tables(3, PostHeader(kV3)));
    // Starts at a value other than zero, so the check below proves that a failing call resets it.
    uint32_t count = 7;
    int32_t code = 0;
    EXPECT_EQ(MakeItl5(font, c.text, count, code), 0) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(font.Table("post"), PostHeader(kV3));
  }
  // Unlike building from a plain names file, this path has no default header to fall back on and
  // fails with -25 when the font has no 'post'.
  Font noPost(Tables(1, {}));
  uint32_t count = 0;
  int32_t code = 0;
  EXPECT_EQ(MakeItl5(noPost, "A 0\n", count, code), 0);
  EXPECT_EQ(code, -25);
}

uint8_t Append(Font& font, const std::vector<std::string>& names, int32_t& code) {
  std::string packed;
  // Lays the names end to end, each closed by a zero byte: {"new1", "new2"} becomes ten bytes.
  // Adding the character '\0' does append that byte, whereas adding the literal "\0" would append
  // nothing.
  for (const std::string& n : names) packed += n + '\0';
  USNBlock usn;
  ClearUSN(&usn);
  uint8_t changed = KolmAppendPostNames(font.get(), uint32_t(names.size()), packed.data(), &usn);
  code = usn.code;
  return changed;
}

TEST(PostAppend, Format2GetsNewStrings) {
  // The font has 12 glyphs and its table names ten, so two appended names bring the two into step.
  Font font(Tables(12, Post2({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {})));
  int32_t code = 0;
  EXPECT_EQ(Append(font, {"new1", "new2"}, code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  std::vector<uint16_t> indices = Indices(post);
  ASSERT_EQ(indices.size(), 12u);
  EXPECT_EQ(indices[10], 258);
  EXPECT_EQ(indices[11], 259);
  EXPECT_EQ(Strings(post), (std::vector<std::string>{"new1", "new2"}));

  // Strings already there are counted before the new ones.
  Font custom(Tables(3, Post2({258, 0}, {"old"})));
  EXPECT_EQ(Append(custom, {"next"}, code), 1);
  post = custom.Table("post");
  EXPECT_EQ(Indices(post), (std::vector<uint16_t>{258, 0, 259}));
  EXPECT_EQ(Strings(post), (std::vector<std::string>{"old", "next"}));
}

TEST(PostAppend, Format1IsConvertedFirst) {
  // A 1.0 table is the bare header: glyph g has standard name g, for 258 glyphs. Conversion has to
  // write those indices out as 0 to 257 before the new name can follow as 258 for glyph 258.
  Font font(Tables(259, PostHeader(kV1)));
  int32_t code = 0;
  EXPECT_EQ(Append(font, {"extra"}, code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  EXPECT_EQ(Get32(post, 0), kV2);
  std::vector<uint16_t> indices = Indices(post);
  ASSERT_EQ(indices.size(), 259u);
  EXPECT_EQ(indices[257], 257);
  EXPECT_EQ(indices[258], 258);
}

TEST(PostAppend, OtherFormats) {
  Font format3(Tables(3, PostHeader(kV3)));
  int32_t code = 0;
  // Format 3.0 holds no names, so there is nothing to extend. That counts as no change rather than
  // as an error.
  EXPECT_EQ(Append(format3, {"x"}, code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(format3.Table("post"), PostHeader(kV3));

  Font format4(Tables(3, PostHeader(kV4)));
  EXPECT_EQ(Append(format4, {"post4_0042", "plain"}, code), 1);
  Bytes post = format4.Table("post");
  // The old table had no codes after its 32 bytes. The prefixed name adds one and "plain" adds
  // none, as when building from a file.
  ASSERT_EQ(post.size(), 34u);
  EXPECT_EQ(Get16(post, 32), 0x42);

  Font none(Tables(3, {}));
  EXPECT_EQ(Append(none, {"x"}, code), 0);
  EXPECT_EQ(code, -17);
}

TEST(PostAppend, OverlongNamesAndDamagedTablesAreRefused) {
  // Refused before the 1.0 table is converted and stored.
  Font font(Tables(259, PostHeader(kV1)));
  int32_t code = 0;
  // The good name comes first on purpose: one name too long for a length byte refuses the whole
  // call, including the names before it.
  EXPECT_EQ(Append(font, {"ok", std::string(256, 'n')}, code), 0);
  EXPECT_EQ(code, -12);
  EXPECT_EQ(font.Table("post"), PostHeader(kV1));

  Bytes damaged = Post2({258}, {"abc"});
  damaged.pop_back();  // the string runs past the table
  Font bad(Tables(2, damaged));
  EXPECT_EQ(Append(bad, {"x"}, code), 0);
  EXPECT_EQ(code, -58);
  EXPECT_EQ(bad.Table("post"), damaged);
}

// A 'TRAN' resource of width w: source names sorted, their canonical names in the same order.
Bytes Translation(uint32_t width, const std::vector<std::pair<std::string, std::string>>& pairs) {
  kolmtest::BigEndian b;
  b.U32(uint32_t(pairs.size())).U32(width);
  auto field = [&](const std::string& s) { b.Bytes(s + std::string(width - s.size(), ' ')).U8(0); };
  for (const auto& p : pairs) field(p.first);
  for (const auto& p : pairs) field(p.second);
  return b;
}

// Makes a resource file holding one 'TRAN' 128 and makes it the current resource file.
class PostNormalize : public ::testing::Test {
 protected:
  void UseTranslation(const Bytes& resource) {
    using namespace kolm::platform;
    std::string path = dir_.File("translations");
    ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kSidecar), ForkStatus::kOk);
    ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, refNum_),
              ForkStatus::kOk);
    ASSERT_EQ(ResourceFile::Find(refNum_)->Add(KOLM_FOUR_CHAR('T', 'R', 'A', 'N'), 128, nullptr,
                                               resource),
              ForkStatus::kOk);
    // The file that was current is kept for TearDown to put back.
    previous_ = UseResourceFile(refNum_);
  }
  void TearDown() override {
    // Zero means that the test opened no resource file. Otherwise the previous file is made
    // current again before this one closes, so the current file is not one already closed.
    if (refNum_) {
      kolm::platform::UseResourceFile(previous_);
      kolm::platform::ResourceFile::Close(refNum_, false);
    }
  }
  uint8_t Normalize(Font& font, int32_t& code) {
    USNBlock usn;
    ClearUSN(&usn);
    uint8_t changed = KolmNormalizePostTable(font.get(), &usn);
    code = usn.code;
    return changed;
  }
  kolmtest::ScratchDir dir_;
  int16_t refNum_ = 0, previous_ = 0;
};

TEST_F(PostNormalize, NamesBecomeCanonical) {
  UseTranslation(Translation(8, {{"Alpha", "alpha"}, {"hyphen", "hyphen"}, {"zcaron1", "zcaron"}}));
  // "Alphabeta" shares its first eight characters with no entry, but "Alphabet" would with a
  // cut comparison: it must stay as it is.
  Font font(Tables(4, Post2({258, 259, 260, 261}, {"Alpha", "zcaron1", "Alphabet", "other"})));
  int32_t code = 0;
  EXPECT_EQ(Normalize(font, code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  EXPECT_EQ(Get32(post, 0), kV2);
  EXPECT_EQ(int16_t(Get16(post, 8)), kFixtureUnderline);
  // zcaron is a standard name, so it is stored by its index.
  USNBlock usn;
  ClearUSN(&usn);
  uint16_t zcaron = uint16_t(KolmStandard258NameToIndex("zcaron", &usn));
  // Once zcaron uses a standard index its string is gone, and the custom names after it move down:
  // Alphabet from 260 to 259 and other from 261 to 260.
  EXPECT_EQ(Indices(post), (std::vector<uint16_t>{258, zcaron, 259, 260}));
  EXPECT_EQ(Strings(post), (std::vector<std::string>{"alpha", "Alphabet", "other"}));
}

TEST_F(PostNormalize, UntranslatedNamesStoreNothing) {
  UseTranslation(Translation(8, {{"Alpha", "alpha"}}));
  Bytes original = Post2({258, 0}, {"beta"});
  Font font(Tables(2, original));
  int32_t code = 0;
  EXPECT_EQ(Normalize(font, code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(font.Table("post"), original);
  // A 1.0 table is still stored as 2.0.
  Font format1(Tables(258, PostHeader(kV1)));
  EXPECT_EQ(Normalize(format1, code), 1);
  EXPECT_EQ(Get32(format1.Table("post"), 0), kV2);
}

TEST_F(PostNormalize, VersionsAndResources) {
  // No translation is set up in this test. Formats 4.0 and 3.0 and the font without 'post' still
  // get their own results, so the table is judged before the resource is looked for; only the
  // usable 2.0 table gets as far as -7.
  int32_t code = 0;
  Font format4(Tables(1, PostHeader(kV4)));
  EXPECT_EQ(Normalize(format4, code), 0);
  EXPECT_EQ(code, 0);
  Font format3(Tables(1, PostHeader(kV3)));
  EXPECT_EQ(Normalize(format3, code), 0);
  EXPECT_EQ(code, -25);
  Font none(Tables(1, {}));
  EXPECT_EQ(Normalize(none, code), 0);
  EXPECT_EQ(code, -25);
  Font noResource(Tables(1, Post2({0}, {})));
  EXPECT_EQ(Normalize(noResource, code), 0);
  EXPECT_EQ(code, -7);
}

TEST_F(PostNormalize, AResourceWiderThanANameIsRefused) {
  // Bytes 4 to 7 hold the width, high byte first. Changing the last two from 00 08 to 01 00 turns
  // 8 into 256 and leaves the fields as they were.
  Bytes resource = Translation(8, {{"a", "b"}});
  resource[7] = 0;  // width 256: the fields would not fit a name buffer
  resource[6] = 1;
  UseTranslation(resource);
  Font font(Tables(1, Post2({258}, {"a"})));
  int32_t code = 0;
  EXPECT_EQ(Normalize(font, code), 0);
  EXPECT_EQ(code, -7);
}

uint8_t Optimize(Font& font, int32_t& code) {
  USNBlock usn;
  ClearUSN(&usn);
  uint8_t changed = KolmOptimizePOSTTable(font.get(), &usn);
  code = usn.code;
  return changed;
}

TEST(PostOptimize, StandardOrderBecomesFormat1) {
  std::vector<uint16_t> indices(258);
  for (uint16_t g = 0; g < 258; ++g) indices[g] = g;
  Font font(Tables(258, Post2(indices, {})));
  int32_t code = 0;
  EXPECT_EQ(Optimize(font, code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  // With index equal to glyph for all 258 glyphs the order is implied, so the count and the index
  // array go: 34 + 516 = 550 bytes shrink to the 32-byte header, where only the version differs.
  Bytes expected = PostHeader(kV1);
  EXPECT_EQ(post, expected);
}

TEST(PostOptimize, NearbyStandardNamesBecomeFormat25) {
  std::vector<uint16_t> indices(100);
  // Format 2.5 stores the index minus the glyph as a signed byte, and these values test both
  // signs. Odd glyphs are 127 ahead, the most that fits; even ones fall behind, down to 49 - 98 =
  // -49. The highest index is 99 + 127 = 226, still a standard name.
  for (uint16_t g = 0; g < 100; ++g) indices[g] = uint16_t(g % 2 ? g + 127 : g / 2);
  Font font(Tables(100, Post2(indices, {})));
  int32_t code = 0;
  EXPECT_EQ(Optimize(font, code), 1);
  ASSERT_EQ(code, 0);
  Bytes post = font.Table("post");
  ASSERT_EQ(post.size(), 134u);
  EXPECT_EQ(Get32(post, 0), kV25);
  EXPECT_EQ(Get16(post, 32), 100);
  for (uint16_t g = 0; g < 100; ++g)
    EXPECT_EQ(int8_t(post[34 + g]), int(indices[g]) - int(g)) << g;
}

// The length must not exceed the size of the bytes.
Bytes Prefix(const Bytes& bytes, size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + length);
}

TEST(PostOptimize, NothingToShorten) {
  // The first three tables are valid but cannot be shortened, so the code stays 0. An index of 200
  // at glyph 0 is past the limit of 127. The last two are reported as damaged; the full table
  // there has 38 bytes, so cutting it to 36 removes the second index.
  const struct {
    uint16_t glyphs;
    Bytes post;
    int32_t code;
  } cases[] = {
      {2, Post2({200, 1}, {}), 0},              // too far from its glyph
      {2, Post2({0, 258}, {"custom"}), 0},      // a custom name
      {2, PostHeader(kV3), 0},                  // not 2.0
      {3, Post2({0, 1}, {}), -58},              // numGlyphs differs from the font
      {2, Prefix(Post2({0, 1}, {}), 36), -58},  // cut short
  };
  for (const auto& c : cases) {
    Font font(Tables(c.glyphs, c.post));
    int32_t code = 0;
    EXPECT_EQ(Optimize(font, code), 0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(font.Table("post"), c.post);
  }
  Font none(Tables(2, {}));
  int32_t code = 0;
  EXPECT_EQ(Optimize(none, code), 0);
  EXPECT_EQ(code, -17);
}

}  // namespace
