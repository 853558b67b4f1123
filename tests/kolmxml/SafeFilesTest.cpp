// kolmxml's files under failure and competition, with real processes: outputs that a failed run
// never destroys, saves that replace only the file opened, no lost update between two writers,
// metadata kept, bounded stream input, clean-up after signals, and damaged sidecars tolerated.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::CopyTestFont;
using kolmtest::ReadFile;
using kolmtest::ReadText;
using kolmtest::ScratchDir;

const std::string kKolmxml = KOLM_BINARY_DIR "/kolmxml/kolmxml";

struct Launch {
  std::vector<std::string> args;
  std::vector<std::string> environment{};  // NAME=VALUE added to the test's own
  std::string input = "/dev/null";       // standard input
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes; a write past it fails
};

struct Child {
  pid_t pid = -1;
  std::string out, err;  // files that receive standard output and error
};

struct Ended {
  int status = -1;  // the exit code; -1 when ended by a signal
  int signal = 0;
  std::string out, err;
};

// Starts kolmxml in folder without waiting for it.
Child Start(const ScratchDir& folder, const Launch& launch) {
  static int serial = 0;
  Child child;
  child.out = folder.File("run" + std::to_string(serial) + ".out");
  child.err = folder.File("run" + std::to_string(serial++) + ".err");
  std::vector<std::string> words{kKolmxml};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) settings.push_back(*e);
  settings.insert(settings.end(), launch.environment.begin(), launch.environment.end());
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string input = launch.input, out = child.out, err = child.err, where = folder.path();
  child.pid = fork();
  if (child.pid == 0) {
    // Only async-signal-safe calls in the child of a possibly threaded test.
    int in = open(input.c_str(), O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(where.c_str()) != 0 || in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 ||
        dup2(o, 1) < 0 || dup2(e, 2) < 0)
      _exit(127);
    if (launch.fileSizeLimit >= 0) {
      rlimit limit{rlim_t(launch.fileSizeLimit), rlim_t(launch.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

Ended Wait(const Child& child) {
  Ended ended;
  int raw = 0;
  // A bound against a hung test only; no result depends on it.
  for (int waited = 0; waitpid(child.pid, &raw, WNOHANG) == 0; ++waited) {
    if (waited == 3000) kill(child.pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) ended.signal = WTERMSIG(raw);
  ended.out = ReadText(child.out);
  ended.err = ReadText(child.err);
  return ended;
}

Ended RunToEnd(const ScratchDir& folder, const Launch& launch) { return Wait(Start(folder, launch)); }

// The system call the process is in (its number from /proc/PID/syscall), -1 when running.
long SyscallOf(pid_t pid, long* firstArgument = nullptr) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, first;
  if (!(file >> number) || number == "running") return -1;
  if (firstArgument && file >> first) *firstArgument = std::stol(first, nullptr, 16);
  return std::stol(number);
}

// Waits until the child blocks reading its standard input (SYS_read on descriptor 0): then it
// has opened the font and made its private folder, and holds there until the input comes.
bool WaitUntilReadingInput(pid_t pid) {
  for (int tries = 0; tries < 6000; ++tries) {
    long fd = -1;
    if (SyscallOf(pid, &fd) == 0 && fd == 0) return true;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits until the child sleeps (the injected delay before its lock).
bool WaitUntilSleeping(pid_t pid) {
  for (int tries = 0; tries < 6000; ++tries) {
    long call = SyscallOf(pid);
    if (call == 35 || call == 230) return true;  // nanosleep, clock_nanosleep
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

bool HasTempFile(const std::string& folder) {
  for (const std::string& name : FolderNames(folder))
    if (name.find("kolm-save") != std::string::npos) return true;
  return false;
}

bool HasTable(const std::string& font, const std::string& tag) {
  std::vector<uint8_t> bytes = ReadFile(font);
  if (bytes.size() < 12) return false;
  size_t count = size_t(bytes[4]) << 8 | bytes[5];
  for (size_t i = 0; i < count && 12 + 16 * i + 4 <= bytes.size(); ++i)
    if (std::string(bytes.begin() + 12 + 16 * i, bytes.begin() + 16 + 16 * i) == tag) return true;
  return false;
}

// A document that fuses a copy of the font's 'head' table under the tag (four letters).
std::string MakeFuseDocument(const ScratchDir& folder, const std::string& font,
                             const std::string& tag) {
  std::string dump = folder.File("head-" + tag + ".xml");
  EXPECT_EQ(RunToEnd(folder, {{"-g", "-t", "head", "-o", dump, font}}).status, 0);
  std::string text = ReadText(dump);
  size_t at = text.find("tag=\"head\"");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, 10, "tag=\"" + tag + "\"");
  std::string document = folder.File(tag + ".xml");
  EXPECT_TRUE(kolmtest::WriteFile(document, std::vector<uint8_t>(text.begin(), text.end())));
  return document;
}

// ---- Output files ----

TEST(SafeOutputs, OutputNamingTheFontIsRefused) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
  ASSERT_EQ(symlink("f.ttf", folder.File("link.xml").c_str()), 0);
  const std::vector<uint8_t> before = ReadFile(font);
  for (const std::string output : {"f.ttf", "link.xml"}) {
    Ended run = RunToEnd(folder, {{"-t", "head", "-o", output, "f.ttf"}});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(run.err.find("is the font file"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(font), before) << output;
  }
}

TEST(SafeOutputs, FailedDumpLeavesOldOutputsAsTheyWere) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // FONT stands for the font, OUT for the old output
    bool autoDump;
    bool damaged;
    long fileSizeLimit;
  };
  const Case cases[] = {
      {"missing table, -o", {"-t", "vhea", "-o", "OUT", "FONT"}, false, false, -1},
      {"damaged font, -o", {"-t", "head", "-o", "OUT", "FONT"}, false, true, -1},
      {"writer fault, -o", {"-t", "head", "-o", "OUT", "FONT"}, false, false, 300},
      {"missing table, -A d", {"-A", "d", "-t", "vhea", "FONT"}, true, false, -1},
      {"writer fault, -A d", {"-A", "d", "-t", "head", "FONT"}, true, false, 300},
  };
  for (const Case& c : cases) {
    ScratchDir folder;
    std::string font = CopyTestFont(folder, "TRAK.ttf", "font.ttf");
    if (c.damaged) { ASSERT_EQ(truncate(font.c_str(), 200), 0); }
    std::string tag = c.args[c.autoDump ? 3 : 1];
    std::string old = c.autoDump ? folder.File("TestTRAK Regular." + tag + ".xml")
                                 : folder.File("old.xml");
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p', '\n'};
    ASSERT_TRUE(kolmtest::WriteFile(old, kept));
    Launch launch;
    for (const std::string& arg : c.args)
      launch.args.push_back(arg == "FONT" ? font : arg == "OUT" ? old : arg);
    launch.fileSizeLimit = c.fileSizeLimit;
    Ended run = RunToEnd(folder, launch);
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
    EXPECT_EQ(ReadFile(old), kept) << c.what;
    EXPECT_FALSE(HasTempFile(folder.path())) << c.what;
  }
}

TEST(SafeOutputs, StandardOutputAndFifoAreWrittenDirectly) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "f.ttf");
  Ended toStdout = RunToEnd(folder, {{"-t", "head", "-o", "/dev/stdout", font}});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_NE(toStdout.out.find("<headTable"), std::string::npos) << toStdout.out << toStdout.err;

  std::string fifo = folder.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that is there already; the document fits in the pipe's buffer.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Ended toFifo = RunToEnd(folder, {{"-t", "head", "-o", fifo, font}});
  EXPECT_EQ(toFifo.status, 0) << toFifo.err;
  std::string received;
  char buffer[4096];
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(got));
  close(reader);
  // The same document (but its date line).
  ASSERT_NE(received.find("<headTable"), std::string::npos) << received;
  EXPECT_EQ(received.substr(received.find("<headTable")),
            toStdout.out.substr(toStdout.out.find("<headTable")));
}

// ---- Saves ----

// A fuse held while it reads its document from a FIFO, the font open: the font's path is
// swapped for a link to another file, or the font is changed in place by a writer that takes no
// lock. The save is refused; nothing is replaced.
TEST(SafeSaves, FileChangedBetweenOpenAndSaveIsNotReplaced) {
  for (bool symlinked : {true, false}) {
    ScratchDir folder;
    std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
    std::string other = CopyTestFont(folder, "TRAK.ttf", "other.ttf");
    std::string document = MakeFuseDocument(folder, font, "zzzz");
    const std::vector<uint8_t> otherBefore = ReadFile(other);
    std::string fifo = folder.File("input");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The child's open does not wait for a writer; the child must not inherit this end.
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Launch launch{{"-g", "-t", "zzzz", "-F", font}};
    launch.input = fifo;
    Child child = Start(folder, launch);
    ASSERT_TRUE(WaitUntilReadingInput(child.pid));
    if (symlinked) {
      ASSERT_EQ(rename(font.c_str(), folder.File("moved.ttf").c_str()), 0);
      ASSERT_EQ(symlink(other.c_str(), font.c_str()), 0);
    } else {
      std::ofstream(font, std::ios::app) << "more";
    }
    std::string text = ReadText(document);
    ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
    close(writer);
    Ended run = Wait(child);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("changed by someone else"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(other), otherBefore);
    EXPECT_FALSE(HasTable(symlinked ? folder.File("moved.ttf") : font, "zzzz"));
    EXPECT_FALSE(HasTempFile(folder.path()));
  }
}

TEST(SafeSaves, LinkedFontKeepsItsLinkAndReplacesItsTarget) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  std::string document = MakeFuseDocument(folder, font, "zzzz");
  std::string link = folder.File("link.ttf");
  ASSERT_EQ(symlink("font.ttf", link.c_str()), 0);
  Ended run = RunToEnd(folder, {{"-g", "-t", "zzzz", "-d", document, link}});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(HasTable(font, "zzzz"));
}

// Both writers' changes are in the file, or one writer was refused; never two successes with a
// change lost.
void ExpectNoLostUpdate(const std::string& font, const Ended& first, const Ended& second) {
  for (const Ended* run : {&first, &second}) {
    EXPECT_TRUE(run->status == 0 ||
                (run->status == 1 && run->err.find("already open for writing") != std::string::npos))
        << run->err;
  }
  EXPECT_TRUE(first.status == 0 || second.status == 0);
  if (first.status == 0) { EXPECT_TRUE(HasTable(font, "zzz1")); }
  if (second.status == 0) { EXPECT_TRUE(HasTable(font, "zzz2")); }
}

TEST(SafeSaves, SecondWriterDelayedBeforeItsLockLosesNoUpdate) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  std::string one = MakeFuseDocument(folder, font, "zzz1");
  std::string two = MakeFuseDocument(folder, font, "zzz2");
  // The second fuse opens the font, then waits before its lock while the first runs to its end
  // (its save replaces the file the second has open).
  Launch delayed{{"-g", "-t", "zzz2", "-d", two, font}};
  delayed.environment = {"KOLM_TEST_DELAY_BEFORE_LOCK_MS=1500"};
  Child second = Start(folder, delayed);
  ASSERT_TRUE(WaitUntilSleeping(second.pid));
  Ended first = RunToEnd(folder, {{"-g", "-t", "zzz1", "-d", one, font}});
  Ended late = Wait(second);
  // On a busy machine the delayed writer may still take the lock first; then the other is the
  // one refused. Either way no update is lost.
  ExpectNoLostUpdate(font, first, late);
}

TEST(SafeSaves, UnsynchronisedPairsLoseNoUpdate) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  std::string one = MakeFuseDocument(folder, font, "zzz1");
  std::string two = MakeFuseDocument(folder, font, "zzz2");
  const std::vector<uint8_t> original = ReadFile(font);
  for (int pair = 0; pair < 20; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    ASSERT_TRUE(kolmtest::WriteFile(font, original));
    Child a = Start(folder, {{"-g", "-t", "zzz1", "-d", one, font}});
    Child b = Start(folder, {{"-g", "-t", "zzz2", "-d", two, font}});
    Ended first = Wait(a), second = Wait(b);
    ExpectNoLostUpdate(font, first, second);
  }
}

TEST(SafeSaves, SaveAsRootKeepsOwnerGroupModeAndAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the font to another user";
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  std::string document = MakeFuseDocument(folder, font, "zzzz");
  ASSERT_EQ(chown(font.c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(font.c_str(), 0640), 0);
  const char note[] = "kept";
  if (setxattr(font.c_str(), "user.kolm.note", note, 4, 0) != 0)
    GTEST_SKIP() << "the file system takes no user extended attributes";
  Ended run = RunToEnd(folder, {{"-g", "-t", "zzzz", "-d", document, font}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(HasTable(font, "zzzz"));
  struct stat st {};
  ASSERT_EQ(stat(font.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  char value[16] = {};
  EXPECT_EQ(getxattr(font.c_str(), "user.kolm.note", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "kept");
}

// ---- Input, signals, temporary folders ----

TEST(SafeInput, EndlessStreamFailsAtTheBound) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  std::string tmp = folder.File("tmp");
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const std::vector<uint8_t> before = ReadFile(font);
  Launch launch{{"-g", "-t", "zzzz", "-d", "/dev/zero", font}};
  launch.environment = {"KOLM_TEST_STREAM_INPUT_LIMIT=1000000", "TMPDIR=" + tmp};
  Ended run = RunToEnd(folder, launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the input is longer than 1000000 bytes"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(font), before);
  EXPECT_TRUE(FolderNames(tmp).empty());
}

// A kolmxml run that reads a FIFO this test writes to, with a private temporary folder of its
// own in folder/tmp (made here).
struct FifoRun {
  std::string tmp;
  int writer = -1;
  Child child;
};

FifoRun StartOnFifo(const ScratchDir& folder, const std::vector<std::string>& args) {
  FifoRun run;
  run.tmp = folder.File("tmp");
  std::string fifo = folder.File("input");
  EXPECT_EQ(mkdir(run.tmp.c_str(), 0700), 0);
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The child's open does not wait for a writer; the child must not inherit this end.
  run.writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(run.writer, 0);
  Launch launch{args};
  launch.input = fifo;
  launch.environment = {"TMPDIR=" + run.tmp};
  run.child = Start(folder, launch);
  return run;
}

// The generic fuse parses a stream as it arrives: nothing of it is copied to a file.
TEST(SafeInput, GenericFuseReadsAStreamWithoutACopy) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  const std::string text = ReadText(MakeFuseDocument(folder, font, "zzzz"));
  FifoRun fuse = StartOnFifo(folder, {"-g", "-t", "zzzz", "-F", font});
  const size_t half = text.size() / 2;
  ASSERT_EQ(write(fuse.writer, text.data(), half), ssize_t(half));
  ASSERT_TRUE(WaitUntilReadingInput(fuse.child.pid));
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fuse.tmp))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);
  ASSERT_EQ(write(fuse.writer, text.data() + half, text.size() - half), ssize_t(text.size() - half));
  close(fuse.writer);
  Ended run = Wait(fuse.child);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(HasTable(font, "zzzz"));
}

TEST(SafeInput, SignalsRemoveThePrivateFolder) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ScratchDir folder;
    std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
    const std::vector<uint8_t> before = ReadFile(font);
    // A tree-form fuse copies the stream into its private folder before it parses.
    FifoRun fuse = StartOnFifo(folder, {"-t", "head", "-F", font});
    ASSERT_TRUE(WaitUntilReadingInput(fuse.child.pid));
    ASSERT_EQ(FolderNames(fuse.tmp).size(), 1u);
    kill(fuse.child.pid, signal);
    Ended run = Wait(fuse.child);
    close(fuse.writer);
    EXPECT_EQ(run.signal, signal) << run.err;
    EXPECT_TRUE(FolderNames(fuse.tmp).empty()) << signal;
    EXPECT_EQ(ReadFile(font), before);
  }
}

TEST(SafeInput, FolderLeftByAKilledRunIsRemovedByTheNext) {
  ScratchDir folder;
  std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
  std::string document = MakeFuseDocument(folder, font, "zzzz");
  // A tree-form fuse copies the stream into its private folder before it parses.
  FifoRun killed = StartOnFifo(folder, {"-t", "head", "-F", font});
  // A folder of a run that is alive (this test) stays.
  std::string alive = killed.tmp + "/kolm-" + std::to_string(getpid()) + "-alive1";
  ASSERT_EQ(mkdir(alive.c_str(), 0700), 0);
  ASSERT_TRUE(WaitUntilReadingInput(killed.child.pid));
  kill(killed.child.pid, SIGKILL);
  Wait(killed.child);
  close(killed.writer);
  ASSERT_EQ(FolderNames(killed.tmp).size(), 2u);  // SIGKILL leaves its folder

  Launch next{{"-g", "-t", "zzzz", "-d", document, font}};
  next.environment = {"TMPDIR=" + killed.tmp};
  Ended run = RunToEnd(folder, next);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FolderNames(killed.tmp), std::vector<std::string>{"kolm-" + std::to_string(getpid()) + "-alive1"});
}

// ---- Sidecars ----

TEST(SafeSidecars, DamagedSidecarOfAFontIsIgnoredAndKept) {
  const std::vector<std::vector<uint8_t>> sidecars = {{}, std::vector<uint8_t>(64, 0xA5)};
  for (const std::vector<uint8_t>& sidecar : sidecars) {
    ScratchDir folder;
    std::string font = CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
    std::string document = MakeFuseDocument(folder, font, "zzzz");
    ASSERT_TRUE(kolmtest::WriteFile(folder.File("._font.ttf"), sidecar));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-l", font}, {"-t", "head", font},
          {"-g", "-t", "zzzz", "-d", document, font}}) {
      Ended run = RunToEnd(folder, {args});
      EXPECT_EQ(run.status, 0) << args[0] << " with a sidecar of " << sidecar.size() << " bytes\n"
                               << run.err;
      EXPECT_NE(run.err.find("is ignored"), std::string::npos);
    }
    EXPECT_TRUE(HasTable(font, "zzzz"));
    EXPECT_EQ(ReadFile(folder.File("._font.ttf")), sidecar);
  }
}

TEST(SafeSidecars, SuitcaseOnlyInADamagedSidecarStillFails) {
  ScratchDir folder;
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("suitcase.ttf"), {}));
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("._suitcase.ttf"), std::vector<uint8_t>(64, 0xA5)));
  Ended run = RunToEnd(folder, {{"-l", folder.File("suitcase.ttf")}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Could not get the Vandrel information on a file."), std::string::npos)
      << run.err;
}

}  // namespace
