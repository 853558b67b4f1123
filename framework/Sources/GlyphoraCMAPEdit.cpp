// Editing a font's 'cmap': merging and deleting subtables, the placeholder subtable, replacing
// one kind of subtable from a char-glyph array, Unicode and script subtables from font maps and
// resources, and sorting the encoding records.
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "GlyphoraCMAPInternal.h"
#include "KolmCMAPEdit.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Tables/KolmUnicodeSubtables.h"
#include "ResourceFork.h"

KOLM_SOURCE_FILE("Sources/GlyphoraCMAPEdit");

namespace {

using kolm::ByteView;
using kolm::cmap::CGVector;

constexpr uint32_t kPlatformUnicode = 1;  // the sfnt value plus 1
constexpr uint32_t kPlatformMacintosh = 2;
constexpr uint32_t kPlatformMicrosoft = 4;

// The placeholder: a format-0 subtable no real encoding uses.
constexpr uint16_t kBogusCode = 13579;
constexpr uint32_t kBogusLength = 262;

constexpr uint32_t kNoGlyph = 0xFFFF;

// ---- the table in memory ----

struct EncodingRecord {
  uint16_t platformID = 0;
  uint16_t encodingID = 0;
  uint32_t offset = 0;
};

struct CmapCopy {
  bool present = false;
  uint32_t index = 0;
  std::vector<uint8_t> bytes;
  ByteView View() const { return ByteView(bytes.data(), bytes.size()); }
};

bool LoadCmap(KmemHandle font, CmapCopy& cmap, USNBlock* usn) {
  cmap = CmapCopy();
  cmap.present = KolmFontHasTable(font, kolm::tag::cmap, usn);
  if (KOLM_FAILED(usn) || !cmap.present) return !KOLM_FAILED(usn);
  uint32_t length = KolmFindFontTable(font, kolm::tag::cmap, nullptr, &cmap.index, usn);
  if (KOLM_FAILED(usn)) return false;
  cmap.bytes.resize(length);
  KolmFindFontTable(font, kolm::tag::cmap, cmap.bytes.data(), &cmap.index, usn);
  return !KOLM_FAILED(usn);
}

uint8_t StoreCmap(KmemHandle font, uint32_t index, const std::vector<uint8_t>& table,
                  USNBlock* usn) {
  return KolmSetFontTable(font, index, kolm::tag::cmap, uint32_t(table.size()), table.data(),
                          nullptr, usn);
}

// The encoding records; every offset must lead to a subtable's format inside the table.
bool ReadRecords(ByteView table, std::vector<EncodingRecord>& records) {
  records.clear();
  uint16_t count = 0;
  if (!table.U16(2, count) || !table.Has(4, size_t(count) * 8)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    EncodingRecord r;
    if (!table.U16(4 + 8 * i, r.platformID) || !table.U16(6 + 8 * i, r.encodingID) ||
        !table.U32(8 + 8 * i, r.offset) || !table.Has(r.offset, 2))
      return false;
    records.push_back(r);
  }
  return true;
}

// The language as the subtable stores it: the 16-bit field below format 8, the 32-bit field of
// formats 8 to 13; format 14 has none.
bool SubtableLanguage(ByteView table, uint32_t offset, uint32_t& language) {
  uint16_t format = 0;
  if (!table.U16(offset, format)) return false;
  language = 0;
  if (format == 14) return true;
  if (format < 8) {
    uint16_t value = 0;
    if (!table.U16(size_t(offset) + 4, value)) return false;
    language = value;
    return true;
  }
  return table.U32(size_t(offset) + 8, language);
}

// The bytes a subtable occupies. A 16-bit length field wraps for subtables of 64 KiB or more
// (the builders then write 0), so the extent is bounded by where the next subtable starts or
// the table ends, and the field only picks the size below that bound.
bool SubtableExtent(ByteView table, const std::vector<EncodingRecord>& records, uint32_t offset,
                    uint32_t& length) {
  uint16_t format = 0;
  if (!table.U16(offset, format)) return false;
  size_t bound = table.size() - offset;
  if (format >= 7) {
    uint32_t value = 0;
    if (!table.U32(size_t(offset) + (format == 14 ? 2 : 4), value) || value > bound) return false;
    length = value;
    return true;
  }
  uint16_t field = 0;
  if (!table.U16(size_t(offset) + 2, field)) return false;
  for (const EncodingRecord& r : records)
    if (r.offset > offset) bound = std::min<size_t>(bound, r.offset - offset);
  if (field == 0) {
    if (bound < 0x10000) return false;
    length = uint32_t(bound);
    return true;
  }
  if (field > bound) return false;
  length = uint32_t(field + (bound - field) / 0x10000 * 0x10000);
  return true;
}

void PutRecord(std::vector<uint8_t>& out, size_t at, const EncodingRecord& r) {
  kolm::StoreU16(&out[at], r.platformID);
  kolm::StoreU16(&out[at + 2], r.encodingID);
  kolm::StoreU32(&out[at + 4], r.offset);
}

// Sorts the encoding records by platform, encoding and 16-bit language; subtables stay put.
// Answers whether the order changed.
bool SortRecords(std::vector<uint8_t>& table, bool& changed) {
  changed = false;
  ByteView view(table.data(), table.size());
  std::vector<EncodingRecord> records;
  if (!ReadRecords(view, records)) return false;
  using Key = std::tuple<uint16_t, uint16_t, uint16_t, size_t>;
  std::vector<Key> keys;
  for (size_t i = 0; i < records.size(); ++i) {
    uint32_t language = 0;
    if (!SubtableLanguage(view, records[i].offset, language)) return false;
    keys.emplace_back(records[i].platformID, records[i].encodingID, uint16_t(language), i);
  }
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t from = std::get<3>(keys[i]);
    if (from != i) changed = true;
    PutRecord(table, 4 + 8 * i, records[from]);
  }
  return true;
}

// ---- the edits ----

uint8_t MergeSubtable(KmemHandle font, ByteView subtable, uint32_t platform, uint32_t script,
                      USNBlock* usn) {
  CmapCopy cmap;
  if (!LoadCmap(font, cmap, usn)) return 0;
  if (!cmap.present) cmap.bytes = {0, 0, 0, 0};
  std::vector<EncodingRecord> records;
  if (!ReadRecords(cmap.View(), records) || records.size() >= 0xFFFF ||
      uint64_t(cmap.bytes.size()) + 8 + subtable.size() > UINT32_MAX) {
    KOLM_FAIL(usn, kErrBadCmap);
    return 0;
  }
  const size_t oldHead = 4 + 8 * records.size();
  const uint32_t oldLength = uint32_t(cmap.bytes.size());
  std::vector<uint8_t> table(8 + oldHead);
  kolm::StoreU16(&table[2], uint16_t(records.size() + 1));  // version 0
  for (size_t i = 0; i < records.size(); ++i) {
    EncodingRecord moved = records[i];
    moved.offset += 8;
    PutRecord(table, 4 + 8 * i, moved);
  }
  PutRecord(table, oldHead,
            EncodingRecord{uint16_t(platform - 1), uint16_t(script - 1), oldLength + 8});
  table.insert(table.end(), cmap.bytes.begin() + oldHead, cmap.bytes.end());
  table.insert(table.end(), subtable.data(), subtable.data() + subtable.size());
  bool changed = false;
  if (!SortRecords(table, changed)) {
    KOLM_FAIL(usn, kErrBadCmap);
    return 0;
  }
  return StoreCmap(font, 0, table, usn);
}

bool IdMatches(uint16_t id, uint32_t wanted, bool matchAny) {
  if (wanted == 0) return matchAny;
  return uint32_t(id) == wanted - 1;
}

uint8_t DeleteMatching(KmemHandle font, uint32_t platform, uint32_t script, uint32_t language,
                       bool matchAny, uint32_t* matchCount, USNBlock* usn) {
  if (matchCount) *matchCount = 0;
  CmapCopy cmap;
  if (!LoadCmap(font, cmap, usn) || !cmap.present) return 0;
  const ByteView view = cmap.View();
  std::vector<EncodingRecord> records, kept;
  if (!ReadRecords(view, records)) {
    KOLM_FAIL(usn, kErrBadCmap);
    return 0;
  }
  for (const EncodingRecord& r : records) {
    uint32_t subtableLanguage = 0;
    if (!SubtableLanguage(view, r.offset, subtableLanguage)) {
      KOLM_FAIL(usn, kErrBadCmap);
      return 0;
    }
    const bool matches = IdMatches(r.platformID, platform, matchAny) &&
                         IdMatches(r.encodingID, script, matchAny) &&
                         (subtableLanguage == language || (matchAny && language == 0));
    if (!matches) kept.push_back(r);
  }
  const uint32_t matched = uint32_t(records.size() - kept.size());
  if (matchCount) *matchCount = matched;
  if (matched == 0 || kept.empty()) return 0;

  std::vector<uint8_t> table(4 + 8 * kept.size());
  kolm::StoreU16(&table[2], uint16_t(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) {
    uint32_t length = 0;
    if (!SubtableExtent(view, records, kept[i].offset, length) ||
        uint64_t(table.size()) + length > UINT32_MAX) {
      KOLM_FAIL(usn, kErrBadCmap);
      return 0;
    }
    const uint32_t from = kept[i].offset;
    kept[i].offset = uint32_t(table.size());
    PutRecord(table, 4 + 8 * i, kept[i]);
    table.insert(table.end(), view.data() + from, view.data() + from + length);
  }
  return StoreCmap(font, cmap.index, table, usn);
}

std::vector<uint8_t> BogusSubtable() {
  std::vector<uint8_t> bytes(kBogusLength, 0);
  kolm::StoreU16(&bytes[2], uint16_t(kBogusLength));
  kolm::StoreU16(&bytes[4], kBogusCode);
  return bytes;
}

uint8_t DeleteBogus(KmemHandle font, USNBlock* usn) {
  return DeleteMatching(font, kBogusCode, kBogusCode, kBogusCode, false, nullptr, usn);
}

// The subtable for a platform and the array's code width; null with the status set.
KmemHandle BuildForPlatform(uint32_t platform, uint32_t script, uint32_t language,
                            KolmCGEntry* array, uint32_t count, USNBlock* usn) {
  const uint8_t width = KolmGetMaximumCharByteCount(count, array, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  const uint32_t language16 = language & 0xFFFF;
  switch (platform) {
    case kPlatformMicrosoft:
      return width == 4 ? KolmMakeFormat12MappingTable(count, array, language16, usn)
                        : KolmMakeFormat4MappingTable(count, array, language16, usn);
    case kPlatformUnicode:
      if (width < 4) return KolmMakeOptimalCMAP(count, array, language16, 2, usn);
      if (KolmIsValidUTF16Data(count, array, usn))
        KolmPairedSurrogatesToUnicodeScalars(count, array, usn);
      else if (!KolmIsValidUTF32Data(count, array, usn) && !KOLM_FAILED(usn))
        KOLM_FAIL(usn, kErrBadWideData);
      if (KOLM_FAILED(usn)) return nullptr;
      return KolmMakeOptimalCMAP(count, array, language16, 4, usn);
    case kPlatformMacintosh: {
      // The Japanese, traditional Chinese, Korean and simplified Chinese scripts.
      const bool twoByteScript = script == 2 || script == 3 || script == 4 || script == 26;
      return KolmMakeOptimalCMAP(count, array, language16, twoByteScript ? 1 : 0, usn);
    }
    default:
      return KolmMakeOptimalCMAP(count, array, language16, width == 4 ? 4 : 2, usn);
  }
}

// Puts the 'cmap' back as it was before a failed sequence of steps.
void RestoreCmap(KmemHandle font, const CmapCopy& original) {
  kolm::ScratchUSN scratch;
  if (original.present) StoreCmap(font, 0, original.bytes, &scratch);
  else
    KolmDeleteFontTable(font, 0, kolm::tag::cmap, nullptr, &scratch);
}

// Replaces the subtables of one kind with a new one. The placeholder keeps the deletion
// possible when they are all the table holds. When a step fails the table is put back as it
// was, so that no placeholder is left to be saved with the font.
uint8_t ReplaceKind(KmemHandle font, uint32_t platform, uint32_t script, uint32_t language,
                    ByteView subtable, USNBlock* usn) {
  CmapCopy original;
  if (!LoadCmap(font, original, usn)) return 0;
  const std::vector<uint8_t> bogus = BogusSubtable();
  MergeSubtable(font, ByteView(bogus.data(), bogus.size()), kBogusCode, kBogusCode, usn);
  uint8_t changed = 0;
  if (!KOLM_FAILED(usn))
    changed = DeleteMatching(font, platform, script, language, false, nullptr, usn);
  if (!KOLM_FAILED(usn)) changed |= MergeSubtable(font, subtable, platform, script, usn);
  if (!KOLM_FAILED(usn)) DeleteBogus(font, usn);
  if (KOLM_FAILED(usn)) {
    RestoreCmap(font, original);
    return 0;
  }
  return changed;
}

uint8_t AddFromCG(KmemHandle font, uint32_t platform, uint32_t script, uint32_t language,
                  KolmCGEntry* array, uint32_t count, USNBlock* usn) {
  kolm::cmap::SortCG(array, count);
  kolm::OwnedHandle subtable(BuildForPlatform(platform, script, language, array, count, usn));
  if (KOLM_FAILED(usn)) return 0;
  return ReplaceKind(font, platform, script, language, kolm::HandleBytes(subtable.get()), usn);
}

// Replaces every Unicode-platform subtable with one format-4 subtable of the pairs.
uint8_t ReplaceUnicodePlatform(KmemHandle font, CGVector& pairs, uint32_t script, USNBlock* usn) {
  kolm::OwnedHandle subtable(KolmMakeFormat4MappingTable(uint32_t(pairs.size()), pairs.data(), 0, usn));
  if (KOLM_FAILED(usn)) return 0;
  uint8_t changed = DeleteMatching(font, kPlatformUnicode, 0, 0, true, nullptr, usn);
  if (KOLM_FAILED(usn)) return 0;
  changed |= MergeSubtable(font, kolm::HandleBytes(subtable.get()), kPlatformUnicode, script, usn);
  return KOLM_FAILED(usn) ? 0 : changed;
}

const kolm::platform::Resource* CurrentResource(uint32_t type, int16_t id) {
  auto* file = kolm::platform::ResourceFile::Find(kolm::platform::CurrentResourceFile());
  return file ? file->Get(type, id) : nullptr;
}

// One language record of a 'SMAP' resource turned into pairs.
struct ScriptLanguage {
  int16_t script = 0;
  int16_t language = 0;
  CGVector pairs;
};

// Walks the 'SMAP' layout; false when a count runs past the resource's end.
bool ParseSMAP(ByteView data, const KolmFontMapData& fontMap,
               std::vector<ScriptLanguage>& out) {
  kolm::Cursor cursor(data);
  const uint16_t scriptCount = cursor.U16();
  cursor.Skip(2);
  for (uint16_t s = 0; s < scriptCount && cursor.ok(); ++s) {
    const int16_t script = cursor.S16();
    const uint16_t languageCount = cursor.U16();
    for (uint16_t l = 0; l < languageCount && cursor.ok(); ++l) {
      ScriptLanguage entry;
      entry.script = script;
      entry.language = cursor.S16();
      const uint16_t rangeCount = cursor.U16();
      for (uint16_t r = 0; r < rangeCount && cursor.ok(); ++r) {
        const uint16_t first = cursor.U16();
        const uint16_t count = cursor.U16();
        for (uint32_t m = 0; m < count && cursor.ok(); ++m) {
          const int32_t vChar = cursor.S32();
          if (!cursor.ok() || vChar < 0 || vChar > 0x10FFFF) continue;
          const uint16_t glyph = fontMap.glyphsByVChar[vChar];
          if (glyph != kNoGlyph) entry.pairs.push_back(KolmCGEntry{uint16_t(first + m), glyph});
        }
      }
      if (cursor.ok() && !entry.pairs.empty()) out.push_back(std::move(entry));
    }
  }
  return cursor.ok();
}

}  // namespace

uint8_t KolmMergeNewCMap(KmemHandle font, KmemHandle subtable, uint32_t platform, uint32_t script,
                         USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  const uint32_t size = subtable ? KmemGetHandleSize(subtable, usn) : 0;
  if (KOLM_FAILED(usn)) return 0;
  return MergeSubtable(font, ByteView(size ? *subtable : nullptr, size), platform, script, usn);
}

uint8_t KolmDeleteMapping(KmemHandle font, uint32_t platform, uint32_t script, uint32_t language,
                          uint8_t matchAny, uint32_t* matchCount, USNBlock* usn) {
  if (matchCount) *matchCount = 0;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  return DeleteMatching(font, platform, script, language, matchAny != 0, matchCount, usn);
}

uint8_t KolmAddBogusMap(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  const std::vector<uint8_t> bogus = BogusSubtable();
  return MergeSubtable(font, ByteView(bogus.data(), bogus.size()), kBogusCode, kBogusCode, usn);
}

uint8_t KolmDeleteBogusMap(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  return DeleteBogus(font, usn);
}

uint8_t KolmAddCMAPFromCG(KmemHandle font, uint32_t platform, uint32_t script, uint32_t language,
                          KolmCGEntry* cgArray, uint32_t count, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  return AddFromCG(font, platform, script, language, cgArray, count, usn);
}

uint8_t KolmAddUnicodeCMAPFromCG(KmemHandle font, KolmCGEntry* cgArray, uint32_t count,
                                 USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  const uint32_t index = KolmFindFontUnicodeEncoding(font, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (!index) {
    KOLM_FAIL(usn, kErrNoUnicodeCmap);
    return 0;
  }
  uint32_t script = 0, language = 0;
  const uint32_t platform = KolmGetFontEncoding(font, index, &script, &language, usn);
  if (KOLM_FAILED(usn)) return 0;
  return AddFromCG(font, platform, script, language, cgArray, count, usn);
}

uint8_t KolmAppendUnicodeCMAPFromCG(KmemHandle font, KolmCGEntry* cgArray, uint32_t count,
                                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  namespace rules = kolm::cmap;
  // Each rebuild rewrites the table, so the kinds are gathered first and found again by kind.
  // Platform and script are the sfnt values plus 1 here.
  using Kind = std::tuple<uint32_t, uint32_t, uint32_t>;
  std::vector<Kind> kinds;
  const uint32_t encodings = KolmCountFontEncodings(font, usn);
  for (uint32_t i = 1; i <= encodings && !KOLM_FAILED(usn); ++i) {
    uint32_t script = 0, language = 0;
    const uint32_t platform = KolmGetFontEncoding(font, i, &script, &language, usn);
    // Microsoft's full-repertoire encoding (10) is where renderers look first for any character;
    // leaving it out would leave the new mappings unseen.
    const bool unicode = platform > 0 && script > 0 &&
                         rules::IsUnicodeSubtable(uint16_t(platform - 1), uint16_t(script - 1));
    if (unicode && std::find(kinds.begin(), kinds.end(), Kind{platform, script, language}) ==
                       kinds.end())
      kinds.emplace_back(platform, script, language);
  }
  if (KOLM_FAILED(usn)) return 0;
  // The kind whose mapping a subtable of the whole repertoire would start from.
  Kind source{};
  if (const uint32_t index = KolmFindFontUnicodeEncoding(font, usn); index != 0) {
    uint32_t script = 0, language = 0;
    const uint32_t platform = KolmGetFontEncoding(font, index, &script, &language, usn);
    source = Kind{platform, script, language};
  }
  if (KOLM_FAILED(usn)) return 0;

  uint8_t changed = 0;
  bool wideKept = false;
  std::map<uint32_t, uint16_t> sourceMapping;
  for (const auto& [platform, script, language] : kinds) {
    const uint32_t index = KolmFindFontEncoding(font, platform, script, language, usn);
    if (KOLM_FAILED(usn)) return 0;
    if (!index) continue;
    uint32_t existingCount = 0;
    uint16_t format = 0;
    KolmCGEntry* existing = KolmMakeCGArrayFromFont(font, index, &existingCount, &format, usn);
    if (KOLM_FAILED(usn)) return 0;
    // The extra pairs win over the subtable's mappings of the same codes, the later extra pair
    // over an earlier one.
    std::map<uint32_t, uint16_t> merged;
    // Entries are packed: fields are copied out, never bound by reference.
    for (uint32_t i = 0; i < existingCount; ++i)
      merged[uint32_t(existing[i].charCode)] = uint16_t(existing[i].glyph);
    kolm::ScratchUSN scratch;
    KmemDisposePtr(existing, &scratch);
    if (Kind{platform, script, language} == source) sourceMapping = merged;
    // Each subtable takes the extra pairs its format can hold.
    wideKept = wideKept || rules::IsWideFormat(format);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t code = cgArray[i].charCode;
      if (rules::Holds(format, code)) merged[code] = uint16_t(cgArray[i].glyph);
    }
    CGVector pairs;
    for (const auto& [code, glyph] : merged) pairs.push_back(KolmCGEntry{code, glyph});
    changed |= AddFromCG(font, platform, script, language, pairs.data(), uint32_t(pairs.size()),
                         usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  // A character beyond the BMP that no subtable could take: the font gets a subtable of the whole
  // repertoire, the Unicode mapping it had with every extra pair.
  // Entries are packed: fields are copied out, never bound by reference.
  uint32_t highest = 0;
  for (uint32_t i = 0; i < count; ++i) highest = std::max(highest, uint32_t(cgArray[i].charCode));
  if (!kinds.empty() && rules::NeedsFullRepertoire(wideKept, highest)) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t code = cgArray[i].charCode;
      sourceMapping[code] = uint16_t(cgArray[i].glyph);
    }
    // Glyph 0 maps nothing (a format-0 subtable lists it for every code it leaves out).
    CGVector pairs;
    for (const auto& [code, glyph] : sourceMapping) {
      if (glyph != 0) pairs.push_back(KolmCGEntry{code, glyph});
    }
    changed |= AddFromCG(font, rules::kFullRepertoirePlatform + 1u,
                         rules::kFullRepertoireEncoding + 1u, 0, pairs.data(),
                         uint32_t(pairs.size()), usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  return changed;
}

uint8_t KolmAddUnicodeCMAP(KmemHandle font, const KolmFontMapData* fontMap, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!fontMap || (fontMap->glyphCount && !fontMap->unicodes)) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  CGVector pairs;
  for (uint32_t g = 0; g < fontMap->glyphCount && g < 0x10000; ++g) {
    const uint32_t value = fontMap->unicodes[g];
    // Format 4 holds 16-bit codes only; wider values would be cut to other characters.
    if (value != 0xFFFF && value <= 0xFFFF) pairs.push_back(KolmCGEntry{value, uint16_t(g)});
  }
  return ReplaceUnicodePlatform(font, pairs, 4, usn);
}

uint8_t KolmMakeUnicodeCmap(KmemHandle font, const uint16_t* glyphs, uint32_t count,
                            int16_t resourceID, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // The resource is read before anything is deleted, so a missing one leaves the font alone.
  const kolm::platform::Resource* resource = CurrentResource(kolm::tag::UNCD, resourceID);
  if (!resource) {
    KOLM_FAIL(usn, kErrMissingResource);
    return 0;
  }
  const ByteView values(resource->data.data(), resource->data.size());
  CGVector pairs;
  uint16_t value = 0;
  for (uint32_t i = 0; i < count && values.U16(size_t(i) * 2, value); ++i) {
    if (value != kNoGlyph && glyphs[i] != kNoGlyph) pairs.push_back(KolmCGEntry{value, glyphs[i]});
  }
  if (pairs.empty()) {
    KOLM_FAIL(usn, kErrNoUNCDPairs);
    return 0;
  }
  return ReplaceUnicodePlatform(font, pairs, 2, usn);
}

uint8_t KolmAddScriptCMAP(KmemHandle font, const KolmFontMapData* fontMap, int16_t script,
                          uint8_t twoByte, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!fontMap || !fontMap->glyphsByVChar) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  const kolm::platform::Resource* resource =
      CurrentResource(kolm::tag::SMAP, int16_t(uint16_t(script) + 128));
  if (!resource) return 0;
  std::vector<ScriptLanguage> entries;
  if (!ParseSMAP(ByteView(resource->data.data(), resource->data.size()), *fontMap, entries)) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  uint8_t changed = 0;
  for (ScriptLanguage& entry : entries) {
    const uint16_t language = uint16_t(entry.language);
    kolm::OwnedHandle subtable(kolm::cmap::MakeBestMappingTable(
        uint32_t(entry.pairs.size()), entry.pairs.data(), language, twoByte, usn));
    if (KOLM_FAILED(usn)) return 0;
    const uint32_t scriptCode = uint32_t(uint16_t(entry.script)) + 1;
    // The subtable stores the language in 16 bits, so it is matched as 16 bits.
    changed |= DeleteMatching(font, kPlatformMacintosh, scriptCode, language, false, nullptr, usn);
    if (KOLM_FAILED(usn)) return 0;
    changed |= MergeSubtable(font, kolm::HandleBytes(subtable.get()), kPlatformMacintosh, scriptCode, usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  return changed;
}

uint8_t KolmCheckSortCMAPTable(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  CmapCopy cmap;
  if (!LoadCmap(font, cmap, usn) || !cmap.present) return 0;
  bool changed = false;
  if (!SortRecords(cmap.bytes, changed)) {
    KOLM_FAIL(usn, kErrBadCmap);
    return 0;
  }
  return changed ? StoreCmap(font, cmap.index, cmap.bytes, usn) : 0;
}
