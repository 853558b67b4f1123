// kolmcatalog: the command line, the table of installed fonts and the conversion of their names.
#include "KolmCatalog.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "InstalledFonts.h"
#include "KolmCatalogMessages.h"
#include "PlatformStrings.h"
#include "SafeFiles.h"
#include "TextEncodings.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace kolmcatalog {
namespace {

// Turns the command line into a tab-separated table of the installed fonts, one row for a face.
// RunKolmCatalog parses the options into a CatalogSettings and builds a Catalog from it, whose
// constructor takes the font listing with the cache facts that the wanted columns need.
// WriteFontCatalog writes the header and the rows; names come from the cache or, through
// NameRecordAsUTF8, from the face's own records, by way of UTF-16 to UTF-8. Failures travel in one
// USNBlock: a code still set at the end makes the run fail, so a step that carries on after a
// failure must clear it first.
constexpr char kToolVersion[] = "1.1d1e2";
constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kPlatformMacintosh = 1;
constexpr uint16_t kPlatformMicrosoft = 3;
// Platform 3 records with this encoding ID hold UTF-16 big-endian text, as platform 0 records do,
// so the conversions below take the two together.
constexpr uint16_t kMicrosoftUnicodeBMP = 1;
constexpr uint16_t kNamePostScript = 6, kNameFull = 4, kNameUnique = 3, kNameVersion = 5;

// Failures carry no source location: the report names the failure, not our code.
void SetCode(USNBlock* usn, int32_t code, std::string_view detail = {}) {
  kolm::tools::SetError(usn, code, "", 0, detail);
}

const char* NameWord(uint16_t nameCode) {
  switch (nameCode) {
    case kNamePostScript: return "PostScript name";
    case kNameFull: return "full name";
    case kNameUnique: return "unique name";
    case kNameVersion: return "version name";
    default: return "name";
  }
}

// The detail of a missing name: the face (a collection's by its index too) and the name.
std::string MissingName(const kolm::platform::InstalledFaceFacts* face, uint16_t nameCode) {
  // The face is null when the ID was not in the listing; the text then speaks of "an installed
  // font". Face index 0 is left out, while index 2 with name ID 4 gives "<path> (face 2) has no
  // full name (name ID 4)".
  std::string where = face ? face->font.path : std::string("an installed font");
  if (face && face->font.faceIndex != 0)
    where += " (face " + std::to_string(face->font.faceIndex) + ")";
  return where + " has no " + NameWord(nameCode) + " (name ID " + std::to_string(nameCode) + ")";
}

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool AllPrintableAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return IsPrintableAscii(static_cast<unsigned char>(c)); });
}

// Printable ASCII as UTF-16 big-endian: a zero byte before each character.
bool IsAsciiInUtf16(const std::string& bytes) {
  if (bytes.size() % 2 != 0) return false;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // The bytes 00 41 00 62 ("Ab") pass; 04 10 fails on its first byte and 00 E9 on its second,
    // which lies above 7E.
    if (bytes[i] != 0 || !IsPrintableAscii(static_cast<unsigned char>(bytes[i + 1]))) return false;
  }
  return true;
}

bool Utf16BigEndian(const std::string& bytes, std::u16string& out) {
  if (bytes.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // The casts to unsigned matter where char is signed: a byte such as E9 would otherwise widen
    // to a negative number and spoil the high half. The bytes 04 10 give the unit 0x0410.
    // Surrogates are copied as they come.
    out.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                        static_cast<unsigned char>(bytes[i + 1])));
  }
  return true;
}

int32_t ProgressToOutput(intptr_t refCon, const unsigned char* text, uint32_t length) {
  // The precision ends the print after length bytes, so the text needs no terminating zero. The
  // refCon is the FILE pointer that ListInstalledFonts stored in the block.
  std::fprintf(reinterpret_cast<FILE*>(refCon), "%.*s", static_cast<int>(length), text);
  return 0;
}

}  // namespace

void ReportError(USNBlock* usn) {
  const int32_t code = usn->code;
  // Only -1 to -37 have a text, so this range check also keeps the index below inside the table.
  // Zero, positive codes, -13 and an already reported block return with the code unchanged and
  // nothing printed.
  if (code > -1 || code < -kCatalogMessageCount || code == -13 || code == kReported) return;
  const char* text = kolm::platform::LocalizedString(kCatalogStringTable, kCatalogMessages[-code - 1]);
  std::fputs(kolm::tools::DetailedReport(usn, text).c_str(), stderr);
  usn->code = kReported;
}

void PrintUsage(const char* name) {
  PrintVersion(name, kToolVersion);
  std::printf("Usage:  %s [-fFhilmpqruvV] [-o progress output] [-U Unicode scalar value]\n", name);
  std::fputs(
      "Options:\n"
      "\t-f Output the installed fonts' full names\n"
      "\t-F Fail if a font has a name that cannot be converted to UTF-8\n"
      "\t-h Output this message\n"
      "\t-i Output whether the font is fixed pitch or not\n"
      "\t-l Output the names of the files containing the installed fonts\n"
      "\t-m Output the font's maximum advance\n"
      "\t-o An optional output file for the results; stdout is used if this parameter is not "
      "specified\n"
      "\t-p Output the installed fonts' PostScript names\n"
      "\t-q Output the installed fonts' Pennrow names\n"
      "\t-r Output the installed fonts' version (release) names\n"
      "\t-u Output the installed fonts' unique names\n"
      "\t-U Check installed fonts to see if they can display the given Unicode character\n"
      "\t-v Verbose operation, additional data is output to stderr\n"
      "\t-V Output the tool's version to stdout\n"
      "\n",
      stdout);
}

bool ParseCharacterOption(const char* text, std::optional<uint32_t>& character) {
  if (*text == '\\') ++text;
  if (*text == 'U' || *text == 'u') ++text;
  if (*text == '+') ++text;
  // The digits are counted before strtoul runs because strtoul would also take leading blanks, a
  // sign or "0x". Here "0x41" stops at the x after one digit and is refused, and "U+" is refused
  // for having no digits. On failure the character keeps its former value.
  const size_t digits = std::strspn(text, "0123456789ABCDEFabcdef");
  if (digits == 0 || text[digits] != '\0') return false;
  const unsigned long value = std::strtoul(text, nullptr, 16);  // too many digits give the maximum
  if (value > kLastCodePoint) return false;
  character = static_cast<uint32_t>(value);
  return true;
}

bool IsNameConvertible(uint16_t platform, uint16_t script, uint16_t language,
                       const std::string& bytes, USNBlock* usn) {
  // Unicode records are accepted by their label, without a look at the bytes; an odd byte count in
  // one comes to light only in ConvertNameRecordToUnicode. Empty bytes count as printable ASCII
  // and pass too.
  if (AllPrintableAscii(bytes) || platform == kPlatformUnicode ||
      (platform == kPlatformMicrosoft && script == kMicrosoftUnicodeBMP)) {
    return true;
  }
  // A trial conversion whose text is thrown away: a Macintosh record with bytes outside printable
  // ASCII is convertible exactly when this call succeeds.
  if (platform == kPlatformMacintosh) {
    std::u16string converted;
    return kolm::platform::MacScriptToUTF16(
        script, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), converted);
  }
  return IsAsciiInUtf16(bytes);
}

bool ConvertNameRecordToUnicode(uint16_t platform, uint16_t script, uint16_t language,
                                const std::string& bytes, std::u16string& out, USNBlock* usn) {
  bool converted;
  // The Unicode test must come before the ASCII one, since UTF-16 bytes can look like ASCII: 4E 2D
  // is the single character U+4E2D here, but would read as "N-" below. A Macintosh record whose
  // script has no encoding falls through to the ASCII branches.
  if (platform == kPlatformUnicode ||
      (platform == kPlatformMicrosoft && script == kMicrosoftUnicodeBMP)) {
    converted = Utf16BigEndian(bytes, out);
  } else if (platform == kPlatformMacintosh && kolm::platform::HasMacScriptEncoding(script)) {
    converted = kolm::platform::MacScriptToUTF16(
        script, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  } else if (AllPrintableAscii(bytes)) {
    // The bytes are all 0x20 to 0x7E at this point, so each one widens to the UTF-16 unit of the
    // same value.
    out.assign(bytes.begin(), bytes.end());
    converted = true;
  } else {
    converted = IsAsciiInUtf16(bytes) && Utf16BigEndian(bytes, out);
  }
  if (!converted) SetCode(usn, kCannotConvertName);
  return converted;
}

namespace {

// The cache's facts the columns asked for need.
uint32_t FactsFor(const CatalogSettings& settings) {
  using namespace kolm::platform;
  // Unique name, version name, maximum advance and location add no fact: the first three are read
  // from the face itself, and the path comes with the font's entry.
  uint32_t facts = 0;
  if (settings.familyName) facts |= kFaceFamilies;
  if (settings.postScriptName || settings.fixedPitch) facts |= kFacePostScriptName;
  if (settings.fullName) facts |= kFaceFullName | kFaceFamilies;
  if (settings.fixedPitch) facts |= kFaceFixedPitch;
  return facts;
}

}  // namespace

// The settings are held by reference and must outlive the catalog. Facts and character are fixed
// here, so a column switched on afterwards would find its cache facts never asked for.
Catalog::Catalog(const CatalogSettings& settings)
    : settings_(settings), fonts_(FactsFor(settings), settings.character) {}

size_t Catalog::GetFontNameAsUTF8(uint32_t fontID, uint16_t nameCode, std::string& out,
                                  USNBlock* usn) {
  out.clear();
  const kolm::platform::InstalledFaceFacts* face = fonts_.Find(fontID);
  if (!face) {
    SetCode(usn, kCannotGetName, MissingName(face, nameCode));
    return 0;
  }
  // fontconfig makes a PostScript name up for a face without one: such a name is checked
  // against the face's own records.
  if (nameCode == kNamePostScript && !face->postScriptName.empty() &&
      !MayBeMadeUpPostScriptName(*face)) {
    // Cached names are handed on as they stand; the conversion and its "?" apply only to names
    // read from the face's records. An empty cached PostScript name also goes to the records.
    out = face->postScriptName;
  } else if (nameCode == kNameFull && !MayBeMadeUpFullName(*face)) {
    out = face->fullName;
  } else {
    return NameRecordAsUTF8(fontID, nameCode, out, usn);
  }
  return out.size();
}

size_t Catalog::NameRecordAsUTF8(uint32_t fontID, uint16_t nameCode, std::string& out,
                                 USNBlock* usn) {
  NameRecord record;
  if (!fonts_.FindName(fontID, nameCode, record)) {
    SetCode(usn, kCannotGetName, MissingName(fonts_.Find(fontID), nameCode));
    return 0;
  }
  // A record that exists but has no bytes is not a failure: the code stays 0 and NameColumn leaves
  // the cell blank, where an absent record gets the "NO_..." text.
  if (record.bytes.empty()) return 0;
  if (!IsNameConvertible(record.platform, record.script, record.language, record.bytes, usn)) {
    if (settings_.failOnUnconvertible) {
      SetCode(usn, kCannotConvertName);
      return 0;
    }
    // The "?" counts as a name: no code is set, so NameColumn writes it without any report.
    out.assign(1, '?');
    return out.size();
  }
  std::u16string units;
  // On failure ConvertNameRecordToUnicode has already set the code, and out is still empty from
  // GetFontNameAsUTF8.
  if (!ConvertNameRecordToUnicode(record.platform, record.script, record.language, record.bytes,
                                  units, usn)) {
    return 0;
  }
  if (!kolm::platform::UTF16ToUTF8(units.data(), units.size(), out)) {
    out.clear();
    SetCode(usn, kCannotConvertName);
    return 0;
  }
  return out.size();
}

bool Catalog::CanFontDrawCharacter(uint32_t fontID) {
  const kolm::platform::InstalledFaceFacts* face = fonts_.Find(fontID);
  // The answer came with the listing and holds for the one character given to the constructor. An
  // ID outside the list gives false.
  return face && face->hasCharacter;
}

bool Catalog::IsFontFixedPitch(uint32_t fontID) {
  const kolm::platform::InstalledFaceFacts* face = fonts_.Find(fontID);
  // The listing carries this fact only when the pitch column was asked for; see FactsFor.
  return face && face->fixedPitch;
}

int32_t Catalog::GetFontMaximumAdvance(uint32_t fontID) {
  int32_t advance = 0;
  return fonts_.MaximumAdvance(fontID, advance) ? advance : 0;
}

// The family columns: the ID of the family's plain member and the family name with its style.
void Catalog::WriteFamilyColumns(uint32_t fontID) {
  const kolm::platform::InstalledFaceFacts* face = fonts_.Find(fontID);
  uint32_t plain = 0;
  // The order of the tests matters: front() may be called only once the face is known and has a
  // family. An ID of 0 from PlainMember means no member was found. Both cells are still filled, so
  // the later columns stay in place.
  if (!face || face->families.empty() || (plain = fonts_.PlainMember(face->families.front())) == 0) {
    std::fputs("\tERROR\tERROR", settings_.output);
    return;
  }
  std::string name = face->families.front();
  // A bold italic face of family "Foo" becomes "Foo-BoldItalic"; one that is neither, whatever its
  // weight, stays "Foo".
  if (face->bold || face->italic) {
    name += "-";
    if (face->bold) name += "Bold";
    if (face->italic) name += "Italic";
  }
  std::fprintf(settings_.output, "\t%u\t%s", plain, name.c_str());
}

// A name the face lacks is said where it is met and its column shows the fixed text; a name that
// cannot be converted is "?" there, or with -F ends the table (false).
bool Catalog::NameColumn(uint32_t fontID, uint16_t nameCode, const char* missing,
                         std::string& name, USNBlock* usn) {
  GetFontNameAsUTF8(fontID, nameCode, name, usn);
  if (usn->code == 0) return true;
  if (usn->code == kCannotConvertName && settings_.failOnUnconvertible) return false;
  ReportError(usn);
  // ReportError leaves -26 in the block. Without this reset the next column would take a good name
  // for a failure, and ListInstalledFonts would return 1 for a complete table.
  ClearUSN(usn);
  name = missing;
  return true;
}

void Catalog::WriteFontCatalog(USNBlock* usn) {
  FILE* out = settings_.output;
  const bool canDraw = settings_.character.has_value();
  // The header cells must keep the order in which the row loop below writes its cells, the four
  // names in the order of nameColumns. A column added on one side only shifts the cells after it.
  std::fputs("Font\tID", out);
  if (canDraw) std::fputs("\tCan draw", out);
  if (settings_.fixedPitch) std::fputs("\tis fixed-pitch", out);
  if (settings_.maximumAdvance) std::fputs("\tmax advance", out);
  if (settings_.familyName) std::fputs("\tPennrow ID\tPennrow name", out);
  if (settings_.postScriptName) std::fputs("\tPostScript name", out);
  if (settings_.fullName) std::fputs("\tFull name", out);
  if (settings_.uniqueName) std::fputs("\tUnique name", out);
  if (settings_.versionName) std::fputs("\tVersion name", out);
  if (settings_.location) std::fputs("\tLocation", out);
  std::fputs("\n", out);

  const struct {
    bool wanted;
    uint16_t nameCode;
    const char* missing;
  } nameColumns[] = {
      {settings_.postScriptName, kNamePostScript, "NO_POSTSCRIPT_NAME"},
      {settings_.fullName, kNameFull, "NO_FULL_NAME"},
      {settings_.uniqueName, kNameUnique, "NO_UNIQUE_NAME"},
      {settings_.versionName, kNameVersion, "NO_VERSION_NAME"},
  };
  int index = 0;
  for (const auto& face : fonts_.Fonts()) {
    const uint32_t id = face.font.id;
    // The PostScript name only where a column needs it: without one the pitch is not asked.
    std::string postScriptName;
    if (settings_.fixedPitch) {
      // Fetched before any cell of the row is written, so an unconvertible name with -F ends the
      // table here without a partial row.
      GetFontNameAsUTF8(id, kNamePostScript, postScriptName, usn);
      if (usn->code == kCannotConvertName && settings_.failOnUnconvertible) return;
      // A missing name is not reported at this point; if the PostScript column is wanted too,
      // NameColumn fetches the name again and reports it there.
      ClearUSN(usn);
    }
    std::fprintf(out, "%d\t%u", index++, id);
    if (canDraw) std::fprintf(out, "\t%s", CanFontDrawCharacter(id) ? "YES" : "no");
    if (settings_.fixedPitch) {
      std::fprintf(out, "\t%s",
                   postScriptName.empty() ? "???" : IsFontFixedPitch(id) ? "YES" : "no");
    }
    if (settings_.maximumAdvance) std::fprintf(out, "\t%d", GetFontMaximumAdvance(id));
    if (settings_.familyName) WriteFamilyColumns(id);
    for (const auto& column : nameColumns) {
      if (!column.wanted) continue;
      std::string name;
      // The code stays set on this return: ListInstalledFonts reports it and returns 1, and
      // RunKolmCatalog then abandons an output file.
      if (!NameColumn(id, column.nameCode, column.missing, name, usn)) return;
      std::fprintf(out, "\t%s", name.c_str());
    }
    // The file alone: the Font ID tells the faces of a collection apart.
    if (settings_.location) std::fprintf(out, "\t%s", face.font.path.c_str());
    std::fputs("\n", out);
  }
}

int Catalog::ListInstalledFonts() {
  USNBlock usn;
  ClearUSN(&usn);
  if (settings_.verbose) {
    usn.progressProc = ProgressToOutput;
    usn.progressRefCon = reinterpret_cast<intptr_t>(settings_.output);
  }
  WriteFontCatalog(&usn);
  if (usn.code == 0) return 0;
  ReportError(&usn);
  return 1;
}

namespace {

std::vector<RunFile> InstalledFontFiles() {
  std::vector<RunFile> files;
  for (const kolm::platform::InstalledFont& font : kolm::platform::ListInstalledFonts()) {
    // Only neighbours are compared, so the faces of a collection become one entry when the listing
    // gives them one after another. The empty test guards back().
    if (files.empty() || files.back().path != font.path)
      files.push_back({font.path, "installed font file"});
  }
  return files;
}

}  // namespace

int RunKolmCatalog(int argc, char** argv) {
  const char* name = GetBaseName(argv[0]);
  CatalogSettings settings;
  kolm::platform::OutputFile output;
  std::string outputPath;
  bool failed = false, help = false, version = false;
  // With glibc, 0 rather than 1 makes getopt start afresh, its internal state included.
  optind = 0;
  opterr = 0;  // an unknown option gets our own line
  // The leading ':' tells an option without its value apart from an unknown one.
  for (int letter; !failed && (letter = getopt(argc, argv, ":fFhilmo:pPqruU:vV")) != -1;) {
    switch (letter) {
      case 'f': settings.fullName = true; break;
      case 'F': settings.failOnUnconvertible = true; break;
      case 'h': help = true; break;
      case 'i': settings.fixedPitch = true; break;
      case 'l': settings.location = true; break;
      case 'm': settings.maximumAdvance = true; break;
      case 'p': settings.postScriptName = true; break;
      case 'P': break;
      case 'q': settings.familyName = true; break;
      case 'r': settings.versionName = true; break;
      case 'u': settings.uniqueName = true; break;
      case 'U':
        if (!ParseCharacterOption(optarg, settings.character)) {
          std::fprintf(stderr,
                       "#### ERROR:  -U %s is not a Unicode character (hexadecimal, 0 to 10FFFF)\n",
                       optarg);
          failed = true;
        }
        break;
      case 'v': settings.verbose = true; break;
      case 'V': version = true; break;
      case 'o':
        outputPath = optarg;
        // The installed fonts are the run's inputs: the output must not replace one of them.
        if (OutputNamesAnInput({{outputPath, "output file"}}, InstalledFontFiles())) return 1;
        if (output.Open(outputPath) != kolm::platform::SafeStatus::kOk) {
          std::fprintf(stderr, "#### ERROR:  Cannot open output file \"%s\"\n", optarg);
          return 1;
        }
        // The stream belongs to the OutputFile, which therefore has to live until the table is
        // written and committed.
        settings.output = output.stream();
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
  // The table is of the installed fonts alone: a file named on the command line is not listed.
  if (!failed && optind < argc) {
    std::fprintf(stderr,
                 "#### ERROR:  Unexpected operand: %s (%s lists the installed fonts and takes "
                 "no files)\n",
                 argv[optind], name);
    failed = true;
  }
  if (help || argc == 1) PrintUsage(name);
  if (version) PrintVersion(name, kToolVersion);
  std::fflush(stdout);

  // The options -F, -v and -o ask for no column, so by themselves they start no listing.
  const bool listing = settings.fullName || settings.fixedPitch || settings.location ||
                       settings.maximumAdvance || settings.postScriptName ||
                       settings.familyName || settings.versionName || settings.uniqueName ||
                       settings.character.has_value();
  // An option error lists nothing: the table would not be the one asked for.
  if (failed) return 1;
  // Stays 0 when nothing is listed, so a run with only -h or -V succeeds.
  int result = 0;
  if (listing) {
    Catalog catalog(settings);
    result = catalog.ListInstalledFonts();
  }
  // A listing that ended with a failure leaves the old output as it was.
  if (output.is_open() && result != 0) {
    output.Abandon();
  } else if (output.is_open() && !output.Commit()) {
    std::fprintf(stderr, "#### ERROR:  Cannot write output file \"%s\"\n", outputPath.c_str());
    return 1;
  }
  return result;
}

}  // namespace kolmcatalog
