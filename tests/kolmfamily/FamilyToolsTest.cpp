// kolmfamilyread and kolmfamilywrite as programs: command lines, the golden dump of a .dfont,
// suitcases with several families, the fuse's replacement of a resource and its failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FamilyFixtures.h"
#include "FamilyText.h"
#include "KolmTags.h"
#include "ResourceFork.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::RunResult;

// A tool is run from a build folder that bears its own name, so "kolmcheck" resolves to <binary
// dir>/kolmcheck/kolmcheck. Naming the program is therefore enough to start any of them.
RunResult RunTool(const std::string& program, const std::vector<std::string>& args) {
  return kolmtest::RunProgram(std::string(KOLM_BINARY_DIR) + "/" + program + "/" + program, args);
}
RunResult Read(const std::vector<std::string>& args) { return RunTool("kolmfamilyread", args); }
RunResult Write(const std::vector<std::string>& args) { return RunTool("kolmfamilywrite", args); }

// The search resumes one character after the last hit, not after its end, so overlapping matches
// count too: "aa" is found twice in "aaa". The banners and usage lines counted here cannot overlap
// themselves.
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Changes the first occurrence only. The expectation guards against a dump whose wording has moved
// on: without it a missing phrase would hand back the text unedited, and the test would go on with
// a sound dump where it wants a bad one.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper. After a failed
// write the calling test is marked as failed but keeps running.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// The 'FOND' resources of a file's resource fork: ID, name, attributes and bytes.
std::vector<kolm::platform::Resource> Families(const std::string& path) {
  std::vector<uint8_t> fork;
  std::vector<kolm::platform::Resource> families;
  kolm::platform::ResourceMap map;
  // A fork that cannot be read or parsed gives the same empty list as a fork without families.
  // Callers assert the expected size first, so that such a failure is seen and families[0] is not
  // reached on an empty list.
  if (kolm::platform::ReadResourceForkBytes(path, fork) != kolm::platform::ForkStatus::kOk ||
      kolm::platform::ParseResourceMap(fork.data(), fork.size(), map) != kolm::platform::ForkStatus::kOk) {
    return families;
  }
  // The families keep the order of the map, which need not be the order in which they were
  // written; callers with more than one look them up by ID.
  for (const auto& resource : map.resources) {
    if (resource->type == kolm::tag::FOND) families.push_back(*resource);
  }
  return families;
}

TEST(FamilyTools, UsageAndVersion) {
  const struct {
    const char* program;
    std::string version;
    std::string usage;
  } tools[] = {
      {"kolmfamilyread", "kolmfamilyread, version 1.0d1e2\n", "Usage:  kolmfamilyread [-hvV] [-o outputfile] file(s)\n"},
      {"kolmfamilywrite", "kolmfamilywrite, version 1.1d1e2\n",
       "Usage:  kolmfamilywrite [-hvV] [-d datafile] [-o outputfile] file\n"},
  };
  for (const auto& tool : tools) {
    // No operand: the usage, which starts with the version line. -V alone: that line once.
    const struct {
      std::vector<std::string> args;
      bool usage;
    } cases[] = {{{}, true}, {{"-h"}, true}, {{"-h", "-V"}, true}, {{"-V"}, false}};
    for (const auto& c : cases) {
      const RunResult run = RunTool(tool.program, c.args);
      EXPECT_EQ(run.status, 0) << tool.program;
      EXPECT_TRUE(run.out.starts_with(tool.version)) << run.out;
      // The case "-h -V" asks for the version line by both routes, through the usage and by
      // itself, and must still print it once.
      EXPECT_EQ(Count(run.out, tool.version), 1u) << run.out;
      EXPECT_EQ(Count(run.out, tool.usage), c.usage ? 1u : 0u) << run.out;
      if (!c.usage) {
        // The prefix test above would let further text through; with -V alone the version line has
        // to be the whole output.
        EXPECT_EQ(run.out, tool.version);
      }
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(FamilyTools, OptionErrorsHandleNoOperand) {
  kolmtest::ScratchDir folder;
  const std::string font = kolmtest::CopyTestFont(folder, "DFONT.dfont");
  // Two of the write cases name this font as data file and as target, so its bytes are kept to
  // show that a bad command line stops the run before the font is touched.
  const std::vector<uint8_t> before = kolmtest::ReadFile(font);
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"kolmfamilyread", {"-x", font}, "#### ERROR:  Unknown option: x\n"},
      // -t takes its argument as the option's, not as an operand.
      {"kolmfamilyread", {"-t", "FOND", font}, "#### ERROR:  Unknown option: t\n"},
      {"kolmfamilyread", {font, "-t"}, "#### ERROR:  Unknown option: t\n"},
      {"kolmfamilyread", {font, "-o"}, "#### ERROR:  Missing value for option: o\n"},
      {"kolmfamilywrite", {"-q", "-d", font, font}, "#### ERROR:  Unknown option: q\n"},
      {"kolmfamilywrite", {font, "-d"}, "#### ERROR:  Missing value for option: d\n"},
      {"kolmfamilywrite", {"-d", font, font, "-o"}, "#### ERROR:  Missing value for option: o\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunTool(c.program, c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    // The whole error output is compared, so an option error must stand alone, with no "Could not
    // process" or "Aborting" line after it.
    EXPECT_EQ(run.err, c.err);
    // In the cases where the font comes before the faulty option, an empty output shows that the
    // options are checked to the end before the first font is dumped.
    EXPECT_EQ(run.out, "") << c.err;
  }
  EXPECT_EQ(kolmtest::ReadFile(font), before);
}

TEST(FamilyTools, GoldenDumpOfADfont) {
  kolmtest::ScratchDir folder;
  const RunResult run = Read({kolmtest::CopyTestFont(folder, "DFONT.dfont")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The comparison is exact, so a change to the dump's wording or layout needs a new DFONT.dump.
  // The font is read from a scratch folder, which means the dump itself must not contain the path.
  EXPECT_EQ(run.out, kolmtest::ReadText(kolmtest::DataPath("kolmfamily/DFONT.dump")));
}

// A file that holds no family says what it lacks: the sidecar it looked for, a resource map, or
// a 'FOND' resource. An output that cannot be written says so.
TEST(FamilyTools, FilesWithoutFamiliesOrOutputThatCannotBeWritten) {
  kolmtest::ScratchDir folder;
  const std::string plain = kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "plain.ttf");
  const std::string dfont = kolmtest::CopyTestFont(folder, "DFONT.dfont");
  const std::string noMap = folder.File("empty.dfont");
  WriteText(noMap, "");
  const std::string noFamily = folder.File("nofamily.dfont");
  // This creates a well-formed fork that has a map but no resources, which is what sets the "no
  // FOND" message apart from the "no resource map" one of the empty file.
  ASSERT_EQ(kolm::platform::ResourceFile::CreateEmpty(noFamily, kolm::platform::ForkPlace::kDataFork),
            kolm::platform::ForkStatus::kOk);
  // All-zero forks of 256 MB (sparse), as a .dfont and as a sidecar: refused from their headers.
  const std::string zeroDfont = folder.File("zero.dfont");
  const std::string zeroSidecar = folder.File("zero");
  WriteText(zeroDfont, "");
  WriteText(zeroSidecar, "");
  // The fork of a file that is not a .dfont is looked for in a sidecar beside it, named with the
  // prefix "._". So "zero" is the operand, while "._zero" holds the bytes that are refused.
  WriteText(folder.File("._zero"), "");
  for (const std::string& path : {zeroDfont, folder.File("._zero")}) {
    // truncate does not create files, which is why they are written empty first. Growing them
    // fills the new part with zeros, 256 << 20 = 268435456 bytes each; the shift is done in off_t,
    // the type the call takes.
    ASSERT_EQ(truncate(path.c_str(), off_t{256} << 20), 0);
  }
  const std::string io = "##### ERROR:  Some file input/output operation failed.";
  // The same ending serves the .dfont and the sidecar case, and both messages name the operand:
  // the report for the sidecar says "zero", not "._zero".
  const std::string damaged =
      " is damaged: its header or its map does not fit the fork, or its sidecar is not in the "
      "double-file format)\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{plain}, io + " (no resource fork: there is no sidecar " + folder.File("._plain.ttf") + ")\n"},
      {{noMap}, io + " (no resource fork: " + noMap + " holds no resource map)\n"},
      {{zeroDfont}, io + " (the resource fork of " + zeroDfont + damaged},
      {{zeroSidecar}, io + " (the resource fork of " + zeroSidecar + damaged},
      {{noFamily},
       "##### ERROR:  There is no FOND resource in the specified suitcase, or there is one and it is bad.\n"},
      {{"-o", "/dev/full", dfont}, io + "\n"},
  };
  // The last case reads a sound font but writes to /dev/full, a device that refuses each write as
  // if the disk were full. Its failure can thus come only from the output, and its message carries
  // no detail in parentheses.
  for (const auto& c : cases) {
    // The font is the last argument in each case, also where -o comes before it; the two closing
    // lines of the report are built from it.
    const std::string& font = c.args.back();
    const RunResult run = Read(c.args);
    EXPECT_EQ(run.status, 1);
    // The reader reports -3 for a file it could not process, whatever the cause among these cases.
    // The writer's tests below expect -1 in the same place.
    EXPECT_EQ(run.err, c.message + "##### ERROR (-3):  Could not process " + font + "\n"
                       "##### ERROR:  Aborting after failure to process " + font + ".\n");
    EXPECT_EQ(run.out, "");
  }
}

// With several files, the first that fails ends the run and the report names those left.
TEST(FamilyTools, SeveralFilesStopAtTheFirstFailure) {
  kolmtest::ScratchDir folder;
  const std::string plain = kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "plain.ttf");
  const std::string dfont = kolmtest::CopyTestFont(folder, "DFONT.dfont");
  const std::string dump = folder.File("dump.txt");
  ASSERT_EQ(Read({"-o", dump, dfont}).status, 0);
  // The font is given twice after the failing file, and the report repeats it: operands left over
  // are listed as they were typed, without merging duplicates.
  const std::string notProcessed = "##### ERROR:  Not processed: " + dfont + " " + dfont + "\n";
  const RunResult read = Read({plain, dfont, dfont});
  EXPECT_EQ(read.status, 1);
  // Only the end of the report is compared here, since the reason why the plain font fails is
  // covered by the test above.
  EXPECT_TRUE(read.err.ends_with("Aborting after failure to process " + plain + ".\n" + notProcessed))
      << read.err;
  EXPECT_EQ(read.out, "");
  const RunResult first = Read({dfont, plain, dfont});
  EXPECT_EQ(first.status, 1);
  // The output equals the dump of a single run, so the file before the failure is kept in full and
  // the one after it adds nothing.
  EXPECT_EQ(first.out, kolmtest::ReadText(dump));
  EXPECT_TRUE(first.err.ends_with("##### ERROR:  Not processed: " + dfont + "\n")) << first.err;

  const std::vector<uint8_t> before = kolmtest::ReadFile(dfont);
  const RunResult write = Write({"-d", dump, plain, dfont, dfont});
  EXPECT_EQ(write.status, 1);
  // The writer shares the reader's rule: the failing font comes first, and the two after it are
  // named and left alone.
  EXPECT_TRUE(write.err.ends_with(notProcessed)) << write.err;
  EXPECT_EQ(kolmtest::ReadFile(dfont), before);
}

TEST(FamilyTools, EveryFamilyOfASuitcase) {
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  // The resource ID is a signed 16-bit number, so the family ID 40000 appears as 40000 - 65536 =
  // -25536. The banner of a dump shows the signed form, while the "Family ID:" line inside it
  // shows 40000.
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(
      suitcase, {{1, "One", kolmtest::MinimalFamily(1)}, {2, "Two", kolmtest::MinimalFamily(2)}, {-25536, "Big", kolmtest::SampleFamily()}}));
  const RunResult run = Read({suitcase});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.out, "/* DUMP OF FOND RESOURCE "), 3u);
  EXPECT_NE(run.out.find("/* DUMP OF FOND RESOURCE -25536, NAME 'Big' */"), std::string::npos);
  const std::string output = folder.File("dumps.txt");
  const RunResult toFile = Read({"-o", output, suitcase});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  // Writing to a file must give the same text as standard output, with the dumps of the three
  // families one after the other.
  EXPECT_EQ(kolmtest::ReadText(output), run.out);
  // An output naming the font is refused and the font kept.
  const std::vector<uint8_t> before = kolmtest::ReadFile(suitcase);
  const RunResult over = Read({"-o", suitcase, suitcase});
  EXPECT_EQ(over.status, 1);
  // This refusal comes without the "Could not process" and "Aborting" lines: the clash of names is
  // found before any font is processed. Opening the output first would already have emptied the
  // font.
  EXPECT_EQ(over.err, "##### ERROR:  The output file \"" + suitcase + "\" is the font file \"" +
                          suitcase + "\"; nothing was written.\n");
  EXPECT_EQ(kolmtest::ReadFile(suitcase), before);
}

TEST(FamilyTools, ReadWriteReadOfADfont) {
  kolmtest::ScratchDir folder;
  const std::string font = kolmtest::CopyTestFont(folder, "DFONT.dfont");
  const std::string dump = folder.File("dump.txt");
  const RunResult first = Read({"-o", dump, font});
  ASSERT_EQ(first.status, 0) << first.err;
  // The dump is fused back into the font it came from, so the second read below runs on a family
  // rebuilt from text.
  const RunResult write = Write({"-d", dump, font});
  ASSERT_EQ(write.status, 0) << write.err;
  // A successful write is silent on both streams.
  EXPECT_EQ(write.out + write.err, "");
  const RunResult second = Read({font});
  // The round trip is judged by the text of the two dumps. The test of the unshown width word
  // compares the bytes of the resource itself.
  EXPECT_EQ(second.out, kolmtest::ReadText(dump));
  // The validator finds nothing wrong with the family it wrote: its report holds banners only.
  const RunResult check = RunTool("kolmcheck", {"-r", "ew", "-t", "FOND", font});
  // This has to hold before the loop means anything: if the validator had skipped the family or
  // failed to start, there would be no lines to object to and the loop would pass.
  EXPECT_NE(check.out.find(" ------ FOND: Test TTF"), std::string::npos) << check.out;
  std::istringstream lines(check.out);
  for (std::string line; std::getline(lines, line);) {
    // A finding would be a line that is neither empty nor a banner, so the line itself is printed
    // when the expectation fails.
    EXPECT_TRUE(line.empty() || line.starts_with(" ======") || line.starts_with(" ------")) << line;
  }
}

TEST(FamilyTools, FuseReplacesTheFamilyInTheSidecar) {
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  // The second family starts as a minimal one under the ID the sample will use, so its bytes
  // differ from the sample's and a write that did nothing would be noticed.
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(
      suitcase, {{1, "One", kolmtest::MinimalFamily(1)}, {-25536, "Big", kolmtest::MinimalFamily(40000)}}));
  const std::string dump = folder.File("dump.txt");
  const RunResult read = Read({"-o", dump, suitcase});
  ASSERT_EQ(read.status, 0) << read.err;
  // The dump of the sample family, under the second family's ID, replaces it.
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(folder.File("Sample"), {{-25536, "", kolmtest::SampleFamily()}}));
  const RunResult sample = Read({"-o", dump, folder.File("Sample")});
  ASSERT_EQ(sample.status, 0) << sample.err;
  // -o is accepted but neither opened nor written.
  const std::string untouched = folder.File("untouched.txt");
  WriteText(untouched, "keep me\n");
  const RunResult write = Write({"-o", untouched, "-d", dump, suitcase});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(kolmtest::ReadText(untouched), "keep me\n");
  const auto families = Families(suitcase);
  // Two families before and two after: the new one takes the place of the old and is not added
  // beside it.
  ASSERT_EQ(families.size(), 2u);
  for (const auto& family : families) {
    if (family.id != -25536) continue;
    // The bytes must equal those of the sample, so the dump text has carried the entire family
    // across from one suitcase to the other.
    EXPECT_EQ(family.data, kolmtest::SampleFamily());
    EXPECT_EQ(family.name, "Big");
    // The mask limits the check to this one bit; the other attribute bits may have any value.
    EXPECT_EQ(family.attributes & 0x20, 0x20);
  }
}

// The last word of a width entry is not in the dump: an unedited dump written back keeps the
// stored value, matched by the entry's style.
TEST(FamilyTools, UneditedDumpKeepsTheUnshownWidthWord) {
  std::vector<uint8_t> fond = kolmtest::SampleFamily();
  const kolm::ByteView view(fond.data(), fond.size());
  uint32_t offset = 0;
  kolmfamily::WidthEntries entries;
  // The offset of the width table is the 32-bit number at byte 16 of the family. It has to be read
  // first, because the search for the entries starts from it; && keeps that order and stops if the
  // read fails.
  ASSERT_TRUE(view.U32(16, offset) && kolmfamily::FindWidthEntries(view, offset, entries));
  // Without an entry the loop below would plant nothing and the test would pass without proving
  // anything.
  ASSERT_FALSE(entries.starts.empty());
  for (size_t k = 0; k < entries.starts.size(); ++k) {
    // The last word is the final two bytes of an entry. With an entry of 10 bytes starting at 100,
    // for example, it lies at 100 + 10 - 2 = 108 and 109.
    const size_t word = entries.starts[k] + entries.size - 2;
    fond[word] = 0x12;
    // Each entry gets its own value, 0x1234, 0x1235 and so on, so words swapped between two styles
    // would show up as well as words lost.
    fond[word + 1] = uint8_t(0x34 + k);
  }
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(suitcase, {{-25536, "Big", fond}}));
  const std::string dump = folder.File("dump.txt");
  ASSERT_EQ(Read({"-o", dump, suitcase}).status, 0);
  const RunResult write = Write({"-d", dump, suitcase});
  ASSERT_EQ(write.status, 0) << write.err;
  const auto families = Families(suitcase);
  ASSERT_EQ(families.size(), 1u);
  // The planted words are not in the dump, so they can only have come from the resource that was
  // being replaced. The comparison covers the rest of the family too.
  EXPECT_EQ(families[0].data, fond);
}

TEST(FamilyTools, ReadOnlyFolderIsNamedAsSuch) {
  // The superuser may write to a folder whatever its mode says, so the expected refusal would not
  // occur.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  kolmtest::ScratchDir folder;
  const std::string locked = folder.File("locked");
  std::filesystem::create_directory(locked);
  const std::string font = kolmtest::CopyTestFont(folder, "DFONT.dfont", "locked/DFONT.dfont");
  const std::string dump = folder.File("dump.txt");
  // The dump is made while the folder is still open and is stored outside it, so the write is the
  // only step that meets the lock.
  ASSERT_EQ(Read({"-o", dump, font}).status, 0);
  // Without the write permission on the folder no entry can be created, renamed or removed in it.
  // The font's own mode is left as it was, and the writer must still report that the fork cannot
  // be written here.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const RunResult write = Write({"-d", dump, font});
  // The permission is given back before the expectations, so the files in the folder can be
  // deleted again whatever the outcome.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(write.status, 1);
  EXPECT_EQ(write.err, "##### ERROR:  Some file input/output operation failed. (the resource fork of " +
                           font + " cannot be written here: permission denied)\n"
                           "##### ERROR (-1):  Could not process " + font + "\n"
                           "##### ERROR:  Aborting after failure to process " + font + ".\n");
}

// A refusal names what is wrong, fails the run and leaves the font and its sidecar as they were.
TEST(FamilyTools, FailedFusesChangeNothing) {
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(suitcase, {{-25536, "Big", kolmtest::SampleFamily()}}));
  const std::string dump = folder.File("dump.txt");
  ASSERT_EQ(Read({"-o", dump, suitcase}).status, 0);
  std::string text = kolmtest::ReadText(dump);
  const std::string duplicates = folder.File("duplicates.txt");
  std::string twice = text;
  // Both phrases are 19 characters long. The entry for style B now claims style "-", which the
  // dump already has, and the line numbers stay as they were.
  twice.replace(twice.find("PS name for B style"), 19, "PS name for - style");
  WriteText(duplicates, twice);
  const std::string otherFamily = folder.File("other.txt");
  std::string other = text;
  // The ID becomes 40001, which is 40001 - 65536 = -25535 as a resource ID, and the suitcase holds
  // only -25536. The banner still shows the old number, so the lookup must go by the "Family ID:"
  // line.
  other.replace(other.find("Family ID: 40000"), 16, "Family ID: 40001");
  WriteText(otherFamily, other);
  const std::vector<uint8_t> fontBefore = kolmtest::ReadFile(suitcase);
  const std::vector<uint8_t> sidecarBefore = kolmtest::ReadFile(kolm::platform::SidecarPath(suitcase));
  const auto line = [](const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    return " (line " + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')) +
           " of the dump)";
  };
  // Data files that are no dump, or a dump that asks for what it cannot have.
  const std::string empty = folder.File("empty.txt");
  WriteText(empty, "");
  const std::string font = kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf");
  const std::string version2 = folder.File("version2.txt");
  WriteText(version2, Replaced(text, "Dump format version: 3", "Dump format version: 2"));
  // A section word with no label behind it read nothing, and was read again for ever.
  const std::string bareName = folder.File("bare-name.txt");
  WriteText(bareName, text + "name\n");
  const std::string inverted = folder.File("inverted.txt");
  // The last character stays 67, so the range is now empty. The report points to the first "Widths
  // for style:" line, where the range is first needed, and not to the header line that was edited.
  const std::string invertedText = Replaced(text, "First character: 65", "First character: 68");
  WriteText(inverted, invertedText);
  const std::string parser = "##### ERROR:  There was a parser error in the text file. (";
  // This line is expected where the data file exists and was opened. A data file that is not given
  // or not found ends with the abort line alone, and a missing font or an output that cannot be
  // opened with neither.
  const std::string couldNot = "##### ERROR (-1):  Could not process " + suitcase + "\n";
  const std::string abort = "##### ERROR:  Aborting after failure to process " + suitcase + ".\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{suitcase}, "##### ERROR:  No data file was specified.\n" + abort},
      // A dump without a font to put it in: nothing would be done.
      {{"-d", duplicates}, "##### ERROR:  No font file was specified for the data file " + duplicates + ".\n"},
      {{"-d", empty, suitcase},
       parser + "the data file holds no text: a family dump begins with \"Dump format version: 3\", line 1 of the "
                "dump)\n" + couldNot + abort},
      {{"-d", font, suitcase},
       parser + "the data file holds binary data, not a family dump, line 1 of the dump)\n" + couldNot + abort},
      {{"-d", version2, suitcase},
       "##### ERROR:  You must use a version of kolmfamilywrite which matches the version of kolmfamilyread you "
       "used. (a dump of version 2; this kolmfamilywrite reads version 3, " + line(text, "Dump format version:").substr(2) +
           "\n" + couldNot + abort},
      {{"-d", bareName, suitcase},
       "##### ERROR:  This token was not recognized as the valid start of a section: (name, line " +
           std::to_string(1 + std::count(text.begin(), text.end(), '\n')) + " of the dump)\n" + couldNot + abort},
      {{"-d", inverted, suitcase},
       "##### ERROR:  The last character field in the header is missing or badly formatted. (the last character, 67, "
       "is below the first, 68: a width table needs first <= last, " + line(invertedText, "Widths for style:").substr(2) +
           "\n" + couldNot + abort},
      {{"-d", duplicates, suitcase},
       "##### ERROR:  There were duplicate styles in the style mapping table." +
           line(twice, "PS name for - style: 'Kolm Café Bold'") + "\n" + couldNot + abort},
      {{"-d", otherFamily, suitcase},
       "##### ERROR:  There was no FOND matching the given resource ID in the selected font file.\n" + couldNot + abort},
      {{"-o", folder.File("no/such/output.txt"), "-d", duplicates, suitcase},
       "##### ERROR:  Could not open output file \"" + folder.File("no/such/output.txt") + "\".\n"},
      {{"-d", folder.File("missing.txt"), suitcase},
       "##### ERROR:  File " + folder.File("missing.txt") + " not found\n" + abort},
  };
  for (const auto& c : cases) {
    const RunResult run = Write(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(kolmtest::ReadFile(suitcase), fontBefore);
    // Both files are checked after each case, so a case that damaged the family would be blamed
    // itself and not the ones after it.
    EXPECT_EQ(kolmtest::ReadFile(kolm::platform::SidecarPath(suitcase)), sidecarBefore);
  }
  // With -v a report names where the failure was found.
  const RunResult verbose = Write({"-v", "-d", duplicates, suitcase});
  // The search stops before the source line number, which changes whenever that source file is
  // edited. The needle for the dump line includes the PostScript name, because the first "PS name
  // for - style" may be the legitimate entry; the duplicate is the one reported.
  EXPECT_NE(verbose.err.find("There were duplicate styles in the style mapping table." +
                             line(twice, "PS name for - style: 'Kolm Café Bold'") +
                             ", file FamilyDumpReader.cpp, line "),
            std::string::npos)
      << verbose.err;
}

// A family that cannot be dumped whole is refused with what is wrong in it, and no dump of its
// file is written: not on standard output, and the -o file stays as it was.
TEST(FamilyTools, DamagedFamiliesWriteNothing) {
  const std::vector<uint8_t> sound = kolmtest::SampleFamily();
  std::vector<uint8_t> inverted = sound;
  // The first character is a 16-bit number at bytes 4 and 5, high byte first. Only the low byte
  // changes, from 0x41 (65) to 0x44 (68).
  inverted[5] = 0x44;  // the first character 68, above the last, 67
  // Losing a single byte is enough: the kerning table lies at the end of the sample, so it is the
  // table that no longer fits.
  const std::vector<uint8_t> cut(sound.begin(), sound.end() - 1);
  // The offset of the kerning table is a 32-bit number at bytes 20 to 23. The lower two bytes
  // suffice as long as it is below 65536: 0x01 and 0x2C, say, give 1 << 8 | 0x2C = 300.
  const size_t kerning = size_t(sound[22]) << 8 | sound[23];
  const struct {
    std::vector<uint8_t> fond;
    std::string detail;
  } cases[] = {
      {inverted, "the last character, 67, is below the first, 68, so the width table cannot be read"},
      {cut, "the kerning table at offset " + std::to_string(kerning) + " runs past the end of the " +
                std::to_string(cut.size()) + "-byte resource"},
  };
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  const std::string output = folder.File("dump.txt");
  for (const auto& c : cases) {
    // A sound family first: the file's dumps are written together or not at all.
    ASSERT_TRUE(kolmtest::WriteFamilySuitcase(suitcase, {{1, "One", kolmtest::MinimalFamily(1)}, {-25536, "Big", c.fond}}));
    // The sidecar is read again for each case, since the suitcase has just been rewritten with
    // another damaged family.
    const std::vector<uint8_t> sidecar = kolmtest::ReadFile(kolm::platform::SidecarPath(suitcase));
    WriteText(output, "keep me\n");
    const std::string err = "##### ERROR:  There is no FOND resource in the specified suitcase, or there is one and it "
                            "is bad. (FOND -25536: " + c.detail + ")\n"
                            "##### ERROR (-3):  Could not process " + suitcase + "\n"
                            "##### ERROR:  Aborting after failure to process " + suitcase + ".\n";
    // The report is the same for both destinations. An empty standard output in the second run
    // shows that the sound first family was held back until the damaged one had been looked at.
    for (const bool toFile : {true, false}) {
      const RunResult run = toFile ? Read({"-o", output, suitcase}) : Read({suitcase});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, err);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(kolmtest::ReadText(output), "keep me\n");
      EXPECT_EQ(kolmtest::ReadFile(kolm::platform::SidecarPath(suitcase)), sidecar);
    }
  }
}

}  // namespace
