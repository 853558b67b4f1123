// Family resources and suitcases made in code.
#include "FamilyFixtures.h"

#include <memory>

#include "ResourceFork.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace kolmtest {
namespace {

// Byte positions in the header of the three offsets that Header leaves zero. SampleFamily fills
// each through Patch32 once the size of the growing vector shows where that table begins;
// MinimalFamily has none of these tables and keeps the zeros.
constexpr size_t kWidthOffsetField = 16, kKerningOffsetField = 20, kStyleOffsetField = 24;

// Stores the value high byte first, so 84 becomes 00 00 00 54. The four bytes must already exist,
// as the vector is not grown.
void Patch32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = uint8_t(value >> (24 - 8 * k));
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The prefix counts bytes and holds at most 255; "Kolm Caf\x8E" gives 9.
BigEndian& PascalString(BigEndian& b, const std::string& text) {
  return b.U8(uint8_t(text.size())).Bytes(text);
}

// The result is 52 bytes long, and the association table must be appended directly behind it.
std::vector<uint8_t> Header(uint16_t familyID, uint16_t flags, uint16_t first, uint16_t last) {
  BigEndian b;
  b.U16(flags).U16(familyID).U16(first).U16(last);
  b.U16(0xDFFF).U16(0xFC00).U16(0x0100).U16(0x1000);  // ascent, descent, leading, max. width
  b.U32(0).U32(0).U32(0);                              // table offsets, set by the caller
  for (uint16_t k = 0; k < 8; ++k) b.U16(uint16_t(0x0010 * k));
  b.U16(0x0123).U16(uint16_t(-5)).U16(7).U16(2);       // unused width, international, version
  return b;
}

}  // namespace

std::vector<uint8_t> SampleFamily(uint16_t familyID) {
  std::vector<uint8_t> fond = Header(familyID, 0x9000, 0x41, 0x43);
  BigEndian association;
  // The leading count is stored less one, so 1 announces two entries of three words.
  association.U16(1).U16(uint16_t(-12)).U16(0x03).U16(256).U16(12).U16(0x41).U16(uint16_t(-300));
  Append(fond, association);
  BigEndian boxes;
  // Counted from the start of this six-byte table, 6 points just behind it, at the boxes.
  boxes.U16(0).U32(6);  // the offset table
  boxes.U16(0).U16(0).U16(0x00CC).U16(0x8800).U16(0x0AB0).U16(0x0C00);
  Append(fond, boxes);

  // Names: index 0 and 4 to 47 "Kolm Café", 1 " Bold", 2 " Italic", 3 " Bold Italic" behind it.
  const size_t styleStart = fond.size();
  Patch32(fond, kStyleOffsetField, uint32_t(styleStart));
  BigEndian styles;
  styles.U16(0x0401).U32(0).U32(uint32_t(-3));
  const uint8_t indexes[4] = {1, 2, 3, 4};
  // String numbers start at 1. Style 3 takes string 4, whose bytes 5 and 6 select " Bold" and "
  // Italic".
  for (size_t k = 0; k < 48; ++k) styles.U8(k < 4 ? indexes[k] : 1);
  styles.U16(6);
  PascalString(styles, "Kolm Caf\x8E");
  styles.U8(1).U8(5).U8(1).U8(6).U8(2).U8(5).U8(6);  // descriptors of the words 5 and 6
  PascalString(styles, " Bold");
  PascalString(styles, " Italic");
  Append(fond, styles);
  // This offset counts from the style table, not from the resource: the table starts at 84 and the
  // vector now ends at 175, giving 91.
  Patch32(fond, styleStart + 2, uint32_t(fond.size() - styleStart));
  BigEndian reencoding;
  reencoding.U16(2).U8(0x41);
  PascalString(reencoding, "A.alt");
  reencoding.U8(0xC9);
  PascalString(reencoding, "glyph with blanks");
  Append(fond, reencoding);
  // Padding must come before the width offset is taken: the data ends at 203, so the widths start
  // at 204.
  if (fond.size() % 2 != 0) fond.push_back(0);

  Patch32(fond, kWidthOffsetField, uint32_t(fond.size()));
  BigEndian widths;
  // Behind the count and style come five words: one for each code from 0x41 to 0x43, then two
  // extra entries.
  widths.U16(0).U16(0x0000).U16(0xDFFF).U16(0x0800).U16(0x0000).U16(0x0400).U16(0);
  Append(fond, widths);
  Patch32(fond, kKerningOffsetField, uint32_t(fond.size()));
  BigEndian kerning;
  // The first 0 again means one entry, while 3 is the plain number of pairs.
  kerning.U16(0).U16(0x01).U16(3);
  kerning.U8(0x41).U8(0x42).U16(0xFF00).U8(0x00).U8(0x41).U16(0x0010).U8('*').U8('/').U16(0x0020);
  Append(fond, kerning);
  return fond;
}

std::vector<uint8_t> MinimalFamily(uint16_t familyID) {
  std::vector<uint8_t> fond = Header(familyID, 0, 0x20, 0x7E);
  BigEndian association;
  association.U16(0).U16(0).U16(0).U16(familyID);
  Append(fond, association);
  return fond;
}

bool WriteFamilySuitcase(const std::string& path, const std::vector<FamilyResourceSpec>& families) {
  namespace platform = kolm::platform;
  platform::ResourceMap map;
  for (const FamilyResourceSpec& family : families) {
    auto resource = std::make_unique<platform::Resource>();
    resource->type = Tag("FOND");
    resource->id = family.id;
    resource->hasName = !family.name.empty();
    resource->name = family.name;
    resource->data = family.data;
    map.resources.push_back(std::move(resource));
  }
  std::vector<uint8_t> fork;
  // The steps stop at the first failure, so a false result can leave the empty file behind without
  // its fork.
  return WriteFile(path, {}) && platform::BuildResourceFork(map, fork) == platform::ForkStatus::kOk &&
         platform::WriteFileTypeCreator(path, {Tag("FFIL"), 0}) == platform::ForkStatus::kOk &&
         platform::WriteResourceForkBytes(path, fork.data(), fork.size()) == platform::ForkStatus::kOk;
}

}  // namespace kolmtest
