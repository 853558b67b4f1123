// kolmcatalog: the command line, the table of installed fonts and its name conversions.
#ifndef KOLMCATALOG_KOLM_CATALOG_H
#define KOLMCATALOG_KOLM_CATALOG_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "CatalogFonts.h"
#include "KolmStatus.h"

namespace kolmcatalog {

// The tool's own codes, -27 to -37; -1 to -26 are the texts it shares with the coverage analyser.
enum CatalogCode : int32_t {
  kReported = -26,
  kCannotCountFonts = -27,
  kCannotListFonts = -28,
  kCannotGetName = -29,
  kCannotConvertName = -30,
  kInvalidCharacter = -31,
  kLayoutSetupFailed = -32,
  kNoFamilyName = -33,
  kNoFamilyAndStyle = -34,
  kNoContainer = -35,
  kNoFileReference = -36,
  kNoPath = -37,
};

inline constexpr uint32_t kLastCodePoint = 0x10FFFF;

// Process-wide settings of one run, set by the command line.
struct CatalogSettings {
  bool fullName = false, fixedPitch = false, location = false, maximumAdvance = false;
  bool postScriptName = false, familyName = false, versionName = false, uniqueName = false;
  bool failOnUnconvertible = false, verbose = false;
  std::optional<uint32_t> character;  // -U: the "Can draw" column's character
  FILE* output = stdout;
};

// "##### ERROR: " and the code's text on standard error, the extra text and source location on
// lines of their own; the block is then marked as reported (-26), so a failure prints once.
void ReportError(USNBlock* usn);

void PrintUsage(const char* name);

// The -U value: an optional backslash, "U" or "u" and "+", then hexadecimal digits and nothing
// else, at most U+10FFFF; false for any other text.
bool ParseCharacterOption(const char* text, std::optional<uint32_t>& character);

// A name record's bytes as UTF-8: "?" (or -30 with -F) when they do not convert.
bool IsNameConvertible(uint16_t platform, uint16_t script, uint16_t language,
                       const std::string& bytes, USNBlock* usn);
bool ConvertNameRecordToUnicode(uint16_t platform, uint16_t script, uint16_t language,
                                const std::string& bytes, std::u16string& out, USNBlock* usn);

class Catalog {
 public:
  explicit Catalog(const CatalogSettings& settings);
  // Writes the table; 0, or 1 after a reported failure.
  int ListInstalledFonts();
  void WriteFontCatalog(USNBlock* usn);

  // The name's UTF-8 text; its length in bytes, 0 with a failure in the block. The PostScript
  // and full names are fontconfig's; the others, and a name fontconfig may have made up, are
  // read from the face's records.
  size_t GetFontNameAsUTF8(uint32_t fontID, uint16_t nameCode, std::string& out, USNBlock* usn);
  bool CanFontDrawCharacter(uint32_t fontID);
  bool IsFontFixedPitch(uint32_t fontID);
  // From the face's own metrics; 0 when it cannot be read.
  int32_t GetFontMaximumAdvance(uint32_t fontID);

 private:
  size_t NameRecordAsUTF8(uint32_t fontID, uint16_t nameCode, std::string& out, USNBlock* usn);
  void WriteFamilyColumns(uint32_t fontID);
  bool NameColumn(uint32_t fontID, uint16_t nameCode, const char* missing, std::string& name,
                  USNBlock* usn);

  const CatalogSettings& settings_;
  FontCatalog fonts_;
};

// The whole program; the exit status.
int RunKolmCatalog(int argc, char** argv);

}  // namespace kolmcatalog

#endif
