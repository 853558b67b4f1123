// linegauge: the command line, the checks of its operands, the text scripts (measured line by
// line into a text report) and the XML test cases (measured into an XML result), and the scan of
// the default font's character map.
#ifndef LINEGAUGE_LINE_GAUGE_H
#define LINEGAUGE_LINE_GAUGE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "InstalledFonts.h"
#include "TextLayout.h"
#include "ValueText.h"

namespace linegauge {

// Process-wide settings of one run, set by the command line.
struct Options {
  bool xml = false;         // -A
  bool characters = false;  // -c
  bool glyphFlags = false;  // -f
  bool glyphs = false;      // -g
  bool scan = false;        // -l
  bool offsets = false;     // -O
  bool glyphNames = false;  // -p
  bool positions = false;   // -P
  bool charNames = false;   // -u
  bool verbose = false;     // -v
  FILE* log = stdout;
};

// The engine's code for a font it cannot use.
inline constexpr int32_t kInvalidFont = -8796;
// The framework's code for a bad parameter, which a failed name lookup gives.
inline constexpr int32_t kParameterError = -50;
inline constexpr int32_t kStartPointSize = 12;
// A point size or a line width as a script or a test case gives it: 16 bits, not negative (a size
// of 0 stands for the start size).
inline constexpr kolm::values::NumberFormat kPointsNumber{kolm::values::NumberForm::kDecimal, 0,
                                                          INT16_MAX};
// Script bytes, and font names, are Mac Roman text.
inline constexpr uint32_t kScriptRoman = 0;

// 26.6 layout values as whole points: down for a floor, up for a ceiling.
inline int32_t FloorPoints(int32_t value) { return value >> 6; }
inline int32_t CeilingPoints(int32_t value) { return -((-value) >> 6); }

// A font handed out by the shelf: it stays open while its holder keeps it, even after the shelf
// has let it go.
using ShelfFont = std::shared_ptr<const kolm::platform::LayoutFont>;

// The fonts of a run: the installed fonts listed once, and each face opened (FreeType face and
// HarfBuzz font) once per size and kept on the shelf (up to kShelfFaces at once), so that a line
// only shapes and measures. Font ID 0 stands for the default font, fontconfig's choice for
// "sans-serif", which starts every script.
class FontShelf {
 public:
  // The installed font at the size; null when there is none or it cannot be opened.
  ShelfFont Installed(uint32_t id, int32_t pointSize);
  // The face of the font's family fontconfig chooses for the weight and slant, at the size; the
  // font itself when its family has no other face for them.
  ShelfFont Styled(uint32_t id, bool bold, bool italic, int32_t pointSize);
  // The default font's ID; 0 when there is none.
  uint32_t DefaultID();
  // The installed-font ID of the family's first plain member; 0 when there is none.
  uint32_t FamilyNumber(const std::string& family);
  // The ID of the installed font of the PostScript name; 0 when there is none.
  uint32_t ByPostScriptName(const std::string& name);

 private:
  ShelfFont Open(const kolm::platform::InstalledFont& font, int32_t pointSize);
  // The installed font of the ID; the installed fonts are listed (once) when an ID not met yet
  // comes. Null when no installed font has it.
  const kolm::platform::InstalledFont* Known(uint32_t id);

  std::optional<uint32_t> defaultID_;
  // The fonts met so far by ID: the default font, the families' members, and every installed
  // font once an ID comes from elsewhere.
  std::map<uint32_t, kolm::platform::InstalledFont> known_;
  bool listed_ = false;
  std::map<std::tuple<uint32_t, bool, bool>, std::optional<kolm::platform::InstalledFont>> styled_;
  std::map<std::string, uint32_t> families_;
  std::map<std::string, uint32_t> postScriptNames_;
  static constexpr size_t kShelfFaces = 16;
  // Null for a face that could not be opened, so that it is not tried again.
  std::map<std::tuple<std::string, uint32_t, int32_t>, ShelfFont> open_;
};

// The run's shelf.
FontShelf& Fonts();

// A text script into the report on the log: 0, or 1 when it cannot be opened or ended at a byte
// or a directive value that is not allowed (its message in the log).
int OpenScript(const std::string& path, const Options& options);
// The XML test cases of one file into the XML result on the log: 0, 1, or a negative code.
int RunXMLTestCases(const std::string& path, const Options& options);
// The default font's glyph for every code point, as ranges: 0, 1, or a negative code.
int ScanFallbackFont(const Options& options);

// False (after its messages on standard error) for an operand that is missing, a folder or a
// font file.
bool CheckInputPath(const std::string& path, bool verbose);
int ProcessInput(const std::string& path, const Options& options);

// A status as an exit status: a negative code whose low byte is 0 would read as success, so it
// becomes 1.
int ExitStatus(int status);

// The whole program; the exit status.
int RunLineGauge(int argc, char** argv);

}  // namespace linegauge

#endif
