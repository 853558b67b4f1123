// Read-only queries of a font object: 'cmap' encoding records and the text mapper over one
// subtable, 'feat' feature types with their settings, 'fvar' axes and named instances.
#include <algorithm>
#include <cstring>
#include <vector>

#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmTags.h"

// Answers questions about three font tables and maps text to glyph numbers through one 'cmap'
// subtable. Each extern "C" entry point checks the font, then reads what it needs into local
// buffers, so nothing is kept between calls. Encoding indexes run from 1, with 0 for none, while
// feature, axis and instance indexes run from 0. Mapping goes from KolmApplyFontEncoding to one of
// four Map loops, picked by subtable format and, for formats 4 and 6, by platform and encoding.
// The loop cuts the text into codes, asks a lookup for a glyph and stores it through MapOutput.
KOLM_SOURCE_FILE("Sources/GlyphoraAccessEncodings");

namespace kolm::font {
namespace {

// Lead bytes of the double-byte encodings, as inclusive ranges.
struct LeadRange {
  uint8_t first, last;
};
// Bytes between the two ranges stay single: 0xB1 is a one-byte code here, while 0x82 starts a
// pair.
constexpr LeadRange kJapaneseLeads[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr LeadRange kChineseLeads[] = {{0xA1, 0xFC}};
constexpr LeadRange kKoreanLeads[] = {{0xA1, 0xFE}};

// Points at a range array without owning it, so the array must outlive the set; the tables above
// are constants and do. The default set is empty and matches no byte.
struct LeadSet {
  const LeadRange* ranges = nullptr;
  size_t count = 0;
  bool Has(uint8_t byte) const {
    for (size_t i = 0; i < count; ++i)
      if (byte >= ranges[i].first && byte <= ranges[i].last) return true;
    return false;
  }
};

// The count is deduced from the array's type, so it cannot drift from the table when a range is
// added.
template <size_t N>
constexpr LeadSet Set(const LeadRange (&ranges)[N]) {
  return LeadSet{ranges, N};
}

// How formats 4 and 6 read the text, by the encoding record's platform and encoding.
enum class TextForm { kSingle, kUnits, kMixed };

// Sets leads for kMixed alone; for the other forms the caller's set stays as it was.
TextForm FormFor(uint16_t platformID, uint16_t encodingID, LeadSet& leads) {
  // Platforms 0 and 3 take this path whatever their encoding.
  if (platformID == 0 || platformID == 3 || (platformID == 4 && encodingID == 2))
    return TextForm::kUnits;
  if ((platformID == 1 && encodingID == 1) || (platformID == 4 && encodingID == 1)) {
    leads = Set(kJapaneseLeads);
    return TextForm::kMixed;
  }
  if (platformID == 1 && (encodingID == 2 || encodingID == 25)) {
    leads = Set(kChineseLeads);
    return TextForm::kMixed;
  }
  if (platformID == 1 && encodingID == 3) {
    leads = Set(kKoreanLeads);
    return TextForm::kMixed;
  }
  // All remaining pairs are read a byte at a time, so formats 4 and 6 then see codes of 0 to 255
  // only.
  return TextForm::kSingle;
}

struct EncodingRecord {
  uint16_t platformID = 0, encodingID = 0;
  // Counted from the start of the 'cmap' table, not from this record.
  uint32_t offset = 0;
};

// The font's 'cmap' with its encoding records checked against the table; -18 when absent or
// malformed.
struct Cmap {
  std::vector<uint8_t> bytes;
  std::vector<EncodingRecord> records;
  ByteView View() const { return ByteView(bytes.data(), bytes.size()); }
};

// Expects an empty Cmap, since records are appended. After false the list may end in a half-read
// record and must not be used. Subtable offsets are stored as they are; the functions that follow
// them do the bounds tests.
bool LoadCmap(KmemHandle font, Cmap& cmap, USNBlock* usn) {
  if (!ReadTableByTag(font, kolm::tag::cmap, cmap.bytes, usn)) {
    // An absent table can fail without an error being set, so one is supplied here; an error
    // already set is kept.
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrBadCmap);
    return false;
  }
  // Starts at byte 2, past the version, where the record count lies. The records of 8 bytes follow
  // directly.
  Cursor cursor(cmap.View(), 2);
  uint16_t count = cursor.U16();
  // Testing the cursor in the loop stops a large false count from growing the list long after the
  // bytes have run out.
  for (uint16_t i = 0; i < count && cursor.ok(); ++i) {
    EncodingRecord record;
    record.platformID = cursor.U16();
    record.encodingID = cursor.U16();
    record.offset = cursor.U32();
    cmap.records.push_back(record);
  }
  if (!cursor.ok()) {
    KOLM_FAIL(usn, kErrBadCmap);
    return false;
  }
  return true;
}

// The subtable's language: 16 bits at byte 4 below format 8, else 32 bits at byte 8.
bool SubtableLanguage(const Cmap& cmap, const EncodingRecord& record, uint32_t& language) {
  ByteView table = cmap.View();
  uint16_t format = 0;
  if (!table.U16(record.offset, format)) return false;
  // Variation sequences (format 14) have no language field.
  if (format == 14) {
    language = 0;
    return true;
  }
  if (format < 8) {
    uint16_t value = 0;
    // The offset is widened before the addition, so where size_t has 64 bits an offset near the
    // 32-bit limit cannot wrap round to a small one.
    if (!table.U16(size_t(record.offset) + 4, value)) return false;
    language = value;
    return true;
  }
  return table.U32(size_t(record.offset) + 8, language);
}

// Returns the 1-based index of the first matching record, or 0. Platform and script are passed one
// higher than the stored IDs so that 0 can mean "any": platform 4 with script 2 finds platformID
// 3, encodingID 1. Language is compared as stored, with 0 again matching anything.
uint32_t FindEncoding(const Cmap& cmap, uint32_t platform, uint32_t script, uint32_t language) {
  for (size_t i = 0; i < cmap.records.size(); ++i) {
    const EncodingRecord& record = cmap.records[i];
    if (platform && record.platformID != platform - 1) continue;
    if (script && record.encodingID != script - 1) continue;
    uint32_t value = 0;
    // The subtable is read just when a language is asked for; a record whose language cannot be
    // read is passed over, not reported.
    if (language && (!SubtableLanguage(cmap, record, value) || value != language)) continue;
    return uint32_t(i + 1);
  }
  return 0;
}

// Glyph lookups of one subtable; a value outside the subtable gives glyph 0.
uint16_t Format0Glyph(ByteView sub, uint8_t byte) {
  uint8_t glyph = 0;
  // The glyph bytes start after a 6-byte header, so byte 65 is looked up at offset 71.
  return sub.U8(6 + size_t(byte), glyph) ? glyph : 0;
}

uint16_t Format6Glyph(ByteView sub, uint16_t code) {
  uint16_t firstCode = 0, entryCount = 0, glyph = 0;
  if (!sub.U16(6, firstCode) || !sub.U16(8, entryCount)) return 0;
  // Wraps to a huge number when code is below firstCode, which the next line rejects. With
  // firstCode 32, code 65 gives entry 33, read at byte 10 + 66 = 76.
  uint32_t at = uint32_t(code) - firstCode;
  if (code < firstCode || at >= entryCount) return 0;
  return sub.U16(10 + 2 * size_t(at), glyph) ? glyph : 0;
}

// Where a format 4 subtable's segment arrays lie, found and checked once for a whole text.
struct Format4Segments {
  size_t count = 0, ends = 14, starts = 0, deltas = 0, rangeOffsets = 0;
  bool inside = false;   // the subtable holds the four arrays
  bool ordered = false;  // each segment starts and ends past the end of the one before it
};

// Returns early with inside false if the arrays do not fit, or with ordered false if the segments
// overlap or go backwards. The first case maps everything to glyph 0; the second still maps, by
// the slower walk.
Format4Segments OpenFormat4(ByteView sub) {
  Format4Segments segments;
  uint16_t segCountX2 = 0;
  if (!sub.U16(6, segCountX2)) return segments;
  segments.count = segCountX2 / 2;
  // Two bytes of padding separate the end codes from the start codes, hence 16 and not 14. For
  // segCountX2 = 8 there are 4 segments, with ends at 14, starts at 24, deltas at 32 and range
  // offsets at 40.
  segments.starts = 16 + size_t(segCountX2);
  segments.deltas = segments.starts + segCountX2;
  segments.rangeOffsets = segments.deltas + segCountX2;
  // Four arrays of 2 bytes per segment plus the padding: 4 segments need 34 bytes from offset 14,
  // up to byte 48.
  segments.inside = sub.Has(segments.ends, 8 * segments.count + 2);
  if (!segments.inside) return segments;
  uint16_t previousEnd = 0;
  for (size_t i = 0; i < segments.count; ++i) {
    uint16_t start = 0, end = 0;
    // The first segment is exempt from the comparison, because previousEnd is still 0 and a
    // segment may rightly start at code 0.
    if (!sub.U16(segments.ends + 2 * i, end) || !sub.U16(segments.starts + 2 * i, start) ||
        (i > 0 && (start <= previousEnd || end <= previousEnd)))
      return segments;
    previousEnd = end;
  }
  segments.ordered = true;
  return segments;
}

// The first segment in the table that holds the code, as the char-glyph arrays take it; the
// count for none. A font's end codes need not rise, and its segments may overlap: a search by
// halving would then answer by where it happened to look, so such a table is walked in order.
// In an ordered table a code lies in one segment at most, the first whose end is not below it.
size_t Format4Segment(ByteView sub, const Format4Segments& segments, uint16_t code,
                      uint16_t& start) {
  uint16_t end = 0;
  // The start parameter is meaningful to the caller only when an index below the count comes back.
  if (!segments.ordered) {
    for (size_t at = 0; at < segments.count; ++at) {
      if (!sub.U16(segments.ends + 2 * at, end) || !sub.U16(segments.starts + 2 * at, start))
        return segments.count;
      if (start <= code && code <= end) return at;
    }
    return segments.count;
  }
  // Finds the first end not below the code. With ends 0x5A, 0x7A, 0xFFFF and code 0x61, mid 1 sets
  // high to 1, mid 0 sets low to 1, and segment 1 is left.
  size_t low = 0, high = segments.count;
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (!sub.U16(segments.ends + 2 * mid, end)) return segments.count;
    if (end < code) low = mid + 1;
    else high = mid;
  }
  // The search looked at ends alone, so the code may still fall in the gap before this segment.
  // Reading the start here also fills it in for the caller.
  if (low == segments.count || !sub.U16(segments.starts + 2 * low, start) || start > code)
    return segments.count;
  return low;
}

uint16_t Format4Glyph(ByteView sub, const Format4Segments& segments, uint16_t code) {
  if (!segments.inside) return 0;
  uint16_t start = 0;
  const size_t at = Format4Segment(sub, segments, code, start);
  if (at == segments.count) return 0;
  uint16_t delta = 0, rangeOffset = 0;
  if (!sub.U16(segments.deltas + 2 * at, delta) ||
      !sub.U16(segments.rangeOffsets + 2 * at, rangeOffset))
    return 0;
  // The sum is cut to 16 bits on purpose, which lets a delta act as a negative number: code 0x41
  // with delta 0xFFE3 gives 0x10024, kept as 0x24, glyph 36.
  if (rangeOffset == 0) return uint16_t(code + delta);
  uint16_t value = 0;
  // The range offset counts from its own place in the array, not from the subtable's start. With
  // the array at 40, segment 1, range offset 6 and a code 3 past the start, the glyph is read at
  // 42 + 6 + 6 = 54.
  if (!sub.U16(segments.rangeOffsets + 2 * at + rangeOffset + 2 * size_t(code - start), value))
    return 0;
  // A stored 0 means no glyph and must stay 0; adding the delta would turn it into an unrelated
  // glyph.
  return value ? uint16_t(value + delta) : 0;
}

// Format 2: the glyph of a code through subheader key (a byte offset into the subheaders).
uint16_t Format2Glyph(ByteView sub, uint16_t key, uint8_t code) {
  // The subheaders follow a 6-byte header and 256 two-byte keys: 6 + 512 = 518. Key 8 therefore
  // names the second 8-byte subheader, at 526.
  const size_t header = 518 + size_t(key);
  uint16_t firstCode = 0, entryCount = 0, delta = 0, rangeOffset = 0, value = 0;
  if (!sub.U16(header, firstCode) || !sub.U16(header + 2, entryCount) ||
      !sub.U16(header + 4, delta) || !sub.U16(header + 6, rangeOffset))
    return 0;
  if (code < firstCode || uint32_t(code - firstCode) >= entryCount) return 0;
  // As in format 4, the range offset counts from its own field. For the subheader at 526 that
  // field is at 532, so range offset 10 and a code 5 past firstCode read byte 552.
  if (!sub.U16(header + 6 + rangeOffset + 2 * size_t(code - firstCode), value)) return 0;
  return value ? uint16_t(value + delta) : 0;
}

// A subtable of format 0, 4 or 6 that a text is mapped through; a format 4 subtable's segments
// are looked at once, before the text.
struct CodeMap {
  // A view into the loaded 'cmap' bytes, so the Cmap must stay alive while the map is in use.
  ByteView sub;
  uint16_t format;
  Format4Segments segments;
  CodeMap(ByteView sub, uint16_t format)
      : sub(sub), format(format), segments(format == 4 ? OpenFormat4(sub) : Format4Segments{}) {}
  // Format 0 is asked for single bytes only.
  uint16_t Glyph(uint16_t code) const {
    return format == 0   ? Format0Glyph(sub, uint8_t(code))
           : format == 4 ? Format4Glyph(sub, segments, code)
                         : Format6Glyph(sub, code);
  }
};

// The result of mapping: glyphs written and bytes used.
struct Mapped {
  uint32_t glyphs = 0;
  uint32_t bytes = 0;
};

// Either array may be null, in which case that output is skipped. With both null a mapping still
// counts glyphs and bytes. An array that is given needs room for maxGlyphs entries.
struct MapOutput {
  uint16_t* glyphs;
  uint8_t* flags;
  void Put(uint32_t at, uint16_t glyph, bool twoByte) const {
    if (glyphs) glyphs[at] = glyph;
    if (flags) flags[at] = twoByte ? 1 : 0;
  }
};

Mapped MapSingle(const CodeMap& map, const uint8_t* text, uint32_t limit, uint32_t maxGlyphs,
                 const MapOutput& out) {
  Mapped done;
  done.glyphs = std::min(maxGlyphs, limit);
  for (uint32_t i = 0; i < done.glyphs; ++i) out.Put(i, map.Glyph(text[i]), false);
  done.bytes = done.glyphs;
  return done;
}

Mapped MapUnits(const CodeMap& map, const uint8_t* text, uint32_t limit, uint32_t maxGlyphs,
                const MapOutput& out) {
  Mapped done;
  // Halving drops an odd last byte: a limit of 7 gives 3 units and 6 bytes used. It also keeps the
  // doubled count below within 32 bits when the limit is UINT32_MAX.
  done.glyphs = std::min(maxGlyphs, limit / 2);
  for (uint32_t i = 0; i < done.glyphs; ++i) {
    uint16_t unit;
    // Copied rather than read through a cast pointer, because the text need not be aligned for
    // 16-bit access.
    std::memcpy(&unit, text + 2 * size_t(i), 2);  // the caller's 16-bit units, machine order
    out.Put(i, map.Glyph(unit), true);
  }
  done.bytes = 2 * done.glyphs;
  return done;
}

// One- and two-byte text; a lead byte whose second byte lies past the limit ends the mapping.
Mapped MapMixed(const CodeMap& map, const LeadSet& leads, const uint8_t* text, uint32_t limit,
                uint32_t maxGlyphs, const MapOutput& out) {
  Mapped done;
  while (done.glyphs < maxGlyphs && done.bytes < limit) {
    uint8_t byte = text[done.bytes];
    bool twoByte = byte >= 0x80 && leads.Has(byte);
    if (twoByte && done.bytes + 1 >= limit) break;
    // The lead byte becomes the high half whatever the machine's byte order: 0x82 followed by 0xA0
    // is looked up as 0x82A0.
    uint16_t code = twoByte ? uint16_t((byte << 8) | text[done.bytes + 1]) : byte;
    out.Put(done.glyphs, map.Glyph(code), twoByte);
    ++done.glyphs;
    done.bytes += twoByte ? 2 : 1;
  }
  return done;
}

// Here the subtable itself, not the platform, decides which bytes are leads, so no LeadSet is
// needed. A byte with a nonzero key takes a second byte, and only that second byte is looked up in
// the chosen subheader.
Mapped MapFormat2(ByteView sub, const uint8_t* text, uint32_t limit, uint32_t maxGlyphs,
                  const MapOutput& out) {
  Mapped done;
  while (done.glyphs < maxGlyphs && done.bytes < limit) {
    uint8_t byte = text[done.bytes];
    // A key outside the subtable reads as subheader 0, the one-byte codes.
    uint16_t key = 0;
    if (!sub.U16(6 + 2 * size_t(byte), key)) key = 0;
    bool twoByte = key != 0;
    // Stops before a split pair without counting its lead byte, so the caller can see from the
    // bytes used where to resume.
    if (twoByte && done.bytes + 1 >= limit) break;
    uint8_t code = twoByte ? text[done.bytes + 1] : byte;
    out.Put(done.glyphs, Format2Glyph(sub, key, code), twoByte);
    ++done.glyphs;
    done.bytes += twoByte ? 2 : 1;
  }
  return done;
}

// 'feat' feature record at index: type, nSettings, settingTable, featureFlags, nameIndex.
struct Feature {
  uint16_t type = 0, settingCount = 0, flags = 0;
  int16_t nameIndex = 0;
  uint32_t settingTable = 0;
};

// Records of 12 bytes follow a 12-byte header, so index 2 is read from byte 36. The caller
// compares the index with the table's count; this checks only that the record can be read.
bool ReadFeature(ByteView feat, uint32_t index, Feature& feature) {
  Cursor cursor(feat, 12 + 12 * size_t(index));
  feature.type = cursor.U16();
  feature.settingCount = cursor.U16();
  feature.settingTable = cursor.U32();
  feature.flags = cursor.U16();
  feature.nameIndex = cursor.S16();
  return cursor.ok();
}

// Hands a feature out; its settings must lie inside the table.
int32_t DeliverFeature(ByteView feat, const Feature& feature, uint32_t* featureFlags,
                       uint32_t* settingCount, KolmFontFeatureSetting* settings, USNBlock* usn) {
  // Tested even when settings is null, so a call made just to learn the count fails on the same
  // fonts as the full call.
  if (!feat.Has(feature.settingTable, 4 * size_t(feature.settingCount))) {
    KOLM_FAIL(usn, kErrNoSuchFeature);
    return 0;
  }
  // Writes settingCount entries with no limit from the caller, so the array must be large enough.
  // A first call with null settings gives the number.
  for (uint16_t i = 0; settings && i < feature.settingCount; ++i) {
    size_t at = feature.settingTable + 4 * size_t(i);
    uint16_t selector = 0;
    int16_t name = 0;
    if (!feat.U16(at, selector) || !feat.S16(at + 2, name)) {
      KOLM_FAIL(usn, kErrNoSuchFeature);
      return 0;
    }
    settings[i] = KolmFontFeatureSetting{selector, name};
  }
  // Flags and count are written only after the settings have been read, so a failure leaves both
  // untouched.
  if (featureFlags) *featureFlags = feature.flags;
  if (settingCount) *settingCount = feature.settingCount;
  return feature.nameIndex;
}

// Reads two bytes instead of loading the whole table. Errors go to a scratch block, so a missing
// or short table gives a plain 0. The value is the header's own figure and is not compared with
// the table's size.
uint16_t TableField(KmemHandle font, KolmFourCharCode tag, uint32_t offset, USNBlock* usn) {
  uint8_t bytes[2];
  ScratchUSN scratch;
  if (KolmFindFontTableParts(font, tag, offset, 2, bytes, nullptr, &scratch) != 2) return 0;
  return LoadU16(bytes);
}

// 'fvar' header fields and the axis and instance addresses they give.
struct Fvar {
  std::vector<uint8_t> bytes;
  uint16_t offsetToData = 0, axisCount = 0, axisSize = 0, instanceCount = 0, instanceSize = 0;
  ByteView View() const { return ByteView(bytes.data(), bytes.size()); }
  // Steps by the size the font states, not by the 20 bytes ReadAxis uses, so axis records with
  // extra trailing fields are still found.
  size_t AxisAt(uint32_t i) const { return offsetToData + size_t(i) * axisSize; }
  // Instances start right after the last axis. With data at 16, two axes of 20 bytes and instances
  // of 12, instance 1 is at 16 + 40 + 12 = 68.
  size_t FontInstanceAddress(uint32_t i) const {
    return offsetToData + size_t(axisCount) * axisSize + size_t(i) * instanceSize;
  }
};

// False (no error) without 'fvar'.
bool LoadFvar(KmemHandle font, Fvar& fvar, USNBlock* usn) {
  if (!ReadTableByTag(font, kolm::tag::fvar, fvar.bytes, usn)) return false;
  Cursor cursor(fvar.View(), 4);
  fvar.offsetToData = cursor.U16();
  cursor.Skip(2);
  fvar.axisCount = cursor.U16();
  fvar.axisSize = cursor.U16();
  fvar.instanceCount = cursor.U16();
  fvar.instanceSize = cursor.U16();
  // A header cut short still returns true, but with zero counts. Index checks then fail in the
  // callers, which set their own error.
  if (!cursor.ok()) fvar.axisCount = fvar.instanceCount = 0;
  return true;
}

struct Axis {
  KolmFourCharCode tag = 0;
  int32_t minimum = 0, defaultValue = 0, maximum = 0;
  int16_t nameID = 0;
};

bool ReadAxis(const Fvar& fvar, uint32_t index, Axis& axis) {
  Cursor cursor(fvar.View(), fvar.AxisAt(index));
  axis.tag = cursor.U32();
  axis.minimum = cursor.S32();
  axis.defaultValue = cursor.S32();
  axis.maximum = cursor.S32();
  // Skips the axis flags, which no caller here receives.
  cursor.Skip(2);
  axis.nameID = cursor.S16();
  return cursor.ok();
}

// Null outputs are skipped. The three values go out as the table's raw 32 bits, without scaling.
KolmFourCharCode DeliverAxis(const Axis& axis, KolmFixed* minimum, KolmFixed* defaultValue,
                             KolmFixed* maximum, int32_t* nameID) {
  if (minimum) *minimum = axis.minimum;
  if (defaultValue) *defaultValue = axis.defaultValue;
  if (maximum) *maximum = axis.maximum;
  if (nameID) *nameID = axis.nameID;
  return axis.tag;
}

}  // namespace
}  // namespace kolm::font

using namespace kolm;
using namespace kolm::font;

extern "C" {

uint32_t KolmCountFontEncodings(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  uint8_t count[2];
  // The two header bytes are asked for first, so a table too short to hold a count is reported as
  // a read past the end, not as a bad 'cmap'.
  if (KolmFindFontTableParts(font, kolm::tag::cmap, 2, 2, count, nullptr, usn) != 2) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  // The count is the records the table really holds: a header count past its end is malformed.
  Cmap cmap;
  if (!LoadCmap(font, cmap, usn)) return 0;
  return uint32_t(cmap.records.size());
}

uint32_t KolmGetFontEncoding(KmemHandle font, uint32_t index, uint32_t* script,
                             uint32_t* language, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Cmap cmap;
  if (!LoadCmap(font, cmap, usn)) return 0;
  if (index == 0 || index > cmap.records.size()) {
    KOLM_FAIL(usn, kErrCmapIndexTooLarge);
    return 0;
  }
  const EncodingRecord& record = cmap.records[index - 1];
  uint32_t value = 0;
  if (!SubtableLanguage(cmap, record, value)) {
    KOLM_FAIL(usn, kErrBadCmap);
    return 0;
  }
  // Platform and script go out one higher than stored, the form KolmFindFontEncoding takes. The
  // language goes out unchanged, so a 0 passed back there matches any language.
  if (script) *script = record.encodingID + 1u;
  if (language) *language = value;
  return record.platformID + 1u;
}

// No match returns 0 without setting an error, unlike the feature and axis searches.
uint32_t KolmFindFontEncoding(KmemHandle font, uint32_t platform, uint32_t script,
                              uint32_t language, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Cmap cmap;
  if (!LoadCmap(font, cmap, usn)) return 0;
  return FindEncoding(cmap, platform, script, language);
}

uint32_t KolmFindFontUnicodeEncoding(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Cmap cmap;
  if (!LoadCmap(font, cmap, usn)) return 0;
  // Tried in order, in FindEncoding's shifted numbers: platformID 0 with encodingID 0, then 0 with
  // 3, then 0 with any encoding, and last platformID 3 with encodingID 1. An earlier pair wins
  // even if its record comes later in the table.
  static constexpr uint32_t kOrder[][2] = {{1, 1}, {1, 4}, {1, 0}, {4, 2}};
  for (const auto& pick : kOrder)
    if (uint32_t found = FindEncoding(cmap, pick[0], pick[1], 0)) return found;
  return 0;
}

// Returns the number of glyphs and changes byteCount from the bytes offered to the bytes used. The
// two can differ, since mapping stops at maxGlyphs or before an incomplete character.
uint32_t KolmApplyFontEncoding(KmemHandle font, uint32_t index, uint32_t* byteCount,
                               const void* text, uint32_t maxGlyphs, uint16_t* glyphs,
                               uint8_t* twoByteFlags, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Cmap cmap;
  if (!LoadCmap(font, cmap, usn)) return 0;
  if (index == 0 || index > cmap.records.size()) {
    KOLM_FAIL(usn, kErrCmapIndexTooLarge);
    return 0;
  }
  const EncodingRecord& record = cmap.records[index - 1];
  ByteView sub = cmap.View().From(record.offset);
  uint16_t format = 0;
  if (!sub.U16(0, format) || (format != 0 && format != 2 && format != 4 && format != 6)) {
    KOLM_FAIL(usn, kErrBadCmap);
    return 0;
  }
  // Without a byte count the mapping is bounded by maxGlyphs alone.
  uint32_t limit = byteCount ? *byteCount : UINT32_MAX;
  // With a zero limit the loops do not run, so null text is not read and yields no glyphs and no
  // bytes.
  if (!text) limit = 0;
  const auto* bytes = static_cast<const uint8_t*>(text);
  MapOutput out{glyphs, twoByteFlags};
  Mapped done;
  LeadSet leads;
  const CodeMap map(sub, format);
  // Format 0 holds one glyph per byte value, so it is read a byte at a time even where the
  // record's platform would call for 16-bit units.
  if (format == 0) {
    done = MapSingle(map, bytes, limit, maxGlyphs, out);
  } else if (format == 2) {
    done = MapFormat2(sub, bytes, limit, maxGlyphs, out);
  } else {
    switch (FormFor(record.platformID, record.encodingID, leads)) {
      case TextForm::kUnits:
        done = MapUnits(map, bytes, limit, maxGlyphs, out);
        break;
      case TextForm::kMixed:
        done = MapMixed(map, leads, bytes, limit, maxGlyphs, out);
        break;
      case TextForm::kSingle:
        done = MapSingle(map, bytes, limit, maxGlyphs, out);
        break;
    }
  }
  if (byteCount) *byteCount = done.bytes;
  return done.glyphs;
}

uint32_t KolmCountFontFeatureTypes(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  return TableField(font, kolm::tag::feat, 4, usn);
}

int32_t KolmGetFontFeature(KmemHandle font, uint32_t index, uint32_t* featureFlags,
                           uint32_t* settingCount, KolmFontFeatureSetting* settings,
                           uint32_t* featureType, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadTableByTag(font, kolm::tag::feat, bytes, usn)) return 0;
  ByteView feat(bytes.data(), bytes.size());
  uint16_t count = 0;
  Feature feature;
  // The order matters: the count must be read before the index is compared with it, and the record
  // is read only for an index in range.
  if (!feat.U16(4, count) || index >= count || !ReadFeature(feat, index, feature)) {
    KOLM_FAIL(usn, kErrNoSuchFeature);
    return 0;
  }
  int32_t nameIndex = DeliverFeature(feat, feature, featureFlags, settingCount, settings, usn);
  // DeliverFeature's return cannot show failure by itself, as a name index may be 0, so the error
  // block is asked instead.
  if (featureType && !KOLM_FAILED(usn)) *featureType = feature.type;
  return nameIndex;
}

int32_t KolmFindFontFeature(KmemHandle font, uint32_t featureType, uint32_t* featureFlags,
                            uint32_t* settingCount, KolmFontFeatureSetting* settings,
                            uint32_t* index, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadTableByTag(font, kolm::tag::feat, bytes, usn)) return 0;
  ByteView feat(bytes.data(), bytes.size());
  uint16_t count = 0;
  Feature feature;
  const bool counted = feat.U16(4, count);
  // An unreadable record ends the search, which then reports the same error as no match. If a type
  // occurs twice, the first record answers.
  for (uint32_t i = 0; counted && i < count && ReadFeature(feat, i, feature); ++i) {
    if (feature.type != featureType) continue;
    int32_t nameIndex = DeliverFeature(feat, feature, featureFlags, settingCount, settings, usn);
    if (index && !KOLM_FAILED(usn)) *index = i;
    return nameIndex;
  }
  KOLM_FAIL(usn, kErrNoSuchFeature);
  return 0;
}

uint32_t KolmCountFontVariations(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  return TableField(font, kolm::tag::fvar, 8, usn);
}

KolmFourCharCode KolmGetFontVariation(KmemHandle font, uint32_t index, KolmFixed* minimum,
                                      KolmFixed* defaultValue, KolmFixed* maximum,
                                      int32_t* nameID, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Fvar fvar;
  if (!LoadFvar(font, fvar, usn)) return 0;
  Axis axis;
  // An axis whose record runs past the table gets the same error as an index out of range.
  if (index >= fvar.axisCount || !ReadAxis(fvar, index, axis)) {
    KOLM_FAIL(usn, kErrNoSuchVariation);
    return 0;
  }
  return DeliverAxis(axis, minimum, defaultValue, maximum, nameID);
}

uint32_t KolmFindFontVariation(KmemHandle font, KolmFourCharCode tag, KolmFixed* minimum,
                               KolmFixed* defaultValue, KolmFixed* maximum, int32_t* nameID,
                               USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Fvar fvar;
  if (!LoadFvar(font, fvar, usn)) return 0;
  Axis axis;
  for (uint32_t i = 0; i < fvar.axisCount && ReadAxis(fvar, i, axis); ++i) {
    if (axis.tag != tag) continue;
    DeliverAxis(axis, minimum, defaultValue, maximum, nameID);
    // Index 0 is a valid answer and also the failure value, so a caller must look at the error
    // block to tell them apart.
    return i;
  }
  KOLM_FAIL(usn, kErrNoSuchVariation);
  return 0;
}

uint32_t KolmCountFontInstances(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  return TableField(font, kolm::tag::fvar, 12, usn);
}

int32_t KolmGetFontInstance(KmemHandle font, uint32_t index, KolmFontVariation* values,
                            USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  Fvar fvar;
  if (!LoadFvar(font, fvar, usn)) return 0;
  ByteView table = fvar.View();
  const size_t at = fvar.FontInstanceAddress(index);
  int16_t nameID = 0;
  // The address was computed from an unchecked index, but the count test comes first and stops an
  // out-of-range index before the table is read. Coordinates start 4 bytes in, after the name and
  // flags, with 4 bytes per axis.
  if (index >= fvar.instanceCount || !table.S16(at, nameID) ||
      !table.Has(at + 4, 4 * size_t(fvar.axisCount))) {
    KOLM_FAIL(usn, kErrNoSuchInstance);
    return 0;
  }
  // Needs room for one entry per axis; null asks for the name alone. Instances store bare numbers
  // in axis order, so the tag is fetched from the axis at the same position. A failure midway
  // leaves the earlier entries written.
  for (uint32_t i = 0; values && i < fvar.axisCount; ++i) {
    Axis axis;
    if (!ReadAxis(fvar, i, axis)) {
      KOLM_FAIL(usn, kErrNoSuchInstance);
      return 0;
    }
    int32_t value = 0;
    if (!table.S32(at + 4 + 4 * size_t(i), value)) {
      KOLM_FAIL(usn, kErrNoSuchInstance);
      return 0;
    }
    values[i] = KolmFontVariation{axis.tag, value};
  }
  return nameID;
}

}  // extern "C"
