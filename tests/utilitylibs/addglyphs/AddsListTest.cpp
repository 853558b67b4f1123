// Add Lists: the parser's entries and its refusals, the one-glyph list, merging, the 'addg'
// filter and update, DoAddGlyphsCheck and the converters into the adder's domain.
#include <gtest/gtest.h>

#include "AddGlyphsFixture.h"
#include "KolmCodes.h"

using namespace addglyphs;
using kolmtest::Tag;

namespace {

// The text mixes named and numbered pieces, a dashed line that makes no entry, a CRLF line end and
// a piece line that starts with blanks. The flagged piece of the first entry is its third, so its
// values are read at index 2 of the component arrays.
TEST(AddsList, ParsesEntriesWithTheirFlagsAndNames) {
  FontFile file("TestGLYFOne.ttf");
  kolmtest::RecordingUSN usn;
  List list(MakeAddsListFromString(
      "first 3 -c -Z -w g -v 128512 -Combined\n"
      "g 0 0\n"
      "1 0 0\n"
      "2 3 -4 -z -g -r1 -s 0.5\n"
      "----\n"
      "second 1\r\n"
      "  .notdef 7 8 -x 1.5 -y -0.25\n",
      file.font(), &usn));
  ASSERT_TRUE(list.get()) << usn.usn.code;
  ASSERT_EQ(list.info()->count, 2u);
  // An 8-byte header comes first, then 64 bytes for each entry, and the names follow: 8 + 2 * 64 =
  // 136.
  EXPECT_EQ(list.info()->namesOffset, 8u + 2 * 64);
  EXPECT_EQ(list.name(0), "first");
  EXPECT_EQ(list.name(1), "second");
  const AddGlyphEntry& a = list.entry(0);
  EXPECT_EQ(a.componentCount, 3);
  EXPECT_EQ(a.glyphFlags, 0x4000 | 0x8000 | 0x2000);
  EXPECT_EQ(a.widthGlyph, 1);
  // 128512 is 0x1F600, which needs more than 16 bits. The cast to a signed type matches the check
  // of the second entry, which has no -v and holds -1.
  EXPECT_EQ(int32_t(a.vChar), 128512);
  EXPECT_EQ(a.componentGlyph[2], 2);
  EXPECT_EQ(a.deltaX[2], 3);
  EXPECT_EQ(a.deltaY[2], -4);
  EXPECT_EQ(a.componentFlags[2], 0x4000 | 0x8000 | 0x0001 | 0x1000);
  // Scales are signed 2.14 numbers with 0x4000 as 1.0, so -s 0.5 gives 0x2000. yScale keeps 1.0
  // beside it.
  EXPECT_EQ(a.xScale[2], 0x2000);
  EXPECT_EQ(a.yScale[2], 0x4000);
  const AddGlyphEntry& b = list.entry(1);
  EXPECT_EQ(int32_t(b.vChar), -1);
  // Separate -x and -y scales set 0x0800, where -s set 0x1000. The values are 1.5 * 0x4000 =
  // 0x6000 and -0.25 * 0x4000 = -0x1000.
  EXPECT_EQ(b.componentFlags[0], 0x0800);
  EXPECT_EQ(b.xScale[0], 0x6000);
  EXPECT_EQ(b.yScale[0], -0x1000);
  // The size counts the zero byte after each name, 6 for "first" and 7 for "second", so the whole
  // list takes 136 + 13 = 149 bytes.
  EXPECT_EQ(FindAddGlyphInfoSize(list.get(), &usn), 8u + 2 * 64 + 6 + 7);
}

// Each row breaks one rule of the text format. A name may repeat neither a glyph of the font, as
// "g" does, nor an earlier entry. Numbers must fit their fields: 40000 is beyond a signed 16-bit
// delta, and 2.5 is beyond a 2.14 scale, which ends just below 2.
TEST(AddsList, RefusesWhatTheFormatDoesNotAllow) {
  struct Case {
    const char* text;
    int32_t code;
    // The offending token and its place, with entries and pieces counted from 1. An empty string
    // means that the row checks the error code alone.
    const char* extra;
  } cases[] = {
      {"g 1\n1 0 0\n", kATTGErrDuplicateName, "g in entry 1 \"g\""},
      {"gnew 1\n1 0 0\ngnew 1\n2 0 0\n", kATTGErrDuplicateName, "gnew in entry 2 \"gnew\""},
      {"gnew 0\n", kATTGErrBadCount, ""},
      {"gnew\n1 0 0\n", kATTGErrBadCount, ""},
      {"gnew 5\n1 0 0\n1 0 0\n1 0 0\n1 0 0\n1 0 0\n", kATTGErrBadCount, "5 in entry 1 \"gnew\""},
      {"gnew 2\n1 0 0\n2 0 0 -r4\n", kATTGErrBadReference, "-r4 in entry 1 \"gnew\", piece 2"},
      {"gnew 2\n1 0 0\n2 2 3 -z -R2\n", kATTGErrBadReference, "-R2 in entry 1 \"gnew\", piece 2"},
      {"gnew 3\n1 0 0\n2 0 0 -s 1\n2 5 0 -l\n", kATTGErrBadReference, ""},
      {"gnew 2\n1 0 0\n2 0 0 -g\n", kATTGErrBadFlag, ""},
      {"gnew 1 -q\n1 0 0\n", kATTGErrBadFlag, "-q in entry 1 \"gnew\""},
      {"gnew 1\n1 0 0 z\n", kATTGErrBadFlag, "z in entry 1 \"gnew\", piece 1"},
      {"gnew 1\n1 0 0\n\n", kATTGErrUnexpectedEnd, ""},
      {"gnew 1\n1 0 0\n \t\n", kATTGErrUnexpectedEnd, ""},
      {"gnew 1 -v\n1 0 0\n", kATTGErrNoVChar, ""},
      {"gnew 1\nnosuchglyph 0 0\n", kATTGErrComponentNotFound,
       "\"nosuchglyph\" in entry 1 \"gnew\", piece 1"},
      {"gnew 1\n9 0 0\n", kATTGErrComponentNotFound, "\"9\" in entry 1 \"gnew\", piece 1"},
      {"gnew 1\n1\n", kATTGErrNoDeltaX, ""},
      {"gnew 1\n1 0\n", kATTGErrNoDeltaY, ""},
      {"gnew 1\n+1 0 0\n", kATTGErrBadComponent, "+1 in entry 1 \"gnew\", piece 1"},
      {"gnew 1\n1 0 40000\n", kATTGErrBadNumber, "40000 in entry 1 \"gnew\", piece 1"},
      {"gnew 1 -w nosuch\n1 0 0\n", kATTGErrGlyphNameNotFound, "\"nosuch\" in entry 1 \"gnew\""},
      {"gnew 1\n1 0 0 -s 2.5\n", kATTGErrBadFixed, "2.5 in entry 1 \"gnew\", piece 1"},
      {"gnew 1\n1 0 0 -s\n", kATTGErrBadFixed, ""},
      {"gnew 2\n1 0 0\n", kATTGErrUnexpectedEnd, "entry 1 \"gnew\", piece 2"},
      {"gnew x\n1 0 0\n", kATTGErrBadNumber, ""},
  };
  FontFile file("TestGLYFOne.ttf");
  for (const Case& c : cases) {
    // A new block for every row keeps the code and messages of one refusal from satisfying the
    // checks of the next.
    kolmtest::RecordingUSN usn;
    List list(MakeAddsListFromString(c.text, file.font(), &usn));
    EXPECT_FALSE(list.get()) << c.text;
    EXPECT_EQ(usn.usn.code, c.code) << c.text;
    // The first byte of extraText is skipped and the rest is compared as a C string.
    if (c.extra[0]) { EXPECT_STREQ(reinterpret_cast<char*>(usn.usn.extraText) + 1, c.extra) << c.text; }
    EXPECT_FALSE(usn.errors.empty()) << c.text;  // the adder's message was delivered
  }
}

// A null list is not by itself a failure. Callers must look at the code to tell "nothing to add",
// which leaves it 0, from a refusal, which sets it.
TEST(AddsList, EmptyTextGivesNoListAndNoError) {
  FontFile file("TestGLYFOne.ttf");
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(MakeAddsListFromString("", file.font(), &usn), nullptr);
  EXPECT_EQ(usn.usn.code, 0);
}

TEST(AddsList, FileLosesCommentsAndJoinsContinuationLines) {
  FontFile file("TestGLYFOne.ttf");
  KolmFileRef ref{};
  // snprintf bounds the copy by the size of ref.path and ends it with a zero byte, so a path that
  // is too long would be cut short rather than overrun the field.
  std::snprintf(ref.path, sizeof ref.path, "%s", kolmtest::DataPath("adds/placements.txt").c_str());
  kolmtest::RecordingUSN usn;
  List list(MakeAddsList(&ref, file.font(), &usn));
  ASSERT_TRUE(list.get()) << usn.usn.code;
  ASSERT_EQ(list.info()->count, 3u);
  EXPECT_EQ(list.name(1), "glinked");
  const AddGlyphEntry& zoned = list.entry(0);
  EXPECT_EQ(zoned.componentFlags[2], kAddComponentZone | kAddComponentXYScale | 1);
  // In 2.14 these are 1.5 and -0.5, so the two axes are scaled independently and a negative scale
  // is kept.
  EXPECT_EQ(zoned.xScale[2], 0x6000);
  EXPECT_EQ(zoned.yScale[2], -0x2000);
  const AddGlyphEntry& linked = list.entry(1);
  EXPECT_EQ(linked.componentGlyph[1], 1);
  EXPECT_EQ(linked.componentFlags[1], kAddComponentLink);
  EXPECT_EQ(list.entry(2).xScale[0], 0x6000);
  // The parsed list is also run through the adder, which shows that its zone, link and scale
  // settings are accepted together and not merely stored.
  EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 1);
  EXPECT_EQ(usn.usn.code, 0);

  // The same reference is pointed at a file that is not there. It gets its own message block
  // because the first one must still read as free of errors.
  std::snprintf(ref.path, sizeof ref.path, "%s", kolmtest::DataPath("adds/missing.txt").c_str());
  kolmtest::RecordingUSN missing;
  EXPECT_EQ(MakeAddsList(&ref, file.font(), &missing), nullptr);
  EXPECT_EQ(missing.usn.code, kATTGErrFile);
}

TEST(AddsList, CompositePieceStaysAsItIs) {
  // Replacing a composite by its piece would lose the composite's offset; it is nested instead.
  std::vector<FixtureGlyph> glyphs = ThreeGlyphs();
  // The three basic glyphs take indices 0 to 2, so "wrapped" becomes glyph 3.
  glyphs.push_back({"wrapped", CompositeGlyph({{2, 10, 20}}), 0, 0});
  FontFile file(GlyfFont(glyphs));
  kolmtest::RecordingUSN usn;
  List list(MakeAddsListFromString("gnew 1\nwrapped 0 0\n", file.font(), &usn));
  ASSERT_TRUE(list.get()) << usn.usn.code;
  // Index 3 is the composite itself. A 2 here would mean that it had been replaced by its piece.
  EXPECT_EQ(list.entry(0).componentGlyph[0], 3);
  // Comparing the whole progress list also proves that no other message was sent while parsing.
  EXPECT_EQ(usn.progress,
            (std::vector<std::string>{"Making a new glyph named \"gnew\" from 1 pieces\n"}));
}

TEST(AddsList, QuickListHoldsOneEntryOfOneComponent) {
  kolmtest::RecordingUSN usn;
  List list(QuickMakeAddsList("empty", kAddGlyphZeroSideBearing, 7, -3, 9, &usn));
  ASSERT_TRUE(list.get());
  USNBlock size;
  ClearUSN(&size);
  // The block is 8 bytes of header, 64 for the one entry and 6 for "empty" with its zero byte, 78
  // in all.
  EXPECT_EQ(KmemGetPtrSize(list.get(), &size), 72u + 6);
  EXPECT_EQ(list.info()->count, 1u);
  EXPECT_EQ(list.info()->namesOffset, 72u);
  const AddGlyphEntry& e = list.entry(0);
  // Name offsets count from namesOffset, not from the start of the block, so the first name is at
  // 0.
  EXPECT_EQ(e.nameOffset, 0u);
  EXPECT_EQ(e.componentCount, 1);
  EXPECT_EQ(e.glyphFlags, kAddGlyphZeroSideBearing);
  EXPECT_EQ(e.widthGlyph, 0);
  EXPECT_EQ(int32_t(e.vChar), -1);
  EXPECT_EQ(e.componentGlyph[0], 7);
  EXPECT_EQ(e.deltaX[0], -3);
  EXPECT_EQ(e.deltaY[0], 9);
  EXPECT_EQ(e.componentFlags[0], 0);
  EXPECT_EQ(e.xScale[0], 0x4000);
  EXPECT_EQ(e.yScale[0], 0x4000);
  EXPECT_EQ(list.name(0), "empty");
}

// The second list's "three" has name offset 0 in its own block. In the merged block it must move
// past "one" and "two" with their zero bytes, 8 bytes in all, or name(2) would read "one".
TEST(AddsList, AppendKeepsBothListsInOrder) {
  FontFile file("TestGLYFOne.ttf");
  kolmtest::RecordingUSN usn;
  List first(MakeAddsListFromString("one 1\n1 0 0\ntwo 1\n2 0 0\n", file.font(), &usn));
  List second(QuickMakeAddsList("three", 0, 1, 5, 6, &usn));
  List both(AppendAddsList(first.get(), second.get(), &usn));
  ASSERT_TRUE(both.get()) << usn.usn.code;
  ASSERT_EQ(both.info()->count, 3u);
  EXPECT_EQ(both.info()->namesOffset, 8u + 3 * 64);
  const char* names[] = {"one", "two", "three"};
  const uint16_t glyphs[] = {1, 2, 1};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(both.name(i), names[i]);
    EXPECT_EQ(both.entry(i).componentGlyph[0], glyphs[i]);
  }
  EXPECT_EQ(both.entry(2).deltaX[0], 5);
}

// A font whose 'addg' records glyph 3, named "kashidaautoarabic".
std::vector<kolmtest::SfntTable> FontWithAddg() {
  std::vector<FixtureGlyph> glyphs = ThreeGlyphs();
  glyphs.push_back({"kashidaautoarabic", SimpleGlyph(0, 0, 300, 50), 300, 0});
  // An 'addg' record is 6 bytes, a 32-bit character followed by a 16-bit glyph index.
  Bytes addg = kolmtest::BigEndian().U32(0x0640).U16(3);
  return GlyfFont(glyphs, {{Tag("addg"), addg}});
}

TEST(AddsList, AddgFilterDropsWhatAnEarlierRunAdded) {
  FontFile file(FontWithAddg());
  kolmtest::RecordingUSN usn;
  // This entry has the name of the glyph that the table records, so the filter must drop it, while
  // "other" must survive.
  List list(QuickMakeAddsList("kashidaautoarabic", 0, 1, 0, 0, &usn));
  List other(QuickMakeAddsList("other", 0, 1, 0, 0, &usn));
  List both(AppendAddsList(list.get(), other.get(), &usn));
  List filtered(FilterAddsListByADDGTable(file.font(), both.get(), &usn));
  ASSERT_TRUE(filtered.get()) << usn.usn.code;
  ASSERT_EQ(filtered.info()->count, 1u);
  EXPECT_EQ(filtered.name(0), "other");
}

TEST(AddsList, AddgUpdateMakesAndExtendsTheTable) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  kolmtest::RecordingUSN usn;
  List list(QuickMakeAddsList("a", 0, 1, 0, 0, &usn));
  // The quick list starts with vChar at -1, so the character and the glyph index are filled in by
  // hand before the update can record them.
  list.entry(0).vChar = 0x1F600;
  list.entry(0).addgGlyph = 3;
  UpdateADDGTable(file.font(), list.get(), &usn);
  // The second call finds the table made by the first and appends to it. Records are not merged,
  // so the same 6 bytes, 0x0001F600 and 3, appear twice.
  UpdateADDGTable(file.font(), list.get(), &usn);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_EQ(file.Table(Tag("addg")), (Bytes{0, 1, 0xF6, 0, 0, 3, 0, 1, 0xF6, 0, 0, 3}));
}

// The three parts follow where the used list can come from: a new list merged and filtered from
// file and extra, the caller's extra list itself, or null after a failure. The caller needs this
// difference to know which pointer it has to dispose of.
TEST(AddsList, CheckParsesAppendsFiltersAndAdds) {
  FontFile file(FontWithAddg());
  kolmtest::ScratchDir dir;
  const std::string text = "fromfile 1\nbase 0 0\n";
  kolmtest::WriteFile(dir.File("adds.txt"), Bytes(text.begin(), text.end()));
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", dir.File("adds.txt").c_str());
  kolmtest::RecordingUSN usn;
  List extra(QuickMakeAddsList("kashidaautoarabic", 0, 1, 0, 0, &usn));
  KmemPtr used = nullptr;
  EXPECT_EQ(DoAddGlyphsCheck(file.font(), &ref, extra.get(), &used, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  // This list differs from extra, so it gets a List of its own. In the next part used is the
  // pointer that extra already holds, and it is only compared.
  List usedList(used);
  ASSERT_TRUE(used);
  EXPECT_NE(used, extra.get());
  ASSERT_EQ(usedList.info()->count, 1u);
  EXPECT_EQ(usedList.name(0), "fromfile");
  // The font starts with 4 glyphs. The filter removes the entry that 'addg' already records, so
  // only "fromfile" is added.
  EXPECT_EQ(file.GlyphCount(), 5u);

  // The extra list alone, with no 'addg' to filter it, is the list used.
  FontFile plain(GlyfFont(ThreeGlyphs()));
  kolmtest::RecordingUSN again;
  EXPECT_EQ(DoAddGlyphsCheck(plain.font(), nullptr, extra.get(), &used, &again), 1);
  EXPECT_EQ(used, extra.get());

  // A failure clears the list used.
  std::snprintf(ref.path, sizeof ref.path, "%s", dir.File("missing.txt").c_str());
  kolmtest::RecordingUSN failing;
  // A non-null start value is needed here, or the null check below would pass even if the call
  // never wrote to used.
  used = extra.get();
  EXPECT_EQ(DoAddGlyphsCheck(plain.font(), &ref, extra.get(), &used, &failing), 0);
  EXPECT_EQ(used, nullptr);
  EXPECT_EQ(failing.usn.code, kATTGErrFile);
}

// Each converter rewrites the code in place. Codes with a counterpart of their own map to it, such
// as a file error from either library, and the others tested fall back to one code for their
// source. No error must stay no error, or a successful call would turn into a failure.
TEST(AddsList, ConvertersMapIntoTheAddersDomain) {
  struct Case {
    void (*convert)(USNBlock*);
    int32_t from, to;
  } cases[] = {
      {ATTGConvertKolmError, kErrFileSystem, kATTGErrFile},
      {ATTGConvertKolmError, kErrReadOnlyFont, kATTGErrReadOnly},
      {ATTGConvertKolmError, kErrReadPastEnd, kATTGErrReadPastEnd},
      {ATTGConvertKolmError, kErrBadGlyphIndex, kATTGErrFramework},
      {ATTGConvertFTBError, kFTBErrFile, kATTGErrFile},
      {ATTGConvertFTBError, kFTBErrBadOffset, kATTGErrTableBuilder},
      {ATTGConvertPRSError, kPRSErrUnexpectedEnd, kATTGErrUnexpectedEnd},
      {ATTGConvertPRSError, kPRSErrTokenTooLong, kATTGErrTokenTooLong},
      {ATTGConvertPRSError, kPRSErrNotFixed, kATTGErrTokenizer},
      {ATTGConvertKolmError, kErrNone, kErrNone},
  };
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = c.from;
    c.convert(&usn);
    EXPECT_EQ(usn.code, c.to) << c.from;
  }
}

}  // namespace
