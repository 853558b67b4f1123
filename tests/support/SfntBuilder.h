// Builds sfnt fonts and TrueType collections in memory for test fixtures: tables given as
// tag -> bytes become a font with a correct offset table, directory, padding, checksums and
// 'head' checksum adjustment.
#ifndef KOLM_TEST_SFNT_BUILDER_H
#define KOLM_TEST_SFNT_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace kolmtest {

// 'abcd' as a 32-bit tag.
uint32_t Tag(const char (&text)[5]);

struct SfntTable {
  uint32_t tag;
  std::vector<uint8_t> bytes;
};

// A font whose directory lists the tables in the order given (sort them yourself when the
// fixture needs a sorted directory).
std::vector<uint8_t> BuildSfnt(const std::vector<SfntTable>& tables, uint32_t version = 0x00010000);

// A 'ttcf' collection of the given fonts (version 1.0); table offsets are file positions.
std::vector<uint8_t> BuildCollection(const std::vector<std::vector<SfntTable>>& fonts);

// The sum of a buffer's big-endian 32-bit words (a short tail is padded with zeros).
uint32_t SumWords(const std::vector<uint8_t>& bytes);

// Appends big-endian values, for writing table fixtures.
class BigEndian {
 public:
  BigEndian& U8(uint8_t v);
  BigEndian& U16(uint16_t v);
  BigEndian& U32(uint32_t v);
  BigEndian& Bytes(const std::string& text);
  BigEndian& Zeros(size_t count);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  operator std::vector<uint8_t>() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// One record of a 'name' table and its bytes.
struct NameRecord {
  uint16_t platform, encoding, language, nameID;
  std::string bytes;
};

// ASCII text as UTF-16 big-endian bytes.
std::string UTF16(const std::string& ascii);

// A format-0 'name' table of the records in the order given: strings back to back in record
// order, unless shared (equal strings use one copy) or slack (unused bytes after the last string)
// is asked for.
std::vector<uint8_t> NameTable(const std::vector<NameRecord>& names, bool share = false,
                               size_t slack = 0);

// Small well-formed tables: a 54-byte 'head' and a version-1.0 'maxp' (32 bytes).
std::vector<uint8_t> HeadTable(uint16_t unitsPerEm);
std::vector<uint8_t> MaxpTable(uint16_t numGlyphs, uint16_t maxSizeOfInstructions = 0);
// A 212-byte 'Zapf' table of ten glyphs: glyph 0 has U+0041, a group list (no alternate forms,
// then the stand-alone group at 12) and a feature info (at 24); glyph 3 lies in that group too.
// The extra-info area starts at 172.
std::vector<uint8_t> SmallZapfTable();

// A segment of a format 4 'cmap' subtable: its codes map to consecutive glyphs from firstGlyph.
struct CmapSegment {
  uint16_t start, end, firstGlyph;
};
// A 'cmap' of one format 4 subtable (Windows, Unicode BMP) holding the segments in the order
// given (sound or not) and the closing 0xFFFF segment; every segment maps through its delta.
std::vector<uint8_t> Format4CmapTable(std::vector<CmapSegment> segments);

}  // namespace kolmtest

#endif
