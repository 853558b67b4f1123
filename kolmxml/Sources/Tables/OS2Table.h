// The 'OS/2' table's document: its fields, bit names, weight and width names and DTD, shared by
// the dump and the fuse.
#ifndef KOLMXML_OS2_TABLE_H
#define KOLMXML_OS2_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DocumentForm.h"
#include "Kolm.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

namespace kolmxml::os2 {

// Offsets and lengths from the table's layout.
consteval uint16_t Offset(std::string_view name) {
  return kolm::layout::OffsetOf(kolm::layout::kOS2, name);
}
// The first version-0 tables ended where sTypoAscender now begins.
constexpr uint32_t kShortLength = Offset("sTypoAscender");
constexpr uint32_t kVersion0Length = kolm::layout::OS2Size(0);
constexpr uint32_t kVersion1Length = kolm::layout::OS2Size(1);
constexpr uint32_t kVersion2Length = kolm::layout::OS2Size(2);
constexpr uint32_t kVersion5Length = kolm::layout::OS2Size(5);
constexpr uint32_t kLongestTable = kolm::layout::kOS2.size;
constexpr size_t kVendorBytes = 4;

// Where a field element stands in the document and how its value is written and read.
enum class FieldGroup { kTop, kSubscript, kSuperscript, kStrikeout, kPANOSE, kVersion1, kVersion2, kVersion5 };
enum class FieldForm { kSigned16, kUnsigned16, kByte, kHex16, kWeight, kWidth, kVendor };

struct Field {
  const char* name;
  uint16_t offset;
  FieldForm form;
  FieldGroup group;
};
extern const Field kFields[];
extern const size_t kFieldCount;

// A word of bits with one element per bit: a named bit by its name, every other bit by
// "bit<N>_Reserved". Bit N lies in word N / wordBits with the value 1 << (N % wordBits).
struct BitGroup {
  const char* element;
  uint16_t offset;
  uint8_t wordBits;  // 16 or 32
  uint8_t bitCount;
  const char* const* names;  // "bit<N>_<name>", in bit order
  size_t nameCount;
  bool writeAlways;  // named bits are written clear as well as set
};
// In the order the fuse tries them: fsType, unicodeRange, fsSelection, codepage.
extern const BitGroup kBitGroups[4];

// Value 100 * (i + 1) and i + 1.
extern const char* const kWeightNames[9];
extern const char* const kWidthNames[9];

// The N of a "bit<N>_..." name.
int BitNumber(const char* name);
std::string ReservedBitName(int bit);

// The internal DTD, from "<!DOCTYPE" to the empty line after "]>".
const std::string& DocumentTypeDefinition();

// The document's form, made from the same fields and bit groups as the DTD: every field an
// element with its value (a bit, a class, a number of the field's width and sign, the vendor's
// four characters), in its group; the bits the dump writes only when set, and the reserved bits
// past the DTD's, are optional.
const kolm::xml::form::Element& DocumentForm();
// The value type of a field element.
const kolm::xml::form::Type& FieldType(FieldForm form);
// The vendor bytes as the document writes them: the four characters when they are printable
// ASCII, else "0x" and eight hexadecimal digits.
std::string VendorText(int64_t vendor);

}  // namespace kolmxml::os2

// Dump and fuse of the font's 'OS/2' table; failures are reported and left in the block.
void ProcessOS2Dump(KmemHandle font, USNBlock* usn);
void ProcessOS2Fuse(KmemHandle font, USNBlock* usn);

#endif
