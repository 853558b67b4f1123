// The run of kchrexport: its command line, the resource file's 'KCHR' resources in index order,
// each keyboard's encoding, output names kept inside the output folder and apart from each
// other, and the files written through the platform's safe files.
#include "KchrExport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "KolmTags.h"
#include "ResourceFork.h"
#include "SafeFileNames.h"
#include "SafeFiles.h"
#include "TextEncodings.h"

namespace kchr {

namespace {

namespace platform = kolm::platform;

struct Options {
  std::string resourcePath;
  std::string folder;
  bool folderGiven = false;
  bool utf8 = false;
  std::map<int16_t, EncodingSettings::Override> overrides;
};

void PrintUsage(FILE* out, const char* program) {
  std::fprintf(out, "### %s - Usage: ResourceFileName", program);
  std::fputs(" -dir <output directory>", out);
  std::fputs(" -map <resID=mapping file name>", out);
  std::fputs(" -enc <resID=base-variant-format>", out);
  std::fputs(" -noEsc", out);
  std::fputs("\n", out);
}

bool ParseId(const char* text, int16_t& id, const char*& rest) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '=' || value < INT16_MIN || value > INT16_MAX) return false;
  id = static_cast<int16_t>(value);
  rest = end + 1;
  return true;
}

// "ID=path".
bool ParseMapValue(const char* text, Options& options) {
  int16_t id = 0;
  const char* path = nullptr;
  if (!ParseId(text, id, path) || *path == '\0') return false;
  auto& entry = options.overrides[id];
  entry.encoding = TextEncoding{.mapping = true};
  entry.mappingPath = path;
  return true;
}

// "ID=base-variant-format".
bool ParseEncValue(const char* text, Options& options) {
  int16_t id = 0;
  const char* numbers = nullptr;
  unsigned base = 0, variant = 0, format = 0;
  int used = 0;
  if (!ParseId(text, id, numbers) ||
      std::sscanf(numbers, "%u-%u-%u%n", &base, &variant, &format, &used) != 3 ||
      numbers[used] != '\0') {
    return false;
  }
  auto& entry = options.overrides[id];
  entry.encoding = TextEncoding{.base = base, .variant = variant, .format = format};
  entry.mappingPath.clear();
  return true;
}

// An option error: what is wrong, then the usage line.
bool OptionError(FILE* out, const char* program, const std::string& problem) {
  std::fprintf(out, "%s\n", problem.c_str());
  PrintUsage(out, program);
  return false;
}

// Reads the options after the file; false after the usage line or the unknown option.
bool ParseOptions(int argc, char** argv, FILE* out, Options& options) {
  if (argc < 2) {
    PrintUsage(out, argv[0]);
    return false;
  }
  options.resourcePath = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    const bool valued = option == "-dir" || option == "-map" || option == "-enc";
    const char* form = option == "-dir"   ? "an output folder"
                       : option == "-map" ? "resID=mapping file name"
                                          : "resID=base-variant-format";
    if (option == "-noEsc") {
      options.utf8 = true;
    } else if (valued && i + 1 == argc) {
      return OptionError(out, argv[0], option + " needs a value: " + form);
    } else if (option == "-dir") {
      options.folder = argv[++i];
      options.folderGiven = true;
    } else if (valued) {
      const char* value = argv[++i];
      if (!(option == "-map" ? ParseMapValue(value, options) : ParseEncValue(value, options))) {
        return OptionError(out, argv[0],
                           option + " value \"" + value + "\" is not " + form +
                               " (a resource ID from -32768 to 32767)");
      }
    } else {
      std::fprintf(out, "unknown option: %s\n", option.c_str());
      return false;
    }
  }
  if (!options.folderGiven) {
    const size_t slash = options.resourcePath.rfind('/');
    options.folder = slash == std::string::npos ? "" : options.resourcePath.substr(0, slash + 1);
  }
  // An empty folder is the working folder (a "/" alone would be the root).
  if (options.folder.empty()) options.folder = "./";
  if (options.folder.back() != '/') options.folder += '/';
  return true;
}

// Why one place held no readable resource fork.
std::string ForkCause(platform::ForkPlace place, platform::ForkStatus status,
                      const std::string& path) {
  using platform::ForkStatus;
  const bool sidecar = place == platform::ForkPlace::kSidecar;
  const std::string where =
      sidecar ? "its sidecar \"" + platform::SidecarPath(path) + "\"" : std::string("the file");
  switch (status) {
    case ForkStatus::kNoFork:
    case ForkStatus::kNoFile:
      return sidecar ? "no sidecar \"" + platform::SidecarPath(path) + "\" holds a resource fork"
                     : "the file is empty";
    case ForkStatus::kMalformed:
      return sidecar ? where + " is damaged or holds no resource map"
                     : "the file is no resource map";
    default:
      return where + " cannot be read (" + (errno ? std::strerror(errno) : "input/output error") +
             ")";
  }
}

// Opens the resource fork: the sidecar, else the file's data fork as a resource map (the other
// way round for a .dfont); false with the cause.
bool OpenResourceFile(const std::string& path, int16_t& refNum, std::string& cause) {
  using platform::ForkPlace;
  using platform::ForkStatus;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    cause = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    cause = S_ISDIR(info.st_mode) ? "it is a folder" : "it is no regular file";
    return false;
  }
  const ForkPlace first = platform::DefaultForkPlace(path);
  const ForkPlace second = first == ForkPlace::kSidecar ? ForkPlace::kDataFork : ForkPlace::kSidecar;
  std::vector<std::string> causes;
  for (ForkPlace place : {first, second}) {
    errno = 0;
    const ForkStatus status =
        platform::ResourceFile::Open(path, place, platform::ResourcePermission::kRead, refNum);
    if (status == ForkStatus::kOk) return true;
    causes.push_back(ForkCause(place, status, path));
  }
  cause = causes[0] + ", and " + causes[1];
  return false;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

constexpr size_t kFileNameLimit = 255;
constexpr char kLayoutExtension[] = ".keylayout";
constexpr char kIconExtension[] = ".icns";

class Export {
 public:
  Export(const Options& options, platform::ResourceFile& file, FILE* out)
      : options_(options), file_(file), out_(out) {
    settings_.overrides = options.overrides;
    // What the run reads, which no output may replace: the resource file, its sidecar and the
    // mapping files.
    inputs_.push_back({options.resourcePath, "resource file"});
    inputs_.push_back({platform::SidecarPath(options.resourcePath), "resource fork of the resource file"});
    for (const auto& [id, entry] : options.overrides)
      if (!entry.mappingPath.empty()) inputs_.push_back({entry.mappingPath, "mapping file"});
  }

  // Converts every keyboard, then writes those that converted, each put in place whole; a
  // keyboard that could not be converted or written is said with the cause and fails the run. An
  // output that names a file the run reads ends the run before anything is written.
  int Run() {
    int status = kRunSucceeded;
    const size_t count = file_.Count(kolm::tag::KCHR);
    std::vector<Keyboard> keyboards;
    for (size_t index = 1; index <= count; ++index) {
      Keyboard keyboard;
      if (ReadKeyboard(*file_.GetIndexed(kolm::tag::KCHR, index), keyboard)) {
        keyboards.push_back(std::move(keyboard));
      } else {
        status = kRunFailed;
      }
    }
    std::vector<platform::RunFile> outputs;
    for (const Keyboard& keyboard : keyboards) {
      outputs.push_back({keyboard.LayoutPath(options_.folder), "layout file"});
      if (!keyboard.icons.empty()) outputs.push_back({keyboard.IconPath(options_.folder), "icon file"});
    }
    const std::string clash = platform::OutputNamingInput(outputs, inputs_);
    if (!clash.empty()) {
      std::fprintf(out_, "%s\n", clash.c_str());
      return kRunFailed;
    }
    for (const Keyboard& keyboard : keyboards) {
      if (!WriteKeyboard(keyboard)) status = kRunFailed;
    }
    return status;
  }

 private:
  // The name in the keyboard's encoding as UTF-8; bytes that do not convert become U+FFFD.
  std::string NameInUTF8(const std::string& bytes) const {
    std::u16string units, one;
    for (unsigned char c : bytes) {
      units += settings_.Decode(&c, 1, one) && !one.empty() ? one : std::u16string(1, 0xFFFD);
    }
    std::string utf8;
    return platform::UTF16ToUTF8(units.data(), units.size(), utf8) ? utf8 : bytes;
  }

  // The name as it can be shown before any encoding was chosen.
  static std::string RomanName(const std::string& bytes) {
    std::u16string units;
    std::string utf8;
    if (platform::MacEncodingToUTF16(0, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size(), units) &&
        platform::UTF16ToUTF8(units.data(), units.size(), utf8)) {
      return utf8;
    }
    return bytes;
  }

  // The stem of the keyboard's files: the name without blanks, made safe, and apart from every
  // earlier keyboard's.
  std::string FileStem(const std::string& name, int16_t id) {
    const std::string suffix = "-" + std::to_string(id);
    const size_t limit = kFileNameLimit - (sizeof kLayoutExtension - 1) - suffix.size();
    std::string stem = platform::SafeFileName(WithoutBlanks(name), limit);
    if (stems_.count(stem)) stem += suffix;
    while (stems_.count(stem)) stem += "_";
    stems_.insert(stem);
    return stem;
  }

  bool Parse(const platform::Resource& resource, KeyboardConversion& conversion,
             const std::string& name) {
    std::string problem;
    bool ok = ParseKchr(resource.data, conversion.kchr, problem);
    if (ok) {
      if (const platform::Resource* itlk = file_.Get(kolm::tag::itlk, resource.id)) {
        ok = ParseItlk(itlk->data, conversion.itlk, problem);
      }
    }
    if (!ok) {
      std::fprintf(out_, "KCHR %s (ID = %d) is damaged: %s; skipped\n", name.c_str(),
                   resource.id, problem.c_str());
    }
    return ok;
  }

  // A keyboard converted: its name, its files' stem, its layout document and its icons.
  struct Keyboard {
    std::string name;
    std::string stem;
    std::string layout;
    std::vector<uint8_t> icons;  // none when empty

    std::string LayoutPath(const std::string& folder) const {
      return folder + stem + kLayoutExtension;
    }
    std::string IconPath(const std::string& folder) const { return folder + stem + kIconExtension; }
  };

  // Chooses the keyboard's encoding, reads and converts it; false after the message saying why
  // it was skipped.
  bool ReadKeyboard(const platform::Resource& resource, Keyboard& keyboard) {
    const int16_t id = resource.id;
    std::string problem;
    if (!settings_.Choose(id, problem)) {
      std::fprintf(out_, "Could not create encoding converter for %s: %s\n",
                   RomanName(resource.name).c_str(), problem.c_str());
      return false;
    }
    keyboard.name = NameInUTF8(resource.name);
    KeyboardConversion conversion;
    if (!Parse(resource, conversion, keyboard.name)) return false;
    std::fprintf(out_, "KCHR: %s (ID = %d); encoding: %s\n", keyboard.name.c_str(), id,
                 DescribeEncoding(settings_.current).c_str());
    if (!ConvertKeyboardResource(conversion, keyboard, id)) return false;
    keyboard.icons = IconFamily(id);
    keyboard.stem = FileStem(keyboard.name, id);
    return true;
  }

  // Converts the keyboard and writes its XML into memory; false after the problems that ended
  // the conversion early, which leave the keyboard unwritten.
  bool ConvertKeyboardResource(KeyboardConversion& conversion, Keyboard& keyboard, int16_t id) {
    const bool ok = ConvertKeyboard(conversion, settings_);
    for (const std::string& line : conversion.problems) std::fprintf(out_, "%s\n", line.c_str());
    if (!ok) {
      std::fprintf(out_, "KCHR %s (ID = %d) did not convert whole; not written\n",
                   keyboard.name.c_str(), id);
      return false;
    }
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (!memory) {
      std::fprintf(out_, "KCHR %s (ID = %d) could not be written into memory: %s\n",
                   keyboard.name.c_str(), id, std::strerror(errno));
      return false;
    }
    WriteKeyLayout(memory, conversion, keyboard.name, id, settings_.script, settings_.current,
                   {.utf8 = options_.utf8, .date = date_}, out_);
    std::fclose(memory);
    keyboard.layout.assign(buffer, size);
    std::free(buffer);
    return true;
  }

  std::vector<uint8_t> IconFamily(int16_t id) {
    const auto data = [&](uint32_t type) -> const std::vector<uint8_t>* {
      const platform::Resource* icon = file_.Get(type, id);
      return icon ? &icon->data : nullptr;
    };
    const auto* mask = data(kolm::tag::kcs_);
    const auto* four = data(kolm::tag::kcs4);
    const auto* eight = data(kolm::tag::kcs8);
    if (!mask && !four && !eight) return {};
    if (!mask) std::fputs("No 'kcs#' resource, generating simple 1-bit mask\n", out_);
    return BuildIconFamily(mask, four, eight);
  }

  // Writes the keyboard's files beside their targets and puts them in place only when all were
  // written; false after the message naming the file and the cause.
  bool WriteKeyboard(const Keyboard& keyboard) {
    platform::OutputFile layout, icons;
    const std::string layoutPath = keyboard.LayoutPath(options_.folder);
    const std::string iconPath = keyboard.IconPath(options_.folder);
    const auto fail = [&](const char* what, const std::string& path, std::string reason) {
      std::fprintf(out_, "Could not %s for %s (\"%s\": %s)\n", what, keyboard.name.c_str(),
                   path.c_str(), reason.c_str());
      return false;
    };
    std::string reason;
    if (!Write(layout, layoutPath, keyboard.layout.data(), keyboard.layout.size(), reason)) {
      return fail("open output file", layoutPath, reason);
    }
    if (!keyboard.icons.empty() &&
        !Write(icons, iconPath, keyboard.icons.data(), keyboard.icons.size(), reason)) {
      return fail("write icon file", iconPath, reason);
    }
    errno = 0;
    if (!layout.Commit()) return fail("write layout file", layoutPath, std::strerror(errno));
    if (!keyboard.icons.empty() && !icons.Commit()) {
      return fail("write icon file", iconPath, std::strerror(errno));
    }
    return true;
  }

  // Opens an output beside path and writes the bytes into it; false with the reason.
  static bool Write(platform::OutputFile& file, const std::string& path, const void* bytes,
                    size_t size, std::string& reason) {
    errno = 0;
    const platform::SafeStatus status = file.Open(path);
    if (status != platform::SafeStatus::kOk) {
      reason = errno != 0 ? std::strerror(errno) : platform::SafeStatusText(status);
      return false;
    }
    if (std::fwrite(bytes, 1, size, file.stream()) != size) {
      reason = std::strerror(errno);
      return false;
    }
    return true;
  }

  const Options& options_;
  platform::ResourceFile& file_;
  FILE* out_;
  std::vector<platform::RunFile> inputs_;
  EncodingSettings settings_;
  std::set<std::string> stems_;
  const std::string date_ = CommentDate();
};

}  // namespace

int RunKchrExport(int argc, char** argv, FILE* out) {
  Options options;
  if (!ParseOptions(argc, argv, out, options)) return kUsageStatus;
  int16_t refNum = 0;
  std::string cause;
  if (!OpenResourceFile(options.resourcePath, refNum, cause)) {
    std::fprintf(out, "unable to open res file %s: %s\n", options.resourcePath.c_str(),
                 cause.c_str());
    return kRunFailed;
  }
  platform::ResourceFile& file = *platform::ResourceFile::Find(refNum);
  int status = kRunSucceeded;
  if (file.Count(kolm::tag::KCHR) == 0) {
    std::fprintf(out, "The file %s contains no KCHR resources, exiting",
                 options.resourcePath.c_str());
  } else {
    status = Export(options, file, out).Run();
  }
  platform::ResourceFile::Close(refNum, false);
  std::fflush(out);
  return status;
}

}  // namespace kchr
