// linegauge: the command line and the checks of its operands.
#include "LineGauge.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>

#include "Kolm.h"
#include "SafeFiles.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace linegauge {
namespace {

// Turns the command line into a run: the options fill one Options value, then the operands go in
// order through the input check to the scan, the XML test cases or the text scripts until one
// gives a nonzero status. Text goes to standard output or to the -o log, which is committed only
// when the final status is 0. The font shelf behind the measuring answers by ID, family, style or
// PostScript name; it remembers failed lookups as well as good ones, and its name and default
// lookups record the fonts they find by ID, so that opening these later needs no listing of the
// installed fonts.
constexpr char kToolVersion[] = "1.1d1e9";

void PrintLineGaugeVersion(const char* name) {
  std::fprintf(stderr, "%s, version %s, %s\n", name, kToolVersion, KolmVersion());
}

void PrintUsage(const char* name) {
  PrintLineGaugeVersion(name);
  std::fprintf(stderr, "Usage:  %s [-AcfghOpPuvV] [-o log file] inputfile(s)\n", name);
  std::fputs(
      "Options:\n"
      "\t-A Use Lorvane (the default is Pennrow)\n"
      "\t-c Include the characters on each line in Lorvane output\n"
      "\t-f Include glyph flags in Lorvane output (-g must also be set)\n"
      "\t-g Include the glyphs on each line in Lorvane output\n"
      "\t-h Output this message\n"
      "\t-o A file in which to log general output\n"
      "\t-O Include glyph offsets in Lorvane output (-g must also be set)\n"
      "\t-p Include glyph PostScript names (if available) in Lorvane output (-g must also be set)\n"
      "\t-P Include glyph positions in Lorvane output (-g must also be set)\n"
      "\t-u Include Unicode character names with Lorvane output (-c must also be set)\n"
      "\t-v Verbose operation, additional data is output to stderr\n"
      "\t-V Output the tool's version to stdout\n",
      stderr);
}

}  // namespace

// An empty defaultID_ means not asked yet, while a stored 0 means asked and none found, so a
// failed search is not repeated.
uint32_t FontShelf::DefaultID() {
  if (!defaultID_) {
    kolm::platform::InstalledFont font;
    defaultID_ = kolm::platform::DefaultInstalledFont(font) ? font.id : 0;
    if (*defaultID_ != 0) known_.emplace(font.id, font);
  }
  return *defaultID_;
}

// The size is part of the key: one face at 12 and at 24 points takes two of the kShelfFaces
// places.
ShelfFont FontShelf::Open(const kolm::platform::InstalledFont& font, int32_t pointSize) {
  auto key = std::make_tuple(font.path, font.faceIndex, pointSize);
  if (const auto open = open_.find(key); open != open_.end()) return open->second;
  // A script may name any number of sizes: past a few faces the shelf starts again. A font
  // handed out may still be in use (an outer test case measures after its nested ones have
  // asked for other sizes): its holder keeps it open.
  if (open_.size() >= kShelfFaces) open_.clear();
  // The entry exists, as null, before the face is opened; a null result stays in it, and the find
  // above then returns that null on the next request.
  auto& opened = open_[std::move(key)];
  opened = kolm::platform::LayoutFont::Open(font.path, font.faceIndex, pointSize);
  return opened;
}

// The pointer goes into known_. It stays good while the shelf lives, because std::map does not
// move its nodes and nothing here erases from this map.
const kolm::platform::InstalledFont* FontShelf::Known(uint32_t id) {
  if (!known_.contains(id) && !listed_) {
    // Set once for the whole run: a second unknown ID gets null from the lookup below without
    // another listing.
    listed_ = true;
    // emplace leaves an ID already met as it is, so pointers given out earlier still see the same
    // font.
    for (kolm::platform::InstalledFont& font : kolm::platform::ListInstalledFonts())
      known_.emplace(font.id, std::move(font));
  }
  const auto found = known_.find(id);
  return found == known_.end() ? nullptr : &found->second;
}

ShelfFont FontShelf::Installed(uint32_t id, int32_t pointSize) {
  if (id == 0) id = DefaultID();
  const kolm::platform::InstalledFont* font = Known(id);
  return font ? Open(*font, pointSize) : nullptr;
}

// The 0 is resolved before the key is made, so the default font asked for as 0 and by its own ID
// shares one entry.
ShelfFont FontShelf::Styled(uint32_t id, bool bold, bool italic, int32_t pointSize) {
  if (id == 0) id = DefaultID();
  // A new entry starts empty and stays so when the lookup fails; every later call then goes
  // straight to the unstyled font.
  auto [at, added] = styled_.try_emplace(std::make_tuple(id, bold, italic));
  if (added) {
    const kolm::platform::InstalledFont* plain = Known(id);
    kolm::platform::InstalledFont styled;
    if (plain && kolm::platform::StyledInstalledFont(*plain, bold, italic, styled))
      at->second = styled;
  }
  return at->second ? Open(*at->second, pointSize) : Installed(id, pointSize);
}

// A family without plain members keeps the 0 set here, and 0 is also what Installed takes for the
// default font: a caller must test for it before using the result as an ID.
uint32_t FontShelf::FamilyNumber(const std::string& family) {
  auto [at, added] = families_.try_emplace(family, 0);
  std::vector<kolm::platform::InstalledFont> members;
  if (added && kolm::platform::PlainMembersOfFamily(family, members) && !members.empty()) {
    at->second = members.front().id;
    known_.emplace(members.front().id, members.front());
  }
  return at->second;
}

uint32_t FontShelf::ByPostScriptName(const std::string& name) {
  auto [at, added] = postScriptNames_.try_emplace(name, 0);
  kolm::platform::InstalledFont font;
  if (added && kolm::platform::FindInstalledFontByPostScriptName(name, font)) {
    at->second = font.id;
    known_.emplace(font.id, font);
  }
  return at->second;
}

// Built at the first call and shared by all operands, so fonts found for one script serve the
// next. The maps have no lock: callers must stay on one thread.
FontShelf& Fonts() {
  static FontShelf shelf;
  return shelf;
}

bool CheckInputPath(const std::string& path, bool verbose) {
  KolmFSRef reference;
  if (CheckFontPath(path.c_str(), &reference, true, verbose, stderr) != 0) return false;
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSRefToFontList(&reference, 1, &count, &usn);
  // Here failure is the good outcome: a file that yields no font list is accepted as text.
  if (usn.code != 0 || list == nullptr) return true;
  USNBlock scratch;
  ClearUSN(&scratch);
  KolmDisposeFontList(list, count, &scratch);
  std::fprintf(stderr, "##### ERROR:  %s is a font file, not a text file; aborting.\n",
               path.c_str());
  return false;
}

// The scan is tested before the XML choice, so -l wins over -A; the operand is then only checked,
// not measured.
int ProcessInput(const std::string& path, const Options& options) {
  if (!CheckInputPath(path, options.verbose)) {
    std::fprintf(stderr, "##### ERROR:  %s does not appear to be a valid input file; aborting.\n",
                 path.c_str());
    return 1;
  }
  if (options.scan) return ScanFallbackFont(options);
  if (options.xml) return RunXMLTestCases(path, options);
  return OpenScript(path, options);
}

// For example -512 has the low byte 0 and becomes 1, while -50 has the low byte 206 and passes
// unchanged.
int ExitStatus(int status) { return status < 0 && (status & 0xFF) == 0 ? 1 : status; }

int RunLineGauge(int argc, char** argv) {
  const char* name = GetBaseName(argv[0] ? argv[0] : "linegauge");
  Options options;
  kolm::platform::OutputFile log;
  bool help = false, version = false, failed = false;
  constexpr char kLetters[] = ":Acfghlo:OpPuvV";
  // The log must not name a script or document the run reads: refused before anything is
  // opened.
  if (CommandLineOutputNamesAnInput(argc, argv, kLetters, {{'o', true, "log file"}}, "input file"))
    return 1;
  // Silences getopt's own messages; the cases below report instead.
  opterr = 0;
  // In glibc, 0 rather than 1 makes getopt start afresh and drop any state left by an earlier
  // scan.
  optind = 0;
  int option;
  // The leading ':' tells an option without its value apart from an unknown one.
  while (!failed && (option = getopt(argc, argv, kLetters)) != -1) {
    switch (option) {
      case 'A': options.xml = true; break;
      case 'c': options.characters = true; break;
      case 'f': options.glyphFlags = true; break;
      case 'g': options.glyphs = true; break;
      case 'h': help = true; break;
      case 'l': options.scan = true; break;
      case 'O': options.offsets = true; break;
      case 'p': options.glyphNames = true; break;
      case 'P': options.positions = true; break;
      case 'u': options.charNames = true; break;
      case 'v': options.verbose = true; break;
      case 'V': version = true; break;
      case 'o':
        // With several -o options the last one counts: the log opened before is given up first.
        log.Abandon();
        if (log.Open(optarg) != kolm::platform::SafeStatus::kOk) {
          std::fprintf(stderr, "#### ERROR:  Cannot open log file \"%s\"\n", optarg);
          failed = true;
        }
        break;
      case ':':
        kolm::tools::ReportMissingOptionValue(optopt);
        failed = true;
        break;
      default:
        kolm::tools::ReportUnknownOption(optopt);
        failed = true;
        break;
    }
  }
  if (log.is_open()) options.log = log.stream();
  const bool operands = optind < argc;
  // Printing the usage does not end the run: with -h, operands are still processed.
  if (help || (!operands && !options.scan)) PrintUsage(name);
  if (version) PrintLineGaugeVersion(name);
  int status = failed ? 1 : 0;
  if (options.scan && !operands) {
    status = ScanFallbackFont(options);
    if (status == 1)
      std::fputs("##### ERROR:  Aborting after failure to test Finistro font\n", stderr);
  } else if (!failed) {
    for (int i = optind; i < argc && status == 0; ++i) {
      status = ProcessInput(argv[i], options);
      // A negative code also ends the loop, but without this message.
      if (status == 1) {
        std::fprintf(stderr, "##### ERROR:  Aborting after failure to process \"%s\".\n", argv[i]);
      }
    }
  }
  status = ExitStatus(status);
  // A run that failed leaves the old log as it was.
  if (log.is_open() && status != 0) {
    log.Abandon();
  } else if (log.is_open() && !log.Commit()) {
    std::fprintf(stderr, "##### ERROR:  The log could not be written (%s)\n", std::strerror(errno));
    status = 1;
  }
  return status;
}

}  // namespace linegauge
