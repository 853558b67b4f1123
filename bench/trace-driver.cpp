// A bench-only driver of the metamorphosis tracer: traces each line of a UTF-8 text through the
// font's 'morx' (or 'mort') with the font's default features, so that the tracer can be timed
// from the command line against a shaper running on the same text.
//
// Usage: trace-driver [-r] FONT TEXTFILE
//   The steps of every line's trace go to standard output (send them to /dev/null to time the
//   tracer with its formatting but without a terminal). With -r the engine runs without a trace
//   and only each line's final glyph IDs are written, the way a shaper prints its result.
//   FONT is a font file (the first font of a collection). Exit status 1 when the font, its
//   Unicode character map or the text cannot be read, a line is not valid UTF-8, or standard
//   output cannot be written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FontFiles.h"
#include "MorphParser.h"
#include "SafeFiles.h"
#include "TextEncodings.h"

namespace {

// The whole file in one read of its size (a stream copy through a string stream costs as much as
// tracing a tenth of the lines).
bool ReadFile(const char* path, std::string& out) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  bool read = std::fseek(file, 0, SEEK_END) == 0;
  const long size = read ? std::ftell(file) : -1;
  read = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (read) {
    out.resize(size_t(size));
    read = std::fread(out.data(), 1, out.size(), file) == out.size();
  }
  std::fclose(file);
  return read;
}

// One line of the text as the tracer's UTF-16 units, ended as it wants them.
bool TracerUnits(std::string_view line, std::vector<uint16_t>& units) {
  std::u16string utf16;
  if (!kolm::platform::UTF8ToUTF16(line.data(), line.size(), utf16)) return false;
  units.assign(utf16.begin(), utf16.end());
  units.push_back(shapebench::kTextEnd);
  return true;
}

void WriteGlyphs(const std::vector<shapebench::GlyphRecord>& records, std::string& out) {
  out += '[';
  bool first = true;
  for (const shapebench::GlyphRecord& record : records) {
    if (record.glyph == shapebench::kDeletedGlyph) continue;
    if (!first) out += '|';
    out += std::to_string(record.glyph);
    first = false;
  }
  out += "]\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output unsynchronised with C's streams: the trace's many small writes are buffered.
  std::ios::sync_with_stdio(false);
  bool runOnly = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-r") == 0) {
    runOnly = true;
    first = 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: trace-driver [-r] FONT TEXTFILE\n");
    return 1;
  }
  USNBlock usn;
  ClearUSN(&usn);
  std::unique_ptr<kolm::tools::OpenFontList> list =
      kolm::tools::OpenFontFile(argv[first], true, false, &usn);
  if (!list || list->count() == 0) {
    std::fprintf(stderr, "trace-driver: %s cannot be opened as a font (%d)\n", argv[first],
                 int(usn.code));
    return 1;
  }
  std::string text;
  if (!ReadFile(argv[first + 1], text)) {
    std::fprintf(stderr, "trace-driver: %s cannot be read\n", argv[first + 1]);
    return 1;
  }
  // The font is read once for all the lines: its character map (its best Unicode subtable; one
  // out of order is refused), its morph table with the state tables opened, and (for the whole
  // trace) its glyph names.
  const shapebench::MorphFont font(list->font(0));
  if (font.characterMapStatus().code != 0) {
    std::fprintf(stderr, "trace-driver: %s: the font's Unicode character map cannot be read (%d)\n",
                 argv[first], int(font.characterMapStatus().code));
    return 1;
  }
  std::string glyphs;
  std::vector<uint16_t> units;
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++number;
    if (!TracerUnits(line, units)) {
      std::fprintf(stderr, "trace-driver: line %zu is not valid UTF-8\n", number);
      return 1;
    }
    ClearUSN(&usn);
    if (runOnly) {
      glyphs.clear();
      WriteGlyphs(shapebench::RunMetamorphosis(font, 0, nullptr, units.data(), &usn), glyphs);
      std::cout << glyphs;
    } else {
      shapebench::TraceMetamorphosis(font, 0, nullptr, units.data(), std::cout, &usn);
    }
    // A failed write leaves its reason in errno until the next call that fails: taken at once.
    if (!std::cout) return kolm::platform::ReportStandardOutputFailure(errno);
  }
  errno = 0;
  std::cout.flush();
  return std::cout ? 0 : kolm::platform::ReportStandardOutputFailure(errno);
}
