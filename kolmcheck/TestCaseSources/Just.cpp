// 'just': the horizontal and vertical justification headers, their width delta clusters and the
// lookup that names them, the place of the class state table, and the postcompensation actions.
#include <string>

#include "LookupChecks.h"
#include "LookupTables/LookupTables.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Version 1.0 as a 16.16 fixed number: the high half is 1, the low half 0.
constexpr uint32_t kJustVersion = 0x00010000;
// The table's own header takes 10 bytes, its last field being the vertical offset at byte 8, so no
// header can start earlier.
constexpr uint16_t kLowestHorizontalHeader = 10;
constexpr uint16_t kLowestVerticalHeader = 34;
constexpr uint16_t kLowestClusterTable = 10;
constexpr uint16_t kLowestHeaderPart = 58;  // class state and postcompensation tables
// The lookup follows the header's three 16-bit offsets: 3 * 2 = 6 bytes.
constexpr size_t kHeaderLookup = 6;
// A 4-byte entry count and one 24-byte entry: 4 + 24 = 28.
constexpr uint16_t kClusterSpacing = 28;  // a cluster of one entry
// One 32-bit word that is not checked here, four 32-bit limits and two 16-bit flag words: 4 + 16 +
// 4 = 24.
constexpr size_t kClusterEntrySize = 24;
// Bits 0, 1 and 12; a flag word with another bit set is reported.
constexpr uint16_t kDefinedJustFlags = 0x1003;
// A segment unit holds two glyph indices and a value, a single unit one glyph index and a value,
// 16 bits each.
constexpr uint16_t kSegmentUnitSize = 6;
constexpr uint16_t kSingleUnitSize = 4;
// An action's type is at byte 2 and its 32-bit length at byte 4; the length counts these 8 bytes
// too.
constexpr size_t kActionHeaderSize = 8;
constexpr uint32_t kFixedOne = 0x00010000;

// The part being checked. It picks the prefix of messages and also changes how CollectLookupValues
// treats uncovered glyphs and format 2 values, so it must be set before the lookup is read.
enum JustMode { kNoMode, kClusterMode, kPostcompensationMode };

// The values are those stored in an action's type field, which CheckAction switches on directly.
enum ActionType : uint16_t {
  kDecomposition = 0,
  kUnconditionalAdd = 1,
  kConditionalAdd = 2,
  kStretch = 3,
  kDuctile = 4,
};

// State shared by all the checks of one table. The view does not own its bytes, vertical and mode
// follow the part in hand, and collection is set only while a CollectionScope lives.
struct JustContext {
  kolm::ByteView table;
  uint32_t glyphCount = 0;
  JustMode mode = kNoMode;
  bool vertical = false;
  OffsetCollection* collection = nullptr;
};

// Frees the context's collection at the end of a part.
struct CollectionScope {
  JustContext& context;
  // The allocation can fail, so users test context.collection for null before collecting. Scopes
  // must not be nested on one context, as the inner one would overwrite the outer one's pointer.
  explicit CollectionScope(JustContext& c) : context(c) { context.collection = NewOffsetCollection(); }
  ~CollectionScope() {
    DisposeOffsetCollection(context.collection);
    // The context outlives the scope, so the pointer is cleared rather than left dangling.
    context.collection = nullptr;
  }
};

// Builds the prefix from the context, so a cluster finding under the vertical header starts with
// "just (vert): WDC: ".
void ReportJustMessage(const JustContext& context, const char* text, uint32_t value, int level) {
  std::string line = context.vertical ? "just (vert): " : "just (horiz): ";
  if (context.mode == kClusterMode) line += "WDC: ";
  if (context.mode == kPostcompensationMode) line += "postcomp: ";
  ReportText((line + text).c_str(), value, level);
}

// The binary-search header behind a lookup's format word; the size out is unit size times unit
// count plus 10, from the header's fields. True when no Error was found.
bool CheckLookupHeader(const JustContext& context, const kolm::ByteView& lookup, uint32_t& size,
                       uint16_t expectedUnitSize) {
  const LookupHeader header = ReadLookupHeader(lookup);
  const uint32_t n = header.unitCount;
  // Uses the stored unit size, while the checks below use the expected one. The product of two
  // 16-bit numbers plus 10 still fits 32 bits.
  size = uint32_t{header.unitSize} * n + 10;
  bool passed = true;
  // Each finding is reported and the check goes on, so one bad header can give several messages.
  auto error = [&](const char* text, uint32_t value) {
    ReportJustMessage(context, text, value, kError);
    passed = false;
  };
  if (header.unitSize != expectedUnitSize) error("lookup unexpected unit size", header.unitSize);
  const kolm::SearchFieldsVerdict verdict = kolm::JudgeSearchFields(header.search, n, expectedUnitSize);
  if (!verdict.searchRange) error("bad lookup search range", header.search.searchRange);
  if (!verdict.entrySelector) error("bad lookup entry selector", header.search.entrySelector);
  if (!verdict.rangeShift) error("bad lookup range shift", header.search.rangeShift);
  // The end unit follows the searched units; nUnits may count it.
  const size_t end = 12 + size_t{expectedUnitSize} * SearchedUnits(lookup, header);
  uint16_t first = 0;
  uint16_t second = 0;
  uint16_t value = 0;
  // The value is the last 16-bit word of the end unit. With 3 searched segments of 6 bytes the end
  // unit starts at 12 + 18 = 30 and its value is at 34.
  const size_t valueAt = end + expectedUnitSize - 2;
  // An end unit that the lookup is too short to hold counts as a missing marker.
  if (!lookup.U16(end, first) || first < 0xFFFF) error("lookup missing 0xFFFF marker", 0);
  if (expectedUnitSize == kSegmentUnitSize && (!lookup.U16(end + 2, second) || second != 0xFFFF)) {
    error("lookup segment missing 2nd 0xFFFF marker", 0);
  }
  // No reader reads the end unit's value.
  if (lookup.U16(valueAt, value) && value != 0) {
    ReportJustMessage(context, "lookup 0xFFFF marker has nonzero lookup value", 0, kNotice);
  }
  return passed;
}

void AddValue(JustContext& context, uint16_t value) { AddOffsetToCollection(context.collection, value); }

// Adds the values the lookup gives the font's glyphs to the collection. False only after a
// format 2 value that points into the lookup itself.
bool CollectLookupValues(JustContext& context, const kolm::ByteView& lookup, USNBlock* usn) {
  const LookupHeader header = ReadLookupHeader(lookup);
  uint32_t size = 0;
  const char* uncovered = nullptr;
  switch (header.format) {
    case kLookupSimpleArray:
      // Values start right after the format word, one for each glyph. An array that ends early
      // simply ends the collecting.
      for (uint32_t g = 0; g < context.glyphCount; ++g) {
        uint16_t value = 0;
        if (!lookup.U16(2 + 2 * size_t(g), value)) break;
        AddValue(context, value);
      }
      return true;
    case kLookupTrimmedArray:
      // A count that differs from the font's is an error, yet the values present are still
      // collected by the table's own count.
      if (header.glyphCount != context.glyphCount) {
        ReportJustMessage(context, "format 8 lookup coverage incomplete", 0, kError);
      }
      // Values start at byte 6, after the format, first glyph and count.
      for (uint32_t i = 0; i < header.glyphCount; ++i) {
        uint16_t value = 0;
        if (!lookup.U16(6 + 2 * size_t(i), value)) break;
        AddValue(context, value);
      }
      return true;
    case kLookupSegmentSingle:
      // Only this format stops on a bad header. The collection then stays empty although true is
      // returned, and the callers report the lack of offsets. Formats 4 and 6 go on after a bad
      // header.
      if (!CheckLookupHeader(context, lookup, size, kSegmentUnitSize)) return true;
      uncovered = "format 2 lookup glyph not covered";
      break;
    case kLookupSegmentArray:
      CheckLookupHeader(context, lookup, size, kSegmentUnitSize);
      uncovered = "format 4 lookup glyph not covered";
      break;
    case kLookupSingle:
      CheckLookupHeader(context, lookup, size, kSingleUnitSize);
      uncovered = "format 6 lookup glyph not covered";
      break;
    default:
      ReportJustMessage(context, "bad lookup table format", header.format, kError);
      return true;
  }
  // The binary-search formats, glyph by glyph.
  for (uint32_t g = 0; g < context.glyphCount && g <= 0xFFFF; ++g) {
    uint8_t found = 0;
    const uint16_t value = DoGenericLookup(lookup.data(), uint32_t(lookup.size()), uint16_t(g), &found, nullptr);
    if (!found) {
      // A gap in coverage is worth a warning for clusters only; in the postcompensation lookup an
      // uncovered glyph is passed over silently.
      if (context.mode == kClusterMode) ReportJustMessage(context, uncovered, g, kWarning);
      continue;
    }
    // Postcompensation offsets count from the start of the table the lookup begins, so they
    // cannot point into the lookup; cluster offsets count from the cluster table.
    if (header.format == kLookupSegmentSingle && context.mode == kPostcompensationMode && value < size) {
      // With 3 units of 6 bytes size is 28, so a value of 20 is rejected and 28 is accepted.
      // Values added earlier stay in the collection, but the false result keeps
      // CheckPostcompensation from using them.
      ReportJustMessage(context, "format 2 has bad lookupSegment value", value, kError);
      return false;
    }
    AddValue(context, value);
  }
  return true;
}

// Each collected cluster: its count and the limits and flags of its entries, as far as the table
// holds them.
void CheckWidthDeltaClusters(const JustContext& context, uint16_t clusterTable) {
  for (uint32_t i = 0; i < context.collection->count; ++i) {
    const size_t at = size_t{clusterTable} + context.collection->values[i];
    uint32_t count = 0;
    // A count that cannot be read ends the check of all remaining clusters, not just of this one.
    if (!context.table.U32(at, count)) return;
    if (count == 0) {
      // The number reported is the cluster's index in the collection, not its offset.
      ReportJustMessage(context, "count is zero for WDC cluster", i, kError);
      continue;
    }
    // The count is a raw 32-bit field; the Has test below is what keeps a huge one from running on
    // past the table.
    for (uint32_t k = 0; k < count; ++k) {
      const size_t entry = at + 4 + kClusterEntrySize * k;
      if (!context.table.Has(entry, kClusterEntrySize)) break;
      kolm::Cursor fields(context.table, entry + 4);  // the entry is inside, as just proved
      // The cursor advances with each read, so the order of these declarations is the order of the
      // stored fields and must not be changed.
      const int32_t beforeGrow = fields.S32(), beforeShrink = fields.S32(), afterGrow = fields.S32(),
                    afterShrink = fields.S32();
      const uint16_t growFlags = fields.U16(), shrinkFlags = fields.U16();
      if ((growFlags & ~kDefinedJustFlags) != 0) ReportJustMessage(context, "reserved growFlags bits are set", growFlags, kWarning);
      if ((shrinkFlags & ~kDefinedJustFlags) != 0) ReportJustMessage(context, "reserved shrinkFlags bits are set", shrinkFlags, kWarning);
      // Grow limits may not be negative and shrink limits may not be positive; zero passes both
      // tests.
      if (beforeGrow < 0) ReportJustMessage(context, "beforeGrowLimit is negative", uint32_t(beforeGrow), kWarning);
      if (afterGrow < 0) ReportJustMessage(context, "afterGrowLimit is negative", uint32_t(afterGrow), kWarning);
      if (beforeShrink > 0) ReportJustMessage(context, "beforeShrinkLimit is positive", uint32_t(beforeShrink), kWarning);
      if (afterShrink > 0) ReportJustMessage(context, "afterShrinkLimit is positive", uint32_t(afterShrink), kWarning);
    }
  }
}

// The cluster offsets the header's lookup gives: one cluster of one entry apart, from 0, and
// clear of the header's other parts.
void CheckClusterOffsets(const JustContext& context, uint16_t clusterTable, uint16_t classTable,
                         uint16_t postcompensation) {
  const OffsetCollection& offsets = *context.collection;
  // Returning here also protects the reads of values[0] and values[count - 1] below.
  if (offsets.count == 0) return ReportJustMessage(context, "no offsets in lookup table", 0, kError);
  if (offsets.values[0] != 0) ReportJustMessage(context, "first offset not zero", offsets.values[0], kWarning);
  for (uint32_t i = 1; i < offsets.count; ++i) {
    // Offsets 0, 28 and 60 give gaps of 28 and 32: the first is silent, the second warns of wasted
    // space. A gap of 20 would be an error.
    const uint32_t gap = uint32_t(offsets.values[i] - offsets.values[i - 1]);
    if (gap < kClusterSpacing) ReportJustMessage(context, "offset too close to previous", offsets.values[i], kError);
    if (gap > kClusterSpacing) ReportJustMessage(context, "wasted space before offset", offsets.values[i], kWarning);
  }
  const uint16_t end = uint16_t(clusterTable + offsets.values[offsets.count - 1]);
  // An absent part has offset 0 and fails the first comparison, so only a part placed after the
  // cluster table can be reported.
  if (classTable > clusterTable && classTable < end) ReportJustMessage(context, "offsets overlap class state table", 0, kError);
  if (postcompensation > clusterTable && postcompensation < end) {
    ReportJustMessage(context, "offsets overlap postcomp table", 0, kError);
  }
}

// One action of a postcompensation record; its length is known to lie in the table. An action
// whose data the table ends before is not checked further.
void CheckAction(const JustContext& context, size_t at, uint16_t type, uint32_t length) {
  const kolm::ByteView& table = context.table;
  switch (type) {
    case kDecomposition: {
      int32_t lower = 0, upper = 0;
      uint16_t count = 0;
      // The limits are at 8 and 12 and the glyph count at 18; the glyphs follow from 20. The word
      // at 16 is not read.
      if (!table.S32(at + 8, lower) || !table.S32(at + 12, upper) || !table.U16(at + 18, count)) break;
      if (lower > 0) ReportJustMessage(context, "decomp lower limit is positive", uint32_t(lower), kWarning);
      if (upper < 0) ReportJustMessage(context, "decomp upper limit is negative", uint32_t(upper), kWarning);
      // Signed 64-bit arithmetic keeps a length below 20 from wrapping to a huge allowance. A
      // length of 24 leaves room for (24 - 20) / 2 = 2 glyphs; a length of 16 gives -2, so even a
      // count of 0 is refused.
      if (int64_t{count} > (int64_t{length} - 20) / 2) {
        ReportJustMessage(context, "decomp count too large", count, kError);
        break;
      }
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t glyph = 0;  // inside the action: its count was bounded by its length
        if (!table.U16(at + 20 + 2 * size_t(i), glyph)) break;
        if (glyph >= context.glyphCount) ReportJustMessage(context, "decomp glyph out of range", glyph, kError);
      }
      break;
    }
    case kUnconditionalAdd: {
      uint16_t glyph = 0;
      if (!table.U16(at + 8, glyph)) break;
      if (glyph >= context.glyphCount) ReportJustMessage(context, "uncond add glyph out of range", glyph, kError);
      break;
    }
    case kConditionalAdd: {
      uint16_t addGlyph = 0, substitution = 0;
      if (!table.U16(at + 12, addGlyph) || !table.U16(at + 14, substitution)) break;
      if (addGlyph >= context.glyphCount) ReportJustMessage(context, "cond add glyph out of range", addGlyph, kError);
      if (substitution >= context.glyphCount) ReportJustMessage(context, "cond subst glyph out of range", substitution, kError);
      break;
    }
    // Nothing past the action header is checked, but the case is needed to keep this type out of
    // the invalid ones below.
    case kStretch:
      break;
    case kDuctile: {
      uint32_t axis = 0, center = 0;
      int32_t minimum = 0, maximum = 0;
      if (!table.U32(at + 8, axis) || !table.S32(at + 12, minimum) || !table.U32(at + 16, center) ||
          !table.S32(at + 20, maximum)) {
        break;
      }
      if (axis != tag::duct) ReportJustMessage(context, "ductility axis not 'duct'", axis, kNotice);
      // The center is compared with 1.0 exactly; it is not compared with the minimum or maximum.
      if (center != kFixedOne) ReportJustMessage(context, "ductility center not fixed1", center, kWarning);
      if (maximum < minimum) ReportJustMessage(context, "ductility max is less than min", 0, kWarning);
      break;
    }
    default:
      ReportJustMessage(context, "invalid action type:", type, kError);
      break;
  }
}

// The action records the postcompensation lookup names. An action whose length is shorter than
// its header or runs past the table ends its record.
void CheckPostcompensation(JustContext& context, uint16_t postcompensation, USNBlock* usn) {
  // Set before the lookup is read, because CollectLookupValues applies its test of format 2 values
  // only in this mode.
  context.mode = kPostcompensationMode;
  CollectionScope scope(context);
  if (context.collection == nullptr) {
    ReportText("no memory for tool!", 0, kInternalError);
  } else if (CollectLookupValues(context, context.table.From(postcompensation), usn) &&
             context.collection->count != 0) {
    for (uint32_t i = 0; i < context.collection->count; ++i) {
      // Record offsets count from the start of the postcompensation table, which is also where its
      // lookup starts.
      size_t at = size_t{postcompensation} + context.collection->values[i];
      uint32_t count = 0;
      // Unlike in the cluster check, an unreadable count skips only this record.
      if (!context.table.U32(at, count)) continue;
      at += 4;
      for (uint32_t k = 0; k < count; ++k) {
        uint16_t type = 0;
        uint32_t length = 0;
        // The lower bound on length guarantees progress: a length of 0 would leave at in place for
        // as many rounds as the 32-bit count asks. The Has test keeps the step below within the
        // table.
        if (!context.table.U16(at + 2, type) || !context.table.U32(at + 4, length) || length < kActionHeaderSize ||
            !context.table.Has(at, length)) {
          break;
        }
        CheckAction(context, at, type, length);
        // The stored length leads to the next action, whatever the type. A record at 100 has its
        // first action at 104; if that is 24 bytes long, the second is at 128.
        at += length;
      }
    }
  } else {
    // Reached when the lookup gave no value and when a format 2 value was refused, so the latter
    // gives two messages.
    ReportJustMessage(context, "no valid offsets in lookup table", 0, kError);
  }
  context.mode = kNoMode;
}

// Checks one header: the clusters, then the place of the class table, then postcompensation; a
// finding in one part does not stop the next. The three offsets count from the start of the whole
// table, while the lookup sits inside the header.
void CheckJustHeader(JustContext& context, uint16_t header, USNBlock* usn) {
  const size_t size = context.table.size();
  uint16_t classTable = 0, clusterTable = 0, postcompensation = 0;
  if (!context.table.U16(header, classTable) || !context.table.U16(size_t{header} + 2, clusterTable) ||
      !context.table.U16(size_t{header} + 4, postcompensation)) {
    return ReportTableTooShort("just", size, size_t{header} + kHeaderLookup);
  }
  if (clusterTable == 0) {
    ReportJustMessage(context, "no width delta clusters table", 0, kError);
  } else {
    // Set ahead of the range tests so that their messages carry the cluster prefix too.
    context.mode = kClusterMode;
    if (clusterTable >= size) {
      ReportJustMessage(context, "subtable offset > table length", clusterTable, kError);
    } else if (clusterTable < kLowestClusterTable) {
      // Two bullets lead this text, as they always have.
      ReportJustMessage(context, "\u2022\u2022subtable offset too low", clusterTable, kError);
    } else {
      // The scope closes with this branch, so the collection is gone before CheckPostcompensation
      // makes its own.
      CollectionScope scope(context);
      if (context.collection == nullptr) {
        ReportText("no memory for tool!", 0, kInternalError);
      } else {
        // The result can be ignored: false is returned only in postcompensation mode. The
        // collection must be filled before the two checks that follow.
        CollectLookupValues(context, context.table.From(size_t{header} + kHeaderLookup), usn);
        CheckClusterOffsets(context, clusterTable, classTable, postcompensation);
        CheckWidthDeltaClusters(context, clusterTable);
      }
    }
    context.mode = kNoMode;
  }
  if (classTable != 0) {
    if (classTable >= size) {
      ReportJustMessage(context, "state table offset > table length", classTable, kError);
    } else if (classTable < kLowestHeaderPart) {
      ReportJustMessage(context, "state table offset too low", classTable, kError);
    }
    // The class state table's content is not checked.
  }
  // Zero means the header has no such table. The size test comes first, so the postcompensation
  // check starts only at an offset inside the table.
  if (postcompensation != 0) {
    if (postcompensation >= size) {
      ReportJustMessage(context, "postcomp offset > table length", postcompensation, kError);
    } else if (postcompensation < kLowestHeaderPart) {
      ReportJustMessage(context, "postcomp offset too low", postcompensation, kError);
    } else {
      CheckPostcompensation(context, postcompensation, usn);
    }
  }
}

void CheckJust(JustContext& context, USNBlock* usn) {
  uint32_t version = 0;
  uint16_t horizontal = 0, vertical = 0;
  // The 16-bit word at 4 is not read. Reading the offset at 8 proves the 10 header bytes are
  // there.
  if (!context.table.U32(0, version) || !context.table.U16(6, horizontal) || !context.table.U16(8, vertical)) {
    return ReportTableTooShort("just", context.table.size(), kLowestHorizontalHeader);
  }
  if (version > kJustVersion) return ReportText("just: bad version", version, kError);
  // This does not return, but both blocks below are skipped when the offsets are 0.
  if (horizontal == 0 && vertical == 0) ReportText("just: no horiz or vert header present", 0, kError);
  const size_t size = context.table.size();
  if (horizontal != 0) {
    // Both headers share one context, so the direction is set before each for the message prefix.
    context.vertical = false;
    if (horizontal >= size) {
      ReportText("just: horiz offset > table length", horizontal, kError);
    } else if (horizontal < kLowestHorizontalHeader) {
      ReportText("just: horiz offset too low", horizontal, kError);
    } else {
      CheckJustHeader(context, horizontal, usn);
    }
  }
  if (vertical != 0) {
    context.vertical = true;
    if (vertical >= size) {
      ReportText("just: vert offset > table length", vertical, kError);
    } else if (vertical < kLowestVerticalHeader) {
      ReportText("just: vert offset too low", vertical, kError);
    } else {
      CheckJustHeader(context, vertical, usn);
    }
  }
}

void TestJust(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("just", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::just, usn));
  if (copy == nullptr) {
    PrintTableStatus("just", kNotPresent);
    return;
  }
  // Only the view is given; the other members take their defaults. It points into the block held
  // by copy, so the context must not outlive copy.
  JustContext context{BlockView(copy.get())};
  ClearUSN(usn);
  context.glyphCount = KolmCountFontGlyphs(font, usn);
  // Drops any code the glyph count left, so that the checks start with a cleared block.
  ClearUSN(usn);
  CheckJust(context, usn);
  PrintTableStatus("just", kTestComplete);
}

// The constructor runs during static initialization and ties the tag to TestJust, which nothing in
// this file calls directly.
TableTestRegistration registration(tag::just, TestJust);

}  // namespace
}  // namespace kolmcheck
