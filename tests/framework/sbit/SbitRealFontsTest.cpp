// Real fonts with embedded bitmaps from Debian's font packages, read through the edit handle and
// compared with what fontTools reads: GNU Unifont's sample ('EBLC'/'EBDT', one strike of image
// formats 2 and 5), opened, saved back and read again, and the third face of WenQuanYi Zen Hei
// (five strikes of image formats 5 and 7), read only.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "RunProgram.h"
#include "SbitTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace sbittest;

constexpr const char* kUnifont = "/usr/share/fonts/truetype/unifont/unifont_sample.ttf";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr uint32_t kZenHeiFace = 2;
constexpr uint32_t kZenHeiStride = 101;

// What fontTools reads from the font's bitmaps, in the form of fonttools_bitmaps.py.
std::string FontToolsBitmaps(const std::string& path, uint32_t face, uint32_t stride) {
  const std::string script = std::string(KOLM_TEST_DATA_DIR) + "/../framework/sbit/fonttools_bitmaps.py";
  kolmtest::RunResult run = kolmtest::RunProgram(
      "/usr/bin/python3", {script, path, std::to_string(face), std::to_string(stride)});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The same lines from the edit handle: every glyph with a record, strikes in handle order.
std::string HandleBitmaps(SBITEditHandle h, uint32_t stride) {
  const auto& edit = *reinterpret_cast<const SBITEditRecord*>(*h);
  std::string out;
  char line[64];
  USNBlock usn;  // no callbacks: no trace lines for 60000 glyphs
  ClearUSN(&usn);
  for (uint32_t s = 0; s < edit.strikeCount; ++s) {
    const uint16_t ppem = edit.strikes[s].ppem;
    for (uint32_t g = 0; g < edit.glyphCount; g += stride) {
      if (GlyphOffset(h, s, uint16_t(g)) == kSBITNoGlyphRecord) continue;
      const Glyph glyph = ReadGlyph(h, ppem, uint16_t(g), &usn);
      const auto& m = glyph.metrics;
      std::snprintf(line, sizeof line, "%u %u %u %u %d %d %u ", ppem, g, m[0], m[1], int8_t(m[2]),
                    int8_t(m[3]), m[4]);
      out += line;
      if (m[5] == 0xFF && m[6] == 0xFF && m[7] == 0xFF) {
        out += "- ";
      } else {
        std::snprintf(line, sizeof line, "%d %d %u ", int8_t(m[5]), int8_t(m[6]), m[7]);
        out += line;
      }
      static constexpr char kHex[] = "0123456789abcdef";
      for (uint8_t b : glyph.rows) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += '\n';
    }
  }
  EXPECT_EQ(usn.code, 0);
  return out;
}

KolmFileRef Ref(const std::string& path) {
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  return ref;
}

TEST(SbitRealFonts, UnifontOpensSavesBackAndReadsAsFontToolsReadsIt) {
  if (!std::filesystem::exists(kUnifont)) GTEST_SKIP() << "fonts-unifont is not installed";
  kolmtest::ScratchDir dir;
  const std::string copy = dir.File("unifont_sample.ttf");
  std::filesystem::copy_file(kUnifont, copy);
  const std::string expected = FontToolsBitmaps(copy, 0, 1);
  ASSERT_GT(expected.size(), 1000000u);
  const std::set<std::string> before = TemporaryFiles();

  kolmtest::RecordingUSN r;
  KolmFileRef ref = Ref(copy);
  KmemHandle font = KolmNewFontFromFile(&ref, 0, &r);
  ASSERT_NE(font, nullptr);
  SBITEditHandle h = NewSBITEditHandle(font, &r);
  ASSERT_NE(h, nullptr) << r.usn.code;
  EXPECT_EQ(ReadPointSizes(h), std::vector<uint16_t>{16});
  EXPECT_EQ(HandleBitmaps(h, 1), expected);
  DisposeSBITEditHandle(h, 1, &r);
  ASSERT_EQ(r.usn.code, 0);
  EXPECT_TRUE(KolmFontHasTable(font, kolmtest::Tag("EBLC"), &r));
  EXPECT_FALSE(KolmFontHasTable(font, kolmtest::Tag("bloc"), &r));
  KolmDisposeFont(font, 1, &r);
  ASSERT_EQ(r.usn.code, 0);
  EXPECT_EQ(TemporaryFiles(), before);

  EXPECT_EQ(FontToolsBitmaps(copy, 0, 1), expected);
}

TEST(SbitRealFonts, ZenHeiThirdFaceReadsAsFontToolsReadsIt) {
  if (!std::filesystem::exists(kZenHei)) GTEST_SKIP() << "fonts-wqy-zenhei is not installed";
  const std::string expected = FontToolsBitmaps(kZenHei, kZenHeiFace, kZenHeiStride);
  kolmtest::RecordingUSN r;
  KolmFileRef ref = Ref(kZenHei);
  KmemHandle font = KolmNewFontFromTTC(&ref, kZenHeiFace, 1, &r);
  ASSERT_NE(font, nullptr);
  SBITEditHandle h = NewSBITEditHandle(font, &r);
  ASSERT_NE(h, nullptr) << r.usn.code;
  EXPECT_EQ(ReadPointSizes(h), (std::vector<uint16_t>{12, 13, 14, 15, 16}));
  EXPECT_EQ(HandleBitmaps(h, kZenHeiStride), expected);
  DisposeSBITEditHandle(h, 0, &r);
  KolmDisposeFont(font, 0, &r);
  EXPECT_EQ(r.usn.code, 0);
}

}  // namespace
