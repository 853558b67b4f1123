// The 'FOND' dump writer. Every table is checked against the resource's bytes where it enters,
// before a line of it is written.
#include "FamilyDumpWriter.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FamilyMessages.h"
#include "FamilyText.h"
#include "FondLayout.h"
#include "ToolErrors.h"

namespace kolmfamily {
namespace {

// Turns the bytes of one 'FOND' resource into dump text. DumpFamilyResource wraps the caller's
// string and USNBlock in one Writer, writes the title and format version, then passes the same
// byte view to one function per table. The header and the association table sit at fixed places
// and must be present; the other tables are reached through offsets, and an offset of 0 skips
// them. A table function that fails records its error through the Writer and gives false, which
// ends the dump, so the text keeps the tables written before it and only usn tells of the failure.
constexpr char kSourceFile[] = "FamilyDumpWriter.cpp";  // the location -v shows
// The last field, the version word, starts at 50, so 50 + 2 = 52: one check against this size
// covers the fixed offsets below.
constexpr size_t kHeaderSize = 52;
constexpr size_t kFlagsOffset = 0, kFamilyIDOffset = 2, kFirstOffset = 4, kLastOffset = 6;
// Eight words fit between 28 and 44, so the word at 44 is the ninth of that run; its meaning
// depends on the version.
constexpr size_t kMetricsOffset = 8, kExtraWidthsOffset = 28, kNinthOffset = 44;
constexpr size_t kInternationalOffset = 46, kVersionOffset = 50;
// Three words: size, style and resource ID.
constexpr size_t kAssociationEntrySize = 6;
// A style word, then four words for the sides of the box.
constexpr size_t kBoxEntrySize = 10;
// Two character bytes, then the kerning value as a word.
constexpr size_t kKerningPairSize = 4;
constexpr size_t kStyleIndexesOffset = 10;  // behind the class, reencoding offset and reserved
constexpr size_t kStyleStringsOffset = kStyleIndexesOffset + kStyleIndexCount;

// Appends to a string it does not own and records errors in a USNBlock it does not own, so both
// must outlive it.
class Writer {
 public:
  Writer(std::string& text, USNBlock* usn) : text_(text), usn_(usn) {}

  // The attribute counts the hidden this as argument 1, which makes the format argument 2 and its
  // values start at 3. The line end is added even when the formatted text is empty.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    char buffer[512];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the full length without the closing zero, so 511 characters still fit in
    // the buffer and 512 do not. The first call used up the argument list, which is why it is
    // started again for the second.
    if (length >= int(sizeof buffer)) {
      va_start(args, format);
      std::vector<char> large(size_t(length) + 1);
      std::vsnprintf(large.data(), large.size(), format, args);
      va_end(args);
      text_.append(large.data(), size_t(length));
    } else if (length > 0) {
      text_.append(buffer, size_t(length));
    }
    text_ += '\n';
  }
  void Blank() { text_ += '\n'; }
  // The result is false in every case, so that a table function can record its error and leave in
  // one return statement. The line is the caller's __LINE__.
  bool Fail(int32_t code, int line, std::string_view detail = {}) {
    kolm::tools::SetError(usn_, code, kSourceFile, line, detail);
    return false;
  }
  // A table that does not fit in the resource: the family is bad, and the detail says where.
  bool RunsPast(const char* table, size_t offset, kolm::ByteView fond, int line) {
    return Fail(kReadNoFamily, line,
                std::string(table) + " at offset " + std::to_string(offset) + " runs past the end of the " +
                    std::to_string(fond.size()) + "-byte resource");
  }

 private:
  std::string& text_;
  USNBlock* usn_;
};

const char* Boolean(bool value) { return value ? "true" : "false"; }

// A word of a part already checked against the resource.
uint16_t Word(kolm::ByteView data, size_t offset) {
  // A word that cannot be read comes back as 0, the same as a stored 0, so callers have to check
  // the range first.
  uint16_t value = 0;
  return data.U16(offset, value) ? value : 0;
}

bool DumpFamilyHeader(kolm::ByteView fond, Writer& out) {
  if (fond.size() < kHeaderSize) {
    return out.Fail(kReadBadTable, __LINE__,
                    "the resource has " + std::to_string(fond.size()) + " bytes, fewer than its 52-byte header");
  }
  const uint16_t flags = Word(fond, kFlagsOffset);
  for (const FlagLabel& flag : kFamilyFlags) out.Line("%s %s", flag.label, Boolean(flags & flag.mask));
  // Printed as the unsigned 16-bit numbers they are, so that the reader takes them back.
  out.Line("Family ID: %u", Word(fond, kFamilyIDOffset));
  out.Line("First character: %u", Word(fond, kFirstOffset));
  out.Line("Last character: %u", Word(fond, kLastOffset));
  for (size_t i = 0; i < std::size(kHeaderMetricLabels); ++i) {
    out.Line("%s %s */", kHeaderMetricLabels[i],
             FixedValueText(Word(fond, kMetricsOffset + 2 * i), FixedKind::kMetric).c_str());
  }
  for (size_t i = 0; i < std::size(kExtraWidthLabels); ++i) {
    out.Line("%s %s */", kExtraWidthLabels[i],
             FixedValueText(Word(fond, kExtraWidthsOffset + 2 * i), FixedKind::kMetric).c_str());
  }
  // Signed, so that a stored 0xFFFF is compared and printed as -1 and not as 65535.
  const int16_t version = int16_t(Word(fond, kVersionOffset));
  const uint16_t ninth = Word(fond, kNinthOffset);
  const uint16_t international1 = Word(fond, kInternationalOffset);
  const uint16_t international2 = Word(fond, kInternationalOffset + 2);
  // The words at 44, 46 and 48 have two readings, and the version picks one: a width and two
  // international words, or a language code and one 32-bit offset.
  if (version <= kLastClassicVersion) {
    out.Line("1-point unused width: %s */", FixedValueText(ninth, FixedKind::kMetric).c_str());
    out.Line("International #1: %d", int16_t(international1));
    out.Line("International #2: %d", int16_t(international2));
  } else {
    out.Line("Language code ID: %u", ninth);
    // The word at 46 is the high half: 0x0001 and 0x0234 give 0x00010234.
    out.Line("Offset to embedded 'itl5' data: 0x%08X",
             (uint32_t(international1) << 16) | international2);
  }
  out.Line("Version: %d", version);
  out.Blank();
  return true;
}

bool DumpAssociationTable(kolm::ByteView fond, Writer& out) {
  int16_t countField = 0;
  if (!fond.S16(kolm::tools::kFONDAssociationTable, countField)) {
    return out.RunsPast("the association table", kolm::tools::kFONDAssociationTable, fond, __LINE__);
  }
  // The stored count is one less than the number of entries, so 0 means one entry. A negative
  // count is an error here, while the bounding box and kerning tables take it as no entries.
  if (countField < 0) {
    return out.Fail(kReadBadTable, __LINE__, "the association table's count is " + std::to_string(countField));
  }
  const size_t entries = size_t(countField) + 1;
  // A stored count of 2 means 3 entries, so 18 bytes must follow the count word.
  if (!fond.Has(kolm::tools::kFONDAssociationTable + 2, entries * kAssociationEntrySize)) {
    return out.Fail(kReadBadTable, __LINE__,
                    "the association table of " + std::to_string(entries) + " entries runs past the end of the " +
                        std::to_string(fond.size()) + "-byte resource");
  }
  out.Line("/* FONT ASSOCIATION TABLE */");
  out.Blank();
  for (size_t k = 0; k < entries; ++k) {
    const size_t at = kolm::tools::kFONDAssociationTable + 2 + k * kAssociationEntrySize;
    out.Line("Entry #%zu:", k + 1);
    out.Line("    Size: %d", int16_t(Word(fond, at)));
    out.Line("    Style: %s", StyleLetters(Word(fond, at + 2)).c_str());
    out.Line("    Resource ID: %d", int16_t(Word(fond, at + 4)));
    out.Blank();
  }
  return true;
}

// The strings of a string list, each checked to lie inside the list; nothing when one does not.
std::optional<std::vector<std::string>> ReadStringList(kolm::ByteView list) {
  // The list is a count word, then a length byte and that many bytes per string. A count of 0
  // gives an empty vector, which callers can tell from the nullopt of a cut list.
  kolm::Cursor cursor(list);
  const uint16_t count = cursor.U16();
  std::vector<std::string> strings;
  for (uint16_t n = 0; n < count && cursor.ok(); ++n) {
    const kolm::ByteView bytes = cursor.Bytes(cursor.U8());
    strings.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  if (!cursor.ok()) return std::nullopt;
  return strings;
}

// String 1, then the strings the bytes of string n name; numbers beyond the list add nothing.
std::string PostScriptName(const std::vector<std::string>& strings, uint8_t indexByte) {
  // String numbers start at 1; 0 and numbers past the end give an empty string.
  auto string = [&](size_t number) {
    return number >= 1 && number <= strings.size() ? strings[number - 1] : std::string();
  };
  std::string name = string(1);
  // Index bytes 0 and 1 both mean the base name alone; without this test, 1 would take the letters
  // of the base name as string numbers. With the strings "Base", the bytes 3 and 4, "-" and
  // "Bold", index 2 gives "Base-Bold".
  if (indexByte > 1) {
    // The unsigned type matters: where char is signed, a byte of 0x80 or more would turn into a
    // huge number and its string would be lost.
    for (unsigned char part : string(indexByte)) name += string(part);
  }
  return name;
}

bool DumpStyleMappingTable(kolm::ByteView fond, uint32_t offset, Writer& out) {
  kolm::ByteView table = fond.From(offset);
  // Covers the class word, the reencoding offset, the reserved field and the index bytes, so the
  // direct read of the index bytes further down stays inside the table.
  if (offset > fond.size() || !table.Has(0, kStyleStringsOffset)) {
    return out.RunsPast("the style mapping table", offset, fond, __LINE__);
  }
  const auto strings = ReadStringList(table.From(kStyleStringsOffset));
  if (!strings) return out.RunsPast("the style mapping table's names", offset + kStyleStringsOffset, fond, __LINE__);
  uint32_t reencoding = 0;
  int32_t reserved = 0;
  if (!table.U32(2, reencoding) || !table.S32(6, reserved)) {
    return out.RunsPast("the style mapping table", offset, fond, __LINE__);
  }
  // The reencoding table: a count, then a code byte and a length-prefixed name per entry.
  std::vector<std::pair<uint8_t, std::string>> glyphNames;
  // This offset counts from the start of the style mapping table, and 0 means there is no
  // reencoding table. For the error text it is turned into a resource offset: a table at 1000 with
  // reencoding 80 gives 1080.
  if (reencoding != 0) {
    kolm::Cursor cursor(table.From(reencoding));
    const size_t at = size_t(offset) + reencoding;
    if (reencoding > table.size()) return out.RunsPast("the glyph reencoding table", at, fond, __LINE__);
    const uint16_t count = cursor.U16();
    for (uint16_t n = 0; n < count && cursor.ok(); ++n) {
      const uint8_t code = cursor.U8();
      const kolm::ByteView name = cursor.Bytes(cursor.U8());
      glyphNames.emplace_back(code, std::string(reinterpret_cast<const char*>(name.data()), name.size()));
    }
    if (!cursor.ok()) return out.RunsPast("the glyph reencoding table", at, fond, __LINE__);
  }

  out.Line("/* STYLE MAPPING TABLE */");
  out.Blank();
  const uint16_t fontClass = Word(table, 0);
  // Bit n of the class word belongs to label n, so the order of the labels is part of the format.
  for (size_t bit = 0; bit < std::size(kFontClassLabels); ++bit) {
    out.Line("%s %s", kFontClassLabels[bit], Boolean(fontClass & (1u << bit)));
  }
  out.Line("Reserved: %d", reserved);
  out.Blank();
  for (size_t index = 0; index < kStyleIndexCount; ++index) {
    const std::string name = PostScriptName(*strings, table.data()[kStyleIndexesOffset + index]);
    out.Line("PS name for %s style: '%s'", StyleIndexLetters(index).c_str(),
             MacRomanToUtf8(name).c_str());
  }
  // An empty reencoding table shows no heading: with no entry line the reader could not bring it
  // back, and the dump of the fused resource would differ from this one.
  if (!glyphNames.empty()) {
    out.Blank();
    out.Line("/* GLYPH REENCODING TABLE */");
    out.Blank();
    for (const auto& [code, name] : glyphNames) {
      out.Line("Name for character code 0x%02X: '%s'", code, MacRomanToUtf8(name).c_str());
    }
  }
  return true;
}

bool DumpWidthTable(kolm::ByteView fond, uint32_t offset, Writer& out) {
  WidthEntries entries;
  // With the last character below the first no width could be listed, and the entries' size
  // would be a guess.
  const uint16_t firstCharacter = Word(fond, kFirstOffset), lastCharacter = Word(fond, kLastOffset);
  if (firstCharacter > lastCharacter) {
    return out.Fail(kReadNoFamily, __LINE__,
                    "the last character, " + std::to_string(lastCharacter) + ", is below the first, " +
                        std::to_string(firstCharacter) + ", so the width table cannot be read");
  }
  // The starts it finds are offsets from the beginning of the resource, not of the width table.
  if (!FindWidthEntries(fond, offset, entries)) return out.RunsPast("the width table", offset, fond, __LINE__);
  out.Blank();
  out.Line("/* GLYPH WIDTH TABLE */");
  const uint16_t first = Word(fond, kFirstOffset);
  for (size_t at : entries.starts) {
    out.Blank();
    out.Line("Widths for style: %s", StyleLetters(Word(fond, at)).c_str());
    out.Blank();
    // Steps over the style word; at is a copy, so entries.starts stays unchanged.
    at += 2;
    for (size_t c = 0; c < entries.characters; ++c, at += 2) {
      out.Line("    Width of 0x%02zX: %s */", first + c,
               FixedValueText(Word(fond, at), FixedKind::kWidth).c_str());
    }
    // After the loop, at stands on the word behind the last listed width, which is the missing
    // character's. The entry's last word is not dumped; KeepUnshownWidthWords can take it from the
    // resource being replaced.
    out.Line("    Width of missing character: %s */",
             FixedValueText(Word(fond, at), FixedKind::kWidth).c_str());
  }
  return true;
}

bool DumpBoundingBoxTable(kolm::ByteView fond, uint32_t offset, Writer& out) {
  int16_t countField = 0;
  if (!fond.S16(offset, countField)) return out.RunsPast("the bounding box table", offset, fond, __LINE__);
  // No entries is a valid table, and it leaves no heading in the text.
  if (countField < 0) return true;
  const size_t entries = size_t(countField) + 1;
  // A stored count of 3 means 4 entries, so 40 bytes must follow the count word.
  if (!fond.Has(size_t(offset) + 2, entries * kBoxEntrySize)) {
    return out.RunsPast("the bounding box table", offset, fond, __LINE__);
  }
  out.Blank();
  out.Line("/* BOUNDING BOX TABLE */");
  for (size_t k = 0; k < entries; ++k) {
    const size_t at = size_t(offset) + 2 + k * kBoxEntrySize;
    out.Blank();
    out.Line("Bounding box for style: %s", StyleLetters(Word(fond, at)).c_str());
    out.Blank();
    for (size_t side = 0; side < std::size(kBoxLabels); ++side) {
      out.Line("    %s %s */", kBoxLabels[side],
               FixedValueText(Word(fond, at + 2 + 2 * side), FixedKind::kMetric).c_str());
    }
  }
  return true;
}

// Bytes shown inside a comment: control characters, and a '/' that would close the comment behind
// a '*', become '?'; the rest is Mac Roman text.
std::string CommentText(std::string_view bytes) {
  std::string shown(bytes);
  for (size_t i = 0; i < shown.size(); ++i) {
    const uint8_t byte = uint8_t(shown[i]);
    // The pair '*', '/' is shown as "*?", while a '/' behind anything else stays. At index 0 no
    // test is needed, since both callers print a quote before the text.
    if (byte < 0x20 || byte == 0x7F || (byte == '/' && i > 0 && shown[i - 1] == '*')) shown[i] = '?';
  }
  return MacRomanToUtf8(shown);
}

bool DumpKerningTable(kolm::ByteView fond, uint32_t offset, Writer& out) {
  int16_t countField = 0;
  if (!fond.S16(offset, countField)) return out.RunsPast("the kerning table", offset, fond, __LINE__);
  // A stored -1 gives 0 entries, and then only the heading is written.
  const size_t entries = countField < 0 ? 0 : size_t(countField) + 1;
  // Every entry is checked before the first line, so that a cut table writes nothing.
  kolm::Cursor cursor(fond, size_t(offset) + 2);
  // Entries differ in length, so the only way to the next one is through the pair count of this
  // one: with 2 pairs an entry takes 2 + 2 + 8 = 12 bytes.
  for (size_t k = 0; k < entries && cursor.ok(); ++k) {
    cursor.Skip(2);
    cursor.Skip(size_t(cursor.U16()) * kKerningPairSize);
  }
  if (!cursor.ok()) return out.RunsPast("the kerning table", offset, fond, __LINE__);
  out.Blank();
  out.Line("/* KERNING TABLE */");
  // Back to the first entry. The second pass reads exactly the bytes the first one went over, so
  // it does not test ok() again.
  cursor.Seek(size_t(offset) + 2);
  for (size_t k = 0; k < entries; ++k) {
    out.Blank();
    out.Line("Kerning data for style: %s", StyleLetters(cursor.U16()).c_str());
    out.Blank();
    const uint16_t pairs = cursor.U16();
    // The parser removes comments, so this count is only for people reading the dump.
    out.Line("/* %u pairs */", pairs);
    for (uint16_t p = 0; p < pairs; ++p) {
      // Two declarators run in order, so first gets the first byte; as arguments of one call the
      // two reads could run in either order.
      const uint8_t first = cursor.U8(), second = cursor.U8();
      const uint16_t value = cursor.U16();
      out.Line("    Kerning for 0x%02X, 0x%02X pair: %s, '%s' */", first, second,
               FixedValueText(value, FixedKind::kWidth).c_str(),
               CommentText(std::string{char(first), char(second)}).c_str());
    }
  }
  return true;
}

}  // namespace

// Appends to text without clearing it and returns nothing, so a caller has to look in usn to learn
// whether the dump is complete.
void DumpFamilyResource(const FamilyResource& resource, std::string& text, USNBlock* usn) {
  Writer out(text, usn);
  // The title is a comment, so the parser drops the resource's ID and name along with it.
  out.Line("/* DUMP OF FOND RESOURCE %d, NAME '%s' */", resource.id,
           CommentText(resource.name).c_str());
  out.Blank();
  out.Line("Dump format version: %d", kDumpFormatVersion);
  const kolm::ByteView fond = resource.data;
  if (!DumpFamilyHeader(fond, out) || !DumpAssociationTable(fond, out)) return;
  // Runs only after the header check, so fond has at least 52 bytes here. The text keeps the table
  // order below, wherever the tables lie in the resource.
  const kolm::tools::FONDTableOffsets offsets = kolm::tools::NewFONDTableOffsets(fond);
  if (offsets.styleMappingTable != 0 && !DumpStyleMappingTable(fond, offsets.styleMappingTable, out)) return;
  if (offsets.widthTable != 0 && !DumpWidthTable(fond, offsets.widthTable, out)) return;
  if (offsets.boundingBoxTable != 0 && !DumpBoundingBoxTable(fond, offsets.boundingBoxTable, out)) return;
  // The result can be dropped because no table follows, and a failure is already in usn.
  if (offsets.kerningTable != 0) DumpKerningTable(fond, offsets.kerningTable, out);
}

}  // namespace kolmfamily
