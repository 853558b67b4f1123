// The causes of a font file that cannot be opened, read from the file's bytes with bounded reads:
// nothing of the file is trusted beyond its size.
#include "UnreadableFont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FontFiles.h"
#include "Kolm.h"
#include "KolmCodes.h"
#include "KolmFileKinds.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Report.h"

namespace kolmcheck {
namespace {

constexpr size_t kOffsetTableSize = 12;
constexpr size_t kDirectoryEntrySize = 16;
constexpr size_t kCollectionHeaderSize = 12;
constexpr uint8_t kPfbSegmentMarker = 0x80;
constexpr uint8_t kPfbAsciiSegment = 0x01;
constexpr const char* kType1TextStarts[] = {"%!PS-AdobeFont", "%!FontType1"};
constexpr size_t kMostOverlapsNamed = 4;

// A regular file read at offsets; a read that the file does not hold whole fails.
class FileReader {
 public:
  explicit FileReader(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat status;
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0) size_ = uint64_t(status.st_size);
  }
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  uint64_t size() const { return size_; }
  bool Read(uint64_t offset, size_t count, std::vector<uint8_t>& bytes) const {
    bytes.assign(count, 0);
    if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
    for (size_t done = 0; done < count;) {
      const ssize_t got = ::pread(fd_, bytes.data() + done, count - done, off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += size_t(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// A tag as its four characters in quotes when they are printable, else in hex.
std::string TagName(uint32_t tag) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(tag >> shift);
    if (c < 0x20 || c > 0x7E) return FormatText("0x%08X", unsigned(tag));
    text += c;
  }
  return text + "'";
}

// The version tags of an sfnt font's offset table.
bool IsSfntVersion(uint32_t tag) { return tag == 0x00010000 || tag == kolm::tag::true_ || tag == kolm::tag::OTTO; }

struct DirectoryEntry {
  uint32_t tag = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t end() const { return offset + length; }
};

std::string Described(const DirectoryEntry& entry) {
  return FormatText("%s (offset %llu, %llu bytes)", TagName(entry.tag).c_str(), (unsigned long long)entry.offset,
                    (unsigned long long)entry.length);
}

// The text of a list of items: "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// The faults of the font whose offset table lies at base; prefix names the font in a collection.
void DiagnoseFont(const FileReader& file, uint64_t base, const std::string& prefix, std::vector<std::string>& causes) {
  const uint64_t size = file.size();
  std::vector<uint8_t> bytes;
  if (!file.Read(base, kOffsetTableSize, bytes)) {
    causes.push_back(prefix + FormatText("its %lu-byte offset table at offset %llu runs past the end of the file "
                                         "(%llu bytes)",
                                         (unsigned long)kOffsetTableSize, (unsigned long long)base,
                                         (unsigned long long)size));
    return;
  }
  // Inside: the reads were proved by the file's size.
  kolm::Cursor header(kolm::ByteView(bytes.data(), bytes.size()));
  const uint32_t version = header.U32();
  const uint16_t numTables = header.U16();
  if (!prefix.empty() && !IsSfntVersion(version)) {
    causes.push_back(prefix + "its sfnt version tag is " + TagName(version) +
                     ", no font's (0x00010000, 'true' or 'OTTO')");
    return;
  }
  const uint64_t directoryEnd = base + kOffsetTableSize + kDirectoryEntrySize * uint64_t(numTables);
  uint16_t held = numTables;
  if (directoryEnd > size) {
    held = uint16_t(size > base + kOffsetTableSize ? (size - base - kOffsetTableSize) / kDirectoryEntrySize : 0);
    causes.push_back(prefix + FormatText("its table directory of %u entries (numTables) ends at byte %llu, past the "
                                         "end of the file (%llu bytes), which holds %u of them",
                                         unsigned(numTables), (unsigned long long)directoryEnd,
                                         (unsigned long long)size, unsigned(held)));
  }
  std::vector<DirectoryEntry> entries;
  if (!file.Read(base + kOffsetTableSize, kDirectoryEntrySize * size_t(held), bytes)) return;
  kolm::Cursor directory(kolm::ByteView(bytes.data(), bytes.size()));
  for (uint16_t i = 0; i < held; ++i) {
    const uint32_t tag = directory.U32();
    directory.Skip(4);  // the checksum
    const uint32_t offset = directory.U32(), length = directory.U32();
    entries.push_back({tag, offset, length});
  }
  std::vector<std::string> pastEnd;
  for (const DirectoryEntry& entry : entries) {
    if (entry.end() > size) pastEnd.push_back(Described(entry));
  }
  if (!pastEnd.empty()) {
    causes.push_back(prefix + FormatText("the file (%llu bytes) ends before the end of ", (unsigned long long)size) +
                     (pastEnd.size() == 1 ? "table " : FormatText("%lu tables: ", (unsigned long)pastEnd.size())) +
                     Listed(pastEnd));
  }
  // Overlaps, in the order of the tables' offsets: with the offset table and directory, and of
  // tables with each other.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.offset < b.offset; });
  std::vector<std::string> overlaps;
  size_t overlapCount = 0;
  const DirectoryEntry* reaching = nullptr;  // the table that reaches furthest so far
  for (const DirectoryEntry& entry : entries) {
    if (entry.length == 0 || entry.end() > size) continue;
    std::string overlap;
    if (entry.offset < directoryEnd && entry.end() > base) {
      overlap = FormatText("the offset table and directory (bytes %llu to %llu) with table ", (unsigned long long)base,
                           (unsigned long long)directoryEnd) +
                Described(entry);
    } else if (reaching != nullptr && entry.offset < reaching->end()) {
      overlap = "table " + Described(*reaching) + " with table " + Described(entry);
    }
    if (!overlap.empty() && ++overlapCount <= kMostOverlapsNamed) overlaps.push_back(overlap);
    if (reaching == nullptr || entry.end() > reaching->end()) reaching = &entry;
  }
  if (overlapCount > overlaps.size()) {
    overlaps.push_back(FormatText("%lu more", (unsigned long)(overlapCount - overlaps.size())));
  }
  if (!overlaps.empty()) causes.push_back(prefix + "its directory makes parts of the file overlap: " + Listed(overlaps));
}

void DiagnoseCollection(const FileReader& file, std::vector<std::string>& causes) {
  std::vector<uint8_t> bytes;
  if (!file.Read(0, kCollectionHeaderSize, bytes)) {
    causes.push_back(FormatText("the file is %llu bytes, too short for the %lu-byte header of a collection",
                                (unsigned long long)file.size(), (unsigned long)kCollectionHeaderSize));
    return;
  }
  kolm::Cursor header(kolm::ByteView(bytes.data(), bytes.size()), 8);
  const uint32_t fonts = header.U32();
  const uint64_t headerEnd = kCollectionHeaderSize + 4 * uint64_t(fonts);
  if (fonts == 0) {
    causes.push_back("the collection header counts no fonts");
    return;
  }
  if (headerEnd > file.size()) {
    causes.push_back(FormatText("the collection header counts %lu fonts, whose offsets end at byte %llu, past the end "
                                "of the file (%llu bytes)",
                                (unsigned long)fonts, (unsigned long long)headerEnd, (unsigned long long)file.size()));
    return;
  }
  if (!file.Read(kCollectionHeaderSize, 4 * size_t(fonts), bytes)) return;
  kolm::Cursor offsets(kolm::ByteView(bytes.data(), bytes.size()));
  for (uint32_t i = 0; i < fonts; ++i) {
    const uint32_t offset = offsets.U32();
    DiagnoseFont(file, offset, FormatText("font %lu of the collection: ", (unsigned long)(i + 1)), causes);
  }
}

// What a file that does not begin as a font is.
std::string NotAFontCause(const FileReader& file) {
  std::vector<uint8_t> start;
  const size_t held = size_t(std::min<uint64_t>(file.size(), 16));
  file.Read(0, held, start);
  const std::string text(start.begin(), start.end());
  const char* onlySfnt = ": kolmcheck checks sfnt fonts (TrueType and OpenType), their collections and suitcases";
  if (held >= 2 && start[0] == kPfbSegmentMarker && start[1] == kPfbAsciiSegment) {
    return std::string("the file is a Type 1 font in PFB segments") + onlySfnt;
  }
  for (const char* type1 : kType1TextStarts) {
    if (text.rfind(type1, 0) == 0) return std::string("the file is a Type 1 font in PostScript text") + onlySfnt;
  }
  if (held < 4) return FormatText("the file is %lu bytes, too short to begin as a font does", (unsigned long)held);
  return "the file begins with " + TagName(kolm::LoadU32(start.data())) +
         ", no sfnt version tag (a font begins with 0x00010000, 'true' or 'OTTO', a collection with 'ttcf')";
}

}  // namespace

std::vector<std::string> UnreadableFontCauses(const char* path, int32_t frameworkCode) {
  struct stat status;
  if (::stat(path, &status) != 0) return {std::string("the file cannot be read: ") + std::strerror(errno)};
  if (S_ISDIR(status.st_mode)) return {"it is a folder"};
  if (!S_ISREG(status.st_mode)) return {"it is not a regular file (a FIFO, a device or a socket)"};
  FileReader file(path);
  if (file.size() == 0) return {"the file is empty"};
  std::vector<std::string> causes;
  if (!kolm::FileHoldsFonts(path)) return {NotAFontCause(file)};
  std::vector<uint8_t> start;
  const uint32_t tag = file.Read(0, 4, start) ? kolm::LoadU32(start.data()) : 0;
  if (tag == kolm::tag::ttcf) DiagnoseCollection(file, causes);
  if (IsSfntVersion(tag)) DiagnoseFont(file, 0, "", causes);
  if (!causes.empty()) return causes;
  // The bytes are a font's: the name, or what the framework says.
  if (frameworkCode == kErrBadParameter) return {kolm::tools::NotAFontFileCause(path)};
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = frameworkCode;
  char text[512] = {};
  KolmErrorCodeToString(sizeof text, text, &usn);
  return {std::string("the font framework cannot read it: ") +
          (text[0] != 0 ? text : FormatText("code %ld", long(frameworkCode)).c_str())};
}

}  // namespace kolmcheck
