// The records of a 'name' table as the comparator and the dumper read them, every read bounded
// by the table.
#ifndef KOLMCOMPARE_NAME_RECORDS_H
#define KOLMCOMPARE_NAME_RECORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "KolmReader.h"

namespace kolmcompare {

struct NameRecord {
  uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0, length = 0, offset = 0;
  kolm::ByteView text;  // empty when the string lies outside the table

  bool Inside() const { return text.size() == length; }

  bool SameIdentifiers(const NameRecord& other) const {
    return platformID == other.platformID && encodingID == other.encodingID &&
           languageID == other.languageID && nameID == other.nameID;
  }
};

// The records the table holds whole; a count beyond the table ends the list there.
std::vector<NameRecord> ReadNameRecords(kolm::ByteView table);

// What of the table cannot be read: its header, a count of records beyond its end, or the first
// string that lies outside it; empty when it can be read whole.
std::string NameTableFault(kolm::ByteView table);

// The record's text in UTF-8: a Macintosh string as its bytes, any other as big-endian UTF-16
// (an odd last byte ignored); empty when the UTF-16 does not convert.
std::string NameText(const NameRecord& record);

// The record's text in UTF-8 converted as the framework converts names (by platform and script);
// false when its string lies outside the table or does not convert.
bool ConvertedNameText(const NameRecord& record, std::string& text);

}  // namespace kolmcompare

#endif
