// The embedded-bitmap edit handle: strikes read from every index and image format, strikes added
// and deleted, images and metrics read and replaced, the tables laid out again on save, the
// errors, and the work files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "GlyfTestFonts.h"
#include "PlatformPaths.h"
#include "SbitFixtures.h"
#include "SbitTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace sbittest;
using fonttest::MemoryFont;

// Strikes go in as 24, 12, 16 and the handle lists them in that order until the save, which sorts
// them by ppem. The test checks this twice, in the raw table bytes and through a second handle,
// then deletes every strike and saves once more.
TEST(SbitHandle, AFontWithoutBitmapsGetsStrikesSortedOnSaveAndReadsThemBack) {
  MemoryFont f(BitmapFont(3));
  kolmtest::RecordingUSN r;
  EXPECT_EQ(SBITFontHasBitmaps(f.font(), &r), 0u);
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SBITCountSizes(h, &r), 0u);
  const std::vector<uint16_t> ppems = {24, 12, 16};
  std::vector<std::vector<Glyph>> written;
  for (uint16_t ppem : ppems) {
    AddStrike(h, ppem, &r);
    // The top-level seeds and sizes follow the ppem, so an image that ended up under the wrong
    // strike after sorting would not compare equal.
    std::vector<Glyph> glyphs = {Pattern(uint8_t(ppem / 2), uint8_t(ppem), ppem, -1, 9, 11),
                                 Pattern(5, 7, ppem + 1, 2, 7, 6, {1, 2, 3})};
    PutGlyph(h, ppem, 0, glyphs[0], &r);
    // Glyph 1 is skipped on purpose. It has no record of its own, so reading it later has to fall
    // back to glyph 0.
    PutGlyph(h, ppem, 2, glyphs[1], &r);
    written.push_back(glyphs);
  }
  ASSERT_EQ(r.usn.code, 0);
  EXPECT_EQ(ReadPointSizes(h), ppems);
  // The second argument 1 lays the tables out and stores them in the font. The tests pass 0 where
  // nothing is to be saved. Errors of the save come back through the same block, so the code is
  // checked after the dispose.
  DisposeSBITEditHandle(h, 1, &r);
  ASSERT_EQ(r.usn.code, 0);

  const Bytes location = TableOf(f.font(), "bloc");
  std::vector<uint8_t> saved;
  for (const SavedStrike& s : ReadLocation(location)) saved.push_back(s.ppem);
  EXPECT_EQ(saved, (std::vector<uint8_t>{12, 16, 24}));
  // The 8 skips the table header and the 16 leads to the horizontal line metrics in the first
  // strike record. AddStrike puts the ppem in the first of those bytes, so after sorting it must
  // be 12, not the 24 of the strike added first.
  EXPECT_EQ(location.at(8 + 16), 12);  // the line metrics travel with their strike

  h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadPointSizes(h), (std::vector<uint16_t>{12, 16, 24}));
  for (size_t i = 0; i < ppems.size(); ++i) {
    // Reads name the strike by ppem, not by index, so the insertion order of ppems and written
    // still pairs up although the strikes are now sorted.
    EXPECT_EQ(ReadGlyph(h, ppems[i], 0, &r), written[i][0]) << ppems[i];
    EXPECT_EQ(ReadGlyph(h, ppems[i], 2, &r), written[i][1]) << ppems[i];
    EXPECT_EQ(ReadGlyph(h, ppems[i], 1, &r), written[i][0]) << "glyph 1 reads as glyph 0";
  }
  for (uint16_t ppem : ppems) SBITDeleteSize(h, ppem, &r);
  DisposeSBITEditHandle(h, 1, &r);
  ASSERT_EQ(r.usn.code, 0);
  // With no strikes left the tables stay in the font as bare headers: four version bytes in each,
  // then a strike count of zero in the location table.
  EXPECT_EQ(TableOf(f.font(), "bloc"), (Bytes{0, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TableOf(f.font(), "bdat"), (Bytes{0, 2, 0, 0}));
}

// The same strikes run under both pairs of table tags. They are read from hand-built tables first,
// then from the tables the handle itself wrote, so a mistake in reading and one in writing show up
// at different steps.
TEST(SbitHandle, EveryIndexAndImageFormatReadsAsWritten) {
  const std::vector<Strike> strikes = EveryFormat();
  for (bool openType : {false, true}) {
    MemoryFont f(BitmapFont(14, strikes, openType));
    kolmtest::RecordingUSN r;
    EXPECT_EQ(SBITFontHasBitmaps(f.font(), &r), 1u);
    SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
    ASSERT_NE(h, nullptr) << r.usn.code;
    for (const Subtable& s : strikes[0].subtables)
      for (size_t i = 0; i < s.glyphs.size(); ++i) {
        const uint16_t glyph = uint16_t(s.first + i);
        EXPECT_EQ(ReadGlyph(h, 13, glyph, &r), s.glyphs[i]) << glyph;
        // Byte-aligned images hold exactly their rows: the last glyph of a subtable ends at the
        // subtable's closing offset.
        EXPECT_EQ(ImageBytes(h, 13, glyph), std::max<size_t>(s.glyphs[i].rows.size(), 1)) << glyph;
      }
    uint8_t advance = 0;
    // The bounds follow from the metrics with y growing downwards. A top bearing of 8 gives top
    // -8, ten rows give bottom -8 + 10 = 2, and left 1 plus 3 pixels gives right 4.
    KmemHandle bitMap = SBITGetBitmap(h, 13, 0, &advance, &r);
    ASSERT_NE(bitMap, nullptr);
    const KolmBitMap& b = *reinterpret_cast<const KolmBitMap*>(*bitMap);
    EXPECT_EQ(b.rowBytes, 1);  // 3 pixels wide, 10 rows of one byte
    EXPECT_EQ(b.bounds.top, -8);
    EXPECT_EQ(b.bounds.left, 1);
    EXPECT_EQ(b.bounds.bottom, 2);
    EXPECT_EQ(b.bounds.right, 4);
    EXPECT_EQ(advance, 4);
    KimgDisposeBitMapHandle(bitMap, &r);
    EXPECT_EQ(r.usn.code, 0);

    // Saving lays the strike out anew under the tags it came from; every image reads back.
    DisposeSBITEditHandle(h, 1, &r);
    ASSERT_EQ(r.usn.code, 0);
    // The tags must not change on save: a font that came with one pair of tags must not gain the
    // other, or it would carry two sets of bitmaps.
    EXPECT_EQ(KolmFontHasTable(f.font(), kolmtest::Tag("bloc"), &r), !openType);
    EXPECT_EQ(KolmFontHasTable(f.font(), kolmtest::Tag("EBLC"), &r), openType);
    h = NewSBITEditHandle(f.font(), &r);
    ASSERT_NE(h, nullptr);
    for (const Subtable& s : strikes[0].subtables)
      for (size_t i = 0; i < s.glyphs.size(); ++i)
        EXPECT_EQ(ReadGlyph(h, 13, uint16_t(s.first + i), &r), s.glyphs[i]) << s.first + i;
    DisposeSBITEditHandle(h, 0, &r);
    EXPECT_EQ(r.usn.code, 0);
  }
}

// Glyphs set through the handle on one 10-ppem strike, then saved: the index subtables written.
struct LayoutCase {
  const char* name;
  // Glyph numbers with their images, put into the strike in this order. A number left out stays
  // without a record.
  std::vector<std::pair<uint16_t, Glyph>> glyphs;
  // Each entry holds the first glyph, the last glyph, the index format, the image format and the
  // image size. The size is 0 for index format 1, where the offsets give each image's length.
  std::vector<SavedSubtable> expected;
};

// Both ends are included. The counter has 16 bits, so last must stay below 65535 for the loop to
// end.
std::vector<std::pair<uint16_t, Glyph>> Same(uint16_t first, uint16_t last, const Glyph& g) {
  std::vector<std::pair<uint16_t, Glyph>> out;
  for (uint16_t i = first; i <= last; ++i) out.push_back({i, g});
  return out;
}

// The first size argument is 2 + i % 7, so it runs from 2 to 8 and two neighbours never share it:
// glyph 6 gets 8, glyph 7 gets 2. That keeps such a run from being stored as monospace. Three 0xFF
// bytes stand for no vertical metrics.
std::vector<std::pair<uint16_t, Glyph>> Differing(uint16_t first, uint16_t last,
                                                  std::array<uint8_t, 3> vertical = {0xFF, 0xFF, 0xFF}) {
  std::vector<std::pair<uint16_t, Glyph>> out;
  for (uint16_t i = first; i <= last; ++i)
    out.push_back({i, Pattern(uint8_t(2 + i % 7), 5, i, 0, 5, 0, vertical)});
  return out;
}

// Appends the lists in argument order. The caller passes them with rising glyph numbers, since the
// expected subtables are listed that way.
template <typename... Parts>
std::vector<std::pair<uint16_t, Glyph>> Join(Parts... parts) {
  std::vector<std::pair<uint16_t, Glyph>> out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

TEST(SbitLayout, RangesAndFormatsOnSave) {
  // 16 by 16 pixels make 256 bits, the 32 bytes expected as the image size of the monospace range.
  const Glyph square = Pattern(16, 16, 3, 0, 14, 17);
  // 3 by 10 pixels make 30 bits, which round up to 4 bytes in the bit-aligned format 5, against 10
  // bytes with byte-aligned rows. The vertical metrics do not push this run into format 6, because
  // a monospace range holds one set of big metrics for all its glyphs.
  const Glyph tall = Pattern(3, 10, 1, 0, 10, 4, {0, 0, 11});
  // The cases pin the two sides of the monospace choice: a run of 50 equal glyphs keeps index
  // format 1, while runs of 60 and 100 get index format 2. A range also ends at a missing glyph
  // and where vertical metrics begin or stop.
  const LayoutCase cases[] = {
      {"100 equal glyphs are monospace", Same(0, 99, square), {{0, 99, 2, 5, 32}}},
      {"50 equal glyphs are not", Same(0, 49, square), {{0, 49, 1, 1, 0}}},
      {"a glyph without an image splits the range", Join(Differing(0, 4), Differing(6, 9)),
       {{0, 4, 1, 1, 0}, {6, 9, 1, 1, 0}}},
      {"vertical metrics get big metrics",
       Join(Differing(0, 2), Differing(3, 4, {1, 2, 3}), Differing(5, 7)),
       {{0, 2, 1, 1, 0}, {3, 4, 1, 6, 0}, {5, 7, 1, 1, 0}}},
      {"a monospace run after differing glyphs", Join(Differing(0, 9), Same(10, 69, tall)),
       {{0, 9, 1, 1, 0}, {10, 69, 2, 5, 4}}},
      {"a strike without glyph 0 begins at its first glyph", Join(Differing(3, 5), Differing(8, 9)),
       {{3, 5, 1, 1, 0}, {8, 9, 1, 1, 0}}},
  };
  for (const LayoutCase& c : cases) {
    MemoryFont f(BitmapFont(100));
    kolmtest::RecordingUSN r;
    SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
    ASSERT_NE(h, nullptr);
    AddStrike(h, 10, &r);
    for (const auto& [glyph, image] : c.glyphs) PutGlyph(h, 10, glyph, image, &r);
    DisposeSBITEditHandle(h, 1, &r);
    ASSERT_EQ(r.usn.code, 0) << c.name;
    const Bytes location = TableOf(f.font(), "bloc");
    const std::vector<SavedStrike> saved = ReadLocation(location);
    ASSERT_EQ(saved.size(), 1u) << c.name;
    EXPECT_EQ(saved[0].subtables, c.expected) << c.name;
    // The strike's glyph range: from its first glyph with an image to its last.
    EXPECT_EQ(U16At(location, 8 + 40), c.expected.front().first) << c.name;
    // Gaps do not shorten this range. In the last case glyphs 6 and 7 have no image, yet the
    // strike still runs from 3 to 9.
    EXPECT_EQ(U16At(location, 8 + 42), c.expected.back().last) << c.name;

    // The subtable checks cover the layout alone. Reading back through a new handle shows that the
    // pixels and metrics survived it, including the packing of monospace images into bits.
    h = NewSBITEditHandle(f.font(), &r);
    ASSERT_NE(h, nullptr);
    for (const auto& [glyph, image] : c.glyphs)
      EXPECT_EQ(ReadGlyph(h, 10, glyph, &r), image) << c.name << " glyph " << glyph;
    DisposeSBITEditHandle(h, 0, &r);
    EXPECT_EQ(r.usn.code, 0) << c.name;
  }
}

// An image that fits keeps its record, one that does not gets a new record further on. The glyph
// offset tells the two apart.
TEST(SbitHandle, ReplacedImagesFitInPlaceOrMoveToTheEnd) {
  MemoryFont f(BitmapFont(2));
  kolmtest::RecordingUSN r;
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  AddStrike(h, 9, &r);
  PutGlyph(h, 9, 1, Pattern(16, 8, 1, 0, 8, 0, {4, 5, 6}), &r);
  // The offset is noted while the record holds 16 bytes of rows, the room that the next two images
  // are measured against.
  const uint32_t first = GlyphOffset(h, 0, 1);
  KmemHandle smaller = MakeBitMap(Pattern(8, 8, 2, 1, 7));
  // The 8 bytes of rows fit into the old 16, so the offset must stay. The bitmap's bounds supply
  // the bearings and the 9 is the new advance.
  SBITSetBitmap(h, 9, 1, smaller, 9, &r);
  EXPECT_EQ(GlyphOffset(h, 0, 1), first);
  Glyph expected = Pattern(8, 8, 2, 1, 7, 9, {4, 5, 6});  // the vertical metrics stay
  EXPECT_EQ(ReadGlyph(h, 9, 1, &r), expected);
  KmemHandle larger = MakeBitMap(Pattern(20, 9, 3));
  // 20 by 9 pixels need more than 16 bytes of rows, so the record has to move. The vertical
  // metrics must come along, since a bitmap carries none.
  SBITSetBitmap(h, 9, 1, larger, 21, &r);
  EXPECT_GT(GlyphOffset(h, 0, 1), first);
  EXPECT_EQ(ReadGlyph(h, 9, 1, &r), Pattern(20, 9, 3, 0, 0, 21, {4, 5, 6}));
  KimgDisposeBitMapHandle(smaller, &r);
  KimgDisposeBitMapHandle(larger, &r);
  EXPECT_EQ(r.usn.code, 0);
  DisposeSBITEditHandle(h, 0, &r);
}

TEST(SbitHandle, DeletingAStrikeMovesTheLastIntoItsPlace) {
  MemoryFont f(BitmapFont(1));
  kolmtest::RecordingUSN r;
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  for (uint16_t ppem : {10, 11, 12, 13}) AddStrike(h, ppem, &r);
  // The last strike, 13, fills the hole at index 1 and nothing else shifts. A strike index taken
  // before a delete may therefore name another strike afterwards, while a ppem still finds the
  // right one.
  SBITDeleteSize(h, 11, &r);
  EXPECT_EQ(ReadPointSizes(h), (std::vector<uint16_t>{10, 13, 12}));
  EXPECT_EQ(SBITGetIndSize(h, 1, &r), 13);
  EXPECT_EQ(r.usn.code, 0);
  DisposeSBITEditHandle(h, 0, &r);
}

// Each call below must fail with its own code and report it once. The handle is compared with its
// earlier state only after the whole list has run, so a change made by one of the calls shows
// there.
TEST(SbitErrors, CallsRefuseWhatTheHandleDoesNotHold) {
  MemoryFont f(BitmapFont(4));
  kolmtest::RecordingUSN setup;
  SBITEditHandle h = NewSBITEditHandle(f.font(), &setup);
  ASSERT_NE(h, nullptr);
  AddStrike(h, 12, &setup);
  // This strike stays without glyphs, so a read from it finds neither the glyph nor glyph 0 to
  // fall back on.
  AddStrike(h, 14, &setup);
  PutGlyph(h, 12, 0, Pattern(4, 4), &setup);
  PutGlyph(h, 12, 2, Pattern(5, 5, 1), &setup);
  ASSERT_EQ(setup.usn.code, 0);
  const uint32_t glyph2 = GlyphOffset(h, 0, 2);
  const Glyph glyph2Image = ReadGlyph(h, 12, 2, &setup);
  // Valid values, so that the metrics calls can fail only over the glyph.
  const uint8_t metrics[8] = {5, 5, 0, 0, 5, 0, 0, 5};

  struct Case {
    const char* name;
    int32_t code;
    std::function<void(USNBlock*)> call;
  };
  KmemHandle wide = MakeBitMap(Pattern(4, 4));
  // Changes the bounds of the one shared bitmap and leaves its rows as they were for 4 by 4
  // pixels. It suits calls that are refused before the pixels matter.
  auto withBounds = [&](int16_t top, int16_t left, int16_t bottom, int16_t right) {
    KolmBitMap& b = *reinterpret_cast<KolmBitMap*>(*wide);
    b.bounds = {top, left, bottom, right};
    return wide;
  };
  // Each bad rectangle breaks one limit by the smallest step: 256 - 0 is a width of 256, 56 -
  // (-200) a height of 256, left -129 is one below the signed byte, and top -128 means a bearing
  // of 128, one above it.
  const Case cases[] = {
      {"duplicate ppem", -51, [&](USNBlock* u) { AddStrike(h, 14, u); }},
      {"unknown ppem", -36, [&](USNBlock* u) { SBITDeleteSize(h, 15, u); }},
      {"unknown ppem read", -36, [&](USNBlock* u) { ReadGlyph(h, 15, 0, u); }},
      {"glyph past the count", -49, [&](USNBlock* u) { ReadGlyph(h, 12, 4, u); }},
      {"glyph past the count set", -49,
       [&](USNBlock* u) { SBITSetBitmap(h, 12, 4, withBounds(0, 0, 4, 4), 1, u); }},
      {"metrics past the count", -49, [&](USNBlock* u) { SBITSetGlyphMetrics(h, 4, 12, metrics, u); }},
      {"metrics of a glyph without a record", -52,
       [&](USNBlock* u) { SBITSetGlyphMetrics(h, 1, 12, metrics, u); }},
      {"index past the strikes", -70, [&](USNBlock* u) { SBITGetIndSize(h, 2, u); }},
      {"no glyph 0 either", -52, [&](USNBlock* u) { ReadGlyph(h, 14, 1, u); }},
      {"negative width", -50, [&](USNBlock* u) { SBITSetBitmap(h, 12, 3, withBounds(0, 4, 4, 0), 1, u); }},
      {"wider than 255", -50, [&](USNBlock* u) { SBITSetBitmap(h, 12, 3, withBounds(0, 0, 1, 256), 1, u); }},
      {"taller than 255", -50, [&](USNBlock* u) { SBITSetBitmap(h, 12, 3, withBounds(-200, 0, 56, 1), 1, u); }},
      {"bearing below -128", -50, [&](USNBlock* u) { SBITSetBitmap(h, 12, 3, withBounds(0, -129, 1, -128), 1, u); }},
      {"bearing above 127", -50, [&](USNBlock* u) { SBITSetBitmap(h, 12, 3, withBounds(-128, 0, -127, 1), 1, u); }},
  };
  for (const Case& c : cases) {
    // A fresh block for each case, because a block that already holds an error makes the next call
    // report that old error again.
    kolmtest::RecordingUSN r;
    c.call(&r);
    EXPECT_EQ(r.usn.code, c.code) << c.name;
    EXPECT_EQ(r.errors.size(), 1u) << c.name;
  }
  // Nothing above changed the handle.
  kolmtest::RecordingUSN r;
  EXPECT_EQ(ReadPointSizes(h), (std::vector<uint16_t>{12, 14}));
  EXPECT_EQ(GlyphOffset(h, 0, 2), glyph2);
  // The calls with bad bounds aimed at glyph 3, which had no record, so one created before the
  // refusal would show here.
  EXPECT_EQ(GlyphOffset(h, 0, 3), kSBITNoGlyphRecord);
  EXPECT_EQ(ReadGlyph(h, 12, 2, &r), glyph2Image);
  EXPECT_EQ(ReadGlyph(h, 12, 3, &r), ReadGlyph(h, 12, 0, &r));  // glyph 3 reads as glyph 0
  // A block holding an error is handed back with its message again.
  kolmtest::RecordingUSN failed;
  SBITGetIndSize(h, 9, &failed);
  // The handle still holds two strikes. The 0 is the result of a call that did not run, and the
  // block keeps its first code, -70.
  EXPECT_EQ(SBITCountSizes(h, &failed), 0u);
  EXPECT_EQ(failed.errors.size(), 2u);
  EXPECT_EQ(failed.usn.code, -70);
  KimgDisposeBitMapHandle(wide, &r);
  DisposeSBITEditHandle(h, 0, &r);
  EXPECT_EQ(r.usn.code, 0);
}

// The save is refused as a whole: one empty strike is enough, although the strikes that came with
// the font are complete.
TEST(SbitErrors, AStrikeWithoutAnyGlyphFailsTheSaveAndTheFontKeepsItsTables) {
  MemoryFont f(BitmapFont(14, EveryFormat()));
  kolmtest::RecordingUSN r;
  const Bytes location = TableOf(f.font(), "bloc"), data = TableOf(f.font(), "bdat");
  const std::set<std::string> before = TemporaryFiles();
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  AddStrike(h, 20, &r);
  ASSERT_EQ(r.usn.code, 0);
  // The dispose releases the handle and removes its work files even when the save fails, so the
  // handle must not be disposed again.
  DisposeSBITEditHandle(h, 1, &r);
  EXPECT_EQ(r.usn.code, -52);
  EXPECT_EQ(TableOf(f.font(), "bloc"), location);
  EXPECT_EQ(TableOf(f.font(), "bdat"), data);
  EXPECT_EQ(TemporaryFiles(), before);
}

// Damaged tables: each is refused with its code and leaves no work file behind.
TEST(SbitErrors, MalformedTablesAreRefused) {
  const BitmapTables sound = BuildBitmapTables(EveryFormat());
  // The header takes 8 bytes and the one strike record 48, so the subtable array begins at 56. In
  // the record, bytes 0, 4 and 8 begin the array offset, the index size and the subtable count. An
  // array element holds the first glyph, the last glyph and a 32-bit offset.
  const size_t record = 8, array = 8 + 48;
  // The first subtable (index 1, image 1) begins right after the 6-element array.
  const size_t subtable1 = array + 6 * 8;
  struct Case {
    const char* name;
    int32_t code;
    std::function<void(BitmapTables&)> damage;
  };
  // Writes the value with its high byte first, the byte order of font tables.
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  // Single bytes are set where one is enough. 0x40 in the high byte of the last glyph makes it at
  // least 16384 in a font of 14 glyphs, and 2 in the low byte of the first glyph puts it after the
  // last. Format 5 images carry no metrics and index format 1 has no place for them, so that pair
  // cannot be read.
  const Case cases[] = {
      {"strike count past the table", -35, [&](BitmapTables& t) { put32(t.location, 4, 0x1000000); }},
      {"array past the table", -35, [&](BitmapTables& t) { put32(t.location, record, 0xFFFFFFF0); }},
      {"index bytes past the table", -35, [&](BitmapTables& t) { put32(t.location, record + 4, 0x10000); }},
      {"more subtables than the array holds", -35,
       [&](BitmapTables& t) { put32(t.location, record + 8, 0x1000000); }},
      {"subtable outside the index bytes", -35, [&](BitmapTables& t) { put32(t.location, array + 4, 0x7FFF0000); }},
      {"glyph range past the count", -35, [&](BitmapTables& t) { t.location[array + 2] = 0x40; }},
      {"reversed glyph range", -35, [&](BitmapTables& t) { t.location[array + 1] = 2; }},
      {"unknown index format", -35, [&](BitmapTables& t) { t.location[subtable1 + 1] = 4; }},
      {"unknown image format", -46, [&](BitmapTables& t) { t.location[subtable1 + 3] = 3; }},
      {"format 5 under index format 1", -46, [&](BitmapTables& t) { t.location[subtable1 + 3] = 5; }},
      {"image past the data", -46, [&](BitmapTables& t) { put32(t.location, subtable1 + 4, 0x10000); }},
      {"offsets going backwards", -46, [&](BitmapTables& t) { put32(t.location, subtable1 + 8, 0x100); }},
      {"data table cut short", -46, [&](BitmapTables& t) { t.data.resize(t.data.size() - 1); }},
  };
  const std::set<std::string> before = TemporaryFiles();
  for (const Case& c : cases) {
    // Each case damages its own copy, so a code can come only from that one change.
    BitmapTables t = sound;
    c.damage(t);
    std::vector<kolmtest::SfntTable> tables = {{kolmtest::Tag("bdat"), t.data},
                                               {kolmtest::Tag("bloc"), t.location},
                                               {kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                                               {kolmtest::Tag("maxp"), kolmtest::MaxpTable(14)}};
    MemoryFont f(kolmtest::BuildSfnt(tables));
    kolmtest::RecordingUSN r;
    EXPECT_EQ(NewSBITEditHandle(f.font(), &r), nullptr) << c.name;
    EXPECT_EQ(r.usn.code, c.code) << c.name;
    // No handle comes back to dispose, so the refused open itself has to remove the files it had
    // already made.
    EXPECT_EQ(TemporaryFiles(), before) << c.name;
  }
}

TEST(SbitHandle, WorkFilesAreGoneAfterEveryDispose) {
  const std::set<std::string> before = TemporaryFiles();
  MemoryFont f(BitmapFont(14, EveryFormat()));
  kolmtest::RecordingUSN r;
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  AddStrike(h, 30, &r);
  // One work file belongs to the strike read from the font and one to the strike just added.
  EXPECT_EQ(TemporaryFiles().size(), before.size() + 2);
  SBITDeleteSize(h, 30, &r);
  // Deleting a strike removes its file at once, not only at the dispose.
  EXPECT_EQ(TemporaryFiles().size(), before.size() + 1);
  DisposeSBITEditHandle(h, 0, &r);
  EXPECT_EQ(r.usn.code, 0);
  EXPECT_EQ(TemporaryFiles(), before);
}

TEST(SbitProgress, TraceLinesGoStraightThroughTheCallback) {
  MemoryFont f(BitmapFont(14, EveryFormat()));
  kolmtest::RecordingUSN r;
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  ASSERT_FALSE(r.progress.empty());
  // Finding the text at position 0 makes this a prefix test, so the line number and the path that
  // follow may vary.
  EXPECT_EQ(r.progress[0].rfind("Path for temporary sbit file 0 in file Sources/GlyphoraSbit, line ", 0), 0u);
  // Drops the lines from opening the font, so that index 0 below is the first line of the read.
  r.progress.clear();
  ReadGlyph(h, 13, 1, &r);
  ASSERT_GE(r.progress.size(), 2u);
  EXPECT_EQ(r.progress[0], "\t\tRetrieving 16 bits ");  // 10 bytes of head, 3 rows of 2 bytes
  EXPECT_EQ(r.progress[1].rfind("into buffer at 0x", 0), 0u);
  DisposeSBITEditHandle(h, 0, &r);

  // The save: glyph 0 alone in a variable-width range, glyphs 1-59 monospace.
  MemoryFont g(BitmapFont(60));
  h = NewSBITEditHandle(g.font(), &r);
  ASSERT_NE(h, nullptr);
  AddStrike(h, 10, &r);
  PutGlyph(h, 10, 0, Pattern(3, 3), &r);
  for (uint16_t glyph = 1; glyph < 60; ++glyph) PutGlyph(h, 10, glyph, Pattern(4, 4), &r);
  r.progress.clear();
  DisposeSBITEditHandle(h, 1, &r);
  ASSERT_EQ(r.usn.code, 0);
  // One message can arrive in several pieces, as the two lines checked above show, so the pieces
  // are joined before searching.
  const std::string all = [&] {
    std::string text;
    for (const std::string& line : r.progress) text += line;
    return text;
  }();
  EXPECT_NE(all.find("\tRetrieving (variable-width) bits for glyph 0, range 0-0, offset == 0\n"),
            std::string::npos);
  // The offset counts a 10-byte head for every record: 10 + 3 rows for glyph 0, then 58 times 10 +
  // 4 for glyphs 1 to 58, so 13 + 812 = 825.
  EXPECT_NE(all.find("\tRetrieving (monospace) bits for glyph 59, range 1-59, offset == 825\n"),
            std::string::npos);  // 13 bytes for glyph 0, then 58 records of 14
  EXPECT_NE(all.find("\t\tBits compressed from 0x"), std::string::npos);
}

TEST(SbitErrors, AnImageLargerThanARecordHoldsIsRefused) {
  // The metrics say 1 by 1 pixel, so the refusal has to come from the stored length. With the
  // 10-byte head it makes 65536 bytes, one more than 16 bits can count.
  const Glyph huge{{1, 1, 0, 0, 1, 0xFF, 0xFF, 0xFF}, Bytes(65526, 0x80)};
  MemoryFont f(BitmapFont(1, {{10, {{1, 1, 0, {huge}}}}}));
  kolmtest::RecordingUSN r;
  EXPECT_EQ(NewSBITEditHandle(f.font(), &r), nullptr);
  EXPECT_EQ(r.usn.code, -47);
}

// Two outline glyphs with strikes 10 (glyphs 0 and 1) and 12 (glyph 0, or none at all).
Bytes AppendFont(bool strikeWithoutGlyphs) {
  const Bytes square = glyftest::SimpleGlyph({3}, {{0, 0, true}, {0, 9, true}, {9, 9, true}, {9, 0, true}});
  Strike twelve{12, {{1, 1, 0, {Pattern(6, 8, 3)}}}};
  // The strike itself stays in the table but has no glyph at all, which leaves an append nothing
  // to copy.
  if (strikeWithoutGlyphs) twelve.subtables.clear();
  BitmapTables t = BuildBitmapTables(
      {{10, {{1, 6, 0, {Pattern(4, 6, 1, 0, 6, 5, {1, 2, 3}), Pattern(5, 7, 2, 1, 7, 6, {4, 5, 6})}}}},
       twelve});
  return glyftest::GlyphFont({square, square}, 0,
                             {{kolmtest::Tag("bdat"), t.data}, {kolmtest::Tag("bloc"), t.location}});
}

TEST(SbitAppendGlyph, EveryStrikeAndTheOutlinesGetTheNewGlyph) {
  MemoryFont f(AppendFont(false));
  kolmtest::RecordingUSN r;
  SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  // Read before the append, since these are the images the new glyph 2 has to repeat.
  const Glyph glyph1 = ReadGlyph(h, 10, 1, &r), glyph0 = ReadGlyph(h, 12, 0, &r);
  SBITAppendEmptyGlyph(h, &r);
  ASSERT_EQ(r.usn.code, 0);
  // The outlines grow at once, while the new bitmaps reach the font only with the save further
  // down.
  EXPECT_EQ(KolmCountFontGlyphs(f.font(), &r), 3u);
  Glyph withoutVertical = glyph1;
  // The copy keeps the horizontal metrics and the rows but not the vertical metrics, so 4, 5, 6
  // turn into three 0xFF bytes.
  withoutVertical.metrics[5] = withoutVertical.metrics[6] = withoutVertical.metrics[7] = 0xFF;
  EXPECT_EQ(ReadGlyph(h, 10, 2, &r), withoutVertical);
  EXPECT_EQ(ReadGlyph(h, 12, 2, &r), glyph0);  // no glyph 1 in this strike: glyph 0's image
  // The read above would give the same image through the fallback to glyph 0. Only the offset
  // shows that the strike got a record of its own.
  EXPECT_NE(GlyphOffset(h, 1, 2), kSBITNoGlyphRecord);
  DisposeSBITEditHandle(h, 1, &r);
  ASSERT_EQ(r.usn.code, 0);
  h = NewSBITEditHandle(f.font(), &r);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadGlyph(h, 10, 2, &r), withoutVertical);
  DisposeSBITEditHandle(h, 0, &r);
  EXPECT_EQ(r.usn.code, 0);
}

TEST(SbitAppendGlyph, AFailureLeavesTheHandleAndTheFontAsTheyWere) {
  // A strike with neither glyph 1 nor glyph 0 has nothing to copy; a read-only font makes the
  // glyph adder fail after every strike has its copy.
  for (bool readOnly : {false, true}) {
    // The two causes are kept apart: the writable font has the strike without glyphs, the
    // read-only font has complete strikes.
    MemoryFont f(AppendFont(!readOnly), readOnly);
    kolmtest::RecordingUSN r;
    SBITEditHandle h = NewSBITEditHandle(f.font(), &r);
    ASSERT_NE(h, nullptr);
    const Bytes maxp = TableOf(f.font(), "maxp");
    SBITAppendEmptyGlyph(h, &r);
    EXPECT_NE(r.usn.code, 0) << readOnly;
    const auto& edit = *reinterpret_cast<const SBITEditRecord*>(*h);
    EXPECT_EQ(edit.glyphCount, 2u);
    // A second block is needed because r now holds the error and would make the checks below fail
    // as well.
    kolmtest::RecordingUSN s;
    // Two glyphs with 4-byte offsets make 8 bytes. A list left grown by the failed append would
    // hold 12.
    for (uint32_t i = 0; i < edit.strikeCount; ++i)
      EXPECT_EQ(KmemGetHandleSize(edit.strikes[i].glyphOffsets, &s), 8u);
    EXPECT_EQ(TableOf(f.font(), "maxp"), maxp);
    EXPECT_EQ(KolmCountFontTables(f.font(), &s), 6u);
    DisposeSBITEditHandle(h, 0, &s);
    EXPECT_EQ(s.usn.code, 0);
  }
}

}  // namespace
