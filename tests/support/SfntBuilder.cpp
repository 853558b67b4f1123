// Builds sfnt fonts and collections for test fixtures.
#include "SfntBuilder.h"

#include <algorithm>

namespace kolmtest {
namespace {

// Overwrites four bytes in place, high byte first; out must already reach at + 4.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 24);
  out[at + 1] = uint8_t(v >> 16);
  out[at + 2] = uint8_t(v >> 8);
  out[at + 3] = uint8_t(v);
}

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

// Adds big-endian 32-bit words, wrapping on overflow as sfnt checksums do. Bytes beyond the range
// or the vector count as zero, so a range of the five bytes 0 0 0 1 2 sums to 1 + 0x02000000.
uint32_t SumRange(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = (word << 8) | (from + i + k < bytes.size() && i + k < count ? bytes[from + i + k] : 0);
    sum += word;
  }
  return sum;
}

// Both tags share the layout in which the checksum adjustment stands at byte 8.
bool IsHead(uint32_t tag) { return tag == Tag("head") || tag == Tag("bhed"); }

// Writes one font's offset table and directory at headerAt and its tables from dataAt on;
// returns where the next data would go. headAt receives the adjustment's position (or 0).
size_t LayOut(std::vector<uint8_t>& out, size_t headerAt, size_t dataAt,
              const std::vector<SfntTable>& tables, uint32_t version, size_t& headAt) {
  uint16_t count = uint16_t(tables.size());
  uint16_t selector = 0;
  while ((2u << selector) <= count) ++selector;
  uint16_t searchRange = count ? uint16_t(16u << selector) : 0;
  Put32(out, headerAt, version);
  Put16(out, headerAt + 4, count);
  Put16(out, headerAt + 6, searchRange);
  Put16(out, headerAt + 8, count ? selector : 0xFFFF);
  Put16(out, headerAt + 10, uint16_t(count * 16 - searchRange));
  headAt = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    const SfntTable& table = tables[i];
    // Rounds up to a multiple of four, so 5 bytes take 8. The directory still records the unpadded
    // length.
    size_t padded = (table.bytes.size() + 3) & ~size_t(3);
    if (out.size() < dataAt + padded) out.resize(dataAt + padded, 0);
    std::copy(table.bytes.begin(), table.bytes.end(), out.begin() + long(dataAt));
    // The adjustment is cleared before the table is summed, because the directory's checksum for
    // this table is defined with that field at zero. A table under 12 bytes has no room for the
    // field and is left alone.
    if (IsHead(table.tag) && table.bytes.size() >= 12) {
      Put32(out, dataAt + 8, 0);
      headAt = dataAt + 8;
    }
    size_t entry = headerAt + 12 + 16 * i;
    Put32(out, entry, table.tag);
    Put32(out, entry + 4, SumRange(out, dataAt, padded));
    Put32(out, entry + 8, uint32_t(dataAt));
    Put32(out, entry + 12, uint32_t(table.bytes.size()));
    dataAt += padded;
  }
  return dataAt;
}

}  // namespace

// Going through uint8_t keeps a character above 0x7F from being sign-extended into the other
// bytes. "head" gives 0x68656164.
uint32_t Tag(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint8_t(text[3]);
}

// The tables and their directory entries keep the order given, so a caller that needs a sorted
// directory passes them sorted by tag.
std::vector<uint8_t> BuildSfnt(const std::vector<SfntTable>& tables, uint32_t version) {
  size_t header = 12 + 16 * tables.size();
  std::vector<uint8_t> out(header, 0);
  size_t headAt = 0;
  LayOut(out, 0, header, tables, version, headAt);
  // This comes last, since it sums the finished file with the field still zero. Storing the
  // difference makes the whole font add up to 0xB1B0AFBA.
  if (headAt) Put32(out, headAt, 0xB1B0AFBA - SumWords(out));
  return out;
}

// All headers come first and the table data after them, with offsets counted from the start of the
// file. Two fonts of two tables each get headers at 20 and 64 and data from 108. The adjustment in
// each head table stays zero.
std::vector<uint8_t> BuildCollection(const std::vector<std::vector<SfntTable>>& fonts) {
  size_t at = 12 + 4 * fonts.size();
  std::vector<size_t> headers;
  for (const auto& tables : fonts) {
    headers.push_back(at);
    at += 12 + 16 * tables.size();
  }
  std::vector<uint8_t> out(at, 0);
  Put32(out, 0, Tag("ttcf"));
  Put32(out, 4, 0x00010000);
  Put32(out, 8, uint32_t(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) {
    Put32(out, 12 + 4 * i, uint32_t(headers[i]));
    size_t headAt = 0;
    at = LayOut(out, headers[i], at, fonts[i], 0x00010000, headAt);
  }
  return out;
}

uint32_t SumWords(const std::vector<uint8_t>& bytes) { return SumRange(bytes, 0, bytes.size()); }

BigEndian& BigEndian::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}
BigEndian& BigEndian::U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
BigEndian& BigEndian::U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
BigEndian& BigEndian::Bytes(const std::string& text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}
BigEndian& BigEndian::Zeros(size_t count) {
  bytes_.insert(bytes_.end(), count, 0);
  return *this;
}

// Puts a zero byte before each character, which is big-endian UTF-16 for ASCII input only: "Ab"
// becomes 00 41 00 62.
std::string UTF16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, '\0') + c;
  return out;
}

// With share, records of equal text point to one stored copy; without it each record stores its
// own. Offsets count from the start of the storage, and slack adds unused zero bytes after the
// last string.
std::vector<uint8_t> NameTable(const std::vector<NameRecord>& names, bool share, size_t slack) {
  BigEndian records, storage;
  std::vector<std::pair<std::string, size_t>> placed;
  for (const NameRecord& n : names) {
    size_t offset = storage.bytes().size();
    bool found = false;
    for (auto& [text, at] : placed)
      if (share && text == n.bytes) offset = at, found = true;
    if (!found) {
      placed.emplace_back(n.bytes, offset);
      storage.Bytes(n.bytes);
    }
    records.U16(n.platform).U16(n.encoding).U16(n.language).U16(n.nameID);
    records.U16(uint16_t(n.bytes.size())).U16(uint16_t(offset));
  }
  storage.Zeros(slack);
  BigEndian table;
  table.U16(0).U16(uint16_t(names.size())).U16(uint16_t(6 + 12 * names.size()));
  std::vector<uint8_t> out = table;
  out.insert(out.end(), records.bytes().begin(), records.bytes().end());
  out.insert(out.end(), storage.bytes().begin(), storage.bytes().end());
  return out;
}

// The table is filled up to 54 bytes. The adjustment at byte 8 is left zero for BuildSfnt to set.
std::vector<uint8_t> HeadTable(uint16_t unitsPerEm) {
  BigEndian head;
  head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(unitsPerEm);
  head.Zeros(54 - head.bytes().size());
  return head;
}

// The fields add up to the 32 bytes of a version 1.0 table, with maxSizeOfInstructions at byte 26
// and the other limits zero.
std::vector<uint8_t> MaxpTable(uint16_t numGlyphs, uint16_t maxSizeOfInstructions) {
  BigEndian maxp;
  maxp.U32(0x00010000).U16(numGlyphs).Zeros(20).U16(maxSizeOfInstructions).Zeros(4);
  return maxp;
}

std::vector<uint8_t> SmallZapfTable() {
  constexpr uint32_t kGlyphs = 10;
  BigEndian table;
  // The offsets are written by hand, so a change in size moves all that follow. The header and ten
  // offsets take 48 bytes, glyph 0 takes 16 and the other nine 12 each, which puts the extra data
  // at 64 + 108 = 172.
  table.U32(0x00010000).U32(172);
  table.U32(48);
  for (uint32_t g = 1; g < kGlyphs; ++g) table.U32(64 + 12 * (g - 1));
  // Group and feature offsets count from byte 172: 0 is the group list, 12 the stand-alone group
  // that glyph 3 also uses, and 24 the feature info.
  table.U32(0).U32(24).U16(1).U16(0x41).U16(0).U16(0);  // glyph 0, padded to 16
  for (uint32_t g = 1; g < kGlyphs; ++g) table.U32(g == 3 ? 12 : 0xFFFFFFFF).U32(0xFFFFFFFF).U32(0);
  table.U16(0x4002).U16(0).U32(0xFFFFFFFF).U32(12);                  // group list of glyph 0
  table.U16(1).U16(256).U16(2).U16(0).U16(3).U16(0);                 // stand-alone group, fill
  table.U16(0xA1).U16(1).U16(1).U16(2).U16(1).Bytes("liga").U16(0);  // feature info, fill
  return table;
}

// Segments must come in ascending order and stay below 0xFFFF, since the required closing segment
// is appended to this by-value copy.
std::vector<uint8_t> Format4CmapTable(std::vector<CmapSegment> segments) {
  segments.push_back({0xFFFF, 0xFFFF, 0});
  const auto count = uint16_t(segments.size());
  BigEndian cmap;
  cmap.U16(0).U16(1).U16(3).U16(1).U32(12);
  cmap.U16(4).U16(uint16_t(16 + 8 * count)).U16(0).U16(uint16_t(2 * count)).U16(0).U16(0).U16(0);
  for (const CmapSegment& s : segments) cmap.U16(s.end);
  cmap.U16(0);
  for (const CmapSegment& s : segments) cmap.U16(s.start);
  // The delta wraps modulo 65536: start 0x61 with glyph 1 stores 0xFFA0, and 0x61 + 0xFFA0 gives 1
  // again. The closing segment's delta of 1 takes 0xFFFF to glyph 0.
  for (const CmapSegment& s : segments) cmap.U16(s.start == 0xFFFF ? 1 : uint16_t(s.firstGlyph - s.start));
  for (size_t k = 0; k < segments.size(); ++k) cmap.U16(0);
  return cmap;
}

}  // namespace kolmtest
