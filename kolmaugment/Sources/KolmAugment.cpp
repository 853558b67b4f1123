// kolmaugment: the command line, the choice of fonts in a font file, one run of the multiscript
// enabler per chosen font and the new 'cmap' mappings of the glyphs an XML ADD file adds.
#include "KolmAugment.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "AugmentMessages.h"
#include "FontFiles.h"
#include "FontNames.h"
#include "KolmCodes.h"
#include "SafeFiles.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace kolmaugment {

namespace {

constexpr char kToolVersion[] = "1.1d1e5";
constexpr char kOptions[] = "aA:cdDe:f:hi:I:j:lm:n:o:O:vV";
// The -f name's buffer held 1023 characters and its end.
constexpr size_t kMaxFontNameLength = 1023;
constexpr uint16_t kNoGlyph = 0xFFFF;

void SetCode(USNBlock* usn, int32_t code) { kolm::tools::SetError(usn, code, "", 0); }

// The first message a library delivered through the block's error callback: the text of the
// library where the failure arose (the adder's, the compiler's), before its callers put it into
// their own codes.
struct FirstMessage {
  USNBlock* usn = nullptr;
  std::string text;
};

int32_t KeepFirstMessage(intptr_t refCon, const unsigned char*, uint32_t) {
  auto* first = reinterpret_cast<FirstMessage*>(refCon);
  const unsigned char* message = first->usn->message;
  if (first->text.empty()) first->text.assign(reinterpret_cast<const char*>(message + 1), message[0]);
  return 0;
}

// After a framework call: false when it succeeded or failed with a code the tool ignores (the
// block is clear again, and so is its first message); else the tool's code is in the block.
bool FrameworkFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  MapFrameworkStatus(usn);
  if (usn->code == 0 && usn->errorProc == KeepFirstMessage)
    reinterpret_cast<FirstMessage*>(usn->errorRefCon)->text.clear();
  return usn->code != 0;
}

// Reports the block's failure (first error wins) and gives the file's result.
int Failed(USNBlock* usn, CodeDomain domain = CodeDomain::kTool) {
  std::fflush(stdout);
  const std::string* own = nullptr;
  if (usn->errorProc == KeepFirstMessage) own = &reinterpret_cast<FirstMessage*>(usn->errorRefCon)->text;
  ReportError(usn, domain, own ? *own : std::string());
  return 1;
}

// The options' file slots, copied into the parameter block in its order.
void FillParameterBlock(const AugmentSettings& settings, const KolmFSSpec& fontFile,
                        const KolmFSSpec& addList, EMFEnablerContext& context) {
  context.fontFile = fontFile;
  context.addListFile = addList;
  context.glyphNamesFile = settings.nameList;
  context.spareFile1 = settings.spareFile1;
  context.spareFile2 = settings.spareFile2;
  context.morphInputFile = settings.morphInputFile;
  context.justificationInputFile = settings.justificationFile;
  context.analysisOutputFile = settings.analysisOutputFile;
  context.flags = StepFlags(settings);
}

// The family resource ID and style of a font by its kind; false for a kind the enabler cannot
// take.
bool SetFamily(const KolmFontListEntry& entry, EMFEnablerContext& context) {
  switch (entry.kind) {
    case kKolmEntryDataForkFont:
      context.familyResourceID = -1;
      context.familyStyle = 0;
      return true;
    case kKolmEntrySuitcaseMemory:
    case kKolmEntrySuitcaseFile:
      context.familyResourceID = entry.u.suitcase.familyID;
      context.familyStyle = entry.u.suitcase.style;
      return true;
    default:
      return false;
  }
}

// Enables one font: its XML ADD file converted, the enabler run, then the new mappings added.
bool EnableFont(const AugmentSettings& settings, const KolmFSSpec& fontFile,
                const KolmFontListEntry& entry, USNBlock* usn, CodeDomain& domain) {
  KmemHandle font = entry.font;
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (FrameworkFailed(usn)) return false;
  TemporaryAddList temporary;
  AddList addList;
  KolmFSSpec addListFile = settings.addList;
  const bool withXML = !settings.xmlAddFile.empty();
  if (withXML && !ConvertXMLAddFile({settings.xmlAddFile, settings.verbose, settings.log},
                                    glyphCount, temporary, addListFile, addList, usn)) {
    return false;
  }
  EMFEnablerContext context{};
  context.font = font;
  FillParameterBlock(settings, fontFile, addListFile, context);
  if (!SetFamily(entry, context)) {
    SetCode(usn, kEMFErrInternal);
    return false;
  }
  if (settings.verbose) std::fputs("About to call EnableMultiscriptFont\n", settings.log);
  EnableMultiscriptFont(&context, usn);
  if (withXML) {
    const int removed = temporary.Remove();
    if (settings.verbose) {
      std::fprintf(settings.log, "Deleting the temporary add file returned a value of %d\n", removed);
    }
  }
  if (usn->code != 0) {
    // The morph compiler's codes come through in the framework's list; every other code is
    // the enabler's own and is reported as it stands.
    if (!context.compilerCodePassedOn) {
      domain = CodeDomain::kEnabler;
      return false;
    }
    if (FrameworkFailed(usn)) return false;
  }
  if (!withXML) return true;
  std::vector<KolmCGEntry> entries;
  if (!CheckNewMappings(font, addList.mappings, entries, usn)) return false;
  KolmAppendUnicodeCMAPFromCG(font, entries.data(), uint32_t(entries.size()), usn);
  return !FrameworkFailed(usn);
}

}  // namespace

uint32_t StepFlags(const AugmentSettings& settings) {
  uint32_t flags = kEMFMorphOption2;
  if (settings.standardAnalyses) flags |= kEMFRunAnalysis;
  if (settings.justificationFile.path[0] != '\0') flags |= kEMFMakeJust;
  if (settings.fontDescriptor) flags |= kEMFMakeFdsc;
  if (settings.smallLookups) flags |= kEMFSmallestLookups;
  if (settings.checks) flags |= kEMFDoChecks;
  return flags;
}

void PrintUsage(const char* name) {
  PrintVersion(name, kToolVersion);
  std::printf("Usage:  %s [-acDhlvV] [-A XML ADD file] [-f Font name] [-j JIF] [-m MIF] "
              "[-o progress output] fontfile\n",
              name);
  std::fputs(
      "Options:\n"
      "\t-a Perform the same actions on all the fonts in the file\n"
      "\t-A Use the indicated file as an XML ADD file for the font\n"
      "\t-c Do a set of miscellaneous checks on the fonts in the field:\n"
      "\t\tUpdate the 'kern' table (if any) to the current format\n"
      "\t\tFix overlapping and empty names in the 'name' table\n"
      "\t\tFix any problems with the PostScript name in the 'name' table\n"
      "\t\tFix any problems with the flags in the 'head' table\n"
      "\t\tIf -D is also specified, then add a 'fdsc' (font descriptor) table\n"
      "\t-D If -c is also specified, then add a 'fdsc' (font descriptor) table\n"
      "\t-f The name of the font within the font file to enhance\n"
      "\t-h Output this message\n"
      "\t-j Add a justification ('just') table from the indicated JIF\n"
      "\t-l Use the smallest possible class lookup tables in any 'morx' table generated\n"
      "\t-m A MIF to use in generating a 'morx' table\n"
      "\t-n Use the indicated file as a NAME file for the font(s)\n"
      "\t-o A log file in which to record actions\n"
      "\t-v Verbose operation, additional data is output\n"
      "\t-V Output the tool's version to stdout\n"
      "\n"
      "NOTE:  If the font file has more than one font on it,\n"
      "\teither the -a or -f options *must* be used\n",
      stdout);
}

int32_t PrintProgressText(intptr_t refCon, const unsigned char* text, uint32_t length) {
  std::fprintf(reinterpret_cast<FILE*>(refCon), "%.*s", int(length), text);
  return 0;
}

bool CheckNewMappings(KmemHandle font, const std::vector<NewMapping>& mappings,
                      std::vector<KolmCGEntry>& entries, USNBlock* usn) {
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (FrameworkFailed(usn)) return false;
  KolmPostLookupHandle lookup = KolmNewPostLookupHandle(font, usn);
  if (FrameworkFailed(usn)) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < mappings.size(); ++i) {
    const NewMapping& mapping = mappings[i];
    // The glyph is found by its name: the enabler may add glyphs of its own before those of the
    // Add List, so a position in the list does not tell the glyph.
    const uint16_t glyph = lookup ? KolmFindGlyphFromPostLookup(lookup, mapping.glyphName.c_str(), usn)
                                  : kNoGlyph;
    if (FrameworkFailed(usn)) {
      ok = false;
    } else if (glyph == kNoGlyph) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "##### ERROR:  New character #%d (U+%04X) names the glyph \"%s\", which the font "
                   "does not have!\n",
                   int(i), unsigned(mapping.character), mapping.glyphName.c_str());
      SetCode(usn, kAugmentNewCharacterWithoutGlyph);
      ok = false;
    } else if (glyph >= glyphCount) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "##### ERROR:  New character #%d (U+%04X) maps to glyph %d, which exceeds the "
                   "font limit of %d!\n",
                   int(i), unsigned(mapping.character), int(glyph), int(glyphCount));
      SetCode(usn, kAugmentNewCharacterWithoutGlyph);
      ok = false;
    } else {
      entries.push_back({mapping.character, glyph});
    }
  }
  USNBlock scratch;
  ClearUSN(&scratch);
  if (lookup) KolmDisposePostLookupHandle(lookup, &scratch);
  return ok;
}

int AugmentFontFile(const char* path, const AugmentSettings& settings) {
  USNBlock usn;
  ClearUSN(&usn);
  FirstMessage first{&usn, {}};
  usn.errorProc = KeepFirstMessage;
  usn.errorRefCon = reinterpret_cast<intptr_t>(&first);
  if (settings.verbose) {
    usn.progressProc = PrintProgressText;
    usn.progressRefCon = reinterpret_cast<intptr_t>(settings.log);
    std::fprintf(settings.log, "Enhancing \"%s\"\n", path);
  }
  KolmFSSpec fontFile{};
  if (CheckFontPath(path, &fontFile, true, settings.verbose, settings.log) != 0) return 1;
  uint32_t count = 0;
  KolmFontList list = KolmFSSpecToFontList(&fontFile, 0, &count, &usn);
  // A file in which no font opens is a failure, not a file with nothing to do. The framework
  // refuses a file of no font kind it knows as a bad parameter.
  if (usn.code == kErrNoTrueTypeInSuitcase || usn.code == kErrBadParameter ||
      (usn.code == 0 && count == 0)) {
    USNBlock scratch;
    ClearUSN(&scratch);
    if (list) KolmDisposeFontList(list, count, &scratch);
    SetCode(&usn, kEMFErrNotTrueType);
    return Failed(&usn);
  }
  if (FrameworkFailed(&usn)) return Failed(&usn);
  kolm::tools::OpenFontList fonts(list, count);
  // The fonts of a collection are opened read-only: the file is refused before anything is
  // tried, and before a choice among its fonts is asked for.
  for (uint32_t i = 0; i < count; ++i) {
    if (fonts.entry(i)->readOnly) {
      kolm::tools::SetError(&usn, kEMFErrReadOnlyFont, "", 0,
                            "the fonts of a collection cannot be changed");
      return Failed(&usn);
    }
  }

  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    names.push_back(kolm::tools::FullNameUTF8(fonts.font(i), &usn));
    if (FrameworkFailed(&usn)) return Failed(&usn);
  }
  if (count >= 2 && !settings.allFonts && settings.fontName.empty()) {
    std::fflush(stdout);
    std::fputs("##### ERROR: The font file has more than one font, and neither the -a nor -f option "
               "was used!\n"
               "Please use the -a option, or specify one of the following fonts with the -f option:\n",
               stderr);
    for (const std::string& name : names) std::fprintf(stderr, "\t'%s'\n", name.c_str());
    return 1;
  }
  // A font named with -f must have that name, also when it is the file's only font.
  auto handled = [&](uint32_t i) {
    if (settings.allFonts) return true;
    return settings.fontName.empty() ? count == 1 : names[i] == settings.fontName;
  };
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) any = any || handled(i);
  if (!any) {
    std::fflush(stdout);
    kolm::tools::ReportNoFontNamed(names, settings.fontName);
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!handled(i)) continue;
    CodeDomain domain = CodeDomain::kTool;
    if (!EnableFont(settings, fontFile, *fonts.entry(i), &usn, domain)) return Failed(&usn, domain);
  }
  if (!fonts.SaveAndClose(&usn)) {
    MapFrameworkStatus(&usn);
    if (usn.code == 0) SetCode(&usn, kEMFErrFile);
    return Failed(&usn);
  }
  return 0;
}

namespace {

// -e names a file no step writes: it must exist and open, and is left as it is.
bool CheckAnalysisFile(const char* path, KolmFSSpec& slot, bool verbose, FILE* log) {
  if (CheckFontPath(path, &slot, true, verbose, log) != 0) return false;
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::fprintf(stderr, "#### ERROR:  Cannot open analysis file \"%s\"\n", path);
    return false;
  }
  ::close(descriptor);
  return true;
}

}  // namespace

int RunKolmAugment(int argc, char** argv) {
  const char* name = GetBaseName(argv[0]);
  AugmentSettings settings;
  kolm::platform::OutputFile logFile;
  std::string logPath;
  bool failed = false, help = false, version = false;
  // The log must not name a file the run reads: refused before anything is opened.
  if (CommandLineOutputNamesAnInput(argc, argv, kOptions,
                                    {{'o', true, "log file"}, {'A', false, "XML ADD file"},
                                     {'O', false, "add list file"}, {'n', false, "NAME file"},
                                     {'i', false, "input file"}, {'I', false, "input file"},
                                     {'m', false, "MIF"}, {'j', false, "JIF"},
                                     {'e', false, "analysis file"}},
                                    "font file")) {
    return 1;
  }
  optind = 0;
  opterr = 0;  // an unknown option gets our own line
  for (int letter; !failed && (letter = getopt(argc, argv, kOptions)) != -1;) {
    KolmFSSpec* slot = nullptr;
    switch (letter) {
      case 'a': settings.allFonts = true; break;
      case 'c': settings.checks = true; break;
      case 'd': settings.standardAnalyses = true; break;
      case 'D': settings.fontDescriptor = true; break;
      case 'l': settings.smallLookups = true; break;
      case 'v': settings.verbose = true; break;
      case 'h': help = true; break;
      case 'V': version = true; break;
      case 'f':
        if (std::strlen(optarg) > kMaxFontNameLength) {
          std::fprintf(stderr, "#### ERROR:  The font name given with -f is longer than %d bytes\n",
                       int(kMaxFontNameLength));
          failed = true;
        } else {
          settings.fontName = optarg;
        }
        break;
      case 'A': {
        KolmFSSpec spec{};
        failed = CheckFontPath(optarg, &spec, true, settings.verbose, settings.log) != 0;
        settings.xmlAddFile = spec.path;
        break;
      }
      case 'O': slot = &settings.addList; break;
      case 'n': slot = &settings.nameList; break;
      case 'i': slot = &settings.spareFile1; break;
      case 'I': slot = &settings.spareFile2; break;
      case 'm': slot = &settings.morphInputFile; break;
      case 'j': slot = &settings.justificationFile; break;
      case 'e':
        failed = !CheckAnalysisFile(optarg, settings.analysisOutputFile, settings.verbose, settings.log);
        break;
      case 'o':
        if (logFile.Open(optarg) != kolm::platform::SafeStatus::kOk) {
          std::fprintf(stderr, "#### ERROR:  Cannot open log file \"%s\"\n", optarg);
          failed = true;
        } else {
          logPath = optarg;
          settings.log = logFile.stream();
        }
        break;
      default:
        kolm::tools::ReportUnknownOption(optopt ? optopt : '?');
        failed = true;
        break;
    }
    if (slot != nullptr) failed = CheckFontPath(optarg, slot, true, settings.verbose, settings.log) != 0;
  }
  if (help || optind >= argc) PrintUsage(name);
  if (version) PrintVersion(name, kToolVersion);
  std::fflush(stdout);
  for (int operand = optind; !failed && operand < argc; ++operand) {
    if (AugmentFontFile(argv[operand], settings) != 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "##### ERROR:  Aborting after failure to process %s.\n", argv[operand]);
      failed = true;
    }
  }
  // A run that failed leaves the old log as it was.
  if (logFile.is_open() && failed) {
    logFile.Abandon();
  } else if (logFile.is_open() && !logFile.Commit()) {
    std::fprintf(stderr, "#### ERROR:  Cannot write log file \"%s\"\n", logPath.c_str());
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace kolmaugment
