// Glyph imaging: the imaging systems, contexts, images and outlines (structure, not pixels).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "GlyfTestFonts.h"
#include "PlatformPaths.h"
#include "TestSupport.h"

namespace {

using namespace glyftest;

// Exercises the Kimg calls in two groups: tests without a fixture cover the choice of imaging
// system and a refused font, and tests on the DejaVu fixture image and outline glyphs of an
// installed font. The fixture opens the font and a context through the library, and opens the same
// file in FreeType only to turn characters into glyph numbers. Images and outlines come back as
// handles or pointers that the tests dispose, and failures show up in the code of a recording
// block. The first test expects no system to be chosen yet, so it has to run before anything in
// the process chooses one.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr KolmFixed kTwelvePoints = 12 << 16;

TEST(ImagingSystems, NothingIsChosenBeforeTheFirstChoice) {
  kolmtest::RecordingUSN r;
  EXPECT_EQ(KimgGetCurrentImagingSystem(&r), 0);
  EXPECT_EQ(KimgGetDefaultImagingSystem(&r), 5);
  // Choosing 0 succeeds but leaves nothing chosen, and asking for the default does not choose it
  // either. Current stays 0 until 5 is set explicitly.
  EXPECT_EQ(KimgSetCurrentImagingSystem(0, &r), 1);
  EXPECT_EQ(KimgGetCurrentImagingSystem(&r), 0);
  EXPECT_EQ(KimgSetCurrentImagingSystem(5, &r), 1);
  EXPECT_EQ(KimgGetCurrentImagingSystem(&r), 5);
  EXPECT_EQ(r.usn.code, 0);
}

TEST(ImagingSystems, OnlyTheRendererIsAvailable) {
  kolmtest::RecordingUSN r;
  for (uint16_t system : {1, 2, 3, 4}) EXPECT_EQ(KimgImagingSystemAvailable(system, &r), 0);
  EXPECT_EQ(KimgImagingSystemAvailable(5, &r), 1);
  EXPECT_EQ(KimgImagingSystemAvailable(0, &r), 1);
  // A system from 1 to 4 is merely reported as absent, with no error, while the unknown number 7
  // also records -65.
  EXPECT_EQ(r.usn.code, 0);
  EXPECT_EQ(KimgImagingSystemAvailable(7, &r), 0);
  EXPECT_EQ(r.usn.code, -65);
  // Read back rather than assumed, since the value depends on whether an earlier test in the same
  // process chose a system.
  const uint16_t current = KimgGetCurrentImagingSystem(&r);
  for (uint16_t system : {3, 6}) {
    // A new recorder for each pass, so that the count of one error belongs to this refusal alone.
    kolmtest::RecordingUSN s;
    EXPECT_EQ(KimgSetCurrentImagingSystem(system, &s), 0);
    EXPECT_EQ(s.usn.code, -65);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("imaging system that is not installed or is invalid"),
              std::string::npos);
    EXPECT_EQ(KimgGetCurrentImagingSystem(&s), current);
  }
}

TEST(ImagingContext, AFontWithAnUnsavedTableIsRefused) {
  MemoryFont f(GlyphFont({SimpleGlyph({2}, {{0, 0, true}, {100, 0, true}, {50, 200, true}})}));
  kolmtest::RecordingUSN r;
  KolmSetFontTable(f.font(), 0, Tag("abcd"), 4, "abcd", nullptr, &r);
  // With the code known to be zero here, the -54 below can only come from KimgNewContext.
  ASSERT_EQ(r.usn.code, 0);
  EXPECT_EQ(KimgNewContext(f.font(), kTwelvePoints, 0, &r), nullptr);
  EXPECT_EQ(r.usn.code, -54);
}

std::set<std::string> TemporaryFiles() {
  std::set<std::string> names;
  std::error_code ec;
  // The error_code form gives an end iterator when the folder cannot be opened, so the result is
  // then an empty set instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(kolm::platform::TempFolder(), ec))
    names.insert(entry.path().filename());
  return names;
}

// A context at 12 points on DejaVu Sans, opened read-only from its file.
class DejaVu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    // Taken before the font is opened, so that files created by opening it count as left over if
    // they survive TearDown.
    filesBefore_ = TemporaryFiles();
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", kDejaVuSans);
    font_ = KolmNewFontFromFile(&ref, 1, &r_);
    ASSERT_NE(font_, nullptr);
    context_ = KimgNewContext(font_, kTwelvePoints, 0, &r_);
    ASSERT_NE(context_, nullptr);
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, kDejaVuSans, 0, &face_), 0);
  }
  // GoogleTest also runs this after a skip or a failed assertion in SetUp, hence the null checks.
  // The context goes before the font it was made on. A separate error block is used because some
  // tests leave an expected error in r_, such as -88 for a pixel depth of 1.
  void TearDown() override {
    USNBlock usn;
    ClearUSN(&usn);
    if (context_) KimgDisposeContext(context_, &usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
    EXPECT_EQ(usn.code, 0);
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
    if (font_) {
      EXPECT_EQ(TemporaryFiles(), filesBefore_);
    }
  }
  uint16_t GlyphOf(char32_t c) { return uint16_t(FT_Get_Char_Index(face_, c)); }

  kolmtest::RecordingUSN r_;
  KmemHandle font_ = nullptr;
  KimgContext context_ = nullptr;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::set<std::string> filesBefore_;
};

TEST_F(DejaVu, SpaceDrawsNothingButAdvances) {
  KolmFixed advance = 0;
  KmemHandle image = KimgCreateImage(context_, GlyphOf(U' '), &advance, &r_);
  ASSERT_NE(image, nullptr);
  const KolmBitMap* bitMap = reinterpret_cast<const KolmBitMap*>(*image);
  EXPECT_EQ(bitMap->baseAddr, nullptr);
  EXPECT_EQ(bitMap->rowBytes, 0);
  EXPECT_EQ(bitMap->bounds.top, 0);
  EXPECT_EQ(bitMap->bounds.left, 0);
  EXPECT_EQ(bitMap->bounds.bottom, 0);
  EXPECT_EQ(bitMap->bounds.right, 0);
  EXPECT_GT(advance, 0);
  // Advances are 16.16, so one 26.6 step is 65536 / 64 = 1024 and the low ten bits must be clear.
  EXPECT_EQ(advance & 0x3FF, 0);  // whole 26.6 steps
  KimgDisposeBitMapHandle(image, &r_);
  EXPECT_EQ(r_.usn.code, 0);
}

TEST_F(DejaVu, LetterSitsOnTheBaselineWithClearPadding) {
  KolmBitMap bitMap;
  KolmFixed advance = 0;
  KimgGetImage(context_, GlyphOf(U'l'), &bitMap, &advance, &r_);
  ASSERT_EQ(r_.usn.code, 0);
  ASSERT_NE(bitMap.baseAddr, nullptr);
  const int width = bitMap.bounds.right - bitMap.bounds.left;
  const int height = bitMap.bounds.bottom - bitMap.bounds.top;
  // Vertical bounds grow downwards from the baseline, so the part of a letter above it has
  // negative coordinates.
  EXPECT_LT(bitMap.bounds.top, 0);
  EXPECT_GE(bitMap.bounds.bottom, 0);
  EXPECT_GT(width, 0);
  EXPECT_GE(bitMap.rowBytes * 8, width);
  EXPECT_EQ(KmemGetPtrSize(bitMap.baseAddr, &r_), uint32_t(bitMap.rowBytes * height));
  int inked = 0;
  for (int row = 0; row < height; ++row) {
    for (int bit = 0; bit < bitMap.rowBytes * 8; ++bit) {
      // The leftmost pixel is the highest bit of a byte: bit 10 of a row is in byte 1 under mask
      // 0x80 >> 2 = 0x20.
      bool set = bitMap.baseAddr[row * bitMap.rowBytes + bit / 8] & (0x80 >> (bit % 8));
      if (bit >= width) {
        EXPECT_FALSE(set) << "row " << row << " bit " << bit;
      }
      inked += set;
    }
  }
  EXPECT_GE(inked, height);  // a stem at least one pixel wide
  EXPECT_GT(advance, 0);
  KmemDisposePtr(bitMap.baseAddr, &r_);
  EXPECT_EQ(r_.usn.code, 0);
}

TEST_F(DejaVu, ProgressNamesTheGlyphAndItsCharacter) {
  KolmFixed advance;
  KmemHandle image = KimgCreateImage(context_, GlyphOf(U'A'), &advance, &r_);
  ASSERT_NE(image, nullptr);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Calling CaptureOffscreenDrawing( %d == U+0041 )\n",
                int(GlyphOf(U'A')));
  ASSERT_FALSE(r_.progress.empty());
  EXPECT_EQ(r_.progress.back(), expected);
  KimgDisposeBitMapHandle(image, &r_);
}

TEST_F(DejaVu, PixelDepthZeroOnly) {
  KimgSetPixelDepth(context_, 0, &r_);
  EXPECT_EQ(r_.usn.code, 0);
  KimgSetPixelDepth(context_, 1, &r_);
  EXPECT_EQ(r_.usn.code, -88);
  // The refused depth must not reach the context record.
  EXPECT_EQ(reinterpret_cast<KimgContextRecord*>(*context_)->pixelDepth, 0);
}

TEST_F(DejaVu, PointSizeScalesTheImage) {
  KolmBitMap small, large;
  KimgGetImage(context_, GlyphOf(U'H'), &small, nullptr, &r_);
  KimgSetPointsize(context_, 48 << 16, &r_);
  KimgGetImage(context_, GlyphOf(U'H'), &large, nullptr, &r_);
  ASSERT_EQ(r_.usn.code, 0);
  // The size grows fourfold, but whole-pixel bounds round, so only more than threefold is
  // required. The null advance in both calls shows that the argument is optional.
  EXPECT_GT(large.bounds.bottom - large.bounds.top, 3 * (small.bounds.bottom - small.bounds.top));
  KmemDisposePtr(small.baseAddr, &r_);
  KmemDisposePtr(large.baseAddr, &r_);
}

// Contour point counts of an outline handle; the handle's size must match its counts.
std::vector<uint32_t> ContourSizes(KmemHandle outline, USNBlock* usn) {
  const uint32_t size = KmemGetHandleSize(outline, usn);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(*outline);
  std::vector<uint32_t> counts;
  size_t at = 1;
  for (uint32_t c = 0; c < words[0]; ++c) {
    const uint32_t n = words[at];
    counts.push_back(n);
    // A contour takes one word for its count, one flag bit per point rounded up to whole words,
    // and two coordinate words per point. With 33 points that is 1 + 2 + 66 = 69 words; after the
    // leading contour count, a single such contour ends at word 70, or 280 bytes.
    at += 1 + (n + 31) / 32 + 2 * size_t(n);
  }
  EXPECT_EQ(at * 4, size);
  return counts;
}

TEST_F(DejaVu, OutlinesHaveTheGlyphsContours) {
  KmemHandle o = KimgGetOutline(context_, GlyphOf(U'O'), &r_);
  ASSERT_NE(o, nullptr);
  std::vector<uint32_t> contours = ContourSizes(o, &r_);
  ASSERT_EQ(contours.size(), 2u);
  // The first point of 'O' lies within the em at 12 pixels, on or off the curve.
  const int32_t* words = reinterpret_cast<const int32_t*>(*o);
  const uint32_t flagWords = (contours[0] + 31) / 32;
  EXPECT_GT(words[2 + flagWords], 0);
  EXPECT_LT(words[2 + flagWords], 12 << 16);
  // A quadratic outline has points on the curve and control points off it.
  int on = 0;
  // Flag bits run from the lowest bit up, unlike image rows: point 33 is bit 1 of the second flag
  // word.
  for (uint32_t i = 0; i < contours[0]; ++i) on += (words[2 + i / 32] >> (i % 32)) & 1;
  EXPECT_GT(on, 0);
  EXPECT_LT(on, int(contours[0]));
  KmemDisposeHandle(o, &r_);

  KmemHandle space = KimgGetOutline(context_, GlyphOf(U' '), &r_);
  ASSERT_NE(space, nullptr);
  // A glyph without contours still gives a valid handle, holding just the zero contour count, and
  // it must be disposed too.
  EXPECT_EQ(KmemGetHandleSize(space, &r_), 4u);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(*space), 0u);
  KmemDisposeHandle(space, &r_);
  EXPECT_EQ(r_.usn.code, 0);
}

TEST_F(DejaVu, NoGlyphIsARendererError) {
  KolmFixed advance = 1;
  EXPECT_EQ(KimgCreateImage(context_, 0xFFFF, &advance, &r_), nullptr);
  EXPECT_EQ(r_.usn.code, -57);
}

}  // namespace
