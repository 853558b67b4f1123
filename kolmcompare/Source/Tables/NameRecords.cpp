#include "Tables/NameRecords.h"

#include "TextEncodings.h"

namespace kolmcompare {
namespace {

constexpr uint16_t kMacintoshPlatform = 1;
constexpr size_t kHeaderSize = 6;
constexpr size_t kRecordSize = 12;

}  // namespace

std::vector<NameRecord> ReadNameRecords(kolm::ByteView table) {
  std::vector<NameRecord> records;
  uint16_t count = 0, storage = 0;
  if (!table.U16(2, count) || !table.U16(4, storage)) return records;
  for (size_t index = 0; index < count; ++index) {
    kolm::Cursor cursor(table, kHeaderSize + kRecordSize * index);
    NameRecord record;
    record.platformID = cursor.U16();
    record.encodingID = cursor.U16();
    record.languageID = cursor.U16();
    record.nameID = cursor.U16();
    record.length = cursor.U16();
    record.offset = cursor.U16();
    if (!cursor.ok()) break;
    table.Sub(size_t{storage} + record.offset, record.length, record.text);
    records.push_back(record);
  }
  return records;
}

std::string NameText(const NameRecord& record) {
  const uint8_t* bytes = record.text.data();
  if (record.platformID == kMacintoshPlatform) {
    return std::string(reinterpret_cast<const char*>(bytes), record.text.size());
  }
  std::u16string units(record.text.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
  std::string text;
  if (!kolm::platform::UTF16ToUTF8(units.data(), units.size(), text)) text.clear();
  return text;
}

}  // namespace kolmcompare
