// 'name' table maintenance: empty records, the PostScript-name rules and their synthesized names
// (from a 'FOND' family resource or from the font's data), packing of the string storage, and the
// deletion and numbering of font-specific names.
#include <algorithm>
#include <string>
#include <vector>

#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmNAME.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "ResourceFork.h"

KOLM_SOURCE_FILE("Sources/GlyphoraNAME");

namespace {

// Codes in the +1 convention.
constexpr uint32_t kPostScriptNameCode = 7;
constexpr uint32_t kUnicodePlatform = 1, kMacintoshPlatform = 2, kISOPlatform = 3,
                   kMicrosoftPlatform = 4;
constexpr uint32_t kRomanScript = 1, kEnglishLanguage = 1;
constexpr uint32_t kISO10646Script = 2;
constexpr uint32_t kUnicodeBMPScript = 2, kUSEnglishLanguage = 0x0409 + 1;  // Microsoft's
constexpr uint32_t kFirstFontSpecificCode = 256;

// Text buffers hold length-prefixed strings, so names are capped at this many bytes.
constexpr size_t kMaxNameBytes = 255;

struct NameCodes {
  uint32_t index = 0;
  uint32_t nameCode = 0, platform = 0, script = 0, language = 0;
  bool IsMacRomanEnglish() const {
    return platform == kMacintoshPlatform && script == kRomanScript && language == kEnglishLanguage;
  }
  bool IsUTF16() const {
    return platform == kUnicodePlatform || platform == kMicrosoftPlatform ||
           (platform == kISOPlatform && script == kISO10646Script);
  }
};

// A record's codes and, when bytes is given, its string. False when the font call failed.
bool ReadName(KmemHandle font, uint32_t index, NameCodes& codes, std::string* bytes,
              USNBlock* usn) {
  codes.index = index;
  uint32_t length = KolmGetFontName(font, index, &codes.nameCode, &codes.platform, &codes.script,
                                    &codes.language, nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  if (!bytes) return true;
  bytes->assign(length, '\0');
  KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, bytes->data(), usn);
  return !KOLM_FAILED(usn);
}

uint8_t DeleteByIndex(KmemHandle font, const NameCodes& c, USNBlock* usn) {
  return KolmDeleteFontName(font, c.index, c.nameCode, c.platform, c.script, c.language, nullptr,
                            usn);
}

uint8_t RemoveEmptyNames(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = 0;
  uint32_t count = KolmCountFontNames(font, usn);
  for (uint32_t i = count; i >= 1 && !KOLM_FAILED(usn); --i) {
    NameCodes c;
    std::string bytes;
    if (!ReadName(font, i, c, &bytes, usn)) break;
    if (bytes.empty()) changed |= DeleteByIndex(font, c, usn);
  }
  return KOLM_FAILED(usn) ? 0 : changed;
}

// The canonical form of a PostScript name: every space and slash made a hyphen.
std::string CanonicalPSName(std::string text) {
  for (char& ch : text)
    if (ch == ' ' || ch == '/') ch = '-';
  return text;
}

// The name's bytes as a record of the platform holds them: UTF-16 where the record is UTF-16.
std::string RecordBytes(const NameCodes& c, const std::string& ascii) {
  if (!c.IsUTF16()) return ascii;
  std::string out;
  for (char ch : ascii) {
    out += '\0';
    out += ch;
  }
  return out;
}

// Only printable ASCII survives the move from a UTF-16 record to a Macintosh Roman one; spaces
// stay so that the canonical form turns them into hyphens.
std::string UTF16ToASCII(const std::string& utf16) {
  std::string out;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    uint16_t unit = uint16_t((uint8_t(utf16[i]) << 8) | uint8_t(utf16[i + 1]));
    if (unit >= 0x20 && unit < 0x7F) out += char(unit);
  }
  return out;
}

void CatStr255(std::string& destination, kolm::ByteView source) {
  size_t room = kMaxNameBytes - std::min(destination.size(), kMaxNameBytes);
  destination.append(reinterpret_cast<const char*>(source.data()), std::min(source.size(), room));
}

// ---- The family resource ----

// The style-mapping table's fields, relative to its start.
constexpr size_t kGlyphEncodingOffsetField = 2;
constexpr size_t kStyleIndexBytes = 10;
constexpr size_t kStyleCount = 48;
constexpr size_t kStringTableStart = 58;
// In the slot layout string 1 has 256 bytes, so string 2 begins after the count and that slot.
constexpr size_t kSlotLayoutSecondString = 258;

// Bytes available to the style-name string table, never beyond the resource's end.
bool FindNameTableLength(kolm::ByteView fond, uint32_t styleTable, size_t& length) {
  int32_t widthTable = 0, kernTable = 0, glyphEncoding = 0;
  if (!fond.S32(16, widthTable) || !fond.S32(20, kernTable) ||
      !fond.S32(styleTable + kGlyphEncodingOffsetField, glyphEncoding))
    return false;
  uint32_t span = uint32_t(fond.size() - styleTable);
  if (glyphEncoding > 0) {
    span = std::min(span, uint32_t(glyphEncoding));
  } else {
    // Distances taken as unsigned numbers: a table before the style table never shortens it.
    for (int32_t other : {widthTable, kernTable}) {
      uint32_t distance = uint32_t(other) - styleTable;
      if (distance > 0 && distance < span) span = distance;
    }
  }
  length = span > kStringTableStart ? span - kStringTableStart : 0;
  return true;
}

// String n (1-based) of the style-name string table, or an empty view when it does not fit.
bool FindIndexedString(kolm::ByteView strings, int n, bool packed, kolm::ByteView& out) {
  uint8_t length = 0;
  size_t at = 2;
  if (n >= 2) {
    if (packed) {
      if (!strings.U8(at, length)) return false;
      at += 1 + size_t(length);
    } else {
      at = kSlotLayoutSecondString;
    }
    for (int i = 2; i < n; ++i) {
      if (!strings.U8(at, length)) return false;
      at += 1 + size_t(length);
    }
  }
  return strings.U8(at, length) && strings.Sub(at + 1, length, out);
}

bool UsesSlotLayout(kolm::ByteView strings, int16_t count) {
  if (strings.size() < 2 * size_t(std::max<int16_t>(count, 0)) + kSlotLayoutSecondString)
    return false;
  size_t sum = kSlotLayoutSecondString, at = kSlotLayoutSecondString;
  for (int i = 2; i <= count; ++i) {
    uint8_t length = 0;
    if (!strings.U8(at, length) || sum + length > strings.size()) return false;
    sum += length;
    at += 1 + size_t(length);
  }
  return true;
}

// The PostScript name a family resource gives a style. False (and no text) when the resource has
// no style-mapping table or any of its data does not fit, so the caller falls back.
bool PSNameFromFamily(kolm::ByteView fond, int32_t style, std::string& text) {
  text.clear();
  int32_t styleOffset = 0;
  if (!fond.S32(24, styleOffset) || styleOffset <= 0) return false;
  uint32_t styleTable = uint32_t(styleOffset);
  if (style < 0 || size_t(style) >= kStyleCount || !fond.Has(styleTable, kStringTableStart + 2))
    return false;
  kolm::ByteView strings;
  size_t length = 0;
  if (!FindNameTableLength(fond, styleTable, length) || !fond.Sub(styleTable + kStringTableStart, length, strings))
    return false;
  int16_t count = 0;
  if (!strings.S16(0, count) || count < 1) return false;
  bool packed = !UsesSlotLayout(strings, count);
  kolm::ByteView base, suffixes;
  if (!FindIndexedString(strings, 1, packed, base)) return false;
  std::string built;
  CatStr255(built, base);
  uint8_t rawIndex = 0;
  if (!fond.U8(styleTable + kStyleIndexBytes + size_t(style), rawIndex)) return false;
  int8_t index = int8_t(rawIndex);
  if (index > 1) {
    if (index > count || !FindIndexedString(strings, index, packed, suffixes)) return false;
    for (size_t i = 0; i < suffixes.size(); ++i) {
      int n = suffixes.data()[i];
      kolm::ByteView suffix;
      if (n < 2 || n > count || !FindIndexedString(strings, n, packed, suffix)) return false;
      CatStr255(built, suffix);
    }
  }
  text = built;
  return true;
}

uint8_t SynthesizePSNameFromFOND(std::string& text, int32_t familyID, int32_t style,
                                 USNBlock* usn) {
  text.clear();
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (familyID < INT16_MIN || familyID > INT16_MAX) return 0;
  kolm::platform::ResourceFile* file =
      kolm::platform::ResourceFile::Find(kolm::platform::CurrentResourceFile());
  const kolm::platform::Resource* family =
      file ? file->Get(kolm::tag::FOND, int16_t(familyID)) : nullptr;
  if (!family) return 0;  // a missing family resource is no error: the placeholder serves
  // There are no font-manager families here to name the family when the resource gives no name,
  // so an unusable resource leaves the text empty and the placeholder is used.
  return PSNameFromFamily(kolm::ByteView(family->data.data(), family->data.size()), style, text)
             ? 1
             : 0;
}

// A 32-bit FNV-1a hash of every table's tag and bytes: the same font gives the same value on
// every run, and different fonts almost always different ones.
uint32_t FontDataHash(KmemHandle font, USNBlock* usn) {
  uint32_t hash = 2166136261u;
  auto mix = [&hash](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 16777619u;
  };
  uint32_t count = KolmCountFontTables(font, usn);
  std::vector<uint8_t> bytes;
  for (uint32_t i = 1; i <= count && !KOLM_FAILED(usn); ++i) {
    KolmFourCharCode tag = 0;
    uint32_t length = KolmGetFontTable(font, i, nullptr, &tag, usn);
    bytes.resize(length);
    KolmGetFontTable(font, i, bytes.data(), nullptr, usn);
    uint8_t tagBytes[4];
    kolm::StoreU32(tagBytes, tag);
    mix(tagBytes, 4);
    mix(bytes.data(), bytes.size());
  }
  return hash;
}

void SynthesizePSNameFromSFNT(std::string& text, KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  uint32_t value = FontDataHash(font, usn);
  text = "SynthPSName-";
  for (int group = 0; group < 8; ++group) text += char(0x30 + ((value >> (4 * group)) & 0xF));
}

// The text for a new PostScript name when the font has no Macintosh Roman English one.
std::string ChoosePSNameText(KmemHandle font, int32_t familyID, int32_t style, USNBlock* usn) {
  std::string text;
  uint32_t first = 0;
  uint32_t length = KolmFindFontName(font, kPostScriptNameCode, 0, 0, 0, nullptr, &first, usn);
  if (length > 0 && !KOLM_FAILED(usn)) {
    NameCodes c;
    if (!ReadName(font, first, c, &text, usn)) return {};
    if (c.IsUTF16()) text = UTF16ToASCII(text);
    if (text.size() > kMaxNameBytes) text.resize(kMaxNameBytes);
    if (!text.empty()) return text;
  }
  if (familyID != kKolmNoFamilyResource && SynthesizePSNameFromFOND(text, familyID, style, usn))
    return text;
  SynthesizePSNameFromSFNT(text, font, usn);
  return text;
}

// One PostScript name for the font, in canonical form, in a Macintosh Roman English record and
// in one record of every other platform that had one (Windows and web readers need theirs): the
// Microsoft record of US English where there is one, else the platform's first.
uint8_t CheckPSName(KmemHandle font, int32_t familyID, int32_t style, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<NameCodes> collected;
  uint32_t count = KolmCountFontNames(font, usn);
  for (uint32_t i = 1; i <= count && !KOLM_FAILED(usn); ++i) {
    NameCodes c;
    if (ReadName(font, i, c, nullptr, usn) && c.nameCode == kPostScriptNameCode) collected.push_back(c);
  }
  if (KOLM_FAILED(usn)) return 0;
  auto mac = std::find_if(collected.rbegin(), collected.rend(),
                          [](const NameCodes& c) { return c.IsMacRomanEnglish(); });
  std::string text;
  if (mac != collected.rend()) {
    NameCodes c;
    if (!ReadName(font, mac->index, c, &text, usn)) return 0;
  } else {
    text = ChoosePSNameText(font, familyID, style, usn);
  }
  if (KOLM_FAILED(usn)) return 0;
  text = CanonicalPSName(text);

  std::vector<NameCodes> kept;
  auto keeps = [&](const NameCodes& c) {
    return std::any_of(kept.begin(), kept.end(), [&](const NameCodes& k) { return k.index == c.index; });
  };
  if (mac != collected.rend()) kept.push_back(*mac);
  for (const NameCodes& c : collected) {
    if (c.platform == kMacintoshPlatform) continue;
    auto same = std::find_if(kept.begin(), kept.end(),
                             [&](const NameCodes& k) { return k.platform == c.platform; });
    const bool preferred = c.platform == kMicrosoftPlatform && c.script == kUnicodeBMPScript &&
                           c.language == kUSEnglishLanguage;
    if (same == kept.end()) kept.push_back(c);
    else if (preferred) *same = c;
  }
  // Storing a name re-sorts the records, so every other PostScript name is deleted first, from
  // the last to the first, while the collected indices still hold.
  uint8_t changed = 0;
  for (auto it = collected.rbegin(); it != collected.rend() && !KOLM_FAILED(usn); ++it)
    if (!keeps(*it)) changed |= DeleteByIndex(font, *it, usn);
  if (mac == collected.rend()) kept.push_back({0, kPostScriptNameCode, kMacintoshPlatform, kRomanScript, kEnglishLanguage});
  for (const NameCodes& c : kept) {
    if (KOLM_FAILED(usn)) break;
    const std::string bytes = RecordBytes(c, text);
    std::string current;
    uint32_t index = 0;
    const uint32_t length = KolmFindFontName(font, kPostScriptNameCode, c.platform, c.script,
                                             c.language, nullptr, &index, usn);
    if (KOLM_FAILED(usn)) break;
    if (index) {
      current.assign(length, '\0');
      KolmFindFontName(font, kPostScriptNameCode, c.platform, c.script, c.language, current.data(),
                       &index, usn);
    }
    if (!index || current != bytes)
      changed |= KolmSetFontName(font, kPostScriptNameCode, c.platform, c.script, c.language,
                                 uint32_t(bytes.size()), bytes.data(), nullptr, usn);
  }
  return KOLM_FAILED(usn) ? 0 : changed;
}

struct NameRange {
  uint32_t index;
  uint32_t start;
  uint32_t end;
};

// By start ascending; for equal starts by record index descending.
bool CompareRangeStarts(const NameRange& a, const NameRange& b) {
  if (a.start != b.start) return a.start < b.start;
  return a.index > b.index;
}

bool IsPacked(std::vector<NameRange> ranges, size_t tableLength) {
  std::sort(ranges.begin(), ranges.end(), CompareRangeStarts);
  if (ranges.back().end < tableLength) return false;
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].start != ranges[i - 1].end) return false;
  return true;
}

uint8_t NormalizeNameRanges(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> copy;
  if (!kolm::font::ReadTableByTag(font, kolm::tag::name, copy, usn) || copy.empty()) return 0;
  kolm::ByteView table(copy.data(), copy.size());
  const size_t length = copy.size();
  uint16_t format = 0, count = 0, storage = 0;
  if (!table.U16(0, format) || !table.U16(2, count) || !table.U16(4, storage) ||
      !table.Has(6, 12 * size_t(count))) {
    KOLM_FAIL(usn, kErrDamagedNameTable);
    return 0;
  }
  if (count == 0) return 0;  // nothing to pack
  std::vector<NameRange> ranges;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t size = 0, offset = 0;
    // A string outside the table cannot be copied into the packed storage.
    if (!table.U16(6 + 12 * i + 8, size) || !table.U16(6 + 12 * i + 10, offset) ||
        !table.Has(uint32_t(storage) + offset, size)) {
      KOLM_FAIL(usn, kErrDamagedNameTable);
      return 0;
    }
    const uint32_t start = uint32_t(storage) + offset;
    ranges.push_back({i + 1, start, start + size});
    total += size;
  }
  if (IsPacked(ranges, length)) return 0;

  // The storage begins 8 bytes after the records; those bytes are left zero. Offsets are 16-bit:
  // a table whose packed form they cannot express is left as it is.
  const uint32_t newStorage = 14 + 12 * uint32_t(count);
  if (newStorage > 0xFFFF) return 0;
  std::vector<uint8_t> rebuilt(newStorage + total, 0);
  kolm::StoreU16(&rebuilt[0], format);
  kolm::StoreU16(&rebuilt[2], count);
  kolm::StoreU16(&rebuilt[4], uint16_t(newStorage));
  uint32_t running = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* record = &rebuilt[6 + 12 * i];
    const NameRange& r = ranges[i];
    // Both copies lie inside the table: the records and strings were proved above.
    if (running > 0xFFFF || !table.Bytes(6 + 12 * i, record, 10) ||
        !table.Bytes(r.start, &rebuilt[newStorage + running], r.end - r.start))
      return 0;
    kolm::StoreU16(record + 10, uint16_t(running));
    running += r.end - r.start;
  }
  return KolmSetFontTable(font, 0, kolm::tag::name, uint32_t(rebuilt.size()), rebuilt.data(),
                          nullptr, usn);
}

}  // namespace

extern "C" {

uint8_t KolmCheckNameTable(KmemHandle font, int32_t familyID, int32_t style, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = RemoveEmptyNames(font, usn);
  changed |= CheckPSName(font, familyID, style, usn);
  changed |= NormalizeNameRanges(font, usn);
  return KOLM_FAILED(usn) ? 0 : changed;
}

uint8_t KolmDeleteNameEntryList(KmemHandle font, const int16_t* nameCodes, uint32_t codeCount,
                                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (codeCount == 0 || !nameCodes) return 0;
  uint8_t changed = 0;
  uint32_t count = KolmCountFontNames(font, usn);
  for (uint32_t i = count; i >= 1 && !KOLM_FAILED(usn); --i) {
    NameCodes c;
    if (!ReadName(font, i, c, nullptr, usn)) break;
    bool listed = std::any_of(nameCodes, nameCodes + codeCount,
                              [&c](int16_t code) { return code > 0 && uint32_t(code) == c.nameCode; });
    if (listed) changed |= DeleteByIndex(font, c, usn);
  }
  return KOLM_FAILED(usn) ? 0 : changed;
}

uint32_t KolmNextAvailableName(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t next = kFirstFontSpecificCode;
  uint32_t count = KolmCountFontNames(font, usn);
  for (uint32_t i = 1; i <= count && !KOLM_FAILED(usn); ++i) {
    NameCodes c;
    if (ReadName(font, i, c, nullptr, usn)) next = std::max(next, c.nameCode + 1);
  }
  return KOLM_FAILED(usn) ? 0 : next;
}

}  // extern "C"
