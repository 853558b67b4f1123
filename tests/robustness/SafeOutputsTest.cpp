// The programs' outputs and saves under the safe-file layer's one rule, with real processes: an
// output that names a file the run reads is refused before anything is opened and the file kept;
// a failed run leaves its outputs as they were; standard output that cannot be written fails the
// run; a font operand that is no regular file is refused at once; the family writer and a kolmxml
// fuse of one suitcase never lose a change; what a save killed with SIGKILL left beside its
// target is removed by the next save there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "FontFolder.h"
#include "KolmTags.h"
#include "ResourceFork.h"
#include "RunProgram.h"
#include "SafeFiles.h"
#include "TestSupport.h"

namespace {

using kolmtest::ReadFile;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

std::string Program(const std::string& name) {
  return std::string(KOLM_BINARY_DIR) + "/" + name + "/" + name;
}

RunResult RunIn(const ScratchDir& folder, const std::string& program,
              const std::vector<std::string>& args) {
  return kolmtest::RunProgram(Program(program), args, {folder.path()});
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HasSaveFile(const std::string& folder) {
  for (const std::string& name : Names(folder))
    if (name.starts_with(".kolm-save-")) return true;
  return false;
}

// ---- Outputs that name inputs ----

TEST(SafeOutputs, OutputNamingAFileTheRunReadsIsRefusedAndTheFileKept) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* named;     // the file that must stay as it was
    const char* sentence;  // the refusal, less "##### ERROR:  " and "; nothing was written."
  };
  const Case cases[] = {
      {"kolmaugment", {"-o", "f.ttf", "-c", "f.ttf"}, "f.ttf",
       "The log file \"f.ttf\" is the font file \"f.ttf\""},
      {"kolminspect", {"-o", "f.ttf", "-c", "c.xml", "f.ttf"}, "f.ttf",
       "The log file \"f.ttf\" is the font file \"f.ttf\""},
      {"kolmxml", {"-t", "head", "-d", "head.xml", "-o", "head.xml", "f.ttf"}, "head.xml",
       "The output file \"head.xml\" is the data file \"head.xml\""},
      {"linegauge", {"-o", "s.txt", "s.txt"}, "s.txt",
       "The log file \"s.txt\" is the input file \"s.txt\""},
      // Through a link, a hard link, and inputs that are not fonts.
      {"kolmaugment", {"-c", "-o", "link.txt", "f.ttf"}, "f.ttf",
       "The log file \"link.txt\" is the font file \"f.ttf\""},
      {"kolmaugment", {"-o", "add.xml", "-A", "add.xml", "f.ttf"}, "add.xml",
       "The log file \"add.xml\" is the XML ADD file \"add.xml\""},
      {"kolminspect", {"-c", "hard.ttf", "f.ttf"}, "f.ttf",
       "The cmap file \"hard.ttf\" is the font file \"f.ttf\""},
      {"kolmxml", {"-l", "-o", "link.txt", "f.ttf"}, "f.ttf",
       "The output file \"link.txt\" is the font file \"f.ttf\""},
      {"kolmfamilyread", {"-o", "s.dfont", "s.dfont"}, "s.dfont",
       "The output file \"s.dfont\" is the font file \"s.dfont\""},
      {"kolmfamilywrite", {"-o", "d.txt", "-d", "d.txt", "s.dfont"}, "d.txt",
       "The output file \"d.txt\" is the data file \"d.txt\""},
  };
  for (const Case& c : cases) {
    ScratchDir folder;
    kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
    kolmtest::CopyTestFont(folder, "DFONT.dfont", "s.dfont");
    ASSERT_EQ(link(folder.File("f.ttf").c_str(), folder.File("hard.ttf").c_str()), 0);
    ASSERT_EQ(symlink("f.ttf", folder.File("link.txt").c_str()), 0);
    for (const char* name : {"head.xml", "s.txt", "add.xml", "d.txt"})
      WriteText(folder.File(name), std::string(name) + " as it was\n");
    const std::vector<std::string> before = Names(folder.path());
    const std::vector<uint8_t> kept = ReadFile(folder.File(c.named));
    RunResult run = RunIn(folder, c.program, c.args);
    std::string what = std::string(c.program) + " " + c.args[0] + " " + c.args[1];
    EXPECT_EQ(run.status, 1) << what << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, std::string("##### ERROR:  ") + c.sentence +
                                      "; nothing was written.\n"))
        << what << "\n" << run.err;
    EXPECT_EQ(ReadFile(folder.File(c.named)), kept) << what;
    EXPECT_EQ(Names(folder.path()), before) << what;
  }
}

// The -o file of a successful run holds that run's output: a fuse or a removal without traces
// leaves it empty, as the file it names always was after such a run.
TEST(SafeOutputs, FuseWithoutTracesEmptiesItsOutputFile) {
  ScratchDir folder;
  const std::string font = kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
  RunResult dump = RunIn(folder, "kolmxml", {"-t", "head", "-o", "head.xml", "f.ttf"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-t", "head", "-d", "head.xml", "-o", "notes.txt", "f.ttf"},
        std::vector<std::string>{"-k", "-t", "head", "-o", "notes.txt", "f.ttf"}}) {
    WriteText(folder.File("notes.txt"), "notes as they were\n");
    RunResult run = RunIn(folder, "kolmxml", args);
    EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.err;
    EXPECT_EQ(kolmtest::ReadText(folder.File("notes.txt")), "") << args[0];
  }
}

// A run that fails leaves every output it names as it was, byte for byte, and no file beside
// it; it says why and exits with status 1.
TEST(SafeOutputs, FailedRunLeavesItsOutputsAsTheyWere) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* message;  // a piece of what the run says on standard error
  };
  const Case cases[] = {
      {"kolmfamilyread", {"-o", "k.txt", "s.dfont", "missing.dfont"}, "File missing.dfont not found"},
      {"linegauge", {"-o", "k.txt", "missing.txt"}, "File missing.txt not found"},
      {"linegauge", {"-A", "-o", "k.txt", "bad.xml"}, "bad.xml is not well-formed XML"},
      {"kolmxml", {"-t", "head", "-o", "k.txt", "f.ttf", "missing.ttf"}, "File missing.ttf not found"},
      {"kolmxml", {"-t", "zzzz", "-o", "k.txt", "f.ttf"}, "Aborting after failure to process f.ttf"},
      {"kolmcompare", {"-o", "k.txt", "f.ttf", "notes.txt"}, "notes.txt is not a font file"},
      {"kolmaugment", {"-c", "-o", "k.txt", "missing.ttf"}, "File missing.ttf not found"},
      // The log's report of the failure goes to standard error instead; no output is put in
      // place.
      {"kolminspect", {"-o", "k.txt", "-c", "c.xml", "notes.txt"},
       "##### ERROR: The file doesn't contain any TrueType fonts."},
  };
  for (const Case& c : cases) {
    ScratchDir folder;
    kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
    kolmtest::CopyTestFont(folder, "DFONT.dfont", "s.dfont");
    WriteText(folder.File("notes.txt"), "notes\n");
    WriteText(folder.File("bad.xml"), "<tests><test");
    WriteText(folder.File("k.txt"), "k as it was\n");
    WriteText(folder.File("c.xml"), "c as it was\n");
    const std::vector<std::string> before = Names(folder.path());
    RunResult run = RunIn(folder, c.program, c.args);
    const std::string what = std::string(c.program) + " " + c.args[0] + " " + c.args.back();
    EXPECT_EQ(run.status, 1) << what << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << what << "\n" << run.err;
    EXPECT_EQ(kolmtest::ReadText(folder.File("k.txt")), "k as it was\n") << what;
    EXPECT_EQ(kolmtest::ReadText(folder.File("c.xml")), "c as it was\n") << what;
    EXPECT_EQ(Names(folder.path()), before) << what;
  }
}

// kolminspect puts its outputs and its log in place together once every one is whole: an output
// that cannot be written (a device that is full, the log or standard output among them) leaves
// every file as it was. A device is written only after the files beside their targets are whole,
// and before any is renamed.
TEST(SafeOutputs, OutputsOfARunArePutInPlaceTogether) {
  const std::string full = "##### ERROR: Some file input/output operation failed.\n"
                           "\t/dev/full (No space left on device)\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // what each ends with
    std::string output;    // standard output's file; empty captures it
  } cases[] = {
      {{"-m", "m.mif", "-p", "p.xml", "-c", "/dev/full", "f.ttf"}, 1, full, ""},
      {{"-o", "log.txt", "-m", "m.mif", "-p", "p.xml", "-c", "/dev/full", "f.ttf"}, 1, "", full},
      {{"-v", "-o", "/dev/full", "-m", "m.mif", "-p", "p.xml", "f.ttf"}, 1, "", full},
      {{"-v", "-m", "m.mif", "-p", "p.xml", "f.ttf"}, 1, "",
       "##### ERROR:  Could not write to standard output (No space left on device).\n",
       "/dev/full"},
      {{"-m", "m.mif", "-p", "p.xml", "-c", "/dev/null", "f.ttf"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    ScratchDir folder;
    kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
    for (const char* name : {"m.mif", "p.xml", "log.txt"})
      WriteText(folder.File(name), std::string(name) + " as it was\n");
    const std::vector<std::string> before = Names(folder.path());
    RunResult run = kolmtest::RunProgram(Program("kolminspect"), c.args,
                                         {.folder = folder.path(), .output = c.output});
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    EXPECT_TRUE(run.out.ends_with(c.out)) << what << "\n" << run.out;
    EXPECT_TRUE(run.err.ends_with(c.err)) << what << "\n" << run.err;
    EXPECT_EQ(Names(folder.path()), before) << what;
    EXPECT_EQ(kolmtest::ReadText(folder.File("log.txt")), "log.txt as it was\n") << what;
    for (const char* name : {"m.mif", "p.xml"}) {
      const bool kept = kolmtest::ReadText(folder.File(name)) == std::string(name) + " as it was\n";
      EXPECT_EQ(kept, c.status != 0) << what << name;
    }
  }
}

// kolmcatalog refuses a character past U+10FFFF: its -o file is left as it was. (A table that
// ends part-way is the kolmcatalog tests' unconvertible name under -F.)
TEST(SafeOutputs, FailedListingLeavesItsOutputAsItWas) {
  kolmtest::FontFolder fonts;
  fonts.Copy(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  ScratchDir folder;
  WriteText(folder.File("k.txt"), "k as it was\n");
  RunResult run = RunIn(folder, "kolmcatalog", {"-U", "110000", "-o", "k.txt"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "110000")) << run.err;
  EXPECT_EQ(kolmtest::ReadText(folder.File("k.txt")), "k as it was\n");
  EXPECT_FALSE(HasSaveFile(folder.path()));
}

// Standard output that cannot take what a run writes (a full disk) fails every program's run
// with the system's reason: through each entry point, also where a program flushes its output
// part-way (which drops what was buffered) and where it writes with C++ streams.
TEST(SafeOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  ScratchDir folder;
  kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
  kolmtest::CopyTestFont(folder, "DFONT.dfont", "s.dfont");
  kolmtest::CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  kolmtest::CopyTestFont(folder, "TestMORXOne.ttf", "morx.ttf");
  WriteText(folder.File("script.txt"), "hello\n");
  WriteText(folder.File("text.txt"), "ABC\n");
  const std::string full = "##### ERROR:  Could not write to standard output (No space left on device).\n";
  const struct {
    const char* program;  // its path below the build folder
    std::vector<std::string> args;
    std::string message;  // the last line on standard error
  } runs[] = {
      {"kolmxml/kolmxml", {"-t", "head", "f.ttf"}, full},
      {"kolmxml/kolmxml", {"-h"}, full},
      {"kolmcompare/kolmcompare", {"a.ttf", "a.ttf"}, full},
      {"kolmcheck/kolmcheck", {"f.ttf"}, full},
      {"kolmcheck/kolmcheck", {}, full},
      {"kolmfamilyread/kolmfamilyread", {"s.dfont"}, full},
      {"kolmfamilyread/kolmfamilyread", {"-h"}, full},
      {"kolminspect/kolminspect", {"-h"}, full},
      {"kolminspect/kolminspect", {"-v", "f.ttf"}, full},
      {"kolmaugment/kolmaugment", {"-h"}, full},
      {"kolmfamilywrite/kolmfamilywrite", {"-h"}, full},
      {"kolmcatalog/kolmcatalog", {"-h"}, full},
      {"linegauge/linegauge", {"script.txt"}, full},
      {"kchrexport/kchrexport", {}, full},
      {"framework/kolmversion", {}, full},
      {"bench/trace-driver", {"morx.ttf", "text.txt"}, full},
      {"bench/trace-driver", {"-r", "morx.ttf", "text.txt"}, full},
      // The compiler's messages have a form of their own.
      {"uchrcompile/uchrcompile", {"-h"}, "uchrcompile: standard output: No space left on device\n"},
  };
  for (const auto& c : runs) {
    RunResult run = kolmtest::RunProgram(std::string(KOLM_BINARY_DIR) + "/" + c.program, c.args,
                                         {.folder = folder.path(), .output = "/dev/full"});
    const std::string what = std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]);
    EXPECT_EQ(run.status, 1) << what << "\n" << run.err;
    EXPECT_TRUE(run.err.ends_with(c.message)) << what << "\n" << run.err;
  }
}

// The installed fonts are inputs of the runs that read them by name or list them all.
TEST(SafeOutputs, OutputNamingAnInstalledFontIsRefused) {
  kolmtest::FontFolder fonts;
  const std::string font = fonts.Copy(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  const std::vector<uint8_t> kept = ReadFile(font);
  ScratchDir folder;
  for (const auto& [program, args] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"kolmxml", {"-N", "-t", "head", "-o", font, "OpenTypeTest GLYF One"}},
           {"kolmcatalog", {"-f", "-o", font}}}) {
    RunResult run = RunIn(folder, program, args);
    EXPECT_EQ(run.status, 1) << program << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, "##### ERROR:  The output file \"" + font + "\" is the ")) << run.err;
    EXPECT_EQ(ReadFile(font), kept) << program;
  }
}

// ---- Odd inputs ----

// A font operand that is no regular file (a FIFO without a writer, a device) is refused at once
// with a message naming it; a font file of another name is told apart from a file that is no
// font.
TEST(SafeInput, FontOperandThatIsNoRegularFileIsRefusedWithoutWaiting) {
  ScratchDir folder;
  kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
  kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "G.bin");
  WriteText(folder.File("d.txt"), "d\n");
  ASSERT_EQ(mkfifo(folder.File("fifo.ttf").c_str(), 0600), 0);
  const std::string irregular = " is not a regular file (a FIFO, a device or a socket)";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string message;  // on standard error, or on standard output for kolmcheck
  };
  const Case cases[] = {
      {"kolmxml", {"-l", "fifo.ttf"}, 1, "fifo.ttf" + irregular},
      {"kolmxml", {"-t", "head", "/dev/zero"}, 1, "/dev/zero" + irregular},
      {"kolmxml", {"-l", "G.bin"}, 1,
       "(G.bin holds a font, but a font file read from its data fork must be named .ttf, .otf, "
       ".ttc or .dfont)"},
      {"kolmxml", {"-l", "d.txt"}, 1, "(d.txt is not a font file)"},
      {"kolmcheck", {"fifo.ttf"}, 1, "##### Unknown font: fifo.ttf"},
      {"kolminspect", {"fifo.ttf"}, 1, "fifo.ttf" + irregular},
      {"kolmaugment", {"-c", "fifo.ttf"}, 1, "fifo.ttf" + irregular},
      {"kolmcompare", {"fifo.ttf", "f.ttf"}, 1, "fifo.ttf" + irregular},
      {"kolmfamilyread", {"fifo.ttf"}, 1, "fifo.ttf" + irregular},
      {"kolmfamilywrite", {"-d", "d.txt", "fifo.ttf"}, 1, "fifo.ttf" + irregular},
  };
  for (const Case& c : cases) {
    RunResult run = kolmtest::RunProgram(Program(c.program), c.args,
                                         {.folder = folder.path(), .limit = std::chrono::seconds(30)});
    const std::string what = std::string(c.program) + " " + c.args.back();
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err + run.out, c.message)) << what << "\n" << run.err << run.out;
  }
}

// ---- One writer at a time ----

// A document that fuses a copy of the font's 'head' table under the tag 'zzzz'.
std::string MakeFuseDocument(const ScratchDir& folder, const std::string& font) {
  RunResult dump = RunIn(folder, "kolmxml", {"-g", "-t", "head", font});
  EXPECT_EQ(dump.status, 0) << dump.err;
  std::string text = dump.out;
  size_t at = text.find("tag=\"head\"");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, 10, "tag=\"zzzz\"");
  WriteText(folder.File("zzzz.xml"), text);
  return folder.File("zzzz.xml");
}

// The family's dump with its leading changed, for kolmfamilywrite.
std::string MakeFamilyDump(const ScratchDir& folder, const std::string& suitcase) {
  RunResult dump = RunIn(folder, "kolmfamilyread", {suitcase});
  EXPECT_EQ(dump.status, 0) << dump.err;
  std::string text = dump.out;
  const std::string before = "1-point leading: 0x0000", after = "1-point leading: 0x0100";
  size_t at = text.find(before);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, before.size(), after);
  WriteText(folder.File("family.txt"), text);
  return folder.File("family.txt");
}

// The suitcase's 'sfnt' and 'FOND' resources as they are on disk.
struct Suitcase {
  std::vector<uint8_t> font, family;
};

Suitcase ReadSuitcase(const std::string& path) {
  Suitcase suitcase;
  const std::vector<uint8_t> bytes = ReadFile(path);
  kolm::platform::ResourceMap map;
  EXPECT_EQ(kolm::platform::ParseResourceMap(bytes.data(), bytes.size(), map),
            kolm::platform::ForkStatus::kOk);
  for (const auto& resource : map.resources) {
    if (resource->type == kolm::tag::sfnt) suitcase.font = resource->data;
    if (resource->type == kolm::tag::FOND) suitcase.family = resource->data;
  }
  return suitcase;
}

bool HasZzzz(const std::string& suitcase) {
  const std::vector<uint8_t> font = ReadSuitcase(suitcase).font;
  const size_t tables = font.size() >= 6 ? size_t(font[4]) << 8 | font[5] : 0;
  for (size_t i = 0; i < tables && 12 + 16 * i + 4 <= font.size(); ++i)
    if (std::string(font.begin() + 12 + 16 * i, font.begin() + 16 + 16 * i) == "zzzz") return true;
  return false;
}

bool HasNewLeading(const ScratchDir& folder, const std::string& suitcase) {
  RunResult dump = RunIn(folder, "kolmfamilyread", {suitcase});
  EXPECT_EQ(dump.status, 0) << dump.err;
  return Contains(dump.out, "1-point leading: 0x0100");
}

bool Refused(const RunResult& run) {
  return run.status == 1 && (Contains(run.err, "already open for writing") ||
                             Contains(run.err, "changed by someone else"));
}

// Both changes are in the suitcase, or one writer says it was refused. The family writer starts
// with the fuse or a little later, so that across the trials it meets every step of the fuse.
TEST(SafeSaves, FamilyWriterAndAFuseOfOneSuitcaseLoseNoChange) {
  ScratchDir folder;
  const std::string suitcase = kolmtest::CopyTestFont(folder, "DFONT.dfont", "s.dfont");
  const std::vector<uint8_t> original = ReadFile(suitcase);
  const std::vector<uint8_t> oldFamily = ReadSuitcase(suitcase).family;
  const std::string document = MakeFuseDocument(folder, suitcase);
  const std::string family = MakeFamilyDump(folder, suitcase);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_TRUE(kolmtest::WriteFile(suitcase, original));
    auto fuse = std::async(std::launch::async, [&] {
      return RunIn(folder, "kolmxml", {"-g", "-t", "zzzz", "-d", document, suitcase});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(15 * (trial % 10)));
    RunResult written = RunIn(folder, "kolmfamilywrite", {"-d", family, suitcase});
    RunResult fused = fuse.get();
    EXPECT_TRUE(fused.status == 0 || Refused(fused)) << fused.err;
    EXPECT_TRUE(written.status == 0 || Refused(written)) << written.err;
    EXPECT_EQ(HasZzzz(suitcase), fused.status == 0);
    EXPECT_EQ(ReadSuitcase(suitcase).family != oldFamily, written.status == 0);
  }
  // The family written is the one edited.
  EXPECT_TRUE(kolmtest::WriteFile(suitcase, original));
  ASSERT_EQ(RunIn(folder, "kolmfamilywrite", {"-d", family, suitcase}).status, 0);
  EXPECT_TRUE(HasNewLeading(folder, suitcase));
}

// Starts a program in folder whose standard input is a pipe the test holds, with its private
// temporary folder in tmp; the write end of the pipe is returned in input.
pid_t StartHeld(const ScratchDir& folder, const std::string& program,
                const std::vector<std::string>& args, const std::string& tmp, int& input) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> words{Program(program)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string setting = "TMPDIR=" + tmp;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(setting.data());
  envp.push_back(nullptr);
  const std::string where = folder.path();
  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls in the child.
    int quiet = open("/dev/null", O_WRONLY);
    if (chdir(where.c_str()) != 0 || dup2(ends[0], 0) < 0 || dup2(quiet, 1) < 0 ||
        dup2(quiet, 2) < 0)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(ends[0]);
  input = ends[1];
  return child;
}

// Waits (within a bound against a hung test; no result depends on it) until check holds or the
// child has ended.
template <typename Check>
bool WaitFor(pid_t child, Check check) {
  for (int tries = 0; tries < 6000; ++tries) {
    if (check()) return true;
    if (waitpid(child, nullptr, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// While a fuse holds the suitcase, the family writer is refused; the fuse then ends well.
TEST(SafeSaves, FamilyWriterIsRefusedWhileAFuseHoldsTheSuitcase) {
  ScratchDir folder;
  const std::string suitcase = kolmtest::CopyTestFont(folder, "DFONT.dfont", "s.dfont");
  const std::string document = MakeFuseDocument(folder, suitcase);
  const std::string family = MakeFamilyDump(folder, suitcase);
  ASSERT_EQ(mkdir(folder.File("tmp").c_str(), 0700), 0);
  int input = -1;
  pid_t fuse = StartHeld(folder, "kolmxml", {"-g", "-t", "zzzz", "-F", suitcase},
                         folder.File("tmp"), input);
  ASSERT_GT(fuse, 0);
  ASSERT_TRUE(WaitFor(fuse, [&] {
    kolm::platform::SafeStatus status;
    int fd = kolm::platform::OpenBoundFile(suitcase, true, status);
    if (fd >= 0) kolm::platform::CloseBoundFile(fd);
    return status == kolm::platform::SafeStatus::kBusy;
  }));
  RunResult written = RunIn(folder, "kolmfamilywrite", {"-d", family, suitcase});
  EXPECT_EQ(written.status, 1);
  EXPECT_TRUE(Contains(written.err, "the file is already open for writing: ")) << written.err;
  const std::string text = kolmtest::ReadText(document);
  ASSERT_EQ(write(input, text.data(), text.size()), ssize_t(text.size()));
  close(input);
  int status = 0;
  ASSERT_EQ(waitpid(fuse, &status, 0), fuse);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(HasZzzz(suitcase));
  EXPECT_FALSE(HasNewLeading(folder, suitcase));
}

// ---- Leftovers of killed saves ----

// A run killed while its -o output is being written leaves that file beside the output; the next
// save in the folder, of an output or of a font, removes it.
TEST(SafeSaves, NextSaveBesideAKilledOneLeavesNoTemporaryFile) {
  for (bool fontSaved : {false, true}) {
    ScratchDir folder;
    const std::string font = kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
    const std::string document = MakeFuseDocument(folder, font);
    const std::vector<uint8_t> before = ReadFile(font);
    ASSERT_EQ(mkdir(folder.File("tmp").c_str(), 0700), 0);
    int input = -1;
    pid_t killed = StartHeld(folder, "kolmxml", {"-t", "head", "-F", "-o", "out.xml", "f.ttf"},
                             folder.File("tmp"), input);
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(WaitFor(killed, [&] { return HasSaveFile(folder.path()); }));
    kill(killed, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    close(input);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(HasSaveFile(folder.path()));
    EXPECT_EQ(ReadFile(font), before);

    RunResult next = fontSaved
                         ? RunIn(folder, "kolmxml", {"-g", "-t", "zzzz", "-d", document, "f.ttf"})
                         : RunIn(folder, "kolmxml", {"-t", "head", "-o", "out.xml", "f.ttf"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(HasSaveFile(folder.path())) << (fontSaved ? "font saved" : "output saved");
  }
}

}  // namespace
