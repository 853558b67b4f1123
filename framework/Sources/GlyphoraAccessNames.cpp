// 'name' records of a font object: count, read, find, and the edits that replace, add or delete
// one record by building a whole new 'name' table.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmTags.h"

// Turns the font's 'name' table into a list of records, answers queries from that list, and makes
// edits by changing the list and encoding it afresh. The parsed strings are views into a byte
// vector owned by the calling function, so that vector must outlive the list and stay unchanged
// until the new table is encoded. Callers pass and receive codes that are the stored ID plus one,
// which leaves 0 free to mean "any" in a search. Edits go through StoreTable, so the source font
// changes when the font is flushed, not here.
KOLM_SOURCE_FILE("Sources/GlyphoraAccessNames");

namespace kolm::font {
namespace {

struct NameRecord {
  uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0;
  ByteView text;  // the string's bytes inside the table (or the caller's bytes for a new record)

  // Compares field by field in this order, which is also the sort order of the table. The tuple
  // holds references, so it is valid only while the record lives.
  auto Key() const { return std::tie(platformID, encodingID, languageID, nameID); }
};

// A parsed 'name' table; format 1 keeps its language-tag strings.
struct NameTable {
  // Written back unchanged by the encoder; a value other than 1 is handled as a table without
  // language tags.
  uint16_t format = 0;
  std::vector<NameRecord> records;
  std::vector<ByteView> languageTags;
};

// Parses the table; every record's string must lie inside the table. False with -6 otherwise.
bool ParseNames(ByteView table, NameTable& out, USNBlock* usn) {
  // A read past the end stops the loops below and is reported once, by the check after them.
  Cursor cursor(table);
  out.format = cursor.U16();
  uint16_t count = cursor.U16();
  uint16_t stringOffset = cursor.U16();
  ByteView storage = table.From(stringOffset);
  auto text = [&](uint16_t length, uint16_t offset, ByteView& view) {
    // The storage offset is tested per string, so a table with no strings to look up is not
    // refused because of it.
    return stringOffset <= table.size() && storage.Sub(offset, length, view);
  };
  for (uint16_t i = 0; i < count && cursor.ok(); ++i) {
    NameRecord record;
    record.platformID = cursor.U16();
    record.encodingID = cursor.U16();
    record.languageID = cursor.U16();
    record.nameID = cursor.U16();
    uint16_t length = cursor.U16();
    uint16_t offset = cursor.U16();
    if (cursor.ok() && !text(length, offset, record.text)) {
      KOLM_FAIL(usn, kErrDamagedNameTable);
      return false;
    }
    out.records.push_back(record);
  }
  // The tag list follows the last record directly, so the same cursor carries on.
  if (out.format == 1) {
    uint16_t tagCount = cursor.U16();
    for (uint16_t i = 0; i < tagCount && cursor.ok(); ++i) {
      uint16_t length = cursor.U16();
      uint16_t offset = cursor.U16();
      ByteView tag;
      if (cursor.ok() && !text(length, offset, tag)) {
        KOLM_FAIL(usn, kErrDamagedNameTable);
        return false;
      }
      out.languageTags.push_back(tag);
    }
  }
  if (!cursor.ok()) {
    KOLM_FAIL(usn, kErrDamagedNameTable);
    return false;
  }
  return true;
}

// Lays the table out again, every string stored on its own. Storage past 65,535 bytes cannot be
// addressed by the 16-bit offsets: -6.
bool EncodeNames(const NameTable& names, std::vector<uint8_t>& out, USNBlock* usn) {
  // This size doubles as the offset of the string storage. Three records take 6 + 36 = 42 bytes;
  // format 1 with two tags adds 2 + 8, giving 52.
  size_t headerSize = 6 + 12 * names.records.size();
  if (names.format == 1) headerSize += 2 + 4 * names.languageTags.size();
  std::vector<uint8_t> storage;
  out.assign(headerSize, 0);
  auto place = [&](ByteView text, uint8_t* field) {
    // The current storage size is the new string's offset, so it must fit 16 bits before the
    // string is added. The string itself may still push the total over: 65,000 stored bytes plus
    // 1,000 pass here and are refused by the final size check.
    if (storage.size() > 0xFFFF || text.size() > 0xFFFF) return false;
    StoreU16(field, uint16_t(text.size()));
    StoreU16(field + 2, uint16_t(storage.size()));
    storage.insert(storage.end(), text.data(), text.data() + text.size());
    return true;
  };
  // This also bounds the record count: 5,460 records need 65,526 bytes and fit, one more does not.
  // The 16-bit casts below therefore lose nothing in a table that is returned.
  bool ok = headerSize <= 0xFFFF;
  StoreU16(out.data(), names.format);
  StoreU16(out.data() + 2, uint16_t(names.records.size()));
  StoreU16(out.data() + 4, uint16_t(headerSize));
  for (size_t i = 0; i < names.records.size() && ok; ++i) {
    const NameRecord& record = names.records[i];
    uint8_t* entry = out.data() + 6 + 12 * i;
    StoreU16(entry, record.platformID);
    StoreU16(entry + 2, record.encodingID);
    StoreU16(entry + 4, record.languageID);
    StoreU16(entry + 6, record.nameID);
    ok = place(record.text, entry + 8);
  }
  if (names.format == 1 && ok) {
    uint8_t* tags = out.data() + 6 + 12 * names.records.size();
    StoreU16(tags, uint16_t(names.languageTags.size()));
    for (size_t i = 0; i < names.languageTags.size() && ok; ++i)
      ok = place(names.languageTags[i], tags + 2 + 4 * i);
  }
  if (!ok || storage.size() > 0xFFFF) {
    KOLM_FAIL(usn, kErrDamagedNameTable);
    return false;
  }
  out.insert(out.end(), storage.begin(), storage.end());
  return true;
}

// Reads and parses the font's 'name'; -6 when it has none.
bool LoadNames(KmemHandle font, std::vector<uint8_t>& bytes, NameTable& names, USNBlock* usn) {
  if (!ReadTableByTag(font, kolm::tag::name, bytes, usn)) {
    // An error already reported by the read is kept; only a silent failure becomes a damaged-table
    // error.
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrDamagedNameTable);
    return false;
  }
  return ParseNames(ByteView(bytes.data(), bytes.size()), names, usn);
}

// Codes are ID plus one. Code 2 with platform 4 and zeros for the rest accepts any record with
// nameID 1 and platformID 3. A zero nameCode matches nothing, unlike the other three, where zero
// accepts any value.
bool Matches(const NameRecord& record, uint32_t nameCode, uint32_t platform, uint32_t script,
             uint32_t language) {
  return nameCode && record.nameID == nameCode - 1 &&
         (!platform || record.platformID == platform - 1) &&
         (!script || record.encodingID == script - 1) &&
         (!language || record.languageID == language - 1);
}

// 1-based index of the first matching record; 0 when none.
uint32_t FindMatch(const NameTable& names, uint32_t nameCode, uint32_t platform, uint32_t script,
                   uint32_t language) {
  for (size_t i = 0; i < names.records.size(); ++i)
    if (Matches(names.records[i], nameCode, platform, script, language)) return uint32_t(i + 1);
  return 0;
}

// Returns the full length even without a buffer, so a caller can ask for the size first. The
// buffer must have room for the whole string, as no capacity is passed in.
uint32_t CopyText(const NameRecord& record, void* buffer) {
  if (buffer && record.text.size()) std::memcpy(buffer, record.text.data(), record.text.size());
  return uint32_t(record.text.size());
}

bool StoreNames(KmemHandle font, const NameTable& names, USNBlock* usn) {
  std::vector<uint8_t> table;
  if (!EncodeNames(names, table, usn)) return false;
  // Index 0 makes StoreTable go by tag, replacing the present 'name' table. It writes the bytes to
  // the append file, so the local vector can be dropped afterwards.
  return StoreTable(font, 0, kolm::tag::name, uint32_t(table.size()), table.data(), nullptr, usn) !=
         0;
}

}  // namespace
}  // namespace kolm::font

using namespace kolm;
using namespace kolm::font;

extern "C" {

uint32_t KolmCountFontNames(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  uint8_t count[2];
  // Fewer than two bytes without a reported error becomes a read-past-end error here, before the
  // parser could call the table damaged.
  if (KolmFindFontTableParts(font, kolm::tag::name, 2, 2, count, nullptr, usn) != 2) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  // The count is the records the table really holds: a header count past its end is malformed.
  std::vector<uint8_t> bytes;
  NameTable names;
  if (!LoadNames(font, bytes, names, usn)) return 0;
  return uint32_t(names.records.size());
}

uint32_t KolmGetFontName(KmemHandle font, uint32_t index, uint32_t* nameCode, uint32_t* platform,
                         uint32_t* script, uint32_t* language, void* buffer, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  std::vector<uint8_t> bytes;
  NameTable names;
  if (!LoadNames(font, bytes, names, usn)) return 0;
  if (index == 0 || index > names.records.size()) {
    KOLM_FAIL(usn, kErrNameIndexTooLarge);
    return 0;
  }
  const NameRecord& record = names.records[index - 1];
  // Adding 1u widens the sum to 32 bits, so ID 65535 comes back as 65536 instead of wrapping to 0,
  // the "any" code.
  if (nameCode) *nameCode = record.nameID + 1u;
  if (platform) *platform = record.platformID + 1u;
  if (script) *script = record.encodingID + 1u;
  if (language) *language = record.languageID + 1u;
  return CopyText(record, buffer);
}

uint32_t KolmFindFontName(KmemHandle font, uint32_t nameCode, uint32_t platform, uint32_t script,
                          uint32_t language, void* buffer, uint32_t* index, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  std::vector<uint8_t> bytes;
  NameTable names;
  if (!LoadNames(font, bytes, names, usn)) return 0;
  uint32_t found = FindMatch(names, nameCode, platform, script, language);
  // No match is not an error, and *index is left untouched. Since a matching empty string also
  // returns 0, a caller can tell the two apart by setting *index to 0 beforehand.
  if (!found) return 0;
  if (index) *index = found;
  return CopyText(names.records[found - 1], buffer);
}

uint8_t KolmSetFontName(KmemHandle font, uint32_t nameCode, uint32_t platform, uint32_t script,
                        uint32_t language, uint32_t length, const void* bytes, uint32_t* index,
                        USNBlock* usn) {
  if (!WritableFont(font, usn)) return 0;
  // A record cannot say "any": every code must name a value.
  if (!nameCode || !platform || !script || !language || nameCode > 0x10000 ||
      platform > 0x10000 || script > 0x10000 || language > 0x10000 || (length && !bytes)) {
    // The upper limit of 0x10000 is the code for ID 65535, so subtracting one below always fits 16
    // bits.
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  std::vector<uint8_t> old;
  NameTable names;
  if (!LoadNames(font, old, names, usn)) return 0;
  NameRecord added;
  added.platformID = uint16_t(platform - 1);
  added.encodingID = uint16_t(script - 1);
  added.languageID = uint16_t(language - 1);
  added.nameID = uint16_t(nameCode - 1);
  // Still the caller's memory; it is copied when StoreNames encodes the table.
  added.text = ByteView(bytes, length);
  // Drops every record with this key, duplicates included, so exactly one remains after the
  // insertion.
  std::erase_if(names.records, [&](const NameRecord& r) { return r.Key() == added.Key(); });
  names.records.insert(names.records.begin(), added);
  // Sorts the whole list, so a table that arrived unordered leaves ordered; (1, 0, 0, 4) goes
  // before (3, 1, 0, 1). Other records with equal keys keep their relative order.
  std::stable_sort(names.records.begin(), names.records.end(),
                   [](const NameRecord& a, const NameRecord& b) { return a.Key() < b.Key(); });
  if (!StoreNames(font, names, usn)) return 0;
  if (index) {
    *index = 0;
    // Searches the table just stored, because sorting may have moved the record away from its old
    // position.
    KolmFindFontName(font, nameCode, platform, script, language, nullptr, index, usn);
  }
  return 1;
}

uint8_t KolmDeleteFontName(KmemHandle font, uint32_t index, uint32_t nameCode, uint32_t platform,
                           uint32_t script, uint32_t language, uint32_t* deletedIndex,
                           USNBlock* usn) {
  if (deletedIndex) *deletedIndex = 0;
  if (!WritableFont(font, usn)) return 0;
  std::vector<uint8_t> old;
  NameTable names;
  if (!LoadNames(font, old, names, usn)) return 0;
  if (index > names.records.size()) {
    KOLM_FAIL(usn, kErrNameIndexTooLarge);
    return 0;
  }
  // A nonzero index wins and the four codes are ignored. With index 0 the first match is deleted,
  // and no match returns 0 without an error.
  uint32_t at = index ? index : FindMatch(names, nameCode, platform, script, language);
  if (!at) return 0;
  // Every kept string is stored again on its own, so records that shared bytes with the deleted
  // one keep their text.
  names.records.erase(names.records.begin() + (at - 1));
  // Deleting the last record does not remove the table: a format 0 table is stored as a 6-byte
  // header with a count of zero.
  if (!StoreNames(font, names, usn)) return 0;
  // Set only after the store succeeds, so a failed deletion leaves the 0 written at the start.
  if (deletedIndex) *deletedIndex = at;
  return 1;
}

}  // extern "C"
