// 'cmap': the header, the encoding records, where the subtables lie and what formats 0, 2, 4 and
// 6 map. Every read is bounded by the subtable as far as it lies inside the table.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontFacts.h"
#include "LookupTables/SearchFields.h"
#include "Name.h"
#include "TableTests.h"
#include "Tables/KolmUnicodeSubtables.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kEncodingRecordSize = 8;
constexpr uint16_t kMaxSubtables = 32;
constexpr uint32_t kMaxLanguage = 139;
constexpr uint32_t kPlatformMacintosh = 1;
constexpr uint32_t kPlatformMicrosoft = 3;
constexpr uint32_t kPlatformCustom = 4;
constexpr uint16_t kFinalCode = 0xFFFF;

// The 32-bit formats keep a 32-bit length at offset 4 and a 32-bit language at offset 8.
using kolm::cmap::IsWideFormat;
// Unicode variation sequences: a 32-bit length at offset 2 and no language.
constexpr uint16_t kVariationSequences = 14;

struct Extent {
  uint32_t start;
  uint32_t end;
};

// A field of a subtable whose header lies inside the table; a field its body does not reach (its
// length has been reported bad) reads as 0.
uint16_t U16At(kolm::ByteView view, size_t offset) {
  uint16_t value = 0;
  return view.U16(offset, value) ? value : 0;
}

bool IsKanjiScript(uint32_t platform, uint32_t script) {
  return platform == kPlatformMacintosh && (script == 1 || script == 2 || script == 3 || script == 25);
}

// The two-byte encodings format 2 serves: the Macintosh kanji scripts, and the Microsoft
// encodings ShiftJIS, PRC, Big5, Wansung and Johab (2 to 6).
bool IsMixedByteEncoding(uint32_t platform, uint32_t script) {
  return IsKanjiScript(platform, script) || (platform == kPlatformMicrosoft && script >= 2 && script <= 6);
}

// Single-byte scripts bound the character codes of formats 0, 4 and 6.
bool IsSingleByteScript(uint32_t platform, uint32_t script) {
  return (platform == kPlatformMacintosh && !IsKanjiScript(platform, script)) ||
         (platform == kPlatformCustom && script == 0);
}

void CheckCmapFormat0(kolm::ByteView sub, uint32_t glyphCount) {
  const uint16_t length = U16At(sub, 2);
  const uint16_t language = U16At(sub, 4);
  if (length != 262) ReportMessage(kError, "bad cmap format 0 length: %d", int(length));
  if (language > kMaxLanguage) ReportMessage(kError, "bad cmap format 0's language: %d", int(language));
  for (size_t code = 0; code < 256; ++code) {
    uint8_t glyph = 0;
    if (!sub.U8(6 + code, glyph)) break;
    if (glyph >= glyphCount) ReportMessage(kError, "glyph index (%d) out of range in cmap format 0", int(glyph));
  }
}

void CheckCmapFormat2(kolm::ByteView sub, uint32_t glyphCount) {
  constexpr size_t kKeysOffset = 6;
  constexpr size_t kSubHeadersOffset = 518;
  constexpr uint16_t kMaxKey = 2040;
  const uint16_t language = U16At(sub, 4);
  if (language > kMaxLanguage) ReportMessage(kError, "bad cmap format 2's language: %d", int(language));
  std::vector<bool> referenced(kMaxKey / 8 + 1, false);
  uint32_t highest = 0;
  for (long k = 0; k < 256; ++k) {
    const uint16_t value = U16At(sub, kKeysOffset + 2 * size_t(k));
    if (value > kMaxKey) {
      ReportMessage(kWarning, "cmap format 2 subheader key %ld has the suspicious value %hu", k, value);
    } else if (value % 8 != 0) {
      ReportMessage(kError, "cmap format 2 subheader key %ld, value, %hu, not a multiple of 8", k, value);
    } else {
      referenced[value / 8] = true;
      highest = std::max<uint32_t>(highest, value / 8);
    }
  }
  // Byte offsets in the subtable: where the glyph index area starts and where the subtable ends.
  const size_t glyphArea = kSubHeadersOffset + 8 * (size_t(highest) + 1);
  const uint16_t length = U16At(sub, 2);
  if (glyphArea >= length) {
    ReportMessage(kError, "cmap format 2 length incorrect start:%d, end:%d", int(glyphArea), int(length));
  }
  for (long j = 0; j <= long(highest); ++j) {
    const size_t at = kSubHeadersOffset + 8 * size_t(j);
    if (!referenced[size_t(j)]) {
      ReportMessage(kWarning, "cmap format 2 subheader %ld never referenced", j);
      continue;
    }
    const uint16_t entryCount = U16At(sub, at + 2);
    const uint16_t idDelta = U16At(sub, at + 4);
    const uint16_t idRangeOffset = U16At(sub, at + 6);
    if (uint16_t(entryCount - 1) > 255) {
      ReportMessage(kWarning, "cmap format 2 subheader %ld suspicious entry count %hu", j, entryCount);
    }
    const size_t first = at + 6 + idRangeOffset;
    const size_t end = first + 2 * size_t(entryCount);
    if (first < glyphArea) {
      ReportMessage(kError, "cmap format 2 subheader %ld idRangeOffset 0x%hx is too small", j, idRangeOffset);
    } else if (end > length || end > sub.size()) {
      ReportMessage(kError, "cmap format 2 subheader %ld idRangeOffset 0x%hx is too big", j, idRangeOffset);
    } else {
      for (size_t e = 0; e < entryCount; ++e) {
        const uint16_t value = U16At(sub, first + 2 * e);
        if (value == 0) continue;  // 0 is the missing glyph, never shifted
        const uint16_t glyph = uint16_t(value + idDelta);
        if (glyph >= glyphCount) {
          ReportMessage(kError, "cmap format 2 subheader %ld produces out of range glyph index %hu", j, glyph);
        }
      }
    }
  }
}

void CheckCmapFormat4(kolm::ByteView sub, uint32_t glyphCount, bool singleByte) {
  const uint16_t length = U16At(sub, 2);
  const uint16_t language = U16At(sub, 4);
  if (language > kMaxLanguage) ReportMessage(kError, "bad cmap format 4's language: %d", int(language));
  const uint32_t n = U16At(sub, 6) / 2;
  const kolm::SearchFields found{U16At(sub, 8), U16At(sub, 10), U16At(sub, 12)};
  const kolm::SearchFields expected = kolm::ExpectedSearchFields(n, 2, kolm::kNoUnitsSelectorOpenType);
  const kolm::SearchFieldsVerdict verdict = kolm::JudgeSearchFields(found, n, 2);
  if (!verdict.searchRange) {
    ReportMessage(kError, "cmap format 4 search range is %hu; should be %hu", found.searchRange, expected.searchRange);
  }
  if (!verdict.entrySelector) {
    ReportMessage(kError, "cmap format 4 entry selector is %hu; should be %hu", found.entrySelector,
                  expected.entrySelector);
  }
  if (!verdict.rangeShift) {
    ReportMessage(kError, "cmap format 4 range shift is %hu; should be %hu", found.rangeShift, expected.rangeShift);
  }
  const size_t endCodes = 14, startCodes = 16 + 2 * size_t(n), deltas = 16 + 4 * size_t(n),
               rangeOffsets = 16 + 6 * size_t(n), glyphArray = 16 + 8 * size_t(n);
  // Byte offsets in the subtable: where the glyph index array starts and where the subtable ends.
  if (glyphArray > length) {
    ReportMessage(kError, "cmap format 4 length incorrect start:%d, end:%d", int(glyphArray), int(length));
  }
  // The segments are read only as far as they lie inside the subtable.
  const size_t segments = glyphArray <= sub.size() ? n : 0;
  const uint16_t lastEnd = segments == 0 ? 0 : U16At(sub, endCodes + 2 * (segments - 1));
  const uint16_t lastStart = segments == 0 ? 0 : U16At(sub, startCodes + 2 * (segments - 1));
  if (lastEnd != kFinalCode) {
    ReportMessage(kError, "'cmap':  Format 4 end code missing final 0xFFFF");
  } else if (lastStart == kFinalCode && U16At(sub, deltas + 2 * (segments - 1)) != 1) {
    ReportMessage(kError, "'cmap':  Format 4 final segment has <0xFFFF,0xFFFF> range but idDelta != 1");
  }
  const size_t subtableEnd = std::min<size_t>(length, sub.size());
  int32_t previousEnd = -1;
  for (size_t i = 0; i < segments; ++i) {
    const uint16_t start = U16At(sub, startCodes + 2 * i);
    const uint16_t end = U16At(sub, endCodes + 2 * i);
    const uint16_t delta = U16At(sub, deltas + 2 * i);
    const uint16_t rangeOffset = U16At(sub, rangeOffsets + 2 * i);
    const bool lastFinal = i + 1 == segments && start == kFinalCode && end == kFinalCode;
    bool outOfRange = false;
    if (singleByte && start > 0xFF && !(i + 1 == segments && start == kFinalCode)) {
      ReportMessage(kError, "'cmap':  Format 4 segment start code[%d] == 0x%04X is out of range", int(i), start);
      outOfRange = true;
    } else if (singleByte && end > 0xFF && !(i + 1 == segments && end == kFinalCode)) {
      ReportMessage(kError, "'cmap':  Format 4 segment end code[%d] == 0x%04X is out of range", int(i), end);
      outOfRange = true;
    }
    if (!outOfRange) {
      if (start > end) {
        ReportMessage(kError, "'cmap':  Format 4 segment start code[%d] 0x%04X is greater than end code 0x%04X",
                      int(i), start, end);
      } else if (int32_t(start) <= previousEnd) {
        ReportMessage(kError, "'cmap':  Format 4 segment %d from 0x%04X to 0x%04X overlaps previous segment",
                      int(i), start, end);
      }
    }
    if (rangeOffset == 0) {
      const bool startBad = start != kFinalCode && uint16_t(start + delta) >= glyphCount;
      const bool endBad = end != kFinalCode && uint16_t(end + delta) >= glyphCount;
      if (startBad || endBad) {
        ReportMessage(kError, "cmap format 4 segment from %hu to %hu produces glyph indices past %lu", start, end,
                      (unsigned long)glyphCount);
      }
    } else {
      const size_t entry = rangeOffsets + 2 * i;
      const size_t first = entry + rangeOffset;
      const size_t count = end >= start ? size_t(end - start) + 1 : 0;
      const size_t last = first + 2 * count;
      if (first < glyphArray) {
        ReportMessage(kError, "'cmap':  Format 4 idRangeOffset[%d] == 0x%08lX is too small (0x%08lX)", int(i),
                      (unsigned long)rangeOffset, (unsigned long)(glyphArray - entry));
      } else if (last > subtableEnd) {
        if (lastFinal) {
          ReportMessage(kError, "'cmap':  Format 4 idRangeOffset[%d] == 0x%08lX an unexpeced value for the last segment",
                        int(i), (unsigned long)rangeOffset);
        } else {
          ReportMessage(kError, "'cmap':  Format 4 idRangeOffset[%d] == 0x%08lX is too large by %d bytes", int(i),
                        (unsigned long)rangeOffset, int(last - subtableEnd));
        }
      } else {
        for (size_t c = 0; c < count; ++c) {
          const uint16_t value = U16At(sub, first + 2 * c);
          if (value == 0) continue;  // 0 is the missing glyph, never shifted
          const uint16_t glyph = uint16_t(value + delta);
          if (glyph >= glyphCount) {
            ReportMessage(kError, "cmap format 4 segment maps char %hu to out of range glyph index%hu",
                          uint16_t(start + c), glyph);
          }
        }
      }
    }
    previousEnd = end;
  }
}

void CheckCmapFormat6(int index, kolm::ByteView sub, uint32_t glyphCount, bool singleByte) {
  const uint16_t length = U16At(sub, 2);
  const uint16_t language = U16At(sub, 4);
  const uint16_t firstCode = U16At(sub, 6);
  const uint16_t entryCount = U16At(sub, 8);
  if (language > kMaxLanguage) {
    ReportMessage(kError, "bad cmap format 6's (index %d) language: %d", index, int(language));
  }
  if (length == 0) ReportMessage(kError, "cmap format 6 (index %d) length incorrect :%d", index, 0);
  if (entryCount == 0) ReportMessage(kError, "zero entryCount in cmap format 6 (index %d) ", index);
  if (singleByte && firstCode > 255) ReportMessage(kError, "bad first code in cmap format 6 (index %d) ", index);
  if (singleByte && entryCount > 256) ReportMessage(kError, "bad entry count in cmap format 6(index %d) ", index);
  if (entryCount == 0) return;
  uint16_t glyph = 0;
  if (sub.U16(10, glyph) && glyph == 0) {
    ReportMessage(kWarning, "format 6 cmap (index %d)  begins with glyph 0 (wasted space)", index);
  }
  if (sub.U16(10 + 2 * (size_t(entryCount) - 1), glyph) && glyph == 0) {
    ReportMessage(kWarning, "format 6 cmap (index %d)  ends with glyph 0 (wasted space)", index);
  }
  for (size_t e = 0; e < entryCount && sub.U16(10 + 2 * e, glyph); ++e) {
    if (glyph >= glyphCount) {
      ReportMessage(kError, "glyph index (%d) out of range in cmap (index %d) format 6", int(glyph), index);
    }
  }
}

// The formats whose mappings are not checked here: said once a subtable, as a Notice, since it
// tells about the check rather than the font.
void NoteUncheckedFormat(kolm::ByteView sub, uint16_t format) {
  // The long formats keep a reserved zero half after the format; another value makes the whole
  // 32-bit word an unknown format.
  uint32_t longFormat = 0;
  if (IsWideFormat(format) && sub.U32(0, longFormat) && (longFormat & 0xFFFF) != 0) {
    ReportMessage(kError, "unknown cmap subtable format (%d)", int(longFormat));
    return;
  }
  ReportMessage(kNotice, "Format %d cmap - Not implement yet!", int(format));
}

// What the encoding asks of the format: format 0 for single-byte scripts, format 2 for the
// mixed-byte encodings. Said for each encoding record.
void CheckFormatForEncoding(uint16_t format, uint32_t platform, uint32_t script) {
  if (format == 0 && !IsSingleByteScript(platform, script)) {
    ReportMessage(kError, "bad platform (%d) and script (%d) for cmap format 0", int(platform), int(script));
  }
  if (format == 2 && !IsMixedByteEncoding(platform, script)) {
    ReportMessage(kError, "non-kanji mac platform and script on cmap format 2");
  }
}

// What the subtable maps; singleByte when an encoding that uses it has single-byte codes.
void CheckCmapSubtable(int index, kolm::ByteView sub, uint32_t glyphCount, bool singleByte, USNBlock* usn) {
  const uint16_t format = U16At(sub, 0);
  switch (format) {
    case 0: CheckCmapFormat0(sub, glyphCount); break;
    case 2: CheckCmapFormat2(sub, glyphCount); break;
    case 4: CheckCmapFormat4(sub, glyphCount, singleByte); break;
    case 6: CheckCmapFormat6(index, sub, glyphCount, singleByte); break;
    default: ReportMessage(kError, "unknown cmap subtable format (%d)", int(format)); break;
  }
}

// One extent a subtable offset: the encodings that share a subtable share its extent.
void CheckSubtableExtents(std::vector<Extent>& extents, uint32_t tableLength) {
  std::stable_sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (size_t i = 1; i < extents.size(); ++i) {
    const Extent& previous = extents[i - 1];
    const Extent& current = extents[i];
    if (current.start < previous.end) {
      ReportText("cmap subtables overlap", uint32_t(i - 1), kError);
      return;
    }
    if (current.start > previous.end) ReportText("cmap subtables have gaps", uint32_t(i - 1), kWarning);
  }
  if (extents.back().end != tableLength) {
    ReportText("cmap has unused trailing data", tableLength - extents.back().end, kWarning);
  }
}

// The subtable's format, length and language where its format keeps them; false when the table
// ends before them (the length is kept when the table holds it).
bool ReadSubtableHeader(kolm::ByteView sub, uint16_t& format, uint32_t& length, uint32_t& language) {
  if (!sub.U16(0, format)) return false;
  if (format == kVariationSequences) return sub.U32(2, length);
  if (IsWideFormat(format)) return sub.U32(4, length) && sub.U32(8, language);
  uint16_t shortLength = 0, shortLanguage = 0;
  const bool lengthRead = sub.U16(2, shortLength);
  length = shortLength;
  if (!lengthRead || !sub.U16(4, shortLanguage)) return false;
  language = shortLanguage;
  return true;
}

struct EncodingRecord {
  uint32_t index;
  uint16_t platform;
  uint16_t script;
};

// The records of the encodings that share the subtable at one offset.
struct SharedSubtable {
  uint32_t offset;
  std::vector<EncodingRecord> records;
};

std::string RecordList(const std::vector<EncodingRecord>& records) {
  std::string list;
  for (const EncodingRecord& record : records) list += (list.empty() ? "" : ", ") + std::to_string(record.index);
  return list;
}

// One subtable and the encodings that use it: its header, length and mappings are checked once,
// their findings naming the subtable when several encodings share it; what each encoding asks of
// it is checked for each.
void CheckSharedSubtable(kolm::ByteView view, uint32_t headerEnd, const SharedSubtable& shared, uint32_t glyphCount,
                         std::vector<Extent>& extents, USNBlock* usn) {
  const uint32_t tableLength = uint32_t(view.size());
  const kolm::ByteView sub = view.From(shared.offset);
  uint16_t format = 0;
  uint32_t length = 0, language = 0;
  const bool headerRead = ReadSubtableHeader(sub, format, length, language);
  const uint64_t end = uint64_t(shared.offset) + length;
  extents.push_back({shared.offset, uint32_t(std::min<uint64_t>(end, 0xFFFFFFFF))});
  auto namingTheSubtable = [&]() -> std::optional<FindingPrefix> {
    if (shared.records.size() < 2) return std::nullopt;
    return std::optional<FindingPrefix>(std::in_place,
                                        FormatText("'cmap' subtable at offset 0x%08lX (encoding records %s): ",
                                                   (unsigned long)shared.offset, RecordList(shared.records).c_str()));
  };
  if (!headerRead || length <= 6 || end > tableLength || end <= headerEnd) {
    auto prefix = namingTheSubtable();
    ReportMessage(kError, "bad cmap subtable length %d", int(length));
  }
  if (!headerRead) return;  // the table ends inside the subtable's header
  for (const EncodingRecord& record : shared.records) {
    if (language != 0) CheckPlatformScriptLanguage(int(record.index), record.platform, record.script, language - 1);
    CheckFormatForEncoding(format, record.platform, record.script);
  }
  auto prefix = namingTheSubtable();
  if (IsWideFormat(format) || format == kVariationSequences) return NoteUncheckedFormat(sub, format);
  const bool singleByte = std::any_of(shared.records.begin(), shared.records.end(), [](const EncodingRecord& r) {
    return IsSingleByteScript(r.platform, r.script);
  });
  CheckCmapSubtable(int(shared.records.front().index), sub, glyphCount, singleByte, usn);
}

void TestCmap(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner cmap(GetTableCopy(font, tag::cmap, usn));
  PrintTableStatus("cmap", kTestingRequired);
  if (cmap == nullptr) {
    ReportMessage(kError, "Required table(cmap) is missing.");
    return;
  }
  const uint32_t glyphCount = GlyphLimitFor(font, "'cmap' glyph indices");
  const kolm::ByteView view = BlockView(cmap.get());
  const uint32_t tableLength = uint32_t(view.size());
  uint16_t version = 0, count = 0;
  // The header and the encoding records are the table's entry: a reader that cannot have them
  // has no map at all.
  if (!view.U16(0, version) || !view.U16(2, count) || !view.Has(kHeaderSize, size_t(kEncodingRecordSize) * count)) {
    ReportTableTooShort("cmap", view.size(), kHeaderSize + size_t(kEncodingRecordSize) * count);
    PrintTableStatus("cmap", kTestComplete);
    return;
  }
  if (version != 0) ReportMessage(kError, " bad cmap version - 0x%08lX", (unsigned long)version);
  if (count == 0) ReportMessage(kError, " cmap has no subtables");
  if (count > kMaxSubtables) ReportMessage(kWarning, "Questionable number of cmap subtables - %d", int(count));
  const uint32_t headerEnd = kHeaderSize + kEncodingRecordSize * count;
  // The subtables in the order of the first record of each.
  std::vector<SharedSubtable> subtables;
  std::unordered_map<uint32_t, size_t> subtableAt;  // the offset's place in subtables
  for (uint32_t i = 0; i < count; ++i) {
    const size_t record = kHeaderSize + kEncodingRecordSize * i;
    kolm::Cursor fields(view, record);  // every record proved inside above
    const uint16_t platform = fields.U16(), script = fields.U16();
    const uint32_t offset = fields.U32();
    if (offset >= tableLength || offset < headerEnd) {
      ReportMessage(kError, " Subtable %d has bad offset (0x%08lX)", int(i), (unsigned long)offset);
      continue;  // nothing of it lies inside the table
    }
    const auto [at, first] = subtableAt.try_emplace(offset, subtables.size());
    if (first) subtables.push_back({offset, {}});
    subtables[at->second].records.push_back({i, platform, script});
  }
  std::vector<Extent> extents;
  extents.reserve(subtables.size());
  for (const SharedSubtable& shared : subtables) CheckSharedSubtable(view, headerEnd, shared, glyphCount, extents, usn);
  if (!extents.empty()) CheckSubtableExtents(extents, tableLength);
  PrintTableStatus("cmap", kTestComplete);
}

TableTestRegistration registration(tag::cmap, TestCmap);

}  // namespace
}  // namespace kolmcheck
