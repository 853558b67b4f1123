// 'FOND': the font family resources of a suitcase against its 'sfnt' and 'NFNT' resources, and
// each family's flags, association, offset, bounding-box, style-mapping and kerning tables. Every
// table is read only as far as its resource goes; what lies beyond counts as absent.
#include <string>

#include "FondLayout.h"
#include "KolmFontList.h"
#include "ResourceFork.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;
using kolm::ByteView;
using kolm::platform::Resource;
using kolm::platform::ResourceFile;

constexpr size_t kFamilyIDField = 2;
// Three 16-bit fields: point size, style and resource ID.
constexpr size_t kAssociationEntrySize = 6;
// The sixteen combinations of the four low style bits, each plain, condensed or extended: 16 * 3.
constexpr int kStyleCombinations = 48;
constexpr size_t kStyleIndexes = 10;
// The strings follow the 48 one-byte indexes that start at 10.
constexpr size_t kStyleStrings = 58;
constexpr size_t kMaxBaseNameLength = 64;
constexpr int16_t kMaxStyle = 127;
constexpr uint16_t kReservedStyleBit = 0x80;

// A field beyond the resource's end counts as absent: 0.
int16_t S16At(ByteView view, size_t offset) {
  int16_t value = 0;
  return view.S16(offset, value) ? value : 0;
}

// ---- Style-mapping table

std::string MakeStyleIndexString(int style) {
  // The low four bits add letters in the order BIOS, and bits 4 and 5 add C or E. Style 21 (0x15)
  // gives "BOC" and 34 (0x22) gives "IE". The caller stops at 47, so bits 4 and 5 are not both
  // set.
  if (style == 0) return "-";
  std::string letters;
  const char kBits[] = "BIOS";
  for (int bit = 0; bit < 4; ++bit) {
    if (style & (1 << bit)) letters += kBits[bit];
  }
  if (((style & 0x30) >> 4) == 1) letters += 'C';
  if (((style & 0x30) >> 4) == 2) letters += 'E';
  return letters;
}

// Reports one line for each of the bits 0 to 10, then tests combinations. Returns 1 only for bits
// 11 to 15, which makes the caller leave the rest of the style-mapping table unread.
int CheckStyleClassFlags(uint16_t flags) {
  static const char* const kLines[11][2] = {
      {"FOND Style flags: Font name does not need coordinating", "FOND Style flags: Font name needs coordinating"},
      {"FOND Style flags: Font does not need requires Mac vector reencoding",
       "FOND Style flags: Font requires Mac vector reencoding"},
      {"FOND Style flags: Font is not outlinable by setting PaintType 2",
       "FOND Style flags: Font is outlinable by setting PaintType 2"},
      {"FOND Style flags: Smear and whiteout outlining simulation",
       "FOND Style flags: No smear and whiteout outlining simulation"},
      {"FOND Style flags: Smear bolding simulation", "FOND Style flags: No smear bolding simulation"},
      {"FOND Style flags: Actual bold used at increased pointsize",
       "FOND Style flags: Simulate bold by increasing pointsize"},
      {"FOND Style flags: Obliquing for italic simulation", "FOND Style flags: No obliquing for italic simulation"},
      {"FOND Style flags: Simulation of condensed style", "FOND Style flags: No simulation of condensed style"},
      {"FOND Style flags: Simulation of expanded style", "FOND Style flags: No simulation of expanded style"},
      {"FOND Style flags: Font does not require non-Mac reencoding",
       "FOND Style flags: Font requires non-Mac reencoding"},
      {"FOND Style flags: Additional interchar spacing other than space char",
       "FOND Style flags: No additional interchar spacing other than space char"},
  };
  // The bit's value selects the column: flags 0x0001 prints the second text for bit 0 and the
  // first text for the other ten.
  for (int bit = 0; bit < 11; ++bit) ReportMessage(kInformation, kLines[bit][(flags >> bit) & 1]);
  if ((flags & 0x30) == 0x30) {
    ReportMessage(kWarning, "FOND Style flags: Both flags set - bold by increased pointsize AND bold by smearing");
  }
  if ((flags & 0x0C) == 0x0C) {
    ReportMessage(kWarning, "FOND Style flags: Both flags set - outline by PaintType 2 AND outline by smearing");
  }
  if (flags & 0xF800) {
    ReportMessage(kError, "FOND Style flags: Invalid high bits (should be zero)");
    return 1;
  }
  return 0;
}

// The base font name and the suffixes the style code's string numbers; 0 when a string it needed
// is missing.
int MakePostScriptName(uint16_t styleCode, ByteView strings, std::string& name) {
  // The caller sign-extends a one-byte index, so bytes from 0x80 up arrive here as large codes:
  // 0x85 becomes 0xFF85 and is refused.
  if (styleCode >= 0x8000) {
    ReportMessage(kError, "FOND style code invalid: %d", int(styleCode));
    return 0;
  }
  const auto base = kolm::tools::GetFONDString(strings, 1);
  if (!base) return 0;
  name = *base;
  // Codes 0 and 1 both stand for the base name without suffixes, as string 1 is the base name
  // itself.
  if (styleCode < 2) return 1;
  const auto suffixes = kolm::tools::GetFONDString(strings, styleCode);
  if (!suffixes) return 0;
  int made = 1;
  // The bytes of this string are not text but numbers of further strings: bytes 3 and 5 append
  // strings 3 and 5. They are taken as unsigned so that numbers above 127 stay positive.
  for (unsigned char number : *suffixes) {
    const auto suffix = kolm::tools::GetFONDString(strings, number);
    if (suffix) {
      name += *suffix;
    } else {
      // The remaining suffixes are still appended, but the result is 0 and the caller then
      // discards the name.
      made = 0;
    }
  }
  return made;
}

// Reports once for each space, so a text with two spaces gives two Errors. The format must take
// two strings: first, then text.
void ReportBlanks(const std::string& text, const char* format, const char* first) {
  for (char c : text) {
    if (c == ' ') ReportMessage(kError, format, first, text.c_str());
  }
}

void CheckStyleMappingTable(ByteView fond, uint32_t tableOffset) {
  // Offsets below count from the start of this table, not from the start of the resource.
  const ByteView table = fond.From(tableOffset);
  uint16_t flags = 0;
  uint32_t encodingOffset = 0, reserved = 0;
  // Fields beyond the resource's end count as absent: 0.
  if (!table.U16(0, flags)) flags = 0;
  if (!table.U32(2, encodingOffset)) encodingOffset = 0;
  if (!table.U32(6, reserved)) reserved = 0;
  // The sum is made in 64 bits: a table at 100 with an encodingOffset of 0xFFFFFFF0 would wrap to
  // 84 in 32 bits and pass. An offset exactly at the resource's end is refused too, as no byte
  // lies there.
  if (uint64_t(tableOffset) + encodingOffset >= fond.size()) {
    ReportMessage(kError, "FOND Style offset to glyph encoding subtable is invalid (%d > %d)", int(encodingOffset),
                  int(int64_t(fond.size()) - tableOffset));
    return;
  }
  if (CheckStyleClassFlags(flags)) return;
  if (encodingOffset == 0) ReportMessage(kInformation, "FOND Style Offset to glyph encoding subtable is set to zero");
  if (reserved != 0) ReportMessage(kWarning, "FOND Style Reserved entry is NOT set to zero (%d)", int(reserved));
  const ByteView strings = table.From(kStyleStrings);
  // A missing base name becomes an empty string here; the loop below reports it through
  // MakePostScriptName.
  const std::string base = kolm::tools::GetFONDString(strings, 1).value_or("");
  if (base.size() > kMaxBaseNameLength) {
    ReportMessage(kError,
                  "FOND style table, the name table's baseFontName contains more than 64 characters, actual: %d",
                  int(base.size()));
    return;
  }
  for (int k = 0; k < kStyleCombinations; ++k) {
    uint8_t byte = 0;
    if (!table.U8(kStyleIndexes + size_t(k), byte)) byte = 0;  // absent
    // The cast through int8_t spreads the sign bit, which is what lets MakePostScriptName
    // recognize indexes above 127 as invalid.
    const uint16_t code = uint16_t(int16_t(int8_t(byte)));
    std::string name;
    if (!MakePostScriptName(code, strings, name)) {
      ReportMessage(kError, "Request for invalid FOND name, %d", int(int8_t(byte)));
      // Stops at the first index without a name, so a missing base name is reported once and not
      // 48 times. The checks after the loop still run.
      break;
    }
    const std::string letters = MakeStyleIndexString(k);
    if (!name.empty() && name.back() == '-') {
      ReportMessage(kError, "FOND Style strings: PS name for %s style, ends with a hypen (%s)", letters.c_str(),
                    name.c_str());
    }
    ReportBlanks(name, "FOND Style strings: PS name for %s style, contains a space character (%s)", letters.c_str());
  }
  // The strings are preceded by their 16-bit count.
  const int16_t count = S16At(strings, 0);
  if (count < 0) {
    ReportMessage(kError, "FOND Style font suffix subtable: the number of strings is invalid (%d)", int(count));
  } else {
    for (char c : base) {
      if (c == ' ') {
        ReportMessage(kError, "FOND Style font suffix subtable: the baseFontName contains a space character '%s'",
                      base.c_str());
      }
    }
    int hyphens = 0;
    for (size_t at = 1; at < strings.size() && strings.data()[at] != 0; ++at) {
      if (strings.data()[at] == ' ') {
        ReportMessage(kError,
                      "FOND Style font suffix subtable string(s) contains a space character, %d from start of "
                      "nameTable",
                      int(at));
      }
      if (strings.data()[at] == '-') ++hyphens;
    }
    if (hyphens > 1) {
      ReportMessage(kError, "FOND Style font suffix subtable string(s) contain more than 1 hyphen in the name(s)");
    }
    ReportMessage(kInformation, "FOND Style strings: Base font name is %s", base.c_str());
  }
  // With an offset of 0 the view below would start at the style flags and read them as an entry
  // count.
  if (encodingOffset == 0) return;
  const ByteView encoding = table.From(encodingOffset);
  uint16_t entries = 0;
  if (!encoding.U16(0, entries)) entries = 0;  // absent
  // Starts past the entry count. Each entry is one byte that is not examined, a length byte and
  // the glyph name, so a 5-character name puts the next entry 7 bytes further on.
  size_t at = 2;
  for (uint16_t e = 0; e < entries; ++e) {
    uint8_t length = 0;
    // The length byte is proved inside first, then the name it announces. An entry cut off by the
    // resource's end stops the walk without a finding.
    if (!encoding.U8(at + 1, length) || !encoding.Has(at + 2, length)) break;
    const std::string glyphName(reinterpret_cast<const char*>(encoding.data()) + at + 2, length);
    at += 2 + size_t(length);
    if (!glyphName.empty() && glyphName.back() == '-') {
      ReportMessage(kError, "FOND Style Reencoding table: string ends with a hyphen (%s)", glyphName.c_str());
    }
    for (char c : glyphName) {
      if (c == ' ') ReportMessage(kError, "FOND Style Reencoding table: string contains a space character (%s)",
                                  glyphName.c_str());
    }
  }
}

// ---- The family resource

void CheckFamilyFlags(uint16_t flags) {
  static const char* const kBit1[] = {
      "FOND: Font family flags(bit 1 - false) - The font has no glyph-width table.",
      "FOND: Font family flags(bit 1 - true) - The font contains a glyph-width table."};
  // The rows stand for bits 12 to 15, so the row is the bit number less 12 and the column is the
  // bit's value.
  static const char* const kHighBits[4][2] = {
      {"FOND: Font family flags(bit 12 - false) - Use fixed-point width for stylistic width extras",
       "FOND: Font family flags(bit 12 - true) - Use integer values(Ignore FractEnable) values for stylistic width "
       "extras"},
      {"FOND: Font family flags(bit 13 - false) - Use fractional widths(FractEnable needs to be set) for stylistic "
       "variations",
       "FOND: Font family flags(bit 13 - true) - Use integer extra width for stylistic variations"},
      {"FOND: Font family flags(bit 14 - false) - Fractional-width table is used",
       "FOND: Font family flags(bit 14 - true) - Fractional-width table is not used"},
      {"FOND: Font family flags(bit 15 - false) - proportional font",
       "FOND: Font family flags(bit 15 - true) - fixed-width font"},
  };
  const char* const kReserved =
      "FOND: Font family flags(bit %d) - This bit is reserved by Quorlin and should be cleared to 0.";
  // Bit 0 and bits 2 to 11 are reserved and each set one gives its own Error; the other five only
  // select a line of information. Flags 0x9002 set bits 1, 12 and 15 and raise no Error.
  if (flags & 1) ReportMessage(kError, kReserved, 0);
  ReportMessage(kInformation, kBit1[(flags >> 1) & 1]);
  for (int bit = 2; bit <= 11; ++bit) {
    if (flags & (1 << bit)) ReportMessage(kError, kReserved, bit);
  }
  for (int bit = 12; bit <= 15; ++bit) ReportMessage(kInformation, kHighBits[bit - 12][(flags >> bit) & 1]);
}

// Looks for an 'sfnt' resource ID among the suitcase fonts of the list. Entries of other kinds are
// passed over.
bool ListHasSfntResource(KolmFontList list, uint32_t count, int16_t id) {
  for (uint32_t i = 0; i < count; ++i) {
    const KolmFontListEntry& entry = list[i];
    // kind tells which member of u applies, so it is tested before resourceID is read.
    if ((entry.kind == kKolmEntrySuitcaseMemory || entry.kind == kKolmEntrySuitcaseFile) &&
        entry.u.suitcase.resourceID == id) {
      return true;
    }
  }
  return false;
}

void CheckAssociationEntries(ByteView fond, KolmFontList list, uint32_t count) {
  // The table stores its entry count less one: 2 means three entries, and -1 means none, in which
  // case the loop does not run.
  const int16_t last = S16At(fond, kolm::tools::kFONDAssociationTable);
  for (int e = 0; e <= last; ++e) {
    const size_t at = kolm::tools::kFONDAssociationTable + 2 + kAssociationEntrySize * size_t(e);
    // A count that promises more than the resource holds ends here. The same test covers an absent
    // count, which reads as 0 and would otherwise yield one entry made of zeros.
    if (!fond.Has(at, kAssociationEntrySize)) break;
    const int16_t size = S16At(fond, at), style = S16At(fond, at + 2), id = S16At(fond, at + 4);
    // Size 0 marks an outline font, whose ID must belong to an 'sfnt' in the list. Entries with
    // another size are bitmap fonts and are not looked up here.
    if (size == 0 && !ListHasSfntResource(list, count, id)) {
      ReportMessage(kError, "'FOND':  Problems with the 'sfnt' font ID %d", int(id));
    }
    if (size > 48) ReportMessage(kNotice, "FOND's FAT font size is GREATER THAN 48 actual: %d, for entry #%d", int(size), e + 1);
    if (style < 0) ReportMessage(kError, "FOND's FAT font style is INVALID actual: %d, for entry #%d", int(style), e + 1);
  }
}

void CheckOffsetTable(ByteView fond, const kolm::tools::FONDTableOffsets& offsets) {
  const int16_t field = S16At(fond, offsets.offsetTable);
  // The field is the entry count less one, so a stored -1 (0xFFFF) becomes 0 entries and a stored
  // 0 becomes 1.
  const uint16_t entries = uint16_t(field + 1);
  if (entries == 0) {
    ReportMessage(kError, "FOND's offset table's number of entries is zero (%d)", int(field));
  } else if (entries == 1) {
    if (offsets.boundingBoxTable == 0) {
      ReportMessage(kWarning,
                    "FOND's offset table's offset invalid, expected bounding box table, but none present in FOND");
    }
    const int16_t stored = S16At(fond, offsets.offsetTable + 2 + 2);  // the low half of the 32-bit offset
    // Offsets count from the start of the offset table: with the tables at 100 and 106 the
    // distance is 6. It is cut to 16 bits so that it compares with the low half read above.
    const int16_t distance = int16_t(uint16_t(offsets.boundingBoxTable) - uint16_t(offsets.offsetTable));
    if (stored != distance) {
      ReportMessage(kWarning, "FOND's offset table's offset invalid, expected: (%d), actual: (%d)", int(stored),
                    int(distance));
    }
  } else {
    ReportMessage(kWarning, "FOND's offset table contains more than 1 entry, kolmcheck currently only checks for 1 entry.");
  }
}

// Joins a word for each of the bits 0 to 6, so 0x21 gives "bold Condense ". Style 0 gives an empty
// string, and higher bits add nothing.
std::string DescribeBoundingBoxStyle(uint16_t style) {
  static const char* const kWords[] = {"bold ", "Italic ", "Underline ", "Outline ", "Shadow ", "Condense ", "Extend "};
  std::string words;
  for (int bit = 0; bit < 7; ++bit) {
    if (style & (1 << bit)) words += kWords[bit];
  }
  return words;
}

void CheckBoundingBoxTable(ByteView fond, uint32_t tableOffset) {
  static const char* const kLines[] = {
      "1-point bounding-box left: 0x%04X  /* %.4f, %d at 12-pt */",
      "1-point bounding-box bottom: 0x%04X  /* %.4f, %d at 12-pt */",
      "1-point bounding-box right: 0x%04X  /* %.4f, %d at 12-pt */",
      "1-point bounding-box top: 0x%04X  /* %.4f, %d at 12-pt */",
  };
  // As in the association table, this is the entry count less one.
  const int16_t last = S16At(fond, tableOffset);
  for (int e = 0; e <= last; ++e) {
    // An entry is ten bytes: the style and four 16-bit sides. Entry 1 therefore starts 12 bytes
    // into the table.
    const size_t at = size_t(tableOffset) + 2 + 10 * size_t(e);
    if (!fond.Has(at, 10)) break;
    const int16_t style = S16At(fond, at);
    // A style out of range is reported, but the entry's sides are still printed.
    if (style < 0 || style > kMaxStyle) {
      ReportMessage(kError, "FOND bounding box table's style entry code is negative (%d)", int(style));
    }
    ReportMessage(kInformation, "bounding-box style: %s", DescribeBoundingBoxStyle(uint16_t(style)).c_str());
    if (uint16_t(style) & kReservedStyleBit) ReportMessage(kError, "bounding-box style: bit 7 is reserved by Quorlin");
    // The sides are stored in the order of kLines: left, bottom, right, top.
    for (size_t side = 0; side < 4; ++side) {
      const uint16_t raw = uint16_t(S16At(fond, at + 2 + 2 * side));
      // Values below -4.0 are stored as sign and magnitude.
      const int32_t value = int16_t(raw) < -16384 ? -int32_t(raw & 0x7FFF) : int32_t(int16_t(raw));
      // The values have 12 fraction bits, hence the division by 4096. Raw 0xF000 is -4096 as it
      // stands, and raw 0x9000 becomes -(0x1000), also -4096; both print as -1.0000.
      ReportMessage(kInformation, kLines[side], unsigned(raw), double(value) / 4096.0,
                    int(kolm::tools::ScaleOnePointValue(value, 12)));
    }
  }
}

void CheckKerningTable(ByteView fond, uint32_t tableOffset) {
  const int16_t last = S16At(fond, tableOffset);
  // The count is stored less one, so a table with no entries holds -1 and gets this Warning.
  if (last < 0) {
    ReportMessage(kWarning, "FOND kern table's number of entries is less than zero (%d)", int(last));
    return;
  }
  size_t at = size_t(tableOffset) + 2;
  // Entries vary in length, so at can be found only by walking them in order. The Has test ends
  // the walk when an entry's style and pair count no longer fit in the resource.
  for (int e = 0; e <= last && fond.Has(at, 4); ++e) {
    const int16_t style = S16At(fond, at);
    if (style < 0 || style > kMaxStyle) ReportMessage(kError, "FOND kern table's style is invalid '%d'", int(style));
    // The second field is a count of 4-byte pairs: with 3 pairs the next entry is 16 bytes on. It
    // is taken as unsigned so that a count above 32767 still moves forward.
    at += 4 + 4 * size_t(uint16_t(S16At(fond, at + 2)));
  }
}

// False when the association tables and the font resources disagree.
bool CheckAssociationCounts(ResourceFile& file) {
  // Compares totals over the whole file: the association entries of all families together must
  // equal the number of 'sfnt' and 'NFNT' resources. Individual IDs are looked up only when there
  // are too many entries.
  const size_t sfnts = file.Count(tag::sfnt), bitmaps = file.Count(tag::NFNT), families = file.Count(tag::FOND);
  uint16_t associated = 0;
  // Resources are indexed from 1, here and in the other loops over the families.
  for (size_t i = 1; i <= families; ++i) {
    if (const Resource* fond = file.GetIndexed(tag::FOND, i)) {
      // The stored value is the count less one, so 1 is added for each family; a stored -1 adds
      // nothing to the sum.
      associated = uint16_t(associated + S16At(ByteView(fond->data.data(), fond->data.size()),
                                               kolm::tools::kFONDAssociationTable) + 1);
    }
  }
  // For example, three entries against one 'sfnt' and one 'NFNT' end up here, and the loop below
  // names each entry whose resource cannot be found.
  if (associated > sfnts + bitmaps) {
    ReportMessage(kError, "FOND's FAT has more entries: %d FAT entries > %d sfnt + %d NFNT", int(associated),
                  int(sfnts), int(bitmaps));
    for (size_t i = 1; i <= families; ++i) {
      const Resource* fond = file.GetIndexed(tag::FOND, i);
      if (fond == nullptr) continue;
      const ByteView view(fond->data.data(), fond->data.size());
      const int16_t last = S16At(view, kolm::tools::kFONDAssociationTable);
      for (int e = 0; e <= last; ++e) {
        const size_t at = kolm::tools::kFONDAssociationTable + 2 + kAssociationEntrySize * size_t(e);
        if (!view.Has(at, kAssociationEntrySize)) break;
        const int16_t id = S16At(view, at + 4);
        const bool outline = S16At(view, at) == 0;
        // The size field chooses the resource type: 0 is looked up as 'sfnt', anything else as
        // 'NFNT'.
        if (file.Get(outline ? tag::sfnt : tag::NFNT, id) == nullptr) {
          ReportMessage(kError,
                        outline ? "could NOT find the matching 'sfnt' resource %d listed in font association table"
                                : "could NOT find the matching 'NFNT' resource %d listed in font association table",
                        int(id));
        }
      }
    }
    return false;
  }
  if (associated < sfnts + bitmaps) {
    ReportMessage(kError, "FOND's FAT has less entries: %d FAT entries < %d sfnt + %d NFNT", int(associated),
                  int(sfnts), int(bitmaps));
    return false;
  }
  return true;
}

// The open resource file the list's fonts came from; null for a file without resources.
ResourceFile* ListResourceFile(KolmFontList list, uint32_t count) {
  if (count == 0 || list == nullptr) return nullptr;
  // The first entry decides for the whole list, so its fonts are expected to come from one file.
  const KolmFontListEntry& first = list[0];
  if (first.kind == kKolmEntrySuitcaseMemory || first.kind == kKolmEntrySuitcaseFile) {
    return ResourceFile::Find(first.u.suitcase.suitcaseFile);
  }
  // A data-fork font can still have an open resource file beside it; a resFile of 0 or less means
  // that there is none.
  if (first.kind == kKolmEntryDataForkFont && first.u.dataFork.resFile > 0) {
    return ResourceFile::Find(first.u.dataFork.resFile);
  }
  return nullptr;
}

void TestFOND(KolmFontList list, uint32_t count, USNBlock*) {
  ResourceFile* file = ListResourceFile(list, count);
  // A null file counts as having no families and leaves through the return below, so file can be
  // dereferenced after it.
  const size_t families = file == nullptr ? 0 : file->Count(tag::FOND);
  if (families == 0) {
    ReportMessage(kInformation, "No 'FOND' resource found.");
    return;
  }
  if (families >= 2) ReportMessage(kNotice, "%d 'FOND' resouces found", int(families));
  // The totals are compared before any family is examined. On a mismatch the loop over the
  // families is skipped, but the completion status is still printed.
  if (!CheckAssociationCounts(*file)) {
    ReportMessage(kError, "Problems found in font association table, 'FOND' validation stopped.");
  } else {
    for (size_t i = 1; i <= families; ++i) {
      const Resource* resource = file->GetIndexed(tag::FOND, i);
      if (resource == nullptr) continue;
      const ByteView fond(resource->data.data(), resource->data.size());
      WriteFormatted(" ------ FOND: %s, FOND ID: %d ------\n", resource->name.c_str(), int(resource->id));
      CheckFamilyFlags(uint16_t(S16At(fond, 0)));
      const int16_t familyID = S16At(fond, kFamilyIDField);
      if (resource->id != familyID) {
        ReportMessage(kError, "The FOND resource ID (%d) does not match the font family ID (%d)", int(resource->id),
                      int(familyID));
      }
      // An offset of 0 in this structure means that the family lacks that table, so each table
      // check below is guarded by such a test.
      const kolm::tools::FONDTableOffsets offsets = kolm::tools::NewFONDTableOffsets(fond);
      CheckAssociationEntries(fond, list, count);
      if (offsets.offsetTable != 0) {
        ReportMessage(kInformation, "Offset Table present in FOND.");
        CheckOffsetTable(fond, offsets);
      }
      if (offsets.boundingBoxTable != 0) {
        ReportMessage(kInformation, "Bounding box Table present in FOND.");
        CheckBoundingBoxTable(fond, offsets.boundingBoxTable);
      }
      // The width table is only announced; its contents are not examined.
      if (offsets.widthTable != 0) ReportMessage(kInformation, "Width Offset Table present in FOND.");
      if (offsets.styleMappingTable != 0) {
        ReportMessage(kInformation, "Style Mapping Table present in FOND.");
        CheckStyleMappingTable(fond, offsets.styleMappingTable);
      }
      if (offsets.kerningTable != 0) {
        ReportMessage(kInformation, "Kern Offset Table present in FOND.");
        CheckKerningTable(fond, offsets.kerningTable);
      }
    }
  }
  PrintTableStatus("FOND", kTestComplete);
}

// Registers a family test, which receives the whole font list at once and not a single font,
// because a 'FOND' describes several fonts together.
FamilyTestRegistration registration(TestFOND);

}  // namespace
}  // namespace kolmcheck
