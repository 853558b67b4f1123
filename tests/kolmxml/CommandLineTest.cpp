// End-to-end tests: the built kolmxml run on copies of the test fonts and on fonts made in code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Kolm.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;

// Runs the program as a user would and judges it by its exit status, its two output streams and
// the files it leaves. A test makes its own scratch folder, puts a copied or built font there,
// runs the program on it and reads the results back; later runs in a test often work on what
// earlier ones left, so their order matters. The helpers at the top decode and build font tables
// byte by byte, so expectations come from the file itself and not from the program. They read
// big-endian numbers without bounds checks and need well-formed input.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The tags of a single font's directory, with their lengths.
std::map<std::string, uint32_t> Directory(const std::vector<uint8_t>& font) {
  // The map orders the tags by byte value, and the listing test relies on that order when it
  // builds the expected text.
  std::map<std::string, uint32_t> tables;
  // The header holds the table count as 16 bits at offset 4. A collection begins with a different
  // header, so its bytes must not be passed here.
  uint32_t count = uint32_t{font[4]} << 8 | font[5];
  for (uint32_t i = 0; i < count; ++i) {
    // Entries of 16 bytes follow the 12-byte header: tag, checksum at +4, offset at +8, length at
    // +12. The second entry thus starts at 28 and its length at 40.
    size_t entry = 12 + 16 * i;
    tables[std::string(font.begin() + entry, font.begin() + entry + 4)] = U32(font, entry + 12);
  }
  return tables;
}

// Every table checksum and the 'head' adjustment are those the font's bytes give.
void ExpectValidChecksums(const std::vector<uint8_t>& font) {
  uint32_t count = uint32_t{font[4]} << 8 | font[5];
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * i;
    uint32_t offset = U32(font, entry + 8), length = U32(font, entry + 12);
    // Must come before the copy below, which would read outside the vector for a bad entry. The
    // sum is made in size_t so that a large offset cannot wrap in 32 bits. A failure leaves only
    // this helper; the calling test goes on.
    ASSERT_LE(size_t{offset} + length, font.size());
    std::vector<uint8_t> table(font.begin() + offset, font.begin() + offset + length);
    if (std::string(font.begin() + entry, font.begin() + entry + 4) == "head") {
      // Bytes 8 to 11 of 'head' hold the adjustment for the whole file, which is worked out after
      // the table checksums, so the checksum of 'head' counts them as zero. The change is made in
      // the copy, because the sum over the file below needs the real bytes.
      std::fill(table.begin() + 8, table.begin() + 12, 0);
    }
    EXPECT_EQ(kolmtest::SumWords(table), U32(font, entry + 4)) << "table " << i;
  }
  // The adjustment is chosen so that the whole file, with the adjustment in place, adds up to this
  // constant of the font format. A change to any table or directory entry that leaves the old
  // adjustment behind normally shows here.
  EXPECT_EQ(kolmtest::SumWords(font), 0xB1B0AFBAu);
}

// A 'name' table with one Macintosh Roman English full name.
std::vector<uint8_t> NameTable(const std::string& fullName) {
  // The header takes 6 bytes and the single record 12, so the text starts at 18. The record ends
  // with the length in bytes and an offset counted from that start, here 0.
  return BigEndian().U16(0).U16(1).U16(6 + 12)
      .U16(1).U16(0).U16(0).U16(4).U16(static_cast<uint16_t>(fullName.size())).U16(0)
      .Bytes(fullName);
}

// A 'name' table with one Windows (3, 1, 0x409) full name of ASCII text, UTF-16BE.
std::vector<uint8_t> WindowsNameTable(const std::string& fullName) {
  BigEndian table;
  // The length counts bytes, not characters: "Win Name" has 8 characters and is stored as 16
  // bytes.
  table.U16(0).U16(1).U16(6 + 12).U16(3).U16(1).U16(0x409).U16(4)
      .U16(static_cast<uint16_t>(2 * fullName.size())).U16(0);
  // Each character becomes two bytes with a zero first, 'W' giving 00 57. This is right for ASCII
  // only.
  for (char c : fullName) table.U16(static_cast<uint8_t>(c));
  return table;
}

std::vector<kolmtest::SfntTable> NamedFont(const std::string& fullName, bool windows = false) {
  // Tests depend on these contents: four tables in the listing, an 'OS/2' of 2 + 94 = 96 bytes in
  // the dumps, and no 'DSIG', 'hdmx' or 'zzzz'.
  return {{Tag("OS/2"), BigEndian().U16(3).Zeros(94)},
          {Tag("head"), kolmtest::HeadTable(1000)},
          {Tag("maxp"), kolmtest::MaxpTable(1)},
          {Tag("name"), windows ? WindowsNameTable(fullName) : NameTable(fullName)}};
}

TEST(KolmxmlCommandLine, NoArgumentsPrintsTheUsage) {
  kolmtest::ScratchDir folder;
  RunResult run = RunKolmxml(folder, {});
  EXPECT_EQ(run.status, 0);
  std::string version = std::string("kolmxml, version 1.1d1e32, ") + KolmVersion() + "\n";
  // The library's own version is asked for at run time, so this line needs no change when the
  // library moves on; the program's version is fixed in the text.
  EXPECT_EQ(run.out.substr(0, version.size()), version);
  EXPECT_NE(run.out.find("Usage:  kolmxml [-t table] [-cFgGhIklLnNpuUxvV] [-A d|f|k] [-B size] "
                         "[-f font] [-d datafile] [-i ID delta] [-o outputfile] fontfile\nOptions:\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("\tconsist of the XML source for a single table.\n"), std::string::npos);
}

TEST(KolmxmlCommandLine, BadOptionsFailAndTouchNothing) {
  kolmtest::ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf");
  std::vector<uint8_t> before = kolmtest::ReadFile(font);
  // Stands in for a file the user already has, named as the -o target in a case below whose later
  // option is bad.
  kolmtest::WriteFile(folder.File("keep.xml"), {'k', 'e', 'e', 'p'});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The number cases are chosen so that a careless reader would accept them: 65548 is 65536 + 12
  // and would wrap to 12, "7abc" would be cut to 7. The -o case puts the output file before the
  // unknown option, so opening it as soon as it is read would empty it.
  const Case cases[] = {
      {{"-t", "head", "-l", font}, "##### ERROR:  Both the -t and -l options were used; you can't do that.\n"},
      {{"-t", "head", "-a", font}, "#### ERROR:  Unknown option: a\n"},
      {{"-A", "x", "-t", "head", font}, "##### ERROR:  Invalid parameter for option A \"x\".\n"},
      // Numbers are read whole and inside their range, never cut or wrapped into another.
      {{"-B", "65548", font}, "##### ERROR:  Invalid parameter for option B \"65548\": an integer from 0 to 255.\n"},
      {{"-i", "7abc", "-B", "12", font},
       "##### ERROR:  Invalid parameter for option i \"7abc\": an integer from -32768 to 32767.\n"},
      {{"-I", "-t", "head", "7x"},
       "##### ERROR:  Invalid font ID for option I \"7x\": an integer from 0 to 4294967295.\n"},
      {{font}, "##### ERROR:  Neither the -t nor -l options were used; you have to have one or the other.\n"},
      {{"-k", "-N", "-t", "head", "Some Family"},
       "##### ERROR:  Cannot kill tables in an installed font (Some Family; aborting run.\n"},
      {{"-N", "-d", font, "-t", "head", "Some Family"},
       "##### ERROR:  Cannot fuse tables into an installed font (Some Family; aborting run.\n"},
      {{"-o", "keep.xml", "-t", "head", "-Z", font}, "#### ERROR:  Unknown option: Z\n"},
      {{"-t", "head", "-d", "missing.xml", font}, "##### ERROR:  Could not open input file \"missing.xml\".\n"},
      {{"-t", "head", "missing.ttf"}, "##### ERROR:  File missing.ttf not found\n"},
      {{"-t", "head", "-d", font, "."}, "##### ERROR:  . is a directory, not a file\n"},
  };
  for (const Case& c : cases) {
    RunResult run = RunKolmxml(folder, c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    // The message is searched for, not compared, so a run may print more around it.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // One comparison after the loop covers the cases that name the font, since none of them may
  // change it.
  EXPECT_EQ(kolmtest::ReadFile(font), before);
  EXPECT_EQ(ReadText(folder.File("keep.xml")), "keep");  // -o is opened only after every check
}

TEST(KolmxmlCommandLine, ListsTheTables) {
  kolmtest::ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf");
  RunResult run = RunKolmxml(folder, {"-l", font});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const auto& [tag, length] : Directory(kolmtest::ReadFile(font))) {
    // The length expected is the one in the directory, without the padding that may follow a
    // table.
    expected += "\t'" + tag + "' (" + std::to_string(length) + " bytes)\n";
  }
  size_t firstLine = run.out.find('\n');
  // Has to stop the test: npos + 1 wraps to 0, and the comparison below would then take the whole
  // output as the list.
  ASSERT_NE(firstLine, std::string::npos);
  // Only the end of the heading is checked, which leaves the test independent of the name inside
  // the copied font.
  EXPECT_TRUE(run.out.substr(0, firstLine).ends_with(" (10 tables)")) << run.out;
  // Equality also rules out anything printed after the last table.
  EXPECT_EQ(run.out.substr(firstLine + 1), expected);

  kolmtest::WriteFile(folder.File("named.ttf"), kolmtest::BuildSfnt(NamedFont("Plain Name")));
  RunResult named = RunKolmxml(folder, {"-l", "named.ttf"});
  EXPECT_EQ(named.out.substr(0, named.out.find('\n')), "Plain Name (4 tables)");
  // Without a Macintosh full name, the font is listed by the name -f finds it by.
  kolmtest::WriteFile(folder.File("windows.ttf"), kolmtest::BuildSfnt(NamedFont("Win Name", true)));
  RunResult windows = RunKolmxml(folder, {"-l", "windows.ttf"});
  EXPECT_EQ(windows.out.substr(0, windows.out.find('\n')), "Win Name (4 tables)") << windows.err;
}

TEST(KolmxmlCommandLine, KillRemovesTheTableAndKeepsChecksumsValid) {
  kolmtest::ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestSFNTTwo.ttf");
  RunResult run = RunKolmxml(folder, {"-k", "-t", "DSIG", font});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<uint8_t> after = kolmtest::ReadFile(font);
  EXPECT_EQ(Directory(after).count("DSIG"), 0u);
  // Together with the line above this shows that the other tables survived: twelve entries must
  // remain, none of them 'DSIG'.
  EXPECT_EQ(Directory(after).size(), 12u);
  // Removing a table changes the directory and can move the tables behind it, so the adjustment in
  // 'head' has to be computed anew.
  ExpectValidChecksums(after);

  RunResult again = RunKolmxml(folder, {"-k", "-t", "DSIG", font});  // no such table: nothing to say
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
}

TEST(KolmxmlCommandLine, CollectionNeedsTheFontName) {
  kolmtest::ScratchDir folder;
  std::string font = CopyTestFont(folder, "TTC.ttc", "pair.ttc");
  RunResult run = RunKolmxml(folder, {"-g", "-t", "head", font});
  EXPECT_EQ(run.status, 1);
  // The whole error text is compared, so the order counts as well: the names to choose from, then
  // the reason, then the line about aborting. The name is empty because no -f was given.
  EXPECT_EQ(run.err, "##### ERROR:  Unable to find a match for name ''\n"
                     "\tPlease use one of the following names with the -f parameter:\n"
                     "\t'Test TTF'\n\t'Test TTF'\n"
                     "##### ERROR:  The file contains multiple fonts; insufficient information "
                     "was given to determine what font should be operated on.\n"
                     "##### ERROR:  Aborting after failure to process " + font + ".\n");
  // Both fonts have one name, so -f cannot tell them apart either, and says so.
  RunResult same = RunKolmxml(folder, {"-g", "-t", "head", "-f", "Test TTF", font});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, "##### ERROR:  The name 'Test TTF' is ambiguous: 2 fonts of the file have it "
                      "as their full name\n"
                      "##### ERROR:  The file contains multiple fonts; insufficient information "
                      "was given to determine what font should be operated on.\n"
                      "##### ERROR:  Aborting after failure to process " + font + ".\n");

  // A second folder, apart from the one the program runs in, shows below where automatic mode puts
  // its files.
  kolmtest::ScratchDir dir;
  kolmtest::WriteFile(dir.File("pair.ttc"),
                      kolmtest::BuildCollection({NamedFont("Alpha"), NamedFont("Beta Two")}));
  // With two different names -f is enough to settle on one font, and the dump succeeds.
  RunResult chosen = RunKolmxml(folder, {"-g", "-t", "maxp", "-f", "Beta Two", dir.File("pair.ttc")});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("<genericSFNTTable tag=\"maxp\" size=\"32\">"), std::string::npos)
      << chosen.out;

  // Automatic mode needs no -f for a collection: it dumps the table of both fonts in one run.
  RunResult autoDump = RunKolmxml(folder, {"-g", "-A", "d", "-t", "OS/2", dir.File("pair.ttc")});
  EXPECT_EQ(autoDump.status, 0) << autoDump.err;
  for (const char* name : {"Alpha", "Beta Two"}) {
    // The files are looked for beside the font and not in the folder of the run. The slash of
    // 'OS/2' cannot stand in a file name and becomes an underscore, giving "Alpha.OS_2.xml".
    std::string written = ReadText(dir.File(std::string(name) + ".OS_2.xml"));
    EXPECT_NE(written.find("<genericSFNTTable tag=\"OS/2\" size=\"96\">"), std::string::npos) << name;
  }
}

// A font's full name is untrusted: it cannot lead the data file out of the font's folder, and
// two fonts of the same name do not overwrite each other's file.
TEST(KolmxmlCommandLine, AutoModeFileNamesAreSafe) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("evil.ttc"),
                      kolmtest::BuildCollection({NamedFont("../Evil/One"), NamedFont(".hidden")}));
  RunResult run = RunKolmxml(folder, {"-g", "-A", "d", "-t", "OS/2", "evil.ttc"});
  EXPECT_EQ(run.status, 0) << run.err;
  // A leading dot and the slashes turn into underscores while a dot further in stays, so
  // "../Evil/One" becomes "_._Evil_One". That leaves no path to follow, and ".hidden" does not
  // make a hidden file.
  EXPECT_FALSE(kolmtest::ReadFile(folder.File("_._Evil_One.OS_2.xml")).empty());
  EXPECT_FALSE(kolmtest::ReadFile(folder.File("_hidden.OS_2.xml")).empty());

  kolmtest::WriteFile(folder.File("twins.ttc"),
                      kolmtest::BuildCollection({NamedFont("Twin"), NamedFont("Twin")}));
  RunResult twins = RunKolmxml(folder, {"-g", "-A", "d", "-t", "OS/2", "twins.ttc"});
  EXPECT_EQ(twins.status, 1);
  EXPECT_NE(twins.err.find("##### ERROR:  A file could not be opened for output. (Twin.OS_2.xml: "
                           "another font of the file has the same full name)\n"),
            std::string::npos) << twins.err;
  // The second font is refused, but the file written for the first one stays.
  EXPECT_FALSE(kolmtest::ReadFile(folder.File("Twin.OS_2.xml")).empty());
}

TEST(KolmxmlGeneric, DumpThenFuseLeavesTheFontIdentical) {
  kolmtest::ScratchDir folder;
  std::string font = CopyTestFont(folder, "prop-sample.ttf", "f.ttf");
  std::vector<uint8_t> before = kolmtest::ReadFile(font);
  // The blank is part of the tag, which is four characters long.
  RunResult dump = RunKolmxml(folder, {"-g", "-t", "cvt ", "-o", "c.xml", "f.ttf"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::string document = ReadText(folder.File("c.xml"));
  // Finding the text at position 0 means that the document begins with it.
  EXPECT_EQ(document.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                          "<!DOCTYPE genericSFNTTable [\n"), 0u);
  EXPECT_NE(document.find("<genericSFNTTable tag=\"cvt \" size=\""), std::string::npos);

  // The tag may also be given between apostrophes, which keep its blank visible; it must name the
  // same table as the plain form used for the dump.
  RunResult fuse = RunKolmxml(folder, {"-g", "-t", "'cvt '", "-d", "c.xml", "f.ttf"});
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // Storing the same data must give back the same file down to the last byte, directory and
  // checksums included.
  EXPECT_EQ(kolmtest::ReadFile(font), before);

  // The document still carries the tag 'cvt ', so asking for 'gasp' has to fail before anything is
  // written.
  RunResult mismatch = RunKolmxml(folder, {"-g", "-t", "gasp", "-d", "c.xml", "f.ttf"});
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_NE(mismatch.err.find("##### ERROR:  The table indicated in the source data and on the "
                              "command line are different; cannot proceed.\n"),
            std::string::npos) << mismatch.err;
  EXPECT_EQ(kolmtest::ReadFile(font), before);

  RunResult utf16 = RunKolmxml(folder, {"-U", "-g", "-t", "cvt ", "f.ttf"});
  ASSERT_EQ(utf16.status, 0);
  // The expected bytes are the big-endian byte order mark and then "<?" in two bytes per
  // character. The length 6 must be given, as the literal holds zero bytes and would otherwise end
  // after the mark.
  EXPECT_EQ(utf16.out.substr(0, 6), std::string("\xFE\xFF\x00\x3C\x00\x3F", 6));
}

TEST(KolmxmlGeneric, DataLinesShowHexAsciiAndUnicode) {
  kolmtest::ScratchDir folder;
  // 17 bytes fill one line of 16 and leave one for a second line at offset 10 hexadecimal. They
  // include unprintable values as well as 3C and 22, the characters < and ", which come out as
  // dots in the ascii text.
  std::vector<uint8_t> data = {0x00, 0x01, 0x41, 0x42, 0x3C, 0x22, 0x01, 0x41, 0x30, 0x31,
                               0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x7E};
  auto tables = NamedFont("Lines");
  tables.insert(tables.begin(), {Tag("abcd"), data});
  kolmtest::WriteFile(folder.File("l.ttf"), kolmtest::BuildSfnt(tables));
  // No -g is given: a table with this tag is dumped in the generic form anyway.
  RunResult run = RunKolmxml(folder, {"-t", "abcd", "l.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The unicode text has one character per pair of bytes, taken from the low byte: 41 42 gives B,
  // 01 41 gives A, 30 31 gives 1. The single byte 7E on the second line makes no pair, so its text
  // is empty.
  EXPECT_NE(run.out.find("<genericSFNTTable tag=\"abcd\" size=\"17\">\n"
                         "\t<dataLine lineNumber=\"0\" offset=\"00000000\" hex=\"000141423C220141"
                         "3031323334353637\" ascii=\"..AB...A01234567\" unicode=\".B.A1357\" />\n"
                         "\t<dataLine lineNumber=\"1\" offset=\"00000010\" hex=\"7E\" ascii=\"~\" unicode=\"\" />\n"
                         "</genericSFNTTable>\n\n"),
            std::string::npos) << run.out;
}

TEST(KolmxmlGeneric, FuseReadsHexForgivinglyAndRefusesBadTokens) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("f.ttf"), kolmtest::BuildSfnt(NamedFont("Fuse")));
  auto document = [](const std::string& lines, const std::string& tag = "'zzzz'") {
    return "<?xml version=\"1.0\"?>\n<!-- any comment -->\n<genericSFNTTable tag=\"" + tag +
           "\">\n" + lines + "</genericSFNTTable>\n";
  };
  struct Case {
    std::string xml;
    int status;
    std::string stored;  // hex of the stored table, or the error text
  };
  // A line of the document: its number and offset are for the reader, its hex the bytes.
  auto line = [](const std::string& hex, const char* name = "dataLine") {
    return std::string("<") + name + " lineNumber=\"0\" offset=\"00000000\" hex=\"" + hex + "\"/>";
  };
  // The first case joins three lines that all claim number 0 and offset 0, and still expects their
  // bytes one after another as 0001410A0B0A: position comes from order alone. It also mixes upper
  // and lower case in digits and element name. A blank may part two pairs, as in "00 01", but not
  // the digits of one pair, as in "0 1".
  const Case cases[] = {
      {document(line("00 01 41") + line("0a0B", "DATALINE") + line("0A")), 0,
       "<dataLine lineNumber=\"0\" offset=\"00000000\" hex=\"0001410A0B0A\""},
      {document(""), 0, "\t'zzzz' (0 bytes)\n"},
      {document(line("0 1")), 1, "An error occurred when parsing XML data."},
      {document(line("0x01")), 1,
       "A non-hex digit was found in a hexadecimal number. (line 4: dataLine lineNumber=\"0\" hex=\"0x01\": "
       "pairs of hexadecimal digits, blanks allowed between pairs)"},
      {document(line("0A1")), 1,
       "An error occurred when parsing XML data. (line 4: dataLine lineNumber=\"0\" hex=\"0A1\": pairs of "
       "hexadecimal digits, blanks allowed between pairs)"},
      {document("<dataLine lineNumber=\"0\" offset=\"00000000\"/>"), 1,
       "An error occurred when parsing XML data. (line 4: dataLine lacks hex (a text))"},
      {document("<other hex=\"00\"/>"), 1,
       "A bad token occurred in XML data. (line 4: other is no element of genericSFNTTable)"},
      {document(line("00"), "kern"), 1, "are different; cannot proceed."},
      {document(line("00"), "zzz"), 1,
       "An error occurred when parsing XML data. (line 3: genericSFNTTable tag=\"zzz\": four "
       "characters of printable ASCII, an apostrophe before and after them allowed)"},
      {"<?xml version=\"1.0\"?><notGeneric/>", 1,
       "A bad token occurred in XML data. (line 1: notGeneric where the document's "
       "genericSFNTTable belongs)"},
      {"<genericSFNTTable tag=\"zzzz\"><dataLine", 1,
       "The system XML parser could not parse the data file. (line 1: "},
  };
  for (const Case& c : cases) {
    kolmtest::WriteFile(folder.File("in.xml"), std::vector<uint8_t>(c.xml.begin(), c.xml.end()));
    // Read again for each case, because the successful ones change the font and the next case
    // starts from the result.
    std::vector<uint8_t> before = kolmtest::ReadFile(folder.File("f.ttf"));
    // With -F the document comes through the last argument of RunKolmxml instead of a file named
    // after -d.
    RunResult fuse = RunKolmxml(folder, {"-t", "zzzz", "-F", "f.ttf"}, folder.File("in.xml"));
    EXPECT_EQ(fuse.status, c.status) << c.xml << fuse.err;
    if (c.status != 0) {
      EXPECT_NE(fuse.err.find(c.stored), std::string::npos) << fuse.err;
      EXPECT_EQ(kolmtest::ReadFile(folder.File("f.ttf")), before);
      // A refused document stored nothing, so there is no table to look at.
      continue;
    }
    // An empty table has nothing to dump, so the listing shows what was stored.
    bool empty = c.stored.starts_with("\t");
    // The leading tab marks an expectation written as a line of the listing; the others are looked
    // for in a dump.
    RunResult dump = RunKolmxml(folder, empty ? std::vector<std::string>{"-l", "f.ttf"}
                                       : std::vector<std::string>{"-t", "zzzz", "f.ttf"});
    EXPECT_NE(dump.out.find(c.stored), std::string::npos) << dump.out;
  }
}

// Under -v a fuse in the generic form names its steps: the size it finds, the data it fills in
// and what it stores.
TEST(KolmxmlGeneric, VerboseFuseTracesItsSteps) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("f.ttf"), kolmtest::BuildSfnt(NamedFont("Verbose")));
  // The data amounts to 4 + 1 = 5 bytes. The second line claims offset 16, yet the size expected
  // below is 5, so the claimed offset neither moves the byte nor leaves a gap.
  std::string xml =
      "<genericSFNTTable tag=\"zzzz\"><dataLine lineNumber=\"0\" offset=\"00000000\" "
      "hex=\"0001 0203\"/><dataLine lineNumber=\"1\" offset=\"00000010\" hex=\"04\"/>"
      "</genericSFNTTable>";
  kolmtest::WriteFile(folder.File("in.xml"), std::vector<uint8_t>(xml.begin(), xml.end()));
  RunResult run = RunKolmxml(folder, {"-v", "-t", "zzzz", "-d", "in.xml", "f.ttf"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The steps are searched for as one run of text, which fixes their order and allows nothing
  // between them. They appear in the error stream even though the run succeeds.
  EXPECT_NE(run.err.find("Calculating table size.\n5 bytes will be needed for the table.\n"
                         "Filling table with 5 bytes worth of data.\n"
                         "Fusing data of size 5 bytes into font.\nCleaning up.\n"),
            std::string::npos)
      << run.err;
}

TEST(KolmxmlGeneric, VerboseParseFailureIsDiagnosed) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("f.ttf"), kolmtest::BuildSfnt(NamedFont("Verbose")));
  // The dataLine element is never closed, so the document is not well formed although its start
  // can still be reported.
  std::string xml =
      "<genericSFNTTable tag=\"zzzz\"><dataLine lineNumber=\"0\" offset=\"00000000\" "
      "hex=\"00\"></genericSFNTTable>";
  kolmtest::WriteFile(folder.File("in.xml"), std::vector<uint8_t>(xml.begin(), xml.end()));
  RunResult run = RunKolmxml(folder, {"-v", "-t", "zzzz", "-d", "in.xml", "f.ttf"});
  EXPECT_EQ(run.status, 1);
  size_t start = run.err.find("##### ERROR:  Error in XML parsing; switching to low-level parser to diagnose\n");
  size_t element = run.err.find("Calling XMLCreateStrucure, Data Type ID: kTessalyXMLNodeTypeElement\nElement: dataLine\n");
  size_t failed = run.err.find("##### ERROR: XML parse failed!\n=====\n##### ERROR:  The system XML parser could not parse the data file.");
  // find returns npos, the largest value, for a text that is absent. The two comparisons and the
  // check of the last position therefore prove that the three texts are present and in this order.
  EXPECT_LT(start, element) << run.err;
  EXPECT_LT(element, failed) << run.err;
  EXPECT_NE(failed, std::string::npos) << run.err;
}

// External entities are never loaded: a document cannot pull a local file into a table.
TEST(KolmxmlGeneric, ExternalEntitiesAreNotLoaded) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("f.ttf"), kolmtest::BuildSfnt(NamedFont("Entities")));
  // A complete data line, so that loading the entity would give a valid document and leave
  // recognizable bytes in the table.
  std::string secret = "<dataLine hex=\"DEADBEEF\"/>";
  kolmtest::WriteFile(folder.File("secret.xml"), std::vector<uint8_t>(secret.begin(), secret.end()));
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE genericSFNTTable [\n<!ENTITY x SYSTEM \"" +
                    folder.File("secret.xml") + "\">\n]>\n<genericSFNTTable tag=\"zzzz\">&x;</genericSFNTTable>\n";
  kolmtest::WriteFile(folder.File("in.xml"), std::vector<uint8_t>(xml.begin(), xml.end()));
  const std::vector<uint8_t> before = kolmtest::ReadFile(folder.File("f.ttf"));
  RunResult fuse = RunKolmxml(folder, {"-t", "zzzz", "-d", "in.xml", "f.ttf"});
  // Refused, not dropped: a reference to any entity but the five predefined ones.
  EXPECT_EQ(fuse.status, 1);
  EXPECT_NE(fuse.err.find("##### ERROR:  The system XML parser could not parse the data file. "
                          "(line 5: the entity reference &x; is refused: a document may use only "
                          "the predefined entities and character references)"),
            std::string::npos)
      << fuse.err;
  EXPECT_EQ(kolmtest::ReadFile(folder.File("f.ttf")), before);
  RunResult dump = RunKolmxml(folder, {"-t", "zzzz", "f.ttf"});
  // The status of this run is not checked, because the font has no 'zzzz' table to dump once the
  // fuse has been refused.
  EXPECT_EQ(dump.out.find("DEADBEEF"), std::string::npos) << dump.out;
}

TEST(KolmxmlDispatch, RefusedFuses) {
  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("f.ttf"), kolmtest::BuildSfnt(NamedFont("Refusals")));
  // Means nothing as a table. The errors below do not mention its contents, so the refusal rests
  // on the table's tag alone.
  kolmtest::WriteFile(folder.File("x.xml"), {'<', 'x', '/', '>'});
  std::vector<uint8_t> before = kolmtest::ReadFile(folder.File("f.ttf"));
  for (const char* tag : {"just", "morx"}) {
    RunResult run = RunKolmxml(folder, {"-t", tag, "-d", "x.xml", "f.ttf"});
    EXPECT_EQ(run.status, 1);
    std::string t = tag;
    EXPECT_EQ(run.err, "##### ERROR:  '" + t + "' table fusing is currently unsupported\n"
                       "\tTo fuse a '" + t + "' table use the generic dump format\n"
                       "##### ERROR:  This table cannot be fused.\n"
                       "##### ERROR:  Aborting after failure to process f.ttf.\n");
  }
  // The options clash whatever the files contain, since one asks to store given data and the other
  // to produce it.
  RunResult bitmaps = RunKolmxml(folder, {"-B", "12", "-d", "x.xml", "f.ttf"});
  EXPECT_EQ(bitmaps.status, 1);
  EXPECT_NE(bitmaps.err.find("You cannot do a fuse operation and auto-generate bitmaps at the same time."),
            std::string::npos);
  RunResult missing = RunKolmxml(folder, {"-t", "hdmx", "f.ttf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("##### ERROR:  The specified table does not exist in the font.\n"),
            std::string::npos);
  EXPECT_EQ(kolmtest::ReadFile(folder.File("f.ttf")), before);
}

// Failures name their cause: the framework's own text with its generic message, a damaged
// resource map as such, and a change to a font of a collection as what it is.
TEST(KolmxmlCommandLine, FailuresNameTheirCause) {
  kolmtest::ScratchDir folder;
  auto setU32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    // Stores the highest byte first: 0x01020304 is written as 01 02 03 04.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  std::vector<uint8_t> outside = kolmtest::ReadFile(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  // 12 + 8 = 20 is the offset field of the first directory entry. A value 100 bytes past the end
  // puts that table wholly outside the file.
  setU32(outside, 12 + 8, static_cast<uint32_t>(outside.size() + 100));  // first entry's offset
  kolmtest::WriteFile(folder.File("outside.ttf"), outside);
  std::vector<uint8_t> dfont = kolmtest::ReadFile(kolmtest::DataPath("fonts/DFONT.dfont"));
  // The header of a resource fork keeps the position of its map in bytes 4 to 7; here it is moved
  // 10 bytes beyond the end.
  setU32(dfont, 4, static_cast<uint32_t>(dfont.size() + 10));  // the map's offset
  kolmtest::WriteFile(folder.File("damaged.dfont"), dfont);
  // A map whose type list no longer names 'sfnt'.
  std::vector<uint8_t> fontless = kolmtest::ReadFile(kolmtest::DataPath("fonts/DFONT.dfont"));
  const long mapOffset =
      long{fontless[4]} << 24 | long{fontless[5]} << 16 | long{fontless[6]} << 8 | fontless[7];
  const std::string sfnt = "sfnt";
  // The search starts at the map and not at the beginning of the file, so the same four letters in
  // the font data ahead of it cannot be hit instead.
  auto type = std::search(fontless.begin() + mapOffset, fontless.end(), sfnt.begin(), sfnt.end());
  // Must stop the test, since the next statement writes through the iterator and the end must not
  // be written to.
  ASSERT_NE(type, fontless.end());
  *type = 0xFF;
  kolmtest::WriteFile(folder.File("fontless.dfont"), fontless);
  // All-zero forks of 256 MB (sparse), as a .dfont and as a sidecar: refused from their headers.
  for (const char* name : {"zero.dfont", "zero", "._zero"}) kolmtest::WriteFile(folder.File(name), {});
  for (const char* name : {"zero.dfont", "._zero"}) {
    // truncate lengthens the empty file to 256 * 2^20 = 268435456 bytes that read as zero. The
    // plain "zero" stays empty, and only its sidecar "._zero" grows.
    ASSERT_EQ(truncate(folder.File(name).c_str(), off_t{256} << 20), 0);
  }
  std::string collection = CopyTestFont(folder, "TTC.ttc");
  std::vector<uint8_t> collectionBefore = kolmtest::ReadFile(collection);
  // Shared by two cases: removing a table from a font in a collection and fusing one into it must
  // fail with the same words.
  const std::string inCollection =
      "An attempt was made to have write access to a font in a format for which this is "
      "unsupported. (fonts in a collection cannot be changed)";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-l", "outside.ttf"},
       "The Glyphora reported a problem. (A font operation tried to read past the end of the font "
       "data.)"},
      {{"-l", "damaged.dfont"}, "The file has a bad resource fork."},
      {{"-l", "fontless.dfont"}, "The specified suitcase doesn't contain any TrueType fonts."},
      {{"-l", "zero.dfont"}, "The file has a bad resource fork."},
      {{"-l", "zero"}, "Could not get the Vandrel information on a file."},
      {{"-A", "k", "-t", "head", collection}, inCollection},
      {{"-A", "f", "-t", "head", collection}, inCollection},
  };
  for (const auto& c : cases) {
    RunResult run = RunKolmxml(folder, c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    // The prefix and the line end belong to the text searched for, so the message must fill its
    // line and a longer one would not match.
    EXPECT_NE(run.err.find("##### ERROR:  " + c.message + "\n"), std::string::npos) << run.err;
  }
  // Covers both attempts to change the collection, the last two cases.
  EXPECT_EQ(kolmtest::ReadFile(collection), collectionBefore);
}

}  // namespace
