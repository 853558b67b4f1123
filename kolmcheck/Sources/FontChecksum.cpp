// The whole-font checksum test: the font's own bytes summed as the sfnt format sums them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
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

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (read) {
    try {
      bytes.resize(static_cast<size_t>(status.st_size));
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }
  read = read && kolm::platform::PReadExact(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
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

// Zeroes the checkSumAdjustment field of the header table, as far as it lies in the bytes.
void ClearAdjustment(std::vector<uint8_t>& bytes, const std::vector<TableSpan>& tables, uint32_t headerTag) {
  for (const TableSpan& table : tables) {
    if (table.tag != headerTag || table.length < kAdjustmentOffset + 4) continue;
    const uint64_t field = uint64_t(table.offset) + kAdjustmentOffset;
    for (uint64_t at = field; at < field + 4 && at < bytes.size(); ++at) bytes[at] = 0;
  }
}

uint32_t SumWholeSfnt(std::vector<uint8_t>& bytes, uint32_t headerTag) {
  kolm::ByteView view(bytes.data(), bytes.size());
  ClearAdjustment(bytes, ReadDirectory(view, 0), headerTag);
  return SumWords(view);
}

// The bytes [offset, offset + length) as far as the view holds them.
kolm::ByteView PartOf(kolm::ByteView view, size_t offset, size_t length) {
  kolm::ByteView rest = view.From(offset);
  return kolm::ByteView(rest.data(), std::min(rest.size(), length));
}

// A collection member: its offset table and directory, then each table (padded as the format
// pads it), each as far as the file holds it.
bool SumCollectionMember(std::vector<uint8_t>& bytes, uint32_t index, uint32_t headerTag, uint32_t& sum) {
  kolm::ByteView view(bytes.data(), bytes.size());
  uint32_t memberOffset = 0;
  if (!view.U32(kCollectionOffsetsAt + size_t(index) * 4, memberOffset)) return false;
  const std::vector<TableSpan> tables = ReadDirectory(view, memberOffset);
  ClearAdjustment(bytes, tables, headerTag);
  uint16_t count = 0;
  view.U16(size_t(memberOffset) + 4, count);
  sum = SumWords(PartOf(view, memberOffset, kOffsetTableSize + count * kDirectoryEntrySize));
  for (const TableSpan& table : tables) sum += SumWords(PartOf(view, table.offset, table.length));
  return true;
}

}  // namespace

uint32_t SumWords(kolm::ByteView bytes) {
  uint32_t sum = 0;
  size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) sum += kolm::LoadU32(bytes.data() + at);
  if (at < bytes.size()) {
    uint8_t last[4] = {};
    bytes.Bytes(at, last, bytes.size() - at);
    sum += kolm::LoadU32(last);
  }
  return sum;
}

bool SumFontBytes(const KolmFontListEntry& entry, uint32_t headerTag, uint32_t& sum) {
  std::vector<uint8_t> bytes;
  switch (entry.kind) {
    case kKolmEntryDataForkFont:
      if (!ReadWholeFile(entry.u.dataFork.file.path, bytes)) return false;
      sum = SumWholeSfnt(bytes, headerTag);
      return true;
    case kKolmEntryCollection:
      if (!ReadWholeFile(entry.u.collection.file.path, bytes)) return false;
      return SumCollectionMember(bytes, entry.u.collection.index, headerTag, sum);
    case kKolmEntrySuitcaseMemory:
    case kKolmEntrySuitcaseFile: {
      kolm::platform::ResourceFile* file = kolm::platform::ResourceFile::Find(entry.u.suitcase.suitcaseFile);
      kolm::platform::Resource* resource =
          file == nullptr ? nullptr : file->Get(kolm::tag::sfnt, entry.u.suitcase.resourceID);
      if (resource == nullptr) return false;
      bytes = resource->data;
      sum = SumWholeSfnt(bytes, headerTag);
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
