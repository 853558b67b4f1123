// The whole-font checksum test: the font's own bytes summed as the sfnt format sums them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DriverTexts.h"
#include "FontTests.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"
#include "PlatformFiles.h"
#include "Report.h"
#include "ResourceFork.h"
#include "SbitProbe.h"
#include "SupportRoutines.h"

namespace kolmcheck {
namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr uint32_t kAdjustmentOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "checkSumAdjustment");
constexpr size_t kOffsetTableSize = 12, kDirectoryEntrySize = 16;
constexpr size_t kCollectionOffsetsAt = 12;  // after 'ttcf', the version and the font count

// The whole file, mapped (an empty file gives an empty view).
bool MapWholeFile(const char* path, kolm::platform::MappedRegion& region, kolm::ByteView& bytes) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (read && status.st_size != 0) read = region.Map(fd, 0, static_cast<size_t>(status.st_size));
  ::close(fd);
  if (read) bytes = kolm::ByteView(region.data(), region.size());
  return read;
}

// The font's directory entries (tag, offset, length) at sfntOffset; stops at the first that
// cannot be read.
struct TableSpan {
  uint32_t tag, offset, length;
};
std::vector<TableSpan> ReadDirectory(kolm::ByteView bytes, size_t sfntOffset) {
  std::vector<TableSpan> tables;
  uint16_t count = 0;
  if (!bytes.U16(sfntOffset + 4, count)) return tables;
  for (size_t i = 0; i < count; ++i) {
    kolm::Cursor entry(bytes, sfntOffset + kOffsetTableSize + i * kDirectoryEntrySize);
    TableSpan span{entry.U32(), 0, 0};
    entry.Skip(4);  // the table's checksum
    span.offset = entry.U32();
    span.length = entry.U32();
    if (!entry.ok()) break;
    tables.push_back(span);
  }
  return tables;
}

// The positions of the checkSumAdjustment bytes of the header table that lie in the bytes: the
// sums count them as zero.
std::vector<size_t> AdjustmentBytes(kolm::ByteView bytes, const std::vector<TableSpan>& tables, uint32_t headerTag) {
  std::vector<size_t> positions;
  for (const TableSpan& table : tables) {
    if (table.tag != headerTag || table.length < kAdjustmentOffset + 4) continue;
    const uint64_t field = uint64_t(table.offset) + kAdjustmentOffset;
    for (uint64_t at = field; at < field + 4 && at < bytes.size(); ++at) positions.push_back(size_t(at));
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

// SumWords of the bytes [start, start + length) as far as they are there, the given positions
// counted as zero.
uint32_t SumWordsWithout(kolm::ByteView bytes, size_t start, size_t length, const std::vector<size_t>& zeroed) {
  const kolm::ByteView rest = bytes.From(start);
  const kolm::ByteView part(rest.data(), std::min(rest.size(), length));
  uint32_t sum = SumWords(part);
  for (size_t position : zeroed) {
    if (position < start || position - start >= part.size()) continue;
    const size_t at = position - start;
    sum -= uint32_t(part.data()[at]) << (8 * (3 - at % 4));
  }
  return sum;
}

uint32_t SumWholeSfnt(kolm::ByteView bytes, uint32_t headerTag) {
  return SumWordsWithout(bytes, 0, bytes.size(), AdjustmentBytes(bytes, ReadDirectory(bytes, 0), headerTag));
}

// A collection member: its offset table and directory, then each table (padded as the format
// pads it), each as far as the file holds it.
bool SumCollectionMember(kolm::ByteView bytes, uint32_t index, uint32_t headerTag, uint32_t& sum) {
  uint32_t memberOffset = 0;
  if (!bytes.U32(kCollectionOffsetsAt + size_t(index) * 4, memberOffset)) return false;
  const std::vector<TableSpan> tables = ReadDirectory(bytes, memberOffset);
  const std::vector<size_t> zeroed = AdjustmentBytes(bytes, tables, headerTag);
  uint16_t count = 0;
  if (!bytes.U16(size_t(memberOffset) + 4, count)) count = 0;  // an offset table past the file lists nothing
  sum = SumWordsWithout(bytes, memberOffset, kOffsetTableSize + count * kDirectoryEntrySize, zeroed);
  for (const TableSpan& table : tables) sum += SumWordsWithout(bytes, table.offset, table.length, zeroed);
  return true;
}

}  // namespace

uint32_t SumWords(kolm::ByteView bytes) {
  uint32_t sum = 0;
  size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) sum += kolm::LoadU32(bytes.data() + at);
  if (at < bytes.size()) {
    uint8_t last[4] = {};
    if (bytes.Bytes(at, last, bytes.size() - at)) sum += kolm::LoadU32(last);
  }
  return sum;
}

bool SumFontBytes(const KolmFontListEntry& entry, uint32_t headerTag, uint32_t& sum) {
  kolm::platform::MappedRegion file;
  kolm::ByteView bytes;
  switch (entry.kind) {
    case kKolmEntryDataForkFont:
      if (!MapWholeFile(entry.u.dataFork.file.path, file, bytes)) return false;
      sum = SumWholeSfnt(bytes, headerTag);
      return true;
    case kKolmEntryCollection:
      if (!MapWholeFile(entry.u.collection.file.path, file, bytes)) return false;
      return SumCollectionMember(bytes, entry.u.collection.index, headerTag, sum);
    case kKolmEntrySuitcaseMemory:
    case kKolmEntrySuitcaseFile: {
      kolm::platform::ResourceFile* resources = kolm::platform::ResourceFile::Find(entry.u.suitcase.suitcaseFile);
      kolm::platform::Resource* resource =
          resources == nullptr ? nullptr : resources->Get(kolm::tag::sfnt, entry.u.suitcase.resourceID);
      if (resource == nullptr) return false;
      sum = SumWholeSfnt(kolm::ByteView(resource->data.data(), resource->data.size()), headerTag);
      return true;
    }
    default: return false;
  }
}

void TestFontChecksum(const KolmFontListEntry& entry, USNBlock* usn) {
  const uint32_t headerTag = IsSbitOnly(entry.font, usn) ? kolm::tag::bhed : kolm::tag::head;
  BlockOwner header(GetTableCopy(entry.font, headerTag, usn));
  uint32_t stored = 0;
  if (!header || !BlockView(header.get()).U32(kAdjustmentOffset, stored)) {
    WriteLine(texts::kNoHeaderTable);
    return;
  }
  uint32_t sum = 0;
  if (!SumFontBytes(entry, headerTag, sum)) sum = 0;
  const uint32_t computed = kChecksumMagic - sum;
  if (computed != stored) {
    ReportMessage(kWarning, texts::kBadChecksum, TagText(headerTag).c_str(),
                  static_cast<unsigned long>(computed), static_cast<unsigned long>(stored));
  }
}

}  // namespace kolmcheck
