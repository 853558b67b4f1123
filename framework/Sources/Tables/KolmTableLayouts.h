// One description per fixed-layout table and record: its size and, for each field, its name,
// offset, width, signedness and kind, with the names of the bits of a bit word. The framework's
// readers, the tools' dumps and fuses (and later the comparer and the validator) take offsets and
// field lists from here, so that a table's layout is written down once.
// Field names are the ones the suite's documents use.
#ifndef KOLM_TABLE_LAYOUTS_H
#define KOLM_TABLE_LAYOUTS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "KolmReader.h"

namespace kolm::layout {

enum class Kind : uint8_t {
  kNumber,    // an integer, written in decimal
  kFixed,     // 16.16
  kVersion,   // a 16.16 table version, written as a major and a minor number
  kDate,      // seconds since 1904-01-01 00:00:00, 64 bits
  kHex,       // an integer written in hexadecimal
  kBits,      // a word of named bits
  kVendor,    // four vendor bytes (Macintosh Roman text)
  kReserved,  // kept zero; no document carries it
};

// A bit of a bit word: its mask and its name.
struct BitName {
  uint32_t bit;
  const char* name;
};

struct Field {
  const char* name;
  uint16_t offset;
  uint8_t width;  // bytes: 1, 2, 4 or 8
  bool isSigned;
  Kind kind = Kind::kNumber;
  std::span<const BitName> bits = {};
  uint16_t sinceVersion = 0;  // the table version that brought the field (versioned tables)
};

struct Layout {
  const char* name;
  uint32_t size;  // of the longest version
  std::span<const Field> fields;
};

// Fails to compile when used in a constant expression: a field name that is not in the layout.
inline const Field& NoSuchField() {
  static const Field none{"", 0, 0, false, Kind::kReserved};
  return none;
}

constexpr const Field& FieldOf(const Layout& layout, std::string_view name) {
  for (const Field& field : layout.fields) {
    if (name == field.name) return field;
  }
  return NoSuchField();
}

// Compile-time only, so that a misspelt name cannot pass.
consteval uint16_t OffsetOf(const Layout& layout, std::string_view name) {
  return FieldOf(layout, name).offset;
}

// The field's value, sign-extended when the field is signed; false when the table is too short.
[[nodiscard]] inline bool Read(ByteView table, const Field& field, int64_t& value) {
  if (!table.Has(field.offset, field.width)) return false;
  uint64_t bits = 0;
  for (size_t i = 0; i < field.width; ++i) bits = (bits << 8) | table.data()[field.offset + i];
  const unsigned shift = 64 - 8 * field.width;
  value = field.isSigned ? static_cast<int64_t>(bits << shift) >> shift : static_cast<int64_t>(bits);
  return true;
}

// Stores the low bytes of value in the field (record must hold the field).
inline void Store(uint8_t* record, const Field& field, int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  for (size_t i = field.width; i-- > 0;) {
    record[field.offset + i] = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
}

// ---- 'head' and 'bhed' (the same 54 bytes) ----

inline constexpr BitName kHeadFlagBits[] = {
    {0x0001, "kBaselineIsY0"},        {0x0002, "kXOfLeftmostBlackIsLSB"},
    {0x0004, "kUseIntegerScaling"},   {0x0008, "kBit3"},
    {0x0010, "kVerticalBaselineIsX0"}, {0x0020, "kBit5"},
    {0x0040, "kBit6"},                {0x0080, "kFontRequiresLayout"},
    {0x0100, "kFontHasDefaultMorts"}, {0x0200, "kFontCanReorder"},
    {0x0400, "kFontCanRearrange"},    {0x0800, "kBit11"},
    {0x1000, "kBit12"},               {0x2000, "kBit13"},
    {0x4000, "kBit14"},               {0x8000, "kBit15"},
};

inline constexpr BitName kMacStyleBits[] = {
    {0x0001, "bold"},   {0x0002, "italic"},   {0x0004, "underline"}, {0x0008, "outline"},
    {0x0010, "shadow"}, {0x0020, "condense"}, {0x0040, "extend"},    {0x0080, "bit7"},
    {0x0100, "bit8"},   {0x0200, "bit9"},     {0x0400, "bit10"},     {0x0800, "bit11"},
    {0x1000, "bit12"},  {0x2000, "bit13"},    {0x4000, "bit14"},     {0x8000, "bit15"},
};

inline constexpr Field kHeadFields[] = {
    {"tableVersion", 0, 4, true, Kind::kFixed},
    {"fontVersion", 4, 4, true, Kind::kFixed},
    {"checkSumAdjustment", 8, 4, false, Kind::kHex},
    {"magicNumber", 12, 4, false, Kind::kHex},
    {"flags", 16, 2, false, Kind::kBits, kHeadFlagBits},
    {"unitsPerEm", 18, 2, false},
    {"created", 20, 8, true, Kind::kDate},
    {"modified", 28, 8, true, Kind::kDate},
    {"xMin", 36, 2, true},
    {"yMin", 38, 2, true},
    {"xMax", 40, 2, true},
    {"yMax", 42, 2, true},
    {"macStyle", 44, 2, false, Kind::kBits, kMacStyleBits},
    {"lowestRecPPEM", 46, 2, false},
    {"fontDirectionHint", 48, 2, true},
    {"indexToLocFormat", 50, 2, true},
    {"glyphDataFormat", 52, 2, true},
};
inline constexpr Layout kHead{"head", 54, kHeadFields};
inline constexpr uint32_t kHeadMagicNumber = 0x5F0F3CF5;

// ---- 'hhea' and 'vhea' (36 bytes; the same layout under other names) ----

inline constexpr Field kHheaFields[] = {
    {"version", 0, 4, true, Kind::kVersion},
    {"ascender", 4, 2, true},
    {"descender", 6, 2, true},
    {"lineGap", 8, 2, true},
    {"advanceWidthMax", 10, 2, false},
    {"minLeftSideBearing", 12, 2, true},
    {"minRightSideBearing", 14, 2, true},
    {"xMaxExtent", 16, 2, true},
    {"caretSlopeRise", 18, 2, true},
    {"caretSlopeRun", 20, 2, true},
    {"caretOffset", 22, 2, true},
    {"reserved1", 24, 2, true, Kind::kReserved},
    {"reserved2", 26, 2, true, Kind::kReserved},
    {"reserved3", 28, 2, true, Kind::kReserved},
    {"reserved4", 30, 2, true, Kind::kReserved},
    {"metricDataFormat", 32, 2, true},
    {"numberOfHMetrics", 34, 2, false},
};
inline constexpr Layout kHhea{"hhea", 36, kHheaFields};

inline constexpr Field kVheaFields[] = {
    {"version", 0, 4, true, Kind::kVersion},
    {"vertTypoAscender", 4, 2, true},
    {"vertTypoDescender", 6, 2, true},
    {"vertTypoLineGap", 8, 2, true},
    {"advanceHeightMax", 10, 2, false},
    {"minTopSideBearing", 12, 2, true},
    {"minBottomSideBearing", 14, 2, true},
    {"yMaxExtent", 16, 2, true},
    {"caretSlopeRise", 18, 2, true},
    {"caretSlopeRun", 20, 2, true},
    {"caretOffset", 22, 2, true},
    {"reserved1", 24, 2, true, Kind::kReserved},
    {"reserved2", 26, 2, true, Kind::kReserved},
    {"reserved3", 28, 2, true, Kind::kReserved},
    {"reserved4", 30, 2, true, Kind::kReserved},
    {"metricDataFormat", 32, 2, true},
    {"numOfLongVerMetrics", 34, 2, false},
};
inline constexpr Layout kVhea{"vhea", 36, kVheaFields};

// ---- 'maxp' version 1.0 (32 bytes; version 0.5 stops after numGlyphs) ----

inline constexpr Field kMaxpFields[] = {
    {"version", 0, 4, true, Kind::kVersion},
    {"numGlyphs", 4, 2, false},
    {"maxPoints", 6, 2, false},
    {"maxContours", 8, 2, false},
    {"maxComponentPoints", 10, 2, false},
    {"maxComponentContours", 12, 2, false},
    {"maxZones", 14, 2, false},
    {"maxTwilightPoints", 16, 2, false},
    {"maxStorage", 18, 2, false},
    {"maxFunctionDefs", 20, 2, false},
    {"maxInstructionDefs", 22, 2, false},
    {"maxStackElements", 24, 2, false},
    {"maxSizeOfInstructions", 26, 2, false},
    {"maxComponentElements", 28, 2, false},
    {"maxComponentDepth", 30, 2, false},
};
inline constexpr Layout kMaxp{"maxp", 32, kMaxpFields};

// ---- the 'post' header (32 bytes; the glyph names follow in formats 2, 2.5 and 4) ----

inline constexpr Field kPostHeaderFields[] = {
    {"version", 0, 4, true, Kind::kVersion},
    {"italicAngle", 4, 4, true, Kind::kFixed},
    {"underlinePosition", 8, 2, true},
    {"underlineThickness", 10, 2, true},
    {"isFixedPitch", 12, 4, false},
    {"minMemType42", 16, 4, false},
    {"maxMemType42", 20, 4, false},
    {"minMemType1", 24, 4, false},
    {"maxMemType1", 28, 4, false},
};
inline constexpr Layout kPostHeader{"post", 32, kPostHeaderFields};

// ---- 'OS/2', versions 0 to 5 ----

inline constexpr Field kOS2Fields[] = {
    {"version", 0, 2, false},
    {"xAvgCharWidth", 2, 2, true},
    {"usWeightClass", 4, 2, false},
    {"usWidthClass", 6, 2, false},
    {"fsType", 8, 2, false, Kind::kBits},
    {"ySubscriptXSize", 10, 2, true},
    {"ySubscriptYSize", 12, 2, true},
    {"ySubscriptXOffset", 14, 2, true},
    {"ySubscriptYOffset", 16, 2, true},
    {"ySuperscriptXSize", 18, 2, true},
    {"ySuperscriptYSize", 20, 2, true},
    {"ySuperscriptXOffset", 22, 2, true},
    {"ySuperscriptYOffset", 24, 2, true},
    {"yStrikeoutSize", 26, 2, true},
    {"yStrikeoutPosition", 28, 2, true},
    {"sFamilyClass", 30, 2, true},
    // PANOSE, ten bytes
    {"familyType", 32, 1, false},
    {"serifStyle", 33, 1, false},
    {"weight", 34, 1, false},
    {"proportion", 35, 1, false},
    {"contrast", 36, 1, false},
    {"strokeVariation", 37, 1, false},
    {"armStyle", 38, 1, false},
    {"letterform", 39, 1, false},
    {"midline", 40, 1, false},
    {"xHeight", 41, 1, false},
    {"unicodeRange1", 42, 4, false, Kind::kBits},
    {"unicodeRange2", 46, 4, false, Kind::kBits},
    {"unicodeRange3", 50, 4, false, Kind::kBits},
    {"unicodeRange4", 54, 4, false, Kind::kBits},
    {"vendorID", 58, 4, false, Kind::kVendor},
    {"fsSelection", 62, 2, false, Kind::kBits},
    {"usFirstCharIndex", 64, 2, false, Kind::kHex},
    {"usLastCharIndex", 66, 2, false, Kind::kHex},
    {"sTypoAscender", 68, 2, true},
    {"sTypoDescender", 70, 2, true},
    {"sTypoLineGap", 72, 2, true},
    {"usWinAscent", 74, 2, false},
    {"usWinDescent", 76, 2, false},
    {"codepage1", 78, 4, false, Kind::kBits, {}, 1},
    {"codepage2", 82, 4, false, Kind::kBits, {}, 1},
    {"sxHeight", 86, 2, true, Kind::kNumber, {}, 2},
    {"sCapHeight", 88, 2, true, Kind::kNumber, {}, 2},
    {"usDefaultChar", 90, 2, false, Kind::kHex, {}, 2},
    {"usBreakChar", 92, 2, false, Kind::kHex, {}, 2},
    {"usMaxContext", 94, 2, false, Kind::kNumber, {}, 2},
    {"usLowerOpticalPointSize", 96, 2, false, Kind::kNumber, {}, 5},
    {"usUpperOpticalPointSize", 98, 2, false, Kind::kNumber, {}, 5},
};
inline constexpr Layout kOS2{"OS/2", 100, kOS2Fields};

// The size of an 'OS/2' table of the given version: the end of the last field it has.
constexpr uint32_t OS2Size(uint16_t version) {
  uint32_t size = 0;
  for (const Field& field : kOS2Fields) {
    if (field.sinceVersion <= version && field.offset + field.width > size) {
      size = field.offset + field.width;
    }
  }
  return size;
}

// ---- 'hdmx': the table header and the header of each device record ----

// The count and the size are read unsigned: no table can have a negative number of records.
inline constexpr Field kHdmxHeaderFields[] = {
    {"formatVersion", 0, 2, false},
    {"deviceRecordCount", 2, 2, false},
    {"deviceRecordSize", 4, 4, false},
};
inline constexpr Layout kHdmxHeader{"hdmx", 8, kHdmxHeaderFields};

inline constexpr Field kHdmxRecordFields[] = {
    {"pixelsPerEm", 0, 1, false},
    {"maxWidth", 1, 1, false},
};
inline constexpr Layout kHdmxRecord{"hdmx record", 2, kHdmxRecordFields};

}  // namespace kolm::layout

#endif
