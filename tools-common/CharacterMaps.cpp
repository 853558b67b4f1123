// The font's Unicode character map: its 'cmap' subtables, the choice of the Unicode one and the
// nominal glyphs read through it.
#include "CharacterMaps.h"

#include <algorithm>

#include "KolmCodes.h"
#include "KolmOwners.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Tables/KolmUnicodeSubtables.h"

namespace kolm::tools {

namespace {

constexpr uint16_t kUnicodePlatform = kolm::cmap::kUnicodePlatform;
constexpr uint32_t kFirstSupplementary = 0x10000;

bool Refuse(USNBlock* usn, int32_t code) {
  usn->code = code;
  return false;
}

}  // namespace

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
    if (!cmap.U16(4 + 8 * size_t(i - 1), subtable.platform) ||
        !cmap.U16(6 + 8 * size_t(i - 1), subtable.encoding) ||
        !cmap.U32(8 + 8 * size_t(i - 1), offset) || !cmap.U16(offset, subtable.format)) {
      return Refuse(usn, kErrBadCmap);
    }
    // The language field: 16 bits below format 8, 32 bits from format 8 on; variation sequences
    // (format 14) have none.
    uint16_t shortLanguage = 0;
    const bool language = subtable.format == 14 ||
                          (subtable.format < 8 ? cmap.U16(size_t(offset) + 4, shortLanguage)
                                               : cmap.U32(size_t(offset) + 8, subtable.language));
    if (!language) return Refuse(usn, kErrBadCmap);
    if (subtable.format < 8) subtable.language = shortLanguage;
    subtables.push_back(subtable);
  }
  return true;
}

uint32_t UnicodeMappingIndex(const std::vector<CmapSubtable>& subtables) {
  auto first = [&](auto&& wanted) -> uint32_t {
    for (const CmapSubtable& s : subtables)
      if (s.IsUnicode() && s.MapsCharacters() && wanted(s)) return s.index;
    return 0;
  };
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
  entries_.clear();
  basicPlane_.clear();
  std::vector<CmapSubtable> subtables;
  if (!ReadCmapSubtables(font, subtables, usn)) return false;
  const uint32_t index = UnicodeMappingIndex(subtables);
  if (index == 0) return true;
  uint32_t count = 0;
  uint16_t format = 0;
  kolm::OwnedPtrOf<KolmCGEntry> map(KolmMakeCGArrayFromFont(font, index, &count, &format, usn));
  if (usn->code != 0 || !map) return false;
  entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The entries are packed: their fields are read by value.
    const uint32_t character = map.get()[i].charCode;
    const uint16_t glyph = map.get()[i].glyph;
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
  if (planeEnd != entries_.begin()) basicPlane_.assign(std::prev(planeEnd)->first + 1, 0);
  for (auto entry = entries_.begin(); entry != planeEnd; ++entry) basicPlane_[entry->first] = entry->second;
  return true;
}

uint16_t UnicodeCharacterMap::Glyph(uint32_t scalar) const {
  if (scalar < basicPlane_.size()) return basicPlane_[scalar];
  if (scalar < kFirstSupplementary) return 0;
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), scalar,
      [](const std::pair<uint32_t, uint16_t>& entry, uint32_t c) { return entry.first < c; });
  return found != entries_.end() && found->first == scalar ? found->second : 0;
}

}  // namespace kolm::tools
