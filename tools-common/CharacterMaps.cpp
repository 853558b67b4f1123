// The font's Unicode character map: its 'cmap' subtables, the choice of the Unicode one and the
// nominal glyphs read through it.
#include "CharacterMaps.h"

#include <algorithm>
#include <cstdio>

#include "KolmCodes.h"
#include "KolmOwners.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Tables/KolmUnicodeSubtables.h"
#include "ToolErrors.h"

namespace kolm::tools {

namespace {

// Lists the subtables of a font's 'cmap', picks the one that serves as its Unicode mapping and
// looks glyphs up in it. UnicodeCharacterMap::Open drives the work: ReadCmapSubtables reads the
// encoding records, UnicodeMappingIndex chooses among them, SubtableDamage walks the chosen one's
// ranges, and the framework then expands it into pairs of character and glyph. Glyph answers from
// what Open stored and goes back to no table. Errors travel in the USNBlock, and a code already
// set there makes the reading functions return false before they do any work.
constexpr uint16_t kUnicodePlatform = kolm::cmap::kUnicodePlatform;
constexpr uint32_t kFirstSupplementary = 0x10000;

bool Refuse(USNBlock* usn, int32_t code) {
  usn->code = code;
  return false;
}

// Pads to at least four digits: 0x41 gives U+0041, 0x1F600 gives U+1F600. The longest result, ten
// characters and the terminator, fits the buffer.
std::string Code(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
  return text;
}

// Where a subtable's segments or groups lie: the first one's start and end code and the step
// from one to the next, and what the format calls them.
struct RangeLayout {
  size_t count = 0;
  size_t start = 0, end = 0;  // the first one's codes
  size_t step = 0;
  bool wide = false;  // 32-bit codes
  const char* noun = "segment";
};

// False for a format without segments or groups, or one whose header lies outside the table.
bool RangesOf(kolm::ByteView cmap, const CmapSubtable& s, RangeLayout& r) {
  const size_t at = s.offset;
  switch (s.format) {
    case 4: {
      uint16_t countX2 = 0;
      if (!cmap.U16(at + 6, countX2)) return false;
      // Format 4 stores twice its segment count, then the end codes, two bytes of padding and the
      // start codes. With countX2 = 8 there are 4 segments: the end codes fill bytes 14 to 21, the
      // padding 22 and 23, and the start codes begin at 24, which is 16 + 8.
      r.count = countX2 / 2;
      r.end = at + 14;
      r.start = at + 16 + countX2;
      r.step = 2;
      return true;
    }
    case 8: case 12: case 13: {
      // Format 8 puts its 8192-byte table of 32-bit code halves before the groups.
      const size_t groups = at + (s.format == 8 ? 8204 : 12);
      uint32_t count = 0;
      if (!cmap.U32(groups, count)) return false;
      r.count = count;
      // A 32-bit count comes first, then groups of 12 bytes: start code, end code and glyph, 32
      // bits each.
      r.start = groups + 4;
      r.end = groups + 8;
      r.step = 12;
      r.wide = true;
      r.noun = "group";
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string CmapSubtable::Name() const {
  return "platform " + std::to_string(platform) + ", encoding " + std::to_string(encoding) + ", format " +
         std::to_string(format);
}

std::string SubtableDamage(kolm::ByteView cmap, const CmapSubtable& subtable) {
  RangeLayout r;
  if (!RangesOf(cmap, subtable, r)) return {};
  // Widens 16-bit codes to 32 bits, so that one loop serves segments and groups alike.
  auto code = [&](size_t at, uint32_t& value) {
    if (r.wide) return cmap.U32(at, value);
    uint16_t narrow = 0;
    if (!cmap.U16(at, narrow)) return false;
    value = narrow;
    return true;
  };
  uint32_t previousStart = 0, previousEnd = 0;
  // Ranges past the table's end are the framework's to report: its reading fails on them.
  for (size_t i = 0; i < r.count; ++i) {
    uint32_t start = 0, end = 0;
    if (!code(r.start + i * r.step, start) || !code(r.end + i * r.step, end)) return {};
    // Each range must lie wholly above the one before it. The end is tested as well as the start:
    // after U+0041 to U+005A, a range from U+0061 to U+0050 passes on its start and is caught by
    // its end. Comparing neighbours is enough, since each accepted range raises the bar for the
    // next.
    if (i > 0 && (start <= previousEnd || end <= previousEnd)) {
      return "The 'cmap' subtable (" + subtable.Name() + ") is damaged: its " + r.noun +
             "s are out of order or overlap (" + r.noun + " " + std::to_string(i + 1) + ", " + Code(start) +
             " to " + Code(end) + ", does not begin after " + r.noun + " " + std::to_string(i) + ", " +
             Code(previousStart) + " to " + Code(previousEnd) + ")";
    }
    previousStart = start;
    previousEnd = end;
  }
  return {};
}

bool SubtableDamage(KmemHandle font, const CmapSubtable& subtable, std::string& damage, USNBlock* usn) {
  damage.clear();
  if (usn->code != 0) return false;
  uint32_t length = 0;
  kolm::OwnedPtr table(KolmGetFontTablePtr(font, kolm::tag::cmap, &length, usn));
  if (usn->code != 0) return false;
  damage = SubtableDamage(kolm::ByteView(table.get(), length), subtable);
  return true;
}

void RefuseDamagedSubtable(const std::string& damage, USNBlock* usn) {
  // No source location: the damage says where the fault is.
  SetError(usn, kErrBadCmap, "", 0, damage);
}

bool CmapSubtable::MapsCharacters() const {
  switch (format) {
    case 0: case 2: case 4: case 6: case 8: case 10: case 12: case 13: return true;
    default: return false;
  }
}

bool CmapSubtable::IsUnicode() const { return kolm::cmap::IsUnicodeSubtable(platform, encoding); }

bool CmapSubtable::IsWide() const { return kolm::cmap::IsWideFormat(format); }

bool ReadCmapSubtables(KmemHandle font, std::vector<CmapSubtable>& subtables, USNBlock* usn) {
  subtables.clear();
  if (usn->code != 0) return false;
  const uint8_t has = KolmFontHasTable(font, kolm::tag::cmap, usn);
  if (usn->code != 0) return false;
  // A font without a 'cmap' is no error: the list stays empty and the call succeeds.
  if (!has) return true;
  uint32_t length = 0;
  kolm::OwnedPtr table(KolmGetFontTablePtr(font, kolm::tag::cmap, &length, usn));
  if (usn->code != 0) return false;
  const kolm::ByteView cmap(static_cast<const uint8_t*>(table.get()), length);
  const uint32_t count = KolmCountFontEncodings(font, usn);
  if (usn->code != 0) return false;
  for (uint32_t i = 1; i <= count; ++i) {
    CmapSubtable subtable;
    subtable.index = i;
    uint32_t offset = 0;
    // The records follow a 4-byte header and take 8 bytes each: platform, encoding, then a 32-bit
    // offset. Record 2 thus has its fields at 12, 14 and 16. The subtable's first 16 bits are its
    // format.
    if (!cmap.U16(4 + 8 * size_t(i - 1), subtable.platform) ||
        !cmap.U16(6 + 8 * size_t(i - 1), subtable.encoding) ||
        !cmap.U32(8 + 8 * size_t(i - 1), offset) || !cmap.U16(offset, subtable.format)) {
      return Refuse(usn, kErrBadCmap);
    }
    subtable.offset = offset;
    // The language field: 16 bits below format 8, 32 bits from format 8 on; variation sequences
    // (format 14) have none.
    uint16_t shortLanguage = 0;
    const bool language = subtable.format == 14 ||
                          (subtable.format < 8 ? cmap.U16(size_t(offset) + 4, shortLanguage)
                                               : cmap.U32(size_t(offset) + 8, subtable.language));
    if (!language) return Refuse(usn, kErrBadCmap);
    if (subtable.format < 8) subtable.language = shortLanguage;
    // Nothing is skipped, so the subtable with index n stands at position n - 1; Open relies on
    // that. On a refusal the list keeps the subtables read before it.
    subtables.push_back(subtable);
  }
  return true;
}

uint32_t UnicodeMappingIndex(const std::vector<CmapSubtable>& subtables) {
  // Takes the first match in table order. Indexes start at 1, which leaves 0 free to mean that
  // nothing matched.
  auto first = [&](auto&& wanted) -> uint32_t {
    for (const CmapSubtable& s : subtables)
      if (s.IsUnicode() && s.MapsCharacters() && wanted(s)) return s.index;
    return 0;
  };
  // Wide subtables win over narrow ones wherever they stand: with a format 4 at index 1 and a
  // Unicode format 12 at index 3, the answer is 3. Format 13 waits for the next step because it
  // gives one glyph to a whole group of characters.
  if (uint32_t full = first([](const CmapSubtable& s) { return s.IsWide() && s.format != 13; }))
    return full;
  if (uint32_t full = first([](const CmapSubtable& s) { return s.IsWide(); })) return full;
  for (uint16_t encoding : {0, 3}) {
    if (uint32_t found = first([&](const CmapSubtable& s) {
          return s.platform == kUnicodePlatform && s.encoding == encoding;
        }))
      return found;
  }
  return first([](const CmapSubtable&) { return true; });
}

bool UnicodeCharacterMap::Open(KmemHandle font, USNBlock* usn) {
  // Cleared first, so that the object can be opened again; a failed Open leaves the map empty,
  // with damage_ as the one thing it may still hold.
  entries_.clear();
  basicPlane_.clear();
  damage_.clear();
  std::vector<CmapSubtable> subtables;
  if (!ReadCmapSubtables(font, subtables, usn)) return false;
  const uint32_t index = UnicodeMappingIndex(subtables);
  if (index == 0) return true;
  // This must come before the framework expands the subtable, so that overlapping ranges are
  // reported with their place and not settled silently one way or the other.
  if (!SubtableDamage(font, subtables[index - 1], damage_, usn)) return false;
  if (!damage_.empty()) {
    RefuseDamagedSubtable(damage_, usn);
    return false;
  }
  uint32_t count = 0;
  uint16_t format = 0;
  kolm::OwnedPtrOf<KolmCGEntry> map(KolmMakeCGArrayFromFont(font, index, &count, &format, usn));
  if (usn->code != 0 || !map) return false;
  entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The entries are packed: their fields are read by value.
    const uint32_t character = map.get()[i].charCode;
    const uint16_t glyph = map.get()[i].glyph;
    // Glyph searches by halving, which needs strictly rising characters, so an equal one is
    // refused like a smaller one.
    if (!entries_.empty() && character <= entries_.back().first) {
      entries_.clear();
      return Refuse(usn, kErrBadCmap);
    }
    entries_.emplace_back(character, glyph);
  }
  // The basic plane, where nearly every text's characters lie, indexed by character.
  const auto planeEnd = std::lower_bound(
      entries_.begin(), entries_.end(), kFirstSupplementary,
      [](const std::pair<uint32_t, uint16_t>& entry, uint32_t c) { return entry.first < c; });
  // Sized by the highest mapped character below 0x10000: if that is U+00FF, the table has 256
  // places. Characters in the gaps keep glyph 0. With no such character the table stays empty.
  if (planeEnd != entries_.begin()) basicPlane_.assign(std::prev(planeEnd)->first + 1, 0);
  for (auto entry = entries_.begin(); entry != planeEnd; ++entry) basicPlane_[entry->first] = entry->second;
  return true;
}

uint16_t UnicodeCharacterMap::Glyph(uint32_t scalar) const {
  if (scalar < basicPlane_.size()) return basicPlane_[scalar];
  // Past the end of basicPlane_ but still below 0x10000 nothing is mapped, so the search is left
  // to the supplementary characters.
  if (scalar < kFirstSupplementary) return 0;
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), scalar,
      [](const std::pair<uint32_t, uint16_t>& entry, uint32_t c) { return entry.first < c; });
  return found != entries_.end() && found->first == scalar ? found->second : 0;
}

}  // namespace kolm::tools
