// Small routines every command-line tool of the suite shares.
#include "ToolUtilities.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KolmFileUtilities.h"
#include "KolmVersion.h"
#include "ResourceFork.h"

// The result points into the given path, so it lives as long as the path does; a path that ends in
// a slash gives an empty name.
const char* GetBaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void PrintVersion(const char* programName, const char* toolVersion) {
  std::printf("%s, version %s, %s\n", programName, toolVersion, KolmVersion());
}

void AddFontInput(std::vector<RunFile>& inputs, const std::string& path) {
  inputs.push_back({path, "font file"});
  // The sidecar counts as an input of its own, so an output that would overwrite it is caught as
  // well.
  inputs.push_back({kolm::platform::SidecarPath(path), "resource fork of the font file"});
}

bool OutputNamesAnInput(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs) {
  const std::string clash = kolm::platform::OutputNamingInput(outputs, inputs);
  if (clash.empty()) return false;
  std::fprintf(stderr, "##### ERROR:  %s\n", clash.c_str());
  return true;
}

bool CommandLineOutputNamesAnInput(int argc, char** argv, const char* letters,
                                   const std::vector<FileOption>& options,
                                   const char* operandRole) {
  std::vector<RunFile> outputs, inputs;
  // One slot per option, filled by each occurrence in turn, so the last value given wins, and only
  // that one is compared.
  std::vector<const char*> named(options.size(), nullptr);
  const int quiet = opterr;
  // This first walk stays silent about bad options; the program's own parse reports them, and
  // would otherwise print them a second time.
  opterr = 0;
  // Zero makes glibc's getopt start afresh, including its internal place within a word, which 1
  // would not reset.
  optind = 0;
  // getopt reorders what it walks (options before operands): the walk here works on a copy, so
  // that the program's own parse afterwards sees the command line as it was given.
  std::vector<char*> words(argv, argv + argc);
  // By convention argv ends with a null pointer after the last word, so the copy gets one too.
  words.push_back(nullptr);
  argv = words.data();
  for (int letter; (letter = getopt(argc, argv, letters)) != -1;) {
    for (size_t i = 0; i < options.size(); ++i)
      if (options[i].letter == letter && optarg != nullptr) named[i] = optarg;
  }
  for (size_t i = 0; i < options.size(); ++i) {
    if (named[i] == nullptr) continue;
    const FileOption& option = options[i];
    std::string path = option.path ? option.path(named[i]) : std::string(named[i]);
    (option.output ? outputs : inputs).push_back({path, option.role});
  }
  // After the walk the operands stand together at the end of the copied words, and optind is the
  // index of the first.
  for (int operand = optind; operand < argc; ++operand) {
    if (std::string_view(operandRole) == "font file") AddFontInput(inputs, argv[operand]);
    else inputs.push_back({argv[operand], operandRole});
  }
  opterr = quiet;
  // Leaves getopt ready to start over for the program's own parse.
  optind = 0;
  return OutputNamesAnInput(outputs, inputs);
}

namespace {

// The file-system code of a failed stat or getcwd.
int16_t FileSystemCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kFSFileNotFound;
    case EACCES:
    case EPERM: return kFSPermission;
    case ENAMETOOLONG: return kFSBadName;
    case ENOMEM: return kFSNoMemory;
    default: return kFSIOError;
  }
}

// The path made absolute against the working folder; a file-system code when that fails.
int16_t AbsolutePath(const char* path, std::string& absolute) {
  absolute = path;
  if (path[0] == '/') return kFSNoError;
  std::vector<char> folder(PATH_MAX);
  if (::getcwd(folder.data(), folder.size()) == nullptr) return FileSystemCode(errno);
  // The path is joined as given: "." and ".." parts and symbolic links are not resolved.
  absolute = std::string(folder.data()) + "/" + path;
  return kFSNoError;
}

}  // namespace

int16_t CheckFontPath(const char* path, KolmFSSpec* spec, bool mustExist, bool verbose, FILE* log) {
  if (path == nullptr || spec == nullptr) return kFSParameterError;
  // Emptied first, so that each later return without a usable file leaves an empty path.
  spec->path[0] = '\0';
  struct stat status;
  int16_t result = ::stat(path, &status) == 0 ? kFSNoError : FileSystemCode(errno);
  if (verbose) std::fprintf(log, "\tFSPathMakeRef() == %d\n", result);
  // A file that may be missing is no error, but the spec's path stays empty; the caller has to
  // allow for success without a path.
  if (!mustExist && result == kFSFileNotFound) return kFSNoError;
  if (result == kFSFileNotFound) {
    std::fprintf(stderr, "##### ERROR:  File %s not found\n", path);
    return result;
  }
  if (result != kFSNoError) {
    std::fprintf(stderr, "##### ERROR:  The file system reported error %d when openning %s\n", result, path);
    return result;
  }
  if (S_ISDIR(status.st_mode)) {
    std::fprintf(stderr, "##### ERROR:  %s is a directory, not a file\n", path);
    return kFSNotAFile;
  }
  // A FIFO, a device or a socket: a read could wait for a writer or never end.
  if (!S_ISREG(status.st_mode)) {
    std::fprintf(stderr, "##### ERROR:  %s is not a regular file (a FIFO, a device or a socket); it is not read\n",
                 path);
    return kFSNotAFile;
  }
  std::string absolute;
  result = AbsolutePath(path, absolute);
  // A path as long as the field is refused too, since the closing zero needs one byte.
  if (result == kFSNoError && absolute.size() >= sizeof(spec->path)) result = kFSBadName;
  if (result != kFSNoError) {
    std::fprintf(stderr, "##### ERROR:  The file system reported error %d when creating an FSSpec for %s\n",
                 result, path);
    return result;
  }
  std::memcpy(spec->path, absolute.c_str(), absolute.size() + 1);
  return kFSNoError;
}

std::string GetDirectoryPart(std::string_view path) {
  // The slash is kept, so a file name can be appended directly: "a/b" gives "a/", "/b" gives "/",
  // and "b" gives an empty string.
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Writes a 16.16 fixed-point number exactly. A caller's buffer needs up to 24 bytes: sign, five
// digits, point, sixteen decimals and the closing zero. With a null buffer the result sits in a
// shared one that the next such call overwrites.
char* FixedToDecimalString(KolmFixed value, char* buffer) {
  static char shared[32];
  char* out = buffer ? buffer : shared;
  char* p = out;
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;  // unsigned, so the most negative value stays representable
  }
  // The digits come out lowest first, so they are kept here and copied in reverse. The whole part
  // is at most 32768, five digits.
  char digits[8];
  int count = 0;
  uint32_t whole = magnitude >> 16;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count > 0) *p++ = digits[--count];
  *p++ = '.';
  uint32_t fraction = magnitude & 0xFFFF;
  // Each turn moves the next decimal above bit 16. For 0x4000, a quarter, ten times gives 0x28000:
  // digit 2, rest 0x8000; then 0x50000: digit 5, rest 0. Multiplying by ten clears at least one
  // low bit, so sixteen turns are enough. A zero fraction still writes one 0, as in "1.0".
  do {
    fraction *= 10;
    *p++ = static_cast<char>('0' + (fraction >> 16));
    fraction &= 0xFFFF;
  } while (fraction != 0);
  *p = '\0';
  return out;
}
