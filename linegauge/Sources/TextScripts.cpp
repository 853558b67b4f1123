// linegauge's text scripts: directive lines set font, size, style, width and tag; every other
// line is broken into segments of the width and each segment is measured into the report.
// Script bytes are Mac Roman; the report is UTF-8 with LF line ends.
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "LineGauge.h"
#include "TextEncodings.h"
#include "ValueText.h"

namespace linegauge {
namespace {

constexpr size_t kMaxLineBytes = 65535;
constexpr size_t kMaxFamilyBytes = 255;
constexpr int16_t kStartLineWidth = 612;
// A size the drawing system can measure: at least a point.
constexpr kolm::values::NumberFormat kScriptPointSize{kolm::values::NumberForm::kDecimal, 1,
                                                      INT16_MAX};

// The drawing switches the directives set; they last for the whole run.
struct DrawingSwitches {
  bool fractionalWidths = false;
  bool outlinesPreferred = false;
};
DrawingSwitches gSwitches;

struct ScriptSettings {
  // None until a directive chooses one or the first line is measured (then the default font):
  // every ID a script can give is a choice, even one no font has.
  std::optional<uint32_t> font;
  int16_t size = kStartPointSize;
  int style = 0;
  int16_t width = kStartLineWidth;
  std::string tag;
};

constexpr int kBold = 0x01, kItalic = 0x02;
constexpr struct {
  const char* word;
  size_t compared;
  int bit;
} kStyleWords[] = {{"bold", 4, kBold},   {"italic", 6, kItalic}, {"underline", 8, 0x04},
                   {"outline", 7, 0x08}, {"shadow", 6, 0x10},    {"condense", 8, 0x20},
                   {"extend", 6, 0x40}};

// What a Style directive takes: words that begin with these.
std::string StylesAllowed() {
  std::string text = "words that begin with ";
  for (const auto& known : kStyleWords) {
    if (&known != kStyleWords) {
      text += &known == &kStyleWords[std::size(kStyleWords) - 1] ? " or " : ", ";
    }
    text += std::string_view(known.word, known.compared);
  }
  return text;
}

bool MacRomanToUTF16(std::string_view macRoman, std::u16string& units) {
  return kolm::platform::MacScriptToUTF16(
      kScriptRoman, reinterpret_cast<const uint8_t*>(macRoman.data()), macRoman.size(), units);
}

std::string Utf8(std::string_view macRoman) {
  std::u16string units;
  std::string out;
  if (!MacRomanToUTF16(macRoman, units) ||
      !kolm::platform::UTF16ToUTF8(units.data(), units.size(), out))
    return std::string(macRoman);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view SkipBelowExclamation(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) < '!') text.remove_prefix(1);
  return text;
}


// The family the installed font belongs to, as FreeType reads it ("" when it cannot be opened).
std::string FamilyOf(uint32_t id) {
  const ShelfFont font = Fonts().Installed(id, kStartPointSize);
  return font ? font->FamilyName() : std::string();
}

class ScriptReader {
 public:
  ScriptReader(FILE* file, FILE* log) : file_(file), log_(log) {}

  // The next line without its line end (LF, CR LF or CR); false at the end of the script or at a
  // byte that is not allowed (after its message in the log; refused() then tells).
  bool Next(std::string& line) {
    line.clear();
    int c = EOF;
    while (line.size() < kMaxLineBytes && (c = std::getc(file_)) != EOF) {
      if (c == '\n') break;
      if (c == '\r') {
        int next = std::getc(file_);
        if (next != '\n' && next != EOF) std::ungetc(next, file_);
        break;
      }
      line.push_back(char(c));
    }
    if (c == EOF && line.empty()) return false;
    const bool first = number_ == 0;
    ++number_;
    for (char ch : line) {
      const auto byte = static_cast<unsigned char>(ch);
      const bool control = byte < 0x20 && byte != '\t';
      if (!control && !(first && byte >= 0x7F)) continue;
      // A NUL would end the line's text where the message shows it: it is named instead.
      if (byte == 0) {
        std::fprintf(log_, "##### ERROR:  Encountered a NUL byte (0x00) on line %ld; aborting\n",
                     number_);
      } else if (control) {
        std::fprintf(log_,
                     "##### ERROR:  Encountered a control code (0x%02X) while reading the line "
                     "'%s'; aborting\n",
                     byte, Utf8(line).c_str());
      } else {
        std::fprintf(log_,
                     "##### ERROR:  Encountered a non-ASCII character (0x%02X) while reading the "
                     "first line; aborting\n",
                     byte);
      }
      refused_ = true;
      return false;
    }
    return true;
  }
  // Whether the script ended at a byte that is not allowed.
  bool refused() const { return refused_; }

 private:
  FILE* file_;
  FILE* log_;
  long number_ = 0;  // lines read
  bool refused_ = false;
};

// A directive's value refused: its message in the log; the script ends there.
bool RefuseValue(FILE* log, long lineNumber, const char* keyword, std::string_view value,
                 const std::string& allowed) {
  std::fprintf(log, "##### ERROR:  %s; aborting\n",
               kolm::values::RefusedValue("Line " + std::to_string(lineNumber), keyword,
                                          Utf8(value), allowed)
                   .c_str());
  return false;
}

// A number directive's value, the whole value inside the format's range; false (refused) else.
bool ReadDirectiveNumber(std::string_view value, long lineNumber, const char* keyword,
                         const kolm::values::NumberFormat& format, FILE* log, int64_t& number) {
  if (kolm::values::ReadNumber(value, format, number)) return true;
  return RefuseValue(log, lineNumber, keyword, value, kolm::values::DescribeNumber(format));
}

// A switch directive's value: a word that begins with t or f (either case), or nothing for on;
// false (refused) for anything else, which would otherwise switch it on unseen.
bool ReadSwitch(std::string_view value, long lineNumber, const char* keyword, FILE* log,
                bool& on) {
  if (value.empty() || value[0] == 't' || value[0] == 'T') {
    on = true;
    return true;
  }
  if (value[0] == 'f' || value[0] == 'F') {
    on = false;
    return true;
  }
  return RefuseValue(log, lineNumber, keyword, value, "a word that begins with t or f");
}

// Handles one directive line; false when its value is refused (the script then ends).
bool Directive(std::string_view line, long lineNumber, ScriptSettings& settings, FILE* log) {
  std::string_view rest = SkipBlanks(line.substr(1));
  auto keyword = [&rest](std::string_view word) {
    if (rest.substr(0, word.size()) != word) return false;
    rest.remove_prefix(word.size());
    return true;
  };
  if (keyword("Tag:")) {
    rest = SkipBlanks(rest);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    settings.tag = Utf8(rest);
  } else if (keyword("Font:")) {
    rest = SkipBelowExclamation(rest);
    size_t end = 0;
    while (end < rest.size() && end < kMaxFamilyBytes &&
           static_cast<unsigned char>(rest[end]) >= 0x20)
      ++end;
    const std::string family = Utf8(rest.substr(0, end));
    const uint32_t id = Fonts().FamilyNumber(family);
    // Measuring in another font than the one named would report figures of the wrong font.
    if (id == 0) {
      return RefuseValue(log, lineNumber, "Font", rest.substr(0, end),
                         "the name of an installed family that has a plain face");
    }
    settings.font = id;
    std::fprintf(log, "Switching to font \"%s\" (Pennrow ID %d)\n", family.c_str(), int(id));
  } else if (keyword("FontID:")) {
    int64_t id = 0;
    if (!ReadDirectiveNumber(SkipBelowExclamation(rest), lineNumber, "FontID",
                             kolm::values::kUInt32Number, log, id)) {
      return false;
    }
    settings.font = uint32_t(id);
    const std::string family = FamilyOf(uint32_t(id));
    std::fprintf(log, "Switching to font \"%s\" (Pennrow ID %d)\n", family.c_str(), int(id));
    // Every line would fail its line break without saying why.
    if (family.empty()) {
      std::fprintf(log, "##### ERROR:  No installed font has the ID %u; lines cannot be measured "
                        "until another font is chosen\n", uint32_t(id));
    }
  } else if (keyword("FractEnable:")) {
    return ReadSwitch(SkipBlanks(rest), lineNumber, "FractEnable", log, gSwitches.fractionalWidths);
  } else if (keyword("OutlinePreferred:")) {
    return ReadSwitch(SkipBlanks(rest), lineNumber, "OutlinePreferred", log,
                      gSwitches.outlinesPreferred);
  } else if (keyword("Size:")) {
    int64_t size = 0;
    if (!ReadDirectiveNumber(SkipBlanks(rest), lineNumber, "Size", kScriptPointSize, log, size)) {
      return false;
    }
    settings.size = int16_t(size);
    std::fprintf(log, "Switching to point tSize %d\n", settings.size);
  } else if (keyword("Style:")) {
    int style = 0;
    const std::string_view value = rest;
    while (!(rest = SkipBlanks(rest)).empty()) {
      size_t end = 0;
      while (end < rest.size() && !IsBlank(rest[end])) ++end;
      const std::string_view word = rest.substr(0, end);
      int bit = 0;
      for (const auto& known : kStyleWords) {
        if (word.substr(0, known.compared) == std::string_view(known.word, known.compared))
          bit = known.bit;
      }
      // A word of no style would leave the text plain without a word of warning.
      if (bit == 0) return RefuseValue(log, lineNumber, "Style", SkipBlanks(value), StylesAllowed());
      style |= bit;
      rest.remove_prefix(end);
    }
    settings.style = style;
    std::fprintf(log, "Switching to tStyle %d\n", style);
  } else if (keyword("Width:")) {
    int64_t width = 0;
    if (!ReadDirectiveNumber(SkipBlanks(rest), lineNumber, "Width", kPointsNumber, log, width)) {
      return false;
    }
    settings.width = int16_t(width);
  }
  return true;
}

// The font of the number at the size; bold and italic choose the family's face of that weight
// and slant when it has one. The other styles have no face of their own. The settings have a font
// by now.
ShelfFont StyledFont(const ScriptSettings& settings, int32_t size) {
  const uint32_t id = settings.font.value();
  if ((settings.style & (kBold | kItalic)) != 0)
    return Fonts().Styled(id, settings.style & kBold, settings.style & kItalic, size);
  return Fonts().Installed(id, size);
}

void MeasureTextLine(const std::string& line, long lineNumber, const ScriptSettings& settings,
                     FILE* log) {
  std::fputs("Next input line:\t\"", log);
  std::fputs(Utf8(line).c_str(), log);
  std::fputs("\"\n", log);
  const ShelfFont font = StyledFont(settings, settings.size);
  if (!font) {
    std::fputs("#####ERROR! Line break failed, aborting line break loop!\n\n", log);
    return;
  }
  std::u16string text;
  if (!MacRomanToUTF16(line, text) || text.size() != line.size()) {
    std::fputs("#####ERROR! Line break failed, aborting line break loop!\n\n", log);
    return;
  }
  const int32_t ascent = FloorPoints(font->Ascent()), descent = FloorPoints(font->Descent());
  const int32_t leading = FloorPoints(font->LineGap());
  const std::string family = font->FamilyName();
  kolm::platform::LineBreaker breaker(*font, text);
  size_t start = 0;
  while (start < text.size()) {
    const kolm::platform::LineBreak brk = breaker.Next(start, int32_t(settings.width) * 64);
    const size_t bytes = brk.end - start;
    const kolm::platform::ShapedRun run = breaker.Shaped(start, brk.end);
    const int32_t yMax = run.ink.empty ? 0 : CeilingPoints(run.ink.top);
    const int32_t yMin = run.ink.empty ? 0 : FloorPoints(run.ink.bottom);
    if (!settings.tag.empty()) std::fprintf(log, "\tTag:  %s\n", settings.tag.c_str());
    std::fprintf(log, "\tFract enabled:\t%c\n", gSwitches.fractionalWidths ? 'T' : 'F');
    std::fprintf(log, "\tOutline preferred:\t%c\n", gSwitches.outlinesPreferred ? 'T' : 'F');
    std::fprintf(log, "\tFont:\t%s (ID %d)\n", family.c_str(), int(settings.font.value()));
    std::fprintf(log, "\tPoint tSize:\t%d\n", settings.size);
    std::fprintf(log, "\tStyle:\t%d", settings.style);
    if (settings.style == 0) std::fputs("\tplain", log);
    for (const auto& known : kStyleWords) {
      if (settings.style & known.bit) std::fprintf(log, "\t%s", known.word);
    }
    std::fputs("\n", log);
    std::fprintf(log, "\tLine width:\t%d\n", settings.width);
    std::fprintf(log, "\tBreak code:\t%d\n", int(brk.kind));
    std::fprintf(log, "\tInput line number:\t%ld\n", lineNumber);
    std::fprintf(log, "\tStarting position on line:\t%ld\n", long(start));
    std::fprintf(log, "\tBytes on line:\t%d\n", int(bytes));
    std::fprintf(log, "\tText width:\t%ld\n", long(FloorPoints(run.advance + 32)));
    std::fprintf(log, "\tyMax:\t%d\n\tyMin:\t%d\n\tyDelta:\t%d\n", yMax, yMin, yMax - yMin);
    std::fprintf(log, "\tFont Pennrow ascent:\t%d\n\tFont Pennrow descent:\t%d\n", ascent, descent);
    std::fprintf(log, "\tPennrow Leading:\t%d\n\tTotal Pennrow height:\t%d\n", leading,
                 ascent + descent + leading);
    std::fputs("\tText on line:\t\"", log);
    std::fputs(Utf8(std::string_view(line).substr(start, bytes)).c_str(), log);
    std::fputs("\"\n\n", log);
    if (bytes == 0) {
      std::fputs("#####ERROR! Line break failed, aborting line break loop!\n\n", log);
      break;
    }
    start = brk.end;
  }
}

// The lines of a script; 1 when it ended at a byte or a value that is not allowed, else 0.
int ProcessData(FILE* script, FILE* log) {
  std::fputs("Entering ProcessData()\n", log);
  // The script starts with the default font, looked for only when a line is measured in it (a
  // script that names its font first never needs it).
  ScriptSettings settings;
  ScriptReader reader(script, log);
  std::string line;
  long number = 0;
  bool refused = false;
  while (!refused && reader.Next(line)) {
    ++number;
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.pop_back();
    if (!line.empty() && line[0] == '#') {
      std::fprintf(log, "Line %ld == \"%s\"\n", number, Utf8(line).c_str());
      refused = !Directive(line, number, settings, log);
    } else if (line.empty() || line[0] == '%' || SkipBlanks(line).empty()) {
      continue;
    } else {
      if (!settings.font) settings.font = Fonts().DefaultID();
      MeasureTextLine(line, number, settings, log);
    }
  }
  std::fputs("Exiting ProcessData()\n", log);
  return refused || reader.refused() ? 1 : 0;
}

// No drawing port exists here: the offscreen world the measuring once needed is traced with
// neutral values, at the size it would have had.
int ProcessFile(FILE* script, FILE* log) {
  std::fputs("Entering ProcessFile()\n", log);
  std::fputs("\tgSavePort == 0x00000000, gSaveWorld = 0x00000000, tDevice == 0x00000000\n", log);
  std::fputs("\tGetPortBounds( gSavePort ) == ( t:0, l:0, b:0, r:0 )\n", log);
  std::fputs("\tGetPortBounds( gSavePort ) == ( t:0, l:0, b:1024, r:1024 )\n", log);
  std::fputs("\tNewGWorld() == 0\n", log);
  return ProcessData(script, log);
}

}  // namespace

int OpenScript(const std::string& path, const Options& options) {
  FILE* script = std::fopen(path.c_str(), "rb");
  if (!script) {
    std::fprintf(options.log, "###ERROR:  Could not open file \"%s\"\n", path.c_str());
    return 1;
  }
  std::fprintf(options.log, "%s\n", std::string(76, '#').c_str());
  std::fprintf(options.log, "File:\t%s\n", path.c_str());
  const int status = ProcessFile(script, options.log);
  std::fclose(script);
  return status;
}

}  // namespace linegauge
