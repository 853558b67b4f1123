/*
 * Reads the record list of a 'name' table, says what cannot be read, and turns a record's string
 * into UTF-8. ReadNameRecords comes first: its records hold views into the table, so the table's
 * bytes must stay in place while they are used. NameTableFault compares that list with the stated
 * count, and the two text functions work on single records.
 */
#include "Tables/NameRecords.h"

#include "KolmNAMEUnicode.h"
#include "TableComparator.h"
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
    // Records follow the 6-byte header at 12 bytes each, so record 2 starts at 30. One cut off by
    // the table's end fails the cursor check below and ends the list.
    kolm::Cursor cursor(table, kHeaderSize + kRecordSize * index);
    NameRecord record;
    record.platformID = cursor.U16();
    record.encodingID = cursor.U16();
    record.languageID = cursor.U16();
    record.nameID = cursor.U16();
    record.length = cursor.U16();
    record.offset = cursor.U16();
    if (!cursor.ok()) break;
    // A string outside the table is kept empty, which Inside() tells (NameTableFault reports it).
    if (!table.Sub(size_t{storage} + record.offset, record.length, record.text)) record.text = kolm::ByteView();
    records.push_back(record);
  }
  return records;
}

std::string NameTableFault(kolm::ByteView table) {
  uint16_t count = 0;
  // Reading the count needs just 4 bytes, so the size test is what catches tables of 4 or 5 bytes.
  if (!table.U16(2, count) || table.size() < kHeaderSize) return kHeaderTooShort;
  std::vector<NameRecord> records = ReadNameRecords(table);
  if (records.size() < count) {
    return "its count of " + std::to_string(count) + " records runs past the table's end";
  }
  // Records with outside strings stay in the list, so the index here is also the record's place in
  // the table.
  for (size_t index = 0; index < records.size(); ++index) {
    if (records[index].Inside()) continue;
    return "the string of record " + std::to_string(index) + " (offset " + std::to_string(records[index].offset) +
           ", length " + std::to_string(records[index].length) + ") lies outside the table";
  }
  return {};
}

std::string NameText(const NameRecord& record) {
  const uint8_t* bytes = record.text.data();
  if (record.platformID == kMacintoshPlatform) {
    return std::string(reinterpret_cast<const char*>(bytes), record.text.size());
  }
  std::u16string units(record.text.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // Joins two bytes, high one first: 0x00 0x41 becomes 0x0041, the letter A.
    units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
  std::string text;
  if (!kolm::platform::UTF16ToUTF8(units.data(), units.size(), text)) text.clear();
  return text;
}

bool ConvertedNameText(const NameRecord& record, std::string& text) {
  text.clear();
  if (!record.Inside()) return false;
  // Codes are the sfnt values plus 1, as the framework numbers them.
  const int32_t platform = record.platformID + 1, script = record.encodingID + 1;
  const int32_t language = record.languageID + 1;
  const auto length = static_cast<uint32_t>(record.text.size());
  USNBlock usn;
  ClearUSN(&usn);
  // Measured first: a byte of a legacy encoding may stand for several characters.
  uint32_t count = ConvertNameToUnicode(platform, script, language, length, record.text.data(), nullptr, &usn);
  if (usn.code != 0) return false;
  std::u16string units(count, u'\0');
  // The second pass fills the buffer sized by the first. The count it returns is checked against
  // that size before the units are read.
  count = ConvertNameToUnicode(platform, script, language, length, record.text.data(),
                               reinterpret_cast<uint16_t*>(units.data()), &usn);
  return usn.code == 0 && count <= units.size() && kolm::platform::UTF16ToUTF8(units.data(), count, text);
}

}  // namespace kolmcompare
