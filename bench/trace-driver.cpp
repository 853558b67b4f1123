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
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "MorphTrace.h"
#include "SafeFiles.h"
#include "TextEncodings.h"

namespace {

// The whole file, mapped: read into memory of the process, each page of it would first be
// zero-filled and cost a fault (a stream copy through a string stream cost as much as tracing a
// tenth of the lines).
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    struct stat info {};
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = size_t(info.st_size);
      void* data = size_ == 0 ? nullptr : ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file, 0);
      ok_ = size_ == 0 || data != MAP_FAILED;
      if (ok_ && data != nullptr) data_ = static_cast<const char*>(data);
    }
    ::close(file);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool ok() const { return ok_; }
  std::string_view text() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};

// One line of the text as the tracer's UTF-16 units, ended as it wants them.
bool TracerUnits(std::string_view line, std::vector<uint16_t>& units) {
  std::u16string utf16;
  if (!kolm::platform::UTF8ToUTF16(line.data(), line.size(), utf16)) return false;
  units.assign(utf16.begin(), utf16.end());
  units.push_back(kolm::trace::kTextEnd);
  return true;
}

void WriteGlyphs(const std::vector<kolm::trace::GlyphRecord>& records, std::string& out) {
  out += '[';
  bool first = true;
  for (const kolm::trace::GlyphRecord& record : records) {
    if (record.glyph == kolm::trace::kDeletedGlyph) continue;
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
  const MappedFile file(argv[first + 1]);
  const std::string_view text = file.text();
  if (!file.ok()) {
    std::fprintf(stderr, "trace-driver: %s cannot be read\n", argv[first + 1]);
    return 1;
  }
  // The font is read once for all the lines: its character map (its best Unicode subtable; one
  // out of order is refused), its morph table with the state tables opened, and (for the whole
  // trace) its glyph names.
  const kolm::trace::MorphFont font(list->font(0));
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
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!TracerUnits(line, units)) {
      std::fprintf(stderr, "trace-driver: line %zu is not valid UTF-8\n", number);
      return 1;
    }
    ClearUSN(&usn);
    if (runOnly) {
      glyphs.clear();
      WriteGlyphs(kolm::trace::RunMetamorphosis(font, 0, nullptr, units.data(), &usn), glyphs);
      std::cout << glyphs;
    } else {
      kolm::trace::TraceMetamorphosis(font, 0, nullptr, units.data(), std::cout, &usn);
    }
    // A failed write leaves its reason in errno until the next call that fails: taken at once.
    if (!std::cout) return kolm::platform::ReportStandardOutputFailure(errno);
  }
  errno = 0;
  std::cout.flush();
  return std::cout ? 0 : kolm::platform::ReportStandardOutputFailure(errno);
}
