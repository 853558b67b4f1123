// The run of kchrexport: its command line, the resource file's 'KCHR' resources in index order,
// each keyboard's encoding, output names kept inside the output folder and apart from each
// other, and the files written through the platform's safe files.
#include "KchrExport.h"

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

// Reads the options after the file; false after the usage line or the unknown option.
bool ParseOptions(int argc, char** argv, FILE* out, Options& options) {
  if (argc < 2) {
    PrintUsage(out, argv[0]);
    return false;
  }
  options.resourcePath = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "-noEsc") {
      options.utf8 = true;
    } else if (option == "-dir" && hasValue) {
      options.folder = argv[++i];
      options.folderGiven = true;
    } else if (option == "-map" && hasValue) {
      if (!ParseMapValue(argv[++i], options)) {
        PrintUsage(out, argv[0]);
        return false;
      }
    } else if (option == "-enc" && hasValue) {
      if (!ParseEncValue(argv[++i], options)) {
        PrintUsage(out, argv[0]);
        return false;
      }
    } else if (option == "-dir" || option == "-map" || option == "-enc") {
      PrintUsage(out, argv[0]);  // the option's value is missing
      return false;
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

// Opens the resource fork: the sidecar, else the file's data fork as a resource map.
bool OpenResourceFile(const std::string& path, int16_t& refNum) {
  using platform::ForkPlace;
  const ForkPlace first = platform::DefaultForkPlace(path);
  const ForkPlace second = first == ForkPlace::kSidecar ? ForkPlace::kDataFork : ForkPlace::kSidecar;
  for (ForkPlace place : {first, second}) {
    if (platform::ResourceFile::Open(path, place, platform::ResourcePermission::kRead, refNum) ==
        platform::ForkStatus::kOk) {
      return true;
    }
  }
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

  int Run() {
    int status = kRunSucceeded;
    const size_t count = file_.Count(kolm::tag::KCHR);
    for (size_t index = 1; index <= count; ++index) {
      if (!ExportKeyboard(*file_.GetIndexed(kolm::tag::KCHR, index))) status = kRunFailed;
    }
    // The files are put in place only when every keyboard was exported, so a keyboard that
    // failed leaves every file as it was; a file that cannot be put in place ends the run, and
    // the files put in place before it stay.
    for (Written& written : written_) {
      if (status != kRunSucceeded) break;
      if (!written.file->Commit()) {
        std::fprintf(out_, "Could not write %s: %s\n", written.what.c_str(), std::strerror(errno));
        status = kRunFailed;
      }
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

  bool ExportKeyboard(const platform::Resource& resource) {
    const int16_t id = resource.id;
    std::string problem;
    if (!settings_.Choose(id, problem)) {
      std::fprintf(out_, "Could not create encoding converter for %s: %s\n",
                   RomanName(resource.name).c_str(), problem.c_str());
      return false;
    }
    const std::string name = NameInUTF8(resource.name);
    KeyboardConversion conversion;
    if (!Parse(resource, conversion, name)) return false;

    const std::string stem = FileStem(name, id);
    platform::OutputFile* layout =
        OpenOutput(options_.folder + stem + kLayoutExtension, "layout file",
                   "output file for " + name, "Could not open output file for " + name);
    if (!layout) return false;
    std::fprintf(out_, "KCHR: %s (ID = %d); encoding: %s\n", name.c_str(), id,
                 DescribeEncoding(settings_.current).c_str());
    bool ok = ConvertKeyboardResource(conversion, name, id, layout->stream());
    return WriteIconFamily(id, stem, name) && ok;
  }

  // A new output, written beside its target and put in place by Run; null when it cannot be
  // opened, said once: the refusal when the output names a file the run reads, else failure.
  platform::OutputFile* OpenOutput(const std::string& path, const char* role, std::string what,
                                   const std::string& failure) {
    const std::string clash = platform::OutputNamingInput({{path, role}}, inputs_);
    if (!clash.empty()) {
      std::fprintf(out_, "%s\n", clash.c_str());
      return nullptr;
    }
    auto file = std::make_unique<platform::OutputFile>();
    if (file->Open(path) != platform::SafeStatus::kOk) {
      std::fprintf(out_, "%s\n", failure.c_str());
      return nullptr;
    }
    written_.push_back({std::move(file), std::move(what)});
    return written_.back().file.get();
  }

  // Converts the keyboard and writes its XML, also after a problem (printed) that ended the
  // conversion early; false then.
  bool ConvertKeyboardResource(KeyboardConversion& conversion, const std::string& name,
                               int16_t id, FILE* file) {
    const bool ok = ConvertKeyboard(conversion, settings_, out_);
    for (const std::string& line : conversion.problems) std::fprintf(out_, "%s\n", line.c_str());
    WriteKeyLayout(file, conversion, name, id, settings_.script, settings_.current,
                   {.utf8 = options_.utf8, .date = date_}, out_);
    return ok;
  }

  bool WriteIconFamily(int16_t id, const std::string& stem, const std::string& name) {
    const auto data = [&](uint32_t type) -> const std::vector<uint8_t>* {
      const platform::Resource* icon = file_.Get(type, id);
      return icon ? &icon->data : nullptr;
    };
    const auto* mask = data(kolm::tag::kcs_);
    const auto* four = data(kolm::tag::kcs4);
    const auto* eight = data(kolm::tag::kcs8);
    if (!mask && !four && !eight) return true;
    if (!mask) std::fputs("No 'kcs#' resource, generating simple 1-bit mask\n", out_);
    const std::vector<uint8_t> family = BuildIconFamily(mask, four, eight);
    const std::string failure = "Could not write icon file for " + name;
    platform::OutputFile* icons = OpenOutput(options_.folder + stem + kIconExtension, "icon file",
                                             "icon file for " + name, failure);
    if (!icons) return false;
    if (std::fwrite(family.data(), 1, family.size(), icons->stream()) != family.size()) {
      std::fprintf(out_, "%s\n", failure.c_str());
      return false;
    }
    return true;
  }

  // An output made and not yet put in place, and how a failure names it.
  struct Written {
    std::unique_ptr<platform::OutputFile> file;
    std::string what;
  };

  const Options& options_;
  platform::ResourceFile& file_;
  FILE* out_;
  std::vector<platform::RunFile> inputs_;
  std::vector<Written> written_;
  EncodingSettings settings_;
  std::set<std::string> stems_;
  const std::string date_ = CommentDate();
};

}  // namespace

int RunKchrExport(int argc, char** argv, FILE* out) {
  Options options;
  if (!ParseOptions(argc, argv, out, options)) return kUsageStatus;
  int16_t refNum = 0;
  if (!OpenResourceFile(options.resourcePath, refNum)) {
    std::fprintf(out, "unable to open res file %s\n", options.resourcePath.c_str());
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
