// The small class-based tables through the built program: 'opbd', 'gasp' and the variation
// tables that sit beside them, dumped, fused back and refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AatFixtures.h"
#include "FontTestSupport.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;
using kolmtest::Tag;

// Messages are checked by substring, because the program's output holds more than the piece a test
// names, such as a prefix or other lines around it.
bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// The document without its header comment (it holds the date).
std::string Body(const std::string& document) {
  // The expected bodies in the tests start with a newline because the cut ends just after the
  // newline of "-->", and the blank line that follows stays in. The DOCTYPE stands before this
  // comment, so it is cut off too and must be looked for in the whole output.
  size_t end = document.find("-->\n");
  // The 4 is the length of "-->\n". Without a header comment the whole document comes back, so a
  // comparison with an expected body then fails with the full text in view.
  return end == std::string::npos ? document : document.substr(end + 4);
}

// A font of a few glyphs with the extra tables.
std::string WriteFont(const kolmtest::ScratchDir& folder, std::vector<kolmtest::SfntTable> extra,
                      uint16_t glyphCount = 8) {
  // 'head' and 'maxp' go into each font, and the callers add just the table under test. With the
  // default of 8 glyphs the valid glyph IDs are 0 to 7, which the "glyph past the font" case
  // relies on when it names glyph 8.
  std::vector<kolmtest::SfntTable> tables = {{Tag("head"), kolmtest::HeadTable(1000)},
                                             {Tag("maxp"), kolmtest::MaxpTable(glyphCount)}};
  for (auto& table : extra) tables.push_back(std::move(table));
  // An sfnt directory lists its tables in ascending tag order. Sorting here lets callers pass the
  // extra tables in whatever order they like, for instance 'avar', which belongs before 'head'.
  std::sort(tables.begin(), tables.end(),
            [](const kolmtest::SfntTable& a, const kolmtest::SfntTable& b) { return a.tag < b.tag; });
  // The name is fixed, so a second call with the same folder yields the same path and writes over
  // the first font. Tests that need two fonts side by side take a second ScratchDir.
  std::string path = folder.File("f.ttf");
  // This has to be EXPECT and not ASSERT, since the ASSERT macros return without a value and so do
  // not compile in a function that returns a string.
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables)));
  return path;
}

// Reads the font from disk on each call, so after a fuse it shows what the program wrote. A table
// the font lacks comes back as an empty vector, which tests use to check that nothing was added.
// The tag must have at least four characters, as they are indexed directly.
Bytes TableIn(const std::string& path, const std::string& tag) {
  fonttest::MemoryFont font(kolmtest::ReadFile(path));
  char text[5] = {tag[0], tag[1], tag[2], tag[3], 0};
  return fonttest::TableOf(font.font(), text);
}

// Fuses a document into the font at the given path. The font is changed in place: the callers read
// the result back from the same path. The document stays in the folder as document.xml, and a
// later call with the same folder replaces it.
RunResult FuseText(const kolmtest::ScratchDir& folder, const char* tag, const std::string& font,
                   const std::string& document) {
  std::string path = folder.File("document.xml");
  kolmtest::WriteFile(path, Bytes(document.begin(), document.end()));
  return RunKolmxml(folder, {"-t", tag, "-d", path, font});
}

std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n" + body;
}

// ---- 'opbd' ----

TEST(KolmxmlOPBD, DumpsAndFusesBack) {
  struct Case {
    const char* what;
    uint16_t format;
    // The values after the glyph are in the table's order: left, top, right, bottom. So {2, 0, -1,
    // 3, -1} has left 0 and right 3.
    std::vector<kolmtest::OpticalBoundsRecord> records;
    std::string lines;
  };
  // The format decides which value means "nothing here": 0 for distances, -1 for control points.
  // The dump leaves such sides out. Hence a 0 is missing from the first case but written as
  // left="0" in the second.
  const Case cases[] = {
      {"distances: only the left side of glyph 5", 0, {{5, -20, 0, 0, 0}},
       "\t<sideValues glyphRefID=\"5\" left=\"-20\" />\n"},
      {"control points: 0 written, -1 left out", 1, {{2, 0, -1, 3, -1}, {5, -1, -1, -1, 7}},
       "\t<sideValues glyphRefID=\"2\" left=\"0\" right=\"3\" />\n"
       "\t<sideValues glyphRefID=\"5\" bottom=\"7\" />\n"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    const Bytes opbd = kolmtest::OpticalBoundsTable(c.format, c.records);
    std::string font = WriteFont(folder, {{Tag("opbd"), opbd}});
    RunResult dump = RunKolmxml(folder, {"-t", "opbd", font});
    // ASSERT leaves the whole test, so the later cases do not run after a failed dump. The label
    // in c.what tells which case it was.
    ASSERT_EQ(dump.status, 0) << c.what << "\n" << dump.err;
    // The element declarations are the same for both formats. They are searched for in the full
    // output because Body() drops them.
    EXPECT_TRUE(Has(dump.out,
                    "<!DOCTYPE OPBDTable [\n<!ELEMENT OPBDTable (sideValues*)>\n<!ELEMENT sideValues EMPTY>\n"
                    "<!ATTLIST OPBDTable version CDATA #REQUIRED\n\tformat CDATA #REQUIRED\n>\n"
                    "<!ATTLIST sideValues glyphRefID CDATA #REQUIRED\n\tglyphName CDATA #IMPLIED\n"
                    "\ttop CDATA #IMPLIED\n\tleft CDATA #IMPLIED\n\tbottom CDATA #IMPLIED\n"
                    "\tright CDATA #IMPLIED\n>\n]>\n\n"))
        << c.what;
    EXPECT_EQ(Body(dump.out), "\n<OPBDTable version=\"1.0\" format=\"" + std::to_string(c.format) + "\" >\n" +
                                  c.lines + "</OPBDTable>\n")
        << c.what;
    // Into a font without 'opbd': the fuse builds the very table.
    kolmtest::ScratchDir other;
    // The target has the default 8 glyphs, enough for the glyph IDs 2 and 5 of the dumped
    // documents.
    std::string plain = WriteFont(other, {});
    RunResult fuse = FuseText(other, "opbd", plain, dump.out);
    ASSERT_EQ(fuse.status, 0) << c.what << "\n" << fuse.err;
    // Equality down to the byte means more than equal values: the fuse must also pick the same
    // lookup format and the same record order as the fixture.
    EXPECT_EQ(TableIn(plain, "opbd"), opbd) << c.what;
  }
}

TEST(KolmxmlOPBD, FuseBuildsOrRefuses) {
  struct Case {
    const char* what;
    std::string body;
    Bytes table;         // empty: refused with the message
    std::string redump;  // the body of a dump of the stored table
    // A null message marks a case that must succeed, and it alone selects the branch in the loop
    // below. In that branch table and redump are compared, otherwise they are ignored.
    const char* message;
  };
  // How the first table comes about: the header takes 6 bytes, and the format 8 lookup for glyphs
  // 0 to 3 takes 6 + 2 * 4 = 14, so the records start at 20. They keep document order, so glyph 3
  // is at 20 and glyph 0 at 28. Glyph 1 gives only left="0", the default of format 0, so it gets
  // no record and its offset stays 0, like that of glyph 2. If no record is left at all, as with
  // top="-1" in format 1, the fuse refuses just as it does without any sideValues.
  const Case cases[] = {
      {"records in document order, a default element dropped",
       "<OPBDTable version=\"1.0\" format=\"0\">\n<sideValues glyphRefID=\"3\" top=\"5\"/>\n"
       "<sideValues glyphRefID=\"1\" left=\"0\"/>\n<sideValues glyphRefID=\"0\" right=\"-2\"/>\n</OPBDTable>\n",
       BigEndian().U32(0x00010000).U16(0).U16(8).U16(0).U16(4).U16(28).U16(0).U16(0).U16(20)
           .U16(0).U16(5).U16(0).U16(0).U16(0).U16(0).U16(0xFFFE).U16(0),
       // Glyphs 1 and 2 lie between the listed ones in the lookup and still have no record.
       "\n<OPBDTable version=\"1.0\" format=\"0\" >\n\t<sideValues glyphRefID=\"0\" right=\"-2\" />\n"
       "\t<sideValues glyphRefID=\"3\" top=\"5\" />\n</OPBDTable>\n",
       nullptr},
      {"no sideValues", "<OPBDTable version=\"1.0\" format=\"0\">\n</OPBDTable>\n", {}, "",
       "A lookup handle was empty."},
      {"only default values", "<OPBDTable version=\"1.0\" format=\"1\">\n<sideValues glyphRefID=\"1\" top=\"-1\"/>\n"
       "</OPBDTable>\n", {}, "", "A lookup handle was empty."},
      {"a glyph given twice",
       "<OPBDTable version=\"1.0\" format=\"0\">\n<sideValues glyphRefID=\"2\" top=\"1\"/>\n"
       "<sideValues glyphRefID=\"2\" top=\"2\"/>\n</OPBDTable>\n",
       {}, "", "An error occurred when parsing XML data."},
      {"a glyph past the font", "<OPBDTable version=\"1.0\" format=\"0\">\n<sideValues glyphRefID=\"8\" top=\"1\"/>\n"
       "</OPBDTable>\n", {}, "", "A glyphcode was specified which was larger than the font allows."},
      {"format 2", "<OPBDTable version=\"1.0\" format=\"2\">\n<sideValues glyphRefID=\"2\" top=\"1\"/>\n</OPBDTable>\n",
       {}, "", "The format of an 'opbd' table is invalid (i.e., neither 0 nor 1) or missing."},
      {"no format", "<OPBDTable version=\"1.0\">\n<sideValues glyphRefID=\"2\" top=\"1\"/>\n</OPBDTable>\n", {}, "",
       "An error occurred when parsing XML data."},
      {"a wrong root", "<OPBDTables version=\"1.0\" format=\"0\">\n<sideValues glyphRefID=\"2\" top=\"1\"/>\n"
       "</OPBDTables>\n", {}, "", "A bad token occurred in XML data."},
      {"a version the fuse does not write", "<OPBDTable version=\"7.0\" format=\"0\">\n"
       "<sideValues glyphRefID=\"2\" top=\"1\"/>\n</OPBDTable>\n", {}, "",
       "An error occurred when parsing XML data. (line 2: OPBDTable version=\"7.0\": 1.0)"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the font and document.xml of one case out of the next.
    kolmtest::ScratchDir folder;
    // The font starts with a valid table that differs from the one expected on success. A refused
    // fuse can then be shown to leave it untouched, and a successful one to replace it.
    const Bytes old = kolmtest::OpticalBoundsTable(0, {{4, 1, 2, 3, 4}});
    std::string font = WriteFont(folder, {{Tag("opbd"), old}});
    RunResult run = FuseText(folder, "opbd", font, Document(c.body));
    if (c.message == nullptr) {
      ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
      EXPECT_EQ(TableIn(font, "opbd"), c.table) << c.what;
      // The stored table is dumped again to show how it reads back: the records now come in glyph
      // order, 0 before 3, although the document and the table have them the other way round.
      RunResult dump = RunKolmxml(folder, {"-t", "opbd", font});
      ASSERT_EQ(dump.status, 0) << c.what << "\n" << dump.err;
      EXPECT_EQ(Body(dump.out), c.redump) << c.what;
    } else {
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + c.message)) << c.what << "\n" << run.err;
      EXPECT_EQ(TableIn(font, "opbd"), old) << c.what;
    }
  }
}

// Record offsets are 16 bits: n consecutive glyphs take a format 8 lookup of 6 + 2n bytes, so
// the last record lies at 10n + 4, which fits up to n = 6553.
TEST(KolmxmlOPBD, RecordOffsetsPast65535AreRefused) {
  // With 6553 glyphs the last record is at 65534 and just fits in 16 bits; with 6554 it would be
  // at 65544.
  for (int count : {6553, 6554}) {
    kolmtest::ScratchDir folder;
    // 7000 glyphs keep each ID used here inside the font. With too few, the fuse would refuse the
    // document for its glyph IDs and the offset limit would not be reached.
    std::string font = WriteFont(folder, {}, 7000);
    std::string body = "<OPBDTable version=\"1.0\" format=\"0\">\n";
    for (int glyph = 0; glyph < count; ++glyph) {
      body += "<sideValues glyphRefID=\"" + std::to_string(glyph) + "\" left=\"1\"/>\n";
    }
    RunResult run = FuseText(folder, "opbd", font, Document(body + "</OPBDTable>\n"));
    if (count == 6553) {
      EXPECT_EQ(run.status, 0) << run.err;
      // The size is 6 bytes of header, 6 + 2n of lookup and 8n of records. For 6553 that is 65542,
      // more than 65535: the limit applies to where a record starts, not to the length of the
      // table.
      EXPECT_EQ(TableIn(font, "opbd").size(), 12u + 10u * count);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(Has(run.err, "There were too few data in the table")) << run.err;
      // The font had no 'opbd' to begin with, so a refused fuse must leave it without one.
      EXPECT_TRUE(TableIn(font, "opbd").empty());
    }
  }
}

// ---- 'gasp' ----

TEST(KolmxmlGASP, DumpsAndFusesBackARange) {
  kolmtest::ScratchDir folder;
  // Two ranges in a version 0 table: up to 8 with flags 2, then 0xFFFF with flags 3. Bit 0 is
  // kGASPGridFit and bit 1 is kGASPDoGray, so flags 2 dump as no/yes and 3 as yes/yes. The limit
  // is shown as a signed number, so 0xFFFF appears as -1.
  Bytes gasp = BigEndian().U16(0).U16(2).U16(8).U16(2).U16(0xFFFF).U16(3);
  std::string font = WriteFont(folder, {{Tag("gasp"), gasp}});
  RunResult dump = RunKolmxml(folder, {"-t", "gasp", font});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_TRUE(Has(dump.out,
                  "<!DOCTYPE gaspTable [\n<!ELEMENT gaspTable (gaspRange*)>\n<!ELEMENT gaspRange EMPTY>\n"
                  "<!ATTLIST gaspTable version CDATA #REQUIRED\n\tnumRanges CDATA #REQUIRED\n>\n"
                  "<!ATTLIST gaspRange rangeMaxPPEM CDATA #REQUIRED\n\tkGASPGridFit CDATA #REQUIRED\n"
                  "\tkGASPDoGray CDATA #REQUIRED\n>\n]>\n\n"));
  EXPECT_EQ(Body(dump.out),
            "\n<gaspTable version=\"0\" numRanges=\"2\" >\n"
            "\t<gaspRange rangeMaxPPEM=\"8\" kGASPGridFit=\"no\" kGASPDoGray=\"yes\" />\n"
            "\t<gaspRange rangeMaxPPEM=\"-1\" kGASPGridFit=\"yes\" kGASPDoGray=\"yes\" />\n"
            "</gaspTable>\n");

  // The font already holds the table with two ranges. The result below has only one, so the fuse
  // replaces the table and does not merge ranges into it. The -1 is stored as 0xFFFF again.
  RunResult fuse = FuseText(folder, "gasp", font,
                            Document("<gaspTable version=\"0\" numRanges=\"1\">\n"
                                     "<gaspRange rangeMaxPPEM=\"-1\" kGASPGridFit=\"yes\" kGASPDoGray=\"yes\"/>\n"
                                     "</gaspTable>\n"));
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableIn(font, "gasp"), Bytes({0, 0, 0, 1, 0xFF, 0xFF, 0, 3}));
  // A fuse that succeeds says nothing; its trace lines come only with -v.
  EXPECT_EQ(fuse.out, "");
  EXPECT_EQ(fuse.err, "");
  // Runs on the document.xml that FuseText left in the folder, so the call differs from the silent
  // one above only in -v.
  RunResult verbose = RunKolmxml(folder, {"-v", "-t", "gasp", "-d", folder.File("document.xml"), font});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  // The piece spans the end of the "Executing" block and the start of the "Exiting" block, so it
  // matches only if nothing else is printed between them.
  EXPECT_TRUE(Has(verbose.out, "=====\nExecuting TGASPTableFuser::EndStructure()\n=====\n"
                               "=====\nExiting TGASPTableFuser::EndStructure()\n"));
  EXPECT_TRUE(Has(verbose.out, "=====\nExecuting TGASPTableFuser::AddChild()\n=====\n"
                               "=====\nExiting TGASPTableFuser::AddChild()\n"));
}

TEST(KolmxmlGASP, VersionOneFlagsSurvive) {
  kolmtest::ScratchDir folder;
  // 0x000A is bits 1 and 3: gray and symmetric smoothing. 0x8005 is bits 0 and 2, grid fitting and
  // symmetric grid fitting, plus 0x8000, which has no attribute of its own and is carried as
  // reservedFlags. In the expected lines the first two flags are written even when they are "no",
  // the others only where they are set.
  Bytes gasp = BigEndian().U16(1).U16(2).U16(8).U16(0x000A).U16(0xFFFF).U16(0x8005);
  std::string font = WriteFont(folder, {{Tag("gasp"), gasp}});
  RunResult dump = RunKolmxml(folder, {"-t", "gasp", font});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_TRUE(Has(dump.out, "\t<gaspRange rangeMaxPPEM=\"8\" kGASPGridFit=\"no\" kGASPDoGray=\"yes\" "
                            "kGASPSymmetricSmoothing=\"yes\" />\n"));
  EXPECT_TRUE(Has(dump.out, "\t<gaspRange rangeMaxPPEM=\"-1\" kGASPGridFit=\"yes\" kGASPDoGray=\"no\" "
                            "kGASPSymmetricGridFit=\"yes\" reservedFlags=\"0x8000\" />\n"));
  RunResult fuse = FuseText(folder, "gasp", font, dump.out);
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // The reserved bit must survive as well; a fuse that kept only the named flags would store
  // 0x0005 for the second range.
  EXPECT_EQ(TableIn(font, "gasp"), gasp);
}

TEST(KolmxmlGASP, FuseCountsAndFlags) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    Bytes table;  // when the fuse succeeds
    const char* message;
  };
  // The ranges made here have grid fitting on and gray off, so they are stored with flags 1.
  auto range = [](int ppem) {
    return "<gaspRange rangeMaxPPEM=\"" + std::to_string(ppem) + "\" kGASPGridFit=\"yes\" kGASPDoGray=\"no\"/>\n";
  };
  // numRanges is an upper limit, not an exact count: with 3 announced, two ranges are accepted and
  // the stored count becomes 2, while a fourth range is refused. Flag words are accepted in the
  // upper, lower and mixed case spellings listed, so "TRUE" with "NO" gives 1 and "no" with "true"
  // gives 2. A digit such as "1" is not accepted, and neither flag may be left out.
  const Case cases[] = {
      {"numRanges 3, two ranges", "<gaspTable version=\"0\" numRanges=\"3\">\n" + range(9) + range(10) + "</gaspTable>\n",
       0, {0, 0, 0, 2, 0, 9, 0, 1, 0, 10, 0, 1}, nullptr},
      {"numRanges 3, four ranges",
       "<gaspTable version=\"0\" numRanges=\"3\">\n" + range(9) + range(10) + range(11) + range(12) +
           "</gaspTable>\n", 1, {},
       "There are too many gaspRange structures inside the 'gasp' table data."},
      {"flag spellings",
       "<gaspTable version=\"0\" numRanges=\"4\">\n"
       "<gaspRange rangeMaxPPEM=\"1\" kGASPGridFit=\"TRUE\" kGASPDoGray=\"NO\"/>\n"
       "<gaspRange rangeMaxPPEM=\"2\" kGASPGridFit=\"Yes\" kGASPDoGray=\"False\"/>\n"
       "<gaspRange rangeMaxPPEM=\"3\" kGASPGridFit=\"no\" kGASPDoGray=\"true\"/>\n"
       "<gaspRange rangeMaxPPEM=\"4\" kGASPGridFit=\"no\" kGASPDoGray=\"false\"/>\n"
       "</gaspTable>\n",
       0, {0, 0, 0, 4, 0, 1, 0, 1, 0, 2, 0, 1, 0, 3, 0, 2, 0, 4, 0, 0}, nullptr},
      {"a flag neither yes nor no",
       "<gaspTable version=\"0\" numRanges=\"1\">\n<gaspRange rangeMaxPPEM=\"1\" kGASPGridFit=\"no\" "
       "kGASPDoGray=\"1\"/>\n</gaspTable>\n",
       1, {}, "An error occurred when parsing XML data. (line 3: gaspRange kGASPDoGray=\"1\": one of YES, NO, TRUE, FALSE)"},
      {"a flag left out",
       "<gaspTable version=\"0\" numRanges=\"1\">\n<gaspRange rangeMaxPPEM=\"1\" kGASPGridFit=\"no\"/>\n"
       "</gaspTable>\n",
       1, {}, "An error occurred when parsing XML data. (line 3: gaspRange lacks kGASPDoGray (one of YES, NO, TRUE, FALSE))"},
      {"a size given twice",
       "<gaspTable version=\"0\" numRanges=\"2\">\n" + range(9) + range(9) + "</gaspTable>\n", 1, {},
       "An error occurred when parsing XML data. (line 4: gaspRange rangeMaxPPEM=\"9\" repeats the one on line 3)"},
      {"version 2", "<gaspTable version=\"2\" numRanges=\"0\"/>\n", 1, {},
       "The format of an 'gasp' table is invalid (i.e., not 0) or missing."},
      {"numRanges negative", "<gaspTable version=\"0\" numRanges=\"-1\"/>\n", 1, {},
       "An error occurred when parsing XML data."},
      {"numRanges 65536", "<gaspTable version=\"0\" numRanges=\"65536\"/>\n", 1, {},
       "An error occurred when parsing XML data."},
      {"a wrong root", "<gaspTables version=\"0\" numRanges=\"0\"/>\n", 1, {},
       "A bad token occurred in XML data."},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    // This table is valid and differs from each expected result, so the comparisons below can tell
    // a replaced table from one left alone.
    Bytes old = BigEndian().U16(0).U16(1).U16(0xFFFF).U16(2);
    std::string font = WriteFont(folder, {{Tag("gasp"), old}});
    RunResult run = FuseText(folder, "gasp", font, Document(c.body));
    // The status is checked with EXPECT, so the table is still examined when it is wrong and the
    // failure report shows both.
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
    if (c.status == 0) {
      EXPECT_EQ(TableIn(font, "gasp"), c.table) << c.what;
    } else {
      EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + c.message)) << c.what << "\n" << run.err;
      EXPECT_EQ(TableIn(font, "gasp"), old) << c.what;
    }
  }
}

TEST(KolmxmlGASP, ShortTableIsRefused) {
  kolmtest::ScratchDir folder;
  // The count promises 3 ranges, which would need 4 + 3 * 4 = 16 bytes, but the table ends after
  // the first one, at 8.
  std::string font = WriteFont(folder, {{Tag("gasp"), BigEndian().U16(0).U16(3).U16(8).U16(2)}});
  RunResult dump = RunKolmxml(folder, {"-t", "gasp", font});
  EXPECT_EQ(dump.status, 1);
  EXPECT_TRUE(Has(dump.err, "There were too few data in the table")) << dump.err;
}

// ---- 'avar' ----

// An 'fvar' of the axes (tags), each -1..0..1 with no name; no instances.
Bytes FvarTable(const std::vector<std::string>& axes) {
  BigEndian table;
  // The header is 16 bytes long, so the axis records start at 16. Each is 20 bytes: tag, three
  // 16.16 values, flags and name ID.
  table.U32(0x00010000).U16(16).U16(2).U16(static_cast<uint16_t>(axes.size())).U16(20);
  // No instances, but their size still follows from the axes: 4 bytes for name ID and flags, plus
  // 4 for each axis value.
  table.U16(0).U16(static_cast<uint16_t>(4 + 4 * axes.size()));
  for (const std::string& axis : axes) {
    // In 16.16, 0xFFFF0000 is -1 and 0x00010000 is 1. Name ID 256 refers to nothing, since the
    // test fonts get no 'name' table.
    table.Bytes(axis).U32(0xFFFF0000).U32(0).U32(0x00010000).U16(0).U16(256);
  }
  return table;
}

TEST(KolmxmlAVAR, FuseAgainstTheAxisCount) {
  struct Case {
    const char* what;
    // The axis tags of the font's 'fvar'. An empty list means a font without that table, which
    // counts as having no axes.
    std::vector<std::string> axes;
    std::string body;
    Bytes table;  // empty: refused with the message
    const char* message;
  };
  const std::string segment =
      "<AVARSegment pairCount=\"1\"><AVARCorrespondence index=\"0\" from=\"0\" to=\"0\"/></AVARSegment>\n";
  // axisCount must match both the font's 'fvar' and the number of segments, and pairCount must
  // match the pairs in its segment exactly, unlike numRanges in 'gasp'. The last case traces the
  // 2.14 rounding: 0.000061 * 16384 is 0.9994 and becomes 1, its negative becomes 0xFFFF, and -2
  // is the lowest value, 0x8000. 1.99999 comes to 32767.84, whose nearest integer 32768 no longer
  // fits, so the highest value 0x7FFF is stored.
  const Case cases[] = {
      {"no 'fvar', no axes", {}, "<AVARTable format=\"1.0\" axisCount=\"0\"/>\n", {0, 1, 0, 0, 0, 0, 0, 0}, nullptr},
      {"format 1.5", {}, "<AVARTable format=\"1.5\" axisCount=\"0\"/>\n", {},
       "The format of the 'avar' table is missing or incorrect."},
      {"format 2.0", {}, "<AVARTable format=\"2.0\" axisCount=\"0\"/>\n", {},
       "The format of the 'avar' table is missing or incorrect."},
      {"axisCount other than the font's", {"wght"}, "<AVARTable format=\"1.0\" axisCount=\"2\">\n</AVARTable>\n", {},
       "The axis count of the 'avar' table is missing or incorrect."},
      {"a segment too few", {"wght", "wdth"}, "<AVARTable format=\"1.0\" axisCount=\"2\">\n" + segment + "</AVARTable>\n",
       {}, "The axis count of the 'avar' table is missing or incorrect."},
      {"a segment past the axes", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n" + segment + segment + "</AVARTable>\n", {},
       "The axis count of the 'avar' table is missing or incorrect."},
      {"a pair outside a segment", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n<AVARCorrespondence index=\"0\" from=\"0\" to=\"0\"/>\n" +
           segment + "</AVARTable>\n",
       {}, "A bad token occurred in XML data. (line 3: AVARCorrespondence is no element of AVARTable)"},
      {"a pair too many", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n<AVARSegment pairCount=\"0\">"
       "<AVARCorrespondence index=\"0\" from=\"0\" to=\"0\"/></AVARSegment>\n</AVARTable>\n",
       {}, "A correspondence pair count in the 'avar' table is missing or incorrect."},
      {"a pair too few", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n<AVARSegment pairCount=\"2\">"
       "<AVARCorrespondence index=\"0\" from=\"0\" to=\"0\"/></AVARSegment>\n</AVARTable>\n",
       {}, "A correspondence pair count in the 'avar' table is missing or incorrect."},
      {"a pair given twice", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n<AVARSegment pairCount=\"2\">"
       "<AVARCorrespondence index=\"0\" from=\"0\" to=\"0\"/>\n<AVARCorrespondence index=\"0\" from=\"0\" "
       "to=\"0\"/></AVARSegment>\n</AVARTable>\n",
       {}, "An error occurred when parsing XML data. (line 4: AVARCorrespondence index=\"0\" repeats the one on line 3)"},
      {"pairCount 65536", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n<AVARSegment pairCount=\"65536\"/>\n</AVARTable>\n", {},
       "An error occurred when parsing XML data. (line 3: AVARSegment pairCount=\"65536\": an integer from 0 to 65535)"},
      {"values round to nearest", {"wght"},
       "<AVARTable format=\"1.0\" axisCount=\"1\">\n<AVARSegment pairCount=\"2\">"
       "<AVARCorrespondence index=\"0\" from=\"0.000061\" to=\"-0.000061\"/>"
       "<AVARCorrespondence index=\"1\" from=\"-2\" to=\"1.99999\"/></AVARSegment>\n</AVARTable>\n",
       {0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 1, 0xFF, 0xFF, 0x80, 0, 0x7F, 0xFF}, nullptr},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::vector<kolmtest::SfntTable> tables;
    // Without axes the table is left out altogether instead of being written with a count of 0.
    if (!c.axes.empty()) tables.push_back({Tag("fvar"), FvarTable(c.axes)});
    std::string font = WriteFont(folder, tables);
    RunResult run = FuseText(folder, "avar", font, Document(c.body));
    if (c.message == nullptr) {
      EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
      EXPECT_EQ(TableIn(font, "avar"), c.table) << c.what;
    } else {
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + c.message)) << c.what << "\n" << run.err;
      EXPECT_TRUE(TableIn(font, "avar").empty()) << c.what;
    }
  }
}

TEST(KolmxmlAVAR, DumpNamesTheAxesAndRefusesWhatItCannotRead) {
  kolmtest::ScratchDir folder;
  // One axis with one pair. The U32(1) covers a reserved 16-bit field of 0 and the axis count of
  // 1. In 2.14, raw 1 is 1/16384, printed as 0.000061, and 0xC000 is -1.
  Bytes avar = BigEndian().U32(0x00010000).U32(1).U16(1).U16(1).U16(0xC000);
  std::string font = WriteFont(folder, {{Tag("fvar"), FvarTable({"wght"})}, {Tag("avar"), avar}});
  RunResult dump = RunKolmxml(folder, {"-t", "avar", font});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The 'avar' table holds no tags; axisTag comes from the axis at the same index in 'fvar'.
  EXPECT_EQ(Body(dump.out),
            "\n<AVARTable format=\"1.0\" axisCount=\"1\">\n"
            "\t<AVARSegment axisRefID=\"0\" axisTag=\"wght\" pairCount=\"1\">\n"
            "\t\t<AVARCorrespondence index=\"0\" from=\"0.000061\" to=\"-1.000000\" />\n"
            "\t</AVARSegment>\n</AVARTable>\n");
  // The dump carries axisRefID and axisTag, which the hand-written documents above omit, so the
  // fuse must accept them. Six decimals are finer than the 2.14 step, so 0.000061 rounds back to
  // raw 1.
  RunResult fuse = FuseText(folder, "avar", font, dump.out);
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableIn(font, "avar"), avar);

  // In order: a segment that announces two pairs but has the 4 bytes of only one, a header that
  // stops after 6 of its 8 bytes, and a version of 2.0.
  const std::pair<const char*, Bytes> refused[] = {
      {"There were too few data in the table", BigEndian().U32(0x00010000).U32(1).U16(2).U32(0)},
      {"There were too few data in the table", BigEndian().U32(0x00010000).U16(0)},
      {"The format of the 'avar' table is missing or incorrect.", BigEndian().U32(0x00020000).U32(0)},
  };
  for (const auto& [message, table] : refused) {
    // Writes over the font of the first half of the test, as WriteFont uses the same name in the
    // same folder.
    std::string bad = WriteFont(folder, {{Tag("fvar"), FvarTable({"wght"})}, {Tag("avar"), table}});
    RunResult run = RunKolmxml(folder, {"-t", "avar", bad});
    EXPECT_EQ(run.status, 1) << message;
    EXPECT_TRUE(Has(run.err, message)) << run.err;
  }
}

// ---- 'fvar' ----

std::string FvarAxis(const char* values, const char* flags = "0000", const char* tag = "wght") {
  return std::string("<fvarAxis tag=\"") + tag + "\" " + values + " flags=\"" + flags +
         "\" nameRefID=\"256\"/>\n";
}

TEST(KolmxmlFVAR, FuseChecksAxesAndInstances) {
  struct Case {
    const char* what;
    std::string body;
    Bytes table;  // empty: refused with the message
    const char* message;
  };
  // A valid axis needs min <= default <= max. The default 0.5 is 0x8000 in 16.16.
  const char* range = "minValue=\"0\" defaultValue=\"0.5\" maxValue=\"1\"";
  // Only the start of a document: the cases append their instances and the closing tag.
  // instanceSize says 4, though two axes need 12.
  const std::string twoAxes = "<fvarTable version=\"1.0\" axisCount=\"2\" instanceCount=\"2\" axisSize=\"20\" instanceSize=\"4\">\n" +
                              FvarAxis(range) + FvarAxis(range, "0000", "wdth");
  const std::string value0 = "<fvarAxisValue axisRefID=\"0\" value=\"0.3\"/>";
  const std::string value1 = "<fvarAxisValue axisRefID=\"1\" value=\"-0.000015\"/>";
  BigEndian twoInstances;
  // The instance size stored is 4 + 2 * 4 = 12, worked out from the axis count and not copied from
  // the 4 in the document.
  twoInstances.U32(0x00010000).U16(16).U16(2).U16(2).U16(20).U16(2).U16(12);
  for (const char* tag : {"wght", "wdth"}) twoInstances.Bytes(tag).U32(0).U32(0x8000).U32(0x10000).U16(0).U16(256);
  // The second instance gives its values out of order; 0.3 is raw 19661, -0.000015 is raw -1.
  twoInstances.U16(300).U16(0).U32(19661).U32(0xFFFFFFFF).U16(301).U16(0).U32(19661).U32(0xFFFFFFFF);
  // The first case also shows that version="1" is taken like "1.0". In the case with axisRefID 5
  // the document breaks off right after the value, and still the axis error is the one expected:
  // the index is checked when the element is read, before the missing end tags matter.
  const Case cases[] = {
      {"no axes, no instances", "<fvarTable version=\"1\" axisCount=\"0\" instanceCount=\"0\" axisSize=\"20\" instanceSize=\"4\"/>\n",
       {0, 1, 0, 0, 0, 0x10, 0, 2, 0, 0, 0, 0x14, 0, 0, 0, 4}, nullptr},
      {"two axes, two instances",
       twoAxes + "<fvarInstance flags=\"0000\" nameRefID=\"300\">" + value0 + value1 + "</fvarInstance>\n" +
           "<fvarInstance flags=\"0\" nameRefID=\"301\">" + value1 + value0 + "</fvarInstance>\n</fvarTable>\n",
       twoInstances, nullptr},
      {"version 2.0", "<fvarTable version=\"2.0\" axisCount=\"0\" instanceCount=\"0\" axisSize=\"20\" instanceSize=\"4\"/>\n", {},
       "The version element for an 'fvar' table is not 1.0."},
      {"min 0, default 1, max 0.5",
       "<fvarTable version=\"1.0\" axisCount=\"1\" instanceCount=\"0\" axisSize=\"20\" instanceSize=\"4\">\n" +
           FvarAxis("minValue=\"0\" defaultValue=\"1\" maxValue=\"0.5\"") + "</fvarTable>\n",
       {}, "The range of values for an 'fvar' axis is invalid."},
      {"axis flags 2", "<fvarTable version=\"1.0\" axisCount=\"1\" instanceCount=\"0\" axisSize=\"20\" instanceSize=\"4\">\n" +
           FvarAxis("minValue=\"0\" defaultValue=\"0\" maxValue=\"0\"", "0002") + "</fvarTable>\n",
       {}, "The flags for an 'fvar' axis element are not 0."},
      {"an axis too few, no instances",
       "<fvarTable version=\"1.0\" axisCount=\"2\" instanceCount=\"0\" axisSize=\"20\" instanceSize=\"4\">\n" +
           FvarAxis(range) + "</fvarTable>\n",
       {}, "There are too few axis elements in an 'fvar' table."},
      {"an instance one value short, then another",
       twoAxes + "<fvarInstance flags=\"0000\" nameRefID=\"300\">" + value0 + "</fvarInstance>\n" +
           "<fvarInstance flags=\"0\" nameRefID=\"301\">" + value1 + value0 + "</fvarInstance>\n</fvarTable>\n",
       {}, "There are too few axis elements in an 'fvar' table."},
      {"axisRefID 5 of two axes",
       twoAxes + "<fvarInstance flags=\"0000\" nameRefID=\"300\"><fvarAxisValue axisRefID=\"5\" value=\"0\"/>",
       {}, "There are two many axis elements in an 'fvar' table."},
      {"an instance too many",
       "<fvarTable version=\"1.0\" axisCount=\"0\" instanceCount=\"0\" axisSize=\"20\" instanceSize=\"4\">\n<fvarInstance flags=\"0\" nameRefID=\"1\"/>\n"
       "</fvarTable>\n",
       {}, "There are two many instance elements in an 'fvar' table."},
      {"an instance too few", "<fvarTable version=\"1.0\" axisCount=\"0\" instanceCount=\"1\" axisSize=\"20\" instanceSize=\"4\"/>\n", {},
       "There are too few instance elements in an 'fvar' table."},
      {"instance flags", "<fvarTable version=\"1.0\" axisCount=\"0\" instanceCount=\"1\" axisSize=\"20\" instanceSize=\"4\">\n"
       "<fvarInstance flags=\"8000\" nameRefID=\"1\"/>\n</fvarTable>\n",
       {}, "The flags for an 'fvar' instance element are not 0."},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    // The font has no 'fvar', so a refusal is recognised by the table still being absent.
    std::string font = WriteFont(folder, {});
    RunResult run = FuseText(folder, "fvar", font, Document(c.body));
    if (c.message == nullptr) {
      EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
      EXPECT_EQ(TableIn(font, "fvar"), c.table) << c.what;
    } else {
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + c.message)) << c.what << "\n" << run.err;
      EXPECT_TRUE(TableIn(font, "fvar").empty()) << c.what;
    }
  }
}

TEST(KolmxmlFVAR, DumpWritesUnsignedFieldsAndHiddenAxesFuseBack) {
  kolmtest::ScratchDir folder;
  BigEndian fvar;
  // The instance size is 10 for one axis: 4 for name ID and flags, 4 for the value and 2 for the
  // optional PostScript name ID, which is why the dump has postScriptNameRefID.
  fvar.U32(0x00010000).U16(16).U16(2).U16(1).U16(20).U16(1).U16(10);
  // The values are -0.5, 19661/65536 = 0.300003 and 100. Flags 1 marks a hidden axis, which the
  // fuse accepts, while the test above has it refuse flags 2. The name ID 0x8000 has its top bit
  // set and must print as 32768, not as a negative number.
  fvar.Bytes("wdth").U32(0xFFFF8000).U32(19661).U32(0x00640000).U16(0x0001).U16(0x8000);
  // Again IDs with the top bit set: 0x9000 prints as 36864 and 0xFFFF as 65535. The axis value is
  // raw 1, the smallest step of 16.16, printed as 0.000015.
  fvar.U16(0x9000).U16(0).U32(1).U16(0xFFFF);
  std::string font = WriteFont(folder, {{Tag("fvar"), fvar}});
  RunResult dump = RunKolmxml(folder, {"-t", "fvar", font});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(Body(dump.out),
            "\n<fvarTable version=\"1.0\" offsetToData=\"0x00000010\" countSizePairs=\"2\" axisCount=\"1\" "
            "axisSize=\"20\" instanceCount=\"1\" instanceSize=\"10\" >\n"
            "\t<fvarAxis tag=\"wdth\" minValue=\"-0.500000\" defaultValue=\"0.300003\" maxValue=\"100.000000\" "
            "flags=\"0001\" nameRefID=\"32768\" />\n"
            "\t<fvarInstance flags=\"0000\" nameRefID=\"36864\" postScriptNameRefID=\"65535\" >\n"
            "\t\t<fvarAxisValue axisRefID=\"0\" axisTag=\"wdth\" value=\"0.000015\" />\n"
            "\t</fvarInstance>\n</fvarTable>\n");
  // The dump has attributes the hand-written documents lack, offsetToData and countSizePairs among
  // them, and the fuse must take them. 0.300003 * 65536 is 19660.997, which rounds back to 19661.
  RunResult fuse = FuseText(folder, "fvar", font, dump.out);
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableIn(font, "fvar"), Bytes(fvar));

  // The first table ends with its 16-byte header, although it announces an axis. The second has 4
  // bytes of instance data, so it is the declared size that fails: even without axes an instance
  // needs 4 bytes for name ID and flags.
  const Bytes refused[] = {
      BigEndian().U32(0x00010000).U16(16).U16(2).U16(1).U16(20).U16(0).U16(8),      // axis missing
      BigEndian().U32(0x00010000).U16(16).U16(2).U16(0).U16(20).U16(1).U16(2).U32(0),  // instanceSize 2
  };
  for (const Bytes& table : refused) {
    std::string bad = WriteFont(folder, {{Tag("fvar"), table}});
    RunResult run = RunKolmxml(folder, {"-t", "fvar", bad});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "There were too few data in the table")) << run.err;
  }
}

// ---- real fonts ----

TEST(KolmxmlSmallClassTables, RealTablesFuseBackUnchanged) {
  const char* const fonts[] = {"TestAVAR.ttf",    "TestCVARGVAROne.ttf", "TestGVAROne.ttf",
                               "TestGVARTwo.ttf", "TestGVARThree.ttf",   "TestGVARFour.ttf",
                               "TestCMAPMacTurkish.ttf", "prop-sample.ttf"};
  for (const char* name : fonts) {
    for (const char* tag : {"gasp", "avar", "fvar"}) {
      // Each table gets a new copy of the font, so a fuse of one table cannot affect the check of
      // the next.
      kolmtest::ScratchDir folder;
      std::string font = kolmtest::CopyTestFont(folder, name);
      Bytes before = TableIn(font, tag);
      // Not each font has all three tables; a pair of font and tag without a table is passed over
      // silently.
      if (before.empty()) continue;
      RunResult dump = RunKolmxml(folder, {"-t", tag, font});
      ASSERT_EQ(dump.status, 0) << name << " " << tag << "\n" << dump.err;
      RunResult fuse = FuseText(folder, tag, font, dump.out);
      ASSERT_EQ(fuse.status, 0) << name << " " << tag << "\n" << fuse.err;
      // The bytes must match exactly, so the printed decimals have to be precise enough to round
      // back to the same raw values.
      EXPECT_EQ(TableIn(font, tag), before) << name << " " << tag;
    }
  }
}

TEST(KolmxmlSmallClassTables, DejaVuSansGaspFusesBackUnchanged) {
  const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The font belongs to the system and may be missing, in which case the test is reported as
  // skipped, not failed.
  if (!std::filesystem::exists(dejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  kolmtest::ScratchDir folder;
  std::string font = folder.File("DejaVuSans.ttf");
  // The fuse writes into the font file, so it works on a copy and the installed font is only read.
  ASSERT_TRUE(kolmtest::WriteFile(font, kolmtest::ReadFile(dejaVu)));
  Bytes before = TableIn(font, "gasp");
  // Here a missing 'gasp' is a failure, unlike in the loop over the test fonts, because this test
  // has no other table to look at.
  ASSERT_FALSE(before.empty());
  RunResult dump = RunKolmxml(folder, {"-t", "gasp", font});
  ASSERT_EQ(dump.status, 0) << dump.err;
  RunResult fuse = FuseText(folder, "gasp", font, dump.out);
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableIn(font, "gasp"), before);
}

}  // namespace
