// Running a built program from a test with its output captured and its processor time bounded.
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

namespace kolmtest {
namespace {

// Both ends of a pipe, closed when the object goes away.
struct Pipe {
  // An end of -1 means closed or never opened. Collect's loop runs on that value, and poll skips a
  // negative descriptor.
  int ends[2] = {-1, -1};
  Pipe() {
    // O_CLOEXEC keeps the pipe's own descriptors out of the started program, which gets only the
    // copies that dup2 makes.
    if (pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool ok() const { return ends[0] >= 0; }
  void CloseRead() { Close(ends[0]); }
  void CloseWrite() { Close(ends[1]); }
  // Resetting the descriptor to -1 makes a second close harmless, so the destructor can follow an
  // earlier CloseRead or CloseWrite.
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Only async-signal-safe calls here: the child of a possibly threaded test process.
[[noreturn]] void StartChild(const std::string& program, std::vector<char*>& argv,
                             std::vector<char*>& envp, const RunOptions& options, const Pipe& out,
                             const Pipe& err) {
  // The folder changes first, so a relative input, output or program path is looked up from it. A
  // failure in any step before the program starts shows up as exit status 127.
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
  int input = open(options.input.c_str(), O_RDONLY);
  // The file is opened without O_CREAT, so it has to exist already. With a file given, nothing is
  // written to the out pipe and its reader meets the end as soon as execve closes the write end.
  int output = options.output.empty() ? out.ends[1] : open(options.output.c_str(), O_WRONLY);
  if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
      dup2(err.ends[1], 2) < 0)
    _exit(127);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

// The processor time (user and system) a running child has used so far; zero once it is gone.
std::chrono::milliseconds ChildProcessorTime(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The fields after the command name, which is in parentheses and may hold blanks: the state is
  // field 3, utime and stime fields 14 and 15.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stoull(field);
  }
  // Clock ticks become milliseconds: 250 ticks at 100 a second give 2500 ms. Multiplying before
  // dividing keeps the fractions of a second.
  return std::chrono::milliseconds(ticks * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

// Reads both pipes to their end, or until the child has used its processor time or the clock
// backstop has passed; an empty text, or which bound came first.
std::string Collect(Pipe& out, Pipe& err, RunResult& result, pid_t child,
                    std::chrono::seconds limit, std::chrono::seconds clockLimit) {
  const auto deadline = std::chrono::steady_clock::now() + clockLimit;
  char buffer[4096];
  // Both pipes are served in one loop, because a program that fills one pipe while the test waits
  // on the other would block for good.
  while (out.ends[0] >= 0 || err.ends[0] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::to_string(clockLimit.count()) + " s by the clock";
    if (ChildProcessorTime(child) > limit) {
      return std::to_string(limit.count()) + " s of processor time";
    }
    pollfd fds[2] = {{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}};
    // The wait is cut to 200 ms, so a program that computes without printing still has its
    // processor time checked about five times a second.
    int ready = poll(fds, 2, int(std::min<long long>(left.count(), 200)));
    if (ready < 0 && errno != EINTR) return "a failed wait";
    // After an interrupted wait ready is -1, so no descriptor is looked at and the outer loop
    // checks the bounds again.
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      Pipe& pipe = i == 0 ? out : err;
      ssize_t got = read(pipe.ends[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of the pipe, and a read error is treated the same way. Closing the end
      // sets it to -1, which lets the outer loop finish once both are done.
      if (got <= 0) {
        pipe.CloseRead();
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, size_t(got));
    }
  }
  return {};
}

}  // namespace

// The argument and environment arrays are complete before the fork, since the child must not
// allocate memory. A failed pipe or fork returns the untouched result, with status -1 and empty
// texts.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  RunResult result;
  Pipe out, err;
  if (!out.ok() || !err.ok()) return result;
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so that vector must not change from here until
  // the child has started.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The options' settings replace the test's own of the same names.
  std::vector<std::string> settings = options.environment;
  for (char** setting = environ; *setting; ++setting) {
    const std::string_view own(*setting);
    // Keeping the '=' makes the whole name count: a given PATHX=1 does not displace the test's own
    // PATH, because it does not start with "PATH=".
    const std::string name(own.substr(0, own.find('=') + 1));  // with its '='
    if (std::none_of(options.environment.begin(), options.environment.end(),
                     [&](const std::string& given) { return given.starts_with(name); }))
      settings.push_back(*setting);
  }
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  // With the default limit of 300 s and a factor of 15 the clock bound is 4500 s.
  const std::chrono::seconds clockLimit =
      options.clockLimit.count() > 0 ? options.clockLimit : options.limit * kClockBackstopFactor;
  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) StartChild(program, argv, envp, options, out, err);
  // The parent must drop its write ends before reading. While it held them, the pipes would never
  // report their end, even after the child had exited.
  out.CloseWrite();
  err.CloseWrite();
  const std::string pastBound = Collect(out, err, result, child, options.limit, clockLimit);
  const bool finished = pastBound.empty();
  if (!finished) {
    // A killed child is still waited for below, so it does not stay behind as a zombie. The note
    // goes after whatever the program had already written to its standard error.
    kill(child, SIGKILL);
    result.err += "\n[killed: past its time bound of " + pastBound + "]\n";
  }
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal gives -1, as does one killed here for passing a bound.
  result.status = finished && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

RunResult RunKolmxml(const ScratchDir& folder, const std::vector<std::string>& args,
                     const std::string& input) {
  // The child changes into folder before it starts the program, so a relative KOLM_BINARY_DIR
  // would be looked up from there.
  return RunProgram(std::string(KOLM_BINARY_DIR) + "/kolmxml/kolmxml", args,
                    RunOptions{folder.path(), input});
}

// The input stays at its default of /dev/null, so a read from standard input ends at once.
RunResult RunKolmcompare(const ScratchDir& folder, const std::vector<std::string>& args) {
  return RunProgram(std::string(KOLM_BINARY_DIR) + "/kolmcompare/kolmcompare", args,
                    RunOptions{folder.path()});
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// An existing file of the same name is replaced. A failed copy is recorded as a test failure
// without ending the test, and the caller gets an empty path.
std::string CopyTestFont(const ScratchDir& folder, const std::string& name, const std::string& as) {
  std::string path = folder.File(as.empty() ? name : as);
  std::error_code ec;
  std::filesystem::copy_file(DataPath("fonts/" + name), path,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) return path;
  ADD_FAILURE() << "cannot copy the test font " << name << ": " << ec.message();
  return {};
}

// Extensions are compared with their leading dot and with case, so ".ttf" does not find "A.TTF".
// The sort is needed because a directory is listed in no particular order.
std::vector<std::string> TestFontNames(const std::vector<std::string>& extensions) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("fonts"))) {
    std::string ext = entry.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kolmtest
