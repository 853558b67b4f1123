// Text-encoding conversion: Macintosh scripts through iconv and generated tables, UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "TextEncodings.h"

namespace {

using namespace kolm::platform;

struct ScriptCase {
  uint32_t script;
  std::string bytes;
  std::u16string units;
};

class MacScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(MacScripts, ConvertBothWays) {
  const ScriptCase& c = GetParam();
  std::u16string units;
  ASSERT_TRUE(MacScriptToUTF16(c.script, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                               c.bytes.size(), units));
  EXPECT_EQ(units, c.units);
  std::string back;
  ASSERT_TRUE(UTF16ToMacScript(c.script, c.units.data(), c.units.size(), back));
  EXPECT_EQ(back, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, MacScripts,
    ::testing::Values(ScriptCase{0, "A\xA5\xDB\xF0", u"A\u2022\u20AC\uF8FF"},  // Roman (table)
                      ScriptCase{1, "\x82\xA0", u"\u3042"},           // Japanese
                      ScriptCase{6, "\xC1\x41", u"\u039DA"},          // Greek (table)
                      ScriptCase{7, "\x80", u"\u0410"},               // Cyrillic
                      ScriptCase{29, "\x80", u"\u00C4"},              // Central European
                      ScriptCase{0, "", u""}));

TEST(MacScripts, UnknownScriptsAndUnmappableText) {
  EXPECT_FALSE(HasMacScriptEncoding(5));  // Hebrew: no converter here
  EXPECT_TRUE(HasMacScriptEncoding(0));
  std::u16string units;
  const uint8_t a = 'A';
  EXPECT_FALSE(MacScriptToUTF16(5, &a, 1, units));
  std::string bytes;
  const std::u16string han = u"\u4E00";
  EXPECT_FALSE(UTF16ToMacScript(0, han.data(), han.size(), bytes));
  EXPECT_FALSE(UTF16ToMacScript(6, han.data(), han.size(), bytes));
  const uint8_t lead = 0x82;  // a lone Shift-JIS lead byte
  EXPECT_FALSE(MacScriptToUTF16(1, &lead, 1, units));
  // The converters are kept between calls: a failed text leaves nothing behind for the next.
  const uint8_t hiragana[] = {0x82, 0xA0};
  ASSERT_TRUE(MacScriptToUTF16(1, hiragana, 2, units));
  EXPECT_EQ(units, u"\u3042");
}

// Encodings by base: the scripts' own, and the variants of a region (Turkish, Icelandic,
// Ukrainian), which no script code reaches.
TEST(MacEncodings, VariantsByBase) {
  const struct {
    uint32_t encoding;
    uint8_t byte;
    char16_t unit;
  } cases[] = {{0, 0xDB, u'\u20AC'}, {6, 0xC1, u'\u039D'}, {35, 0xDA, u'\u011E'},
               {37, 0xA0, u'\u00DD'}, {152, 0xA2, u'\u0490'}, {140, 0xB0, u'\u06F0'}};
  for (const auto& c : cases) {
    std::u16string units;
    ASSERT_TRUE(MacEncodingToUTF16(c.encoding, &c.byte, 1, units)) << c.encoding;
    EXPECT_EQ(units, std::u16string(1, c.unit)) << c.encoding;
  }
  EXPECT_FALSE(HasMacEncoding(5));
  EXPECT_FALSE(HasMacScriptEncoding(35));  // a variant, not a script
}

TEST(UTF8, RoundTripAndErrors) {
  const std::u16string text = u"A\u00E9\U0001F600";
  std::string utf8;
  ASSERT_TRUE(UTF16ToUTF8(text.data(), text.size(), utf8));
  EXPECT_EQ(utf8, "A\xC3\xA9\xF0\x9F\x98\x80");
  std::u16string back;
  ASSERT_TRUE(UTF8ToUTF16(utf8.data(), utf8.size(), back));
  EXPECT_EQ(back, text);

  const char16_t lone[] = {0x41, 0xDC00};
  EXPECT_FALSE(UTF16ToUTF8(lone, 2, utf8));
  const char16_t cut[] = {0xD83D};
  EXPECT_FALSE(UTF16ToUTF8(cut, 1, utf8));
  EXPECT_FALSE(UTF8ToUTF16("\xC3", 1, back));
  EXPECT_FALSE(UTF8ToUTF16("\xFF\x41", 2, back));
  ASSERT_TRUE(UTF8ToUTF16("\xC3\xA9", 2, back));
  EXPECT_EQ(back, u"\u00E9");
}

// The decoder against glibc's iconv on every sequence of one and two bytes and on sequences of
// three and four made from the bytes that matter (each kind of lead, the ends of the trail
// range, ASCII): accepted or refused alike, and the same units when accepted.
TEST(UTF8, AgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto theirs = [&](const std::string& bytes, std::u16string& units) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string raw(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* out = raw.data();
    size_t left = bytes.size(), room = raw.size();
    if (iconv(cd, &in, &left, &out, &room) == size_t(-1) || left != 0) return false;
    units.clear();
    for (char* p = raw.data(); p + 1 < out; p += 2)
      units.push_back(char16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8));
    return true;
  };
  std::vector<std::string> samples;
  for (int a = 0; a < 256; ++a) {
    samples.emplace_back(1, char(a));
    for (int b = 0; b < 256; ++b) samples.push_back({char(a), char(b)});
  }
  const uint8_t matter[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                            0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (uint8_t a : matter)
    for (uint8_t b : matter)
      for (uint8_t c : matter) {
        samples.push_back({char(a), char(b), char(c)});
        for (uint8_t d : matter) samples.push_back({char(a), char(b), char(c), char(d)});
      }
  size_t differ = 0;
  for (const std::string& sample : samples) {
    std::u16string ours, expected;
    const bool accepted = UTF8ToUTF16(sample.data(), sample.size(), ours);
    const bool theirsAccepted = theirs(sample, expected);
    if (accepted != theirsAccepted || (accepted && ours != expected)) ++differ;
  }
  iconv_close(cd);
  EXPECT_EQ(differ, 0u) << "of " << samples.size();
}

}  // namespace
