// The 'hdmx' comparator: the pixel sizes one table has and the other lacks, and for each size
// both have, the changed maximum width and glyph widths. Records are read only as far as the
// table and the record size hold them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ComparatorRegistry.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kHdmxClassCode = 0x68646D78;  // 'hdmx'
constexpr size_t kHeaderSize = 8;
constexpr size_t kRecordHeaderSize = 2;

// One device record: its pixel size, maximum width and the widths it holds.
struct DeviceRecord {
  uint8_t pixelSize = 0;
  uint8_t maxWidth = 0;
  kolm::ByteView widths;
};

std::vector<DeviceRecord> ReadRecords(kolm::ByteView table) {
  std::vector<DeviceRecord> records;
  uint16_t count = 0;
  uint32_t recordSize = 0;
  if (!table.U16(2, count) || !table.U32(4, recordSize) || recordSize < kRecordHeaderSize) return records;
  for (size_t index = 0; index < count; ++index) {
    kolm::ByteView bytes;
    DeviceRecord record;
    if (!table.Sub(kHeaderSize + recordSize * index, recordSize, bytes) || !bytes.U8(0, record.pixelSize) ||
        !bytes.U8(1, record.maxWidth))
      break;
    record.widths = bytes.From(kRecordHeaderSize);
    records.push_back(record);
  }
  return records;
}

// What of the table cannot be read for a font of that many glyphs; empty when nothing.
std::string RecordsFault(kolm::ByteView table, uint32_t glyphs) {
  uint16_t count = 0;
  uint32_t recordSize = 0;
  if (!table.U16(2, count) || !table.U32(4, recordSize)) return kHeaderTooShort;
  if (count == 0) return {};
  if (recordSize < kRecordHeaderSize) return Format("its record size of %u bytes is too small", recordSize);
  std::vector<DeviceRecord> records = ReadRecords(table);
  if (records.size() < count) {
    return Format("its %u records of %u bytes run past the table's end", count, recordSize);
  }
  for (const DeviceRecord& record : records) {
    if (record.widths.size() >= glyphs) continue;
    return Format("the record of %u pixels per em holds %zu of its %u glyph widths", record.pixelSize,
                  record.widths.size(), glyphs);
  }
  return {};
}

const DeviceRecord* FindSize(const std::vector<DeviceRecord>& records, uint8_t pixelSize) {
  for (const DeviceRecord& record : records) {
    if (record.pixelSize == pixelSize) return &record;
  }
  return nullptr;
}

class THDMXTableComparator : public TTableComparator {
 public:
  THDMXTableComparator(KmemHandle modified, KmemHandle modifiedPost, uint32_t modifiedGlyphs,
                       KmemHandle original, KmemHandle originalPost, uint32_t originalGlyphs, FILE* output)
      : TTableComparator(modified, original, output),
        modifiedPost_(modifiedPost),
        modifiedGlyphs_(modifiedGlyphs),
        originalPost_(originalPost),
        originalGlyphs_(originalGlyphs) {}
  uint32_t GetClassCode() const override { return kHdmxClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    kolm::ByteView modifiedBytes = Bytes(modifiedTable), originalBytes = Bytes(originalTable);
    // A table too short for its version has its header fault noted below; no version is shown.
    uint16_t modifiedVersion = 0, originalVersion = 0;
    if (modifiedBytes.U16(0, modifiedVersion) && originalBytes.U16(0, originalVersion) &&
        modifiedVersion != originalVersion) {
      PutUShortField(1, Modified("Version"), modifiedVersion, false);
      PutUShortField(1, Original("Version"), originalVersion, false);
    }
    if (std::string fault = RecordsFault(modifiedBytes, modifiedGlyphs_); !fault.empty()) {
      NoteFault(Side::kModified, fault);
    }
    if (std::string fault = RecordsFault(originalBytes, originalGlyphs_); !fault.empty()) {
      NoteFault(Side::kOriginal, fault);
    }
    std::vector<DeviceRecord> modified = ReadRecords(modifiedBytes), original = ReadRecords(originalBytes);
    for (const DeviceRecord& record : modified) {
      if (FindSize(original, record.pixelSize) == nullptr) {
        PutUByteField(1, "Pixels per em added", record.pixelSize, false);
      }
    }
    for (const DeviceRecord& record : original) {
      if (FindSize(modified, record.pixelSize) == nullptr) {
        PutUByteField(1, "Pixels per em deleted", record.pixelSize, false);
      }
    }
    GlyphNames modifiedNames(GetModifiedFont(), modifiedPost_.get());
    GlyphNames originalNames(GetOriginalFont(), originalPost_.get());
    uint32_t common = std::min(modifiedGlyphs_, originalGlyphs_);
    for (const DeviceRecord& record : original) {
      const DeviceRecord* now = FindSize(modified, record.pixelSize);
      if (now == nullptr) continue;
      PutUByteField(1, "Comparing point size", record.pixelSize, false);
      if (now->maxWidth != record.maxWidth) {
        PutUByteField(2, Modified("Max width"), now->maxWidth, false);
        PutUByteField(2, Original("Max width"), record.maxWidth, false);
      }
      for (uint32_t glyph = 0; glyph < common; ++glyph) {
        uint8_t modifiedWidth = 0, originalWidth = 0;
        if (!now->widths.U8(glyph, modifiedWidth) || !record.widths.U8(glyph, originalWidth)) break;
        if (modifiedWidth == originalWidth) continue;
        PutUShortField(2, "Width change for glyph", static_cast<uint16_t>(glyph), false);
        std::string modifiedName = modifiedNames.Name(static_cast<uint16_t>(glyph));
        std::string originalName = originalNames.Name(static_cast<uint16_t>(glyph));
        PutNameLines(modifiedName, true, originalName, true, "Name (new)", "Name (old)");
        PutUByteField(3, "New width", modifiedWidth, false);
        PutUByteField(3, "Old width", originalWidth, false);
      }
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return 0;
  }

 private:
  kolm::OwnedHandle modifiedPost_;
  uint32_t modifiedGlyphs_;
  kolm::OwnedHandle originalPost_;
  uint32_t originalGlyphs_;
};

std::unique_ptr<TTableComparator> MakeHdmxComparator(ComparatorSource& source) {
  uint32_t modifiedGlyphs = source.GlyphCount(Side::kModified);
  uint32_t originalGlyphs = source.GlyphCount(Side::kOriginal);
  kolm::OwnedHandle modifiedPost(source.TakePost(Side::kModified));
  kolm::OwnedHandle originalPost(source.TakePost(Side::kOriginal));
  KmemHandle modified = source.TakeTable(Side::kModified);
  KmemHandle original = source.TakeTable(Side::kOriginal);
  return std::make_unique<THDMXTableComparator>(modified, modifiedPost.release(), modifiedGlyphs, original,
                                                originalPost.release(), originalGlyphs, source.output());
}

const ComparatorRegistration kRegistration({kolm::tag::hdmx}, MakeHdmxComparator);

}  // namespace
}  // namespace kolmcompare
