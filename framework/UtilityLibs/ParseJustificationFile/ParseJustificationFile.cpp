// The 'just' emitter and AddJustificationFromFile: the analysis turned into the table header and,
// per direction, the width-delta lookup and clusters, the justification class subtable and the
// postcompensation subtable; the table then replaces the font's 'just'.
#include <algorithm>
#include <functional>

#include "GlyphoraAATInternal.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "LookupTables/LookupTables.h"
#include "Parser/ParserCommon.h"
#include "ParseJustificationFile/PJFInternal.h"

// Compiles a justification text file into a 'just' table and stores it in the font. The text is
// first parsed into an intermediate buffer, the analysis, with the start of each part kept in the
// context; the emitter then reads those parts back into structs and writes the output buffer from
// them. Offsets are written as 0 and patched once the data they point to is about to be written,
// so the order of the steps fixes the layout. The font is touched last, after the whole table has
// been built without a failure.
KOLM_SOURCE_FILE("UtilityLibs/ParseJustificationFile/ParseJustificationFile");

namespace kolm::pjf {

namespace {

constexpr uint32_t kJustVersion = 0x00010000;
constexpr uint32_t kHeaderSize = 10;           // version, format, two direction offsets
// The version takes 4 bytes and the format 2. Direction d has its offset at 6 + 2d, which needs
// the direction numbers to be 0 and 1.
constexpr uint32_t kDirectionOffsetsAt = 6;
constexpr uint32_t kExtraLookupGlyphs = 32;    // numbers past the font's last glyph
// Named classes start at 4, so the 252nd gets value 255, the last that fits a byte.
constexpr uint32_t kMaxClasses = 252;          // class values up to 255 in a byte
// Entry numbers are written from 1 and stored from 0, so number 256 becomes 255.
constexpr uint32_t kMaxEntries = 256;          // entry indices 0 to 255 in a byte
// Values 0 to 3 belong to the columns eot, oob, del and eol, in that order.
constexpr uint16_t kFixedClassCount = 4;
constexpr uint16_t kOutOfBoundsClass = 1;
constexpr uint16_t kClassSubtableCoverage = 0x0006;
constexpr uint16_t kCoverageVertical = 0x8000;
constexpr uint16_t kCoverageBackward = 0x4000;
constexpr uint32_t kClassSubtableFlags = 1;
constexpr uint16_t kEntrySetMark = 0x8000;
constexpr uint16_t kEntryDontAdvance = 0x4000;
constexpr uint16_t kNoActionList = 0xFFFF;
constexpr uint32_t kActionRecordHeader = 8;    // class, type, length
constexpr uint32_t kAnalysisActionHeader = 6;  // group, class, type
// Two 4-byte limits and a 2-byte order stand before the count: 4 + 4 + 2 = 10.
constexpr uint32_t kDecompositionCountAt = 10; // within the action's data

// Fields of the justification header, from its start.
constexpr uint32_t kClassSubtableField = 0;
// The fields go by position, not by order of writing: the clusters are written before the class
// subtable. The width-delta lookup has no field, because it follows the header directly.
constexpr uint32_t kClusterTableField = 2;
constexpr uint32_t kPostcompField = 4;

// ---- reading the analysis --------------------------------------------------------------------

// Bounded big-endian reads of the analysis, moving forward; a read past its end is an internal
// failure (the parser wrote what is read).
class Reader {
 public:
  // Takes the data pointer and length as they are now, so the analysis must not grow while a
  // reader is in use.
  Reader(PJFContext* c, uint32_t at, USNBlock* usn)
      : view_(*(*c->analysis)->data, Length(c->analysis)), at_(at), usn_(usn) {}
  // Take moves the position first, hence the read at at_ - 2. After a failure the result is 0.
  uint16_t U16() {
    uint16_t v = 0;
    return Take(2) && view_.U16(at_ - 2, v) ? v : 0;
  }
  uint32_t U32() {
    uint32_t v = 0;
    return Take(4) && view_.U32(at_ - 4, v) ? v : 0;
  }
  std::vector<uint16_t> U16s(uint32_t count) {
    std::vector<uint16_t> values;
    // The whole length is tested before the loop, so a count that is too large fails once and
    // gives an empty list. Take is called here just to record that failure.
    if (!view_.Has(at_, 2 * size_t(count))) {
      Take(2 * size_t(count));
      return values;
    }
    for (uint32_t i = 0; i < count; ++i) values.push_back(U16());
    return values;
  }
  std::vector<uint8_t> Bytes(size_t count) {
    if (!Take(count)) return {};
    return std::vector<uint8_t>(view_.data() + at_ - count, view_.data() + at_);
  }
  // The bytes at a position already read, without moving.
  uint16_t U16At(size_t at) const {
    uint16_t v = 0;
    return view_.U16(at, v) ? v : 0;
  }
  uint32_t at() const { return at_; }

 private:
  // Moves only when all the bytes are there; on a failure the position stays where it was.
  bool Take(size_t count) {
    if (KOLM_FAILED(usn_)) return false;
    if (!view_.Has(at_, count)) {
      PJF_FAIL(usn_, kPJFErrInternal);
      return false;
    }
    at_ += uint32_t(count);
    return true;
  }
  kolm::ByteView view_;
  uint32_t at_;
  USNBlock* usn_;
};

using GlyphGroups = std::vector<std::vector<uint16_t>>;

// A group is a glyph count followed by that many glyphs. Its position in the result is its group
// number, so empty groups are kept.
GlyphGroups ReadGroups(Reader& r, uint32_t count) {
  GlyphGroups groups;
  for (uint32_t i = 0; i < count; ++i) groups.push_back(r.U16s(r.U16()));
  return groups;
}

struct FactorBlock {
  uint16_t group, justClass;
  uint32_t limits[4];
  uint16_t growFlags, shrinkFlags;
};

struct FactorsPart {
  uint16_t groupCount = 0;  // the catch-all included
  GlyphGroups groups;       // the explicit groups
  std::vector<FactorBlock> blocks;
};

FactorsPart ReadFactors(PJFContext* c, uint32_t at, USNBlock* usn) {
  Reader r(c, at, usn);
  FactorsPart part;
  part.groupCount = r.U16();
  // The catch-all group counts but has no glyph list: a count of 3 is followed by two lists.
  // Without the test, a count of 0 would wrap to 4294967295 lists.
  if (part.groupCount > 0) part.groups = ReadGroups(r, part.groupCount - 1u);
  const uint16_t blockCount = r.U16();
  for (uint16_t i = 0; i < blockCount && !KOLM_FAILED(usn); ++i) {
    FactorBlock b{};
    b.group = r.U16();
    b.justClass = r.U16();
    for (uint32_t& limit : b.limits) limit = r.U32();
    b.growFlags = r.U16();
    b.shrinkFlags = r.U16();
    part.blocks.push_back(b);
  }
  return part;
}

struct ClassAction {
  uint16_t gotoState, setMark, advance, markClass, currentClass;
};

struct ClassesPart {
  uint16_t forward = 1;
  GlyphGroups classes;
  std::vector<std::vector<uint16_t>> rows;  // entry numbers as written (1-based)
  std::vector<ClassAction> actions;
};

ClassesPart ReadClasses(PJFContext* c, uint32_t at, USNBlock* usn) {
  Reader r(c, at, usn);
  ClassesPart part;
  part.forward = r.U16();
  const uint16_t classCount = r.U16();
  for (uint16_t i = 0; i < classCount && !KOLM_FAILED(usn); ++i) {
    const uint16_t nameLength = r.U16();
    // Names are padded to an even length, so a name of 5 bytes takes 6. The name is read just to
    // get past it.
    r.Bytes(nameLength + (nameLength & 1u));
    part.classes.push_back(r.U16s(r.U16()));
  }
  const uint16_t stateCount = r.U16();
  // A row has a column for each class plus the four fixed ones, so two classes make rows of six
  // numbers.
  for (uint16_t i = 0; i < stateCount && !KOLM_FAILED(usn); ++i)
    part.rows.push_back(r.U16s(classCount + kFixedClassCount));
  const uint16_t actionCount = r.U16();
  for (uint16_t i = 0; i < actionCount && !KOLM_FAILED(usn); ++i) {
    ClassAction a{};
    a.gotoState = r.U16();
    a.setMark = r.U16();
    a.advance = r.U16();
    a.markClass = r.U16();
    a.currentClass = r.U16();
    part.actions.push_back(a);
  }
  return part;
}

// A postcompensation action: its data is laid out as the table's action record wants it.
struct PostcompAction {
  uint16_t group, actionClass, type;
  std::vector<uint8_t> data;
};

struct PostcompPart {
  GlyphGroups groups;
  std::vector<PostcompAction> actions;
};

PostcompPart ReadPostcomp(PJFContext* c, uint32_t at, USNBlock* usn) {
  Reader r(c, at, usn);
  PostcompPart part;
  part.groups = ReadGroups(r, r.U16());
  const uint16_t actionCount = r.U16();
  for (uint16_t i = 0; i < actionCount && !KOLM_FAILED(usn); ++i) {
    PostcompAction a;
    a.group = r.U16();
    a.actionClass = r.U16();
    a.type = r.U16();
    // SizeOfAction counts the group, class and type, which have just been read, so their 6 bytes
    // come off.
    size_t size = SizeOfAction(a.type) - kAnalysisActionHeader;
    // The glyph count of a decomposition lies inside the data still to be read. It is looked at
    // without moving, because the bytes must end up in a.data too; a count of 3 adds 6 bytes.
    if (a.type == kPJFDecomposition) size += 2 * size_t(r.U16At(r.at() + kDecompositionCountAt));
    a.data = r.Bytes(size);
    part.actions.push_back(std::move(a));
  }
  return part;
}

// ---- helpers ---------------------------------------------------------------------------------

// A 16-bit offset of the table; a larger one fails with -67.
bool OffsetFits(uint64_t offset, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  if (offset <= 0xFFFF) return true;
  PJF_FAIL(usn, kPJFErrOffsetTooLarge);
  return false;
}

// Stores the output's current length, a 16-bit offset from the table start, in the field.
void PatchCurrentOffset(PJFContext* c, uint32_t field, USNBlock* usn) {
  const uint32_t at = Length(c->output);
  // Must come after any alignment and before the data is appended, since the current length is
  // taken as the data's start. The test comes first because the cast would silently cut a larger
  // offset.
  if (OffsetFits(at, usn)) Patch16(c->output, field, uint16_t(at), usn);
}

// A font of 100 glyphs gives 132. After a failed count the result is meaningless, so the caller
// checks usn.
uint32_t LookupGlyphCount(PJFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  const uint32_t count = kolm::prs::CallCallee(kFramework, usn,
                                               [&] { return KolmCountFontGlyphs(c->font, usn); });
  return count + kExtraLookupGlyphs;
}

uint32_t SizeOf(const kolm::OwnedHandle& handle) {
  return uint32_t(kolm::HandleBytes(handle.get()).size());
}

// Builds the smallest lookup giving every glyph of group g the value of value(g).
bool BuildLookup(PJFContext* c, const GlyphGroups& groups, uint16_t defaultValue,
                 const std::function<uint16_t(size_t)>& value, kolm::OwnedHandle& lookup,
                 USNBlock* usn) {
  const uint32_t glyphCount = LookupGlyphCount(c, usn);
  if (KOLM_FAILED(usn)) return false;
  // The default value stands for glyphs that no group lists.
  LKTHandle lkt = kolm::prs::CallCallee(kLookupBuilder, usn,
                                        [&] { return NewLKTHandle(glyphCount, defaultValue, usn); });
  if (!lkt) return false;
  // An empty group adds nothing, but its number stays taken, so the values of later groups don't
  // shift.
  for (size_t g = 0; g < groups.size() && !KOLM_FAILED(usn); ++g)
    for (uint16_t glyph : groups[g])
      kolm::prs::CallCallee(kLookupBuilder, usn,
                            [&] { LKTAddRange(lkt, glyph, glyph, value(g), usn); });
  if (!KOLM_FAILED(usn))
    lookup.reset(kolm::prs::CallCallee(
        kLookupBuilder, usn, [&] { return LKTConvertToSmallestLookupTable(lkt, usn); }));
  // The conversion consumed the builder when it succeeded.
  if (!lookup) {
    kolm::ScratchUSN scratch;
    DisposeLKTHandle(lkt, &scratch);
    return false;
  }
  return true;
}

// Rewrites every value the written lookup holds for a glyph; the end marker of a segment or
// single-glyph table keeps its value. False when map refuses a value.
bool MapLookupValues(kolm::OwnedHandle& lookup, const std::function<bool(uint16_t&)>& map) {
  uint8_t* table = *lookup.get();
  const kolm::ByteView view(table, SizeOf(lookup));
  uint16_t format = 0, unitSize = 0, units = 0;
  if (!view.U16(0, format)) return true;  // no values to map
  // A position outside the table is passed over and counts as success; false comes from map alone.
  // Values are replaced in place, so the table keeps its size and format.
  auto mapAt = [&](size_t at) {
    uint16_t v = 0;
    if (!view.U16(at, v)) return true;
    if (!map(v)) return false;
    kolm::StoreU16(table + at, v);
    return true;
  };
  bool ok = true;
  // These two formats are plain arrays of values. They start after the format word in format 0,
  // and after the format, first glyph and glyph count in format 8.
  if (format == 0 || format == 8) {
    const size_t first = format == 0 ? 2 : 6;
    for (size_t at = first; at + 2 <= view.size() && ok; at += 2) ok = mapAt(at);
    return ok;
  }
  if (!view.U16(2, unitSize) || !view.U16(4, units)) return true;
  for (uint32_t i = 0; i < units && ok; ++i) {
    // The format word and the five words of the binary search header come before the units: 2 + 10
    // = 12 bytes.
    const size_t unit = 12 + size_t(i) * unitSize;
    if (format == 2) {
      // A segment is last glyph, first glyph, value.
      ok = mapAt(unit + 4);
    } else if (format == 6) {
      // A unit is a glyph and its value.
      ok = mapAt(unit + 2);
    } else if (format == 4) {
      uint16_t last = 0, first = 0, offset = 0;
      // Here the unit holds an offset from the start of the table to an array with one value per
      // glyph. With first 10, last 12 and offset 30, the values are at 30, 32 and 34.
      if (!view.U16(unit, last) || !view.U16(unit + 2, first) || !view.U16(unit + 4, offset)) break;
      // The counter is 32 bits wide because a 16-bit one would wrap and loop forever when last is
      // 65535.
      for (uint32_t g = first; g <= last && ok; ++g) ok = mapAt(offset + 2 * size_t(g - first));
    }
  }
  return ok;
}

void AppendLookup(PJFContext* c, const kolm::OwnedHandle& lookup, USNBlock* usn) {
  PutBytes(c->output, *lookup.get(), SizeOf(lookup), usn);
}

// ---- width-delta piece -----------------------------------------------------------------------

// The cluster table and the offset of each group's cluster within it (0 for a group without
// blocks): clusters in group order, records in class order.
std::vector<uint8_t> MakeWDClusters(const FactorsPart& part, std::vector<uint32_t>& offsets) {
  std::vector<FactorBlock> keys = part.blocks;
  // Blocks may come in any order in the analysis; sorting brings those of a group together, which
  // the loop needs to find where a cluster starts. Blocks of equal group and class keep their
  // order.
  std::stable_sort(keys.begin(), keys.end(), [](const FactorBlock& a, const FactorBlock& b) {
    return a.group != b.group ? a.group < b.group : a.justClass < b.justClass;
  });
  offsets.assign(part.groupCount, 0);
  std::vector<uint8_t> table;
  size_t countAt = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const FactorBlock& b = keys[i];
    // A change of group starts a new cluster with a 4-byte record count, raised as its records are
    // added. If group 0 has two blocks, its cluster takes 4 + 2 * 24 = 52 bytes and the next one
    // starts at 52.
    if (i == 0 || b.group != keys[i - 1].group) {
      if (b.group < offsets.size()) offsets[b.group] = uint32_t(table.size());
      countAt = table.size();
      table.resize(table.size() + 4, 0);
    }
    const size_t at = table.size();
    // A record is a 4-byte class, four 4-byte limits and two 2-byte flag words, 24 bytes. Resizing
    // can move the data, so positions are kept as indices rather than pointers.
    table.resize(at + 24);
    kolm::StoreU32(&table[at], b.justClass);
    for (size_t k = 0; k < 4; ++k) kolm::StoreU32(&table[at + 4 + 4 * k], b.limits[k]);
    kolm::StoreU16(&table[at + 20], b.growFlags);
    kolm::StoreU16(&table[at + 22], b.shrinkFlags);
    kolm::StoreU32(&table[countAt], kolm::LoadU32(&table[countAt]) + 1);
  }
  return table;
}

// Writes the lookup first, directly behind the direction header, then the clusters it refers to.
// The lookup is built with group numbers, which are exchanged for cluster offsets before it is
// written.
void EmitWDCPiece(PJFContext* c, uint32_t factorsAt, uint32_t headerAt, USNBlock* usn) {
  const FactorsPart part = ReadFactors(c, factorsAt, usn);
  if (KOLM_FAILED(usn)) return;
  if (part.groupCount == 0) {
    PJF_FAIL(usn, kPJFErrInternal);
    return;
  }
  kolm::OwnedHandle lookup;
  // The catch-all is the last group and serves as the lookup's default. With three groups, glyphs
  // in neither group 0 nor group 1 get 2.
  const uint16_t catchAll = uint16_t(part.groupCount - 1);
  if (!BuildLookup(c, part.groups, catchAll, [](size_t g) { return uint16_t(g); }, lookup, usn))
    return;
  std::vector<uint32_t> clusterOffsets;
  const std::vector<uint8_t> clusters = MakeWDClusters(part, clusterOffsets);
  // Tested here because the mapping below casts the offsets to 16 bits and has no way to report a
  // failure of its own.
  for (uint32_t offset : clusterOffsets)
    if (!OffsetFits(offset, usn)) return;
  MapLookupValues(lookup, [&](uint16_t& v) {
    if (v < clusterOffsets.size()) v = uint16_t(clusterOffsets[v]);
    return true;
  });
  AppendLookup(c, lookup, usn);
  // The clusters hold 32-bit fields, and the lookup may end on an odd multiple of 2. The offset is
  // patched after the fill so that it points at the clusters.
  Align(c->output, 4, usn);
  PatchCurrentOffset(c, headerAt + kClusterTableField, usn);
  PutBytes(c->output, clusters.data(), uint32_t(clusters.size()), usn);
}

// ---- justification class piece ---------------------------------------------------------------

void EmitClasses(PJFContext* c, const ClassesPart& part, uint32_t stateHeaderAt, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  if (part.classes.size() > kMaxClasses) {
    PJF_FAIL(usn, kPJFErrClassTableLimit);
    return;
  }
  // Offsets within the class subtable count from the state header, not from the table start. The
  // header is four 16-bit fields, so this one is 8.
  Patch16(c->output, stateHeaderAt + 2, uint16_t(Length(c->output) - stateHeaderAt), usn);
  // FindClassExtrema
  uint32_t lowest = 0xFFFF, highest = 0;
  bool any = false;
  for (const auto& glyphs : part.classes)
    for (uint16_t glyph : glyphs) {
      lowest = std::min<uint32_t>(lowest, glyph);
      highest = std::max<uint32_t>(highest, glyph);
      any = true;
    }
  if (!any) {
    PJF_FAIL(usn, kPJFErrClassesWithoutGlyphs);
    return;
  }
  // One byte for each glyph from the lowest to the highest listed, with unlisted ones in between
  // set to out of bounds. If the first class lists glyph 40 and the second glyph 43, the bytes are
  // 4, 1, 1, 5.
  std::vector<uint8_t> classOf(highest - lowest + 1, kOutOfBoundsClass);
  // A glyph listed in two classes ends up in the later one.
  for (size_t i = 0; i < part.classes.size(); ++i)
    for (uint16_t glyph : part.classes[i]) classOf[glyph - lowest] = uint8_t(i + kFixedClassCount);
  // A range of 65536 glyphs makes a subtable past 64 KB, refused below.
  Put16(c->output, uint16_t(lowest), usn);
  Put16(c->output, uint16_t(classOf.size()), usn);
  PutBytes(c->output, classOf.data(), uint32_t(classOf.size()), usn);
  Align(c->output, 2, usn);
}

// Returns the state array's offset from the state header, which EmitActions needs for its goto
// offsets. EmitCTPiece must have set entryCount beforehand.
uint32_t EmitStates(PJFContext* c, const ClassesPart& part, uint32_t stateHeaderAt,
                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  if (c->entryCount > kMaxEntries) {
    PJF_FAIL(usn, kPJFErrClassTableLimit);
    return 0;
  }
  const uint32_t stateArray = Length(c->output) - stateHeaderAt;
  // The cast can cut an offset above 65535, but the subtable is then longer than that too and
  // EmitCTPiece refuses it.
  Patch16(c->output, stateHeaderAt + 4, uint16_t(stateArray), usn);
  std::vector<uint8_t> bytes;
  for (const auto& row : part.rows)
    for (uint16_t entry : row) bytes.push_back(uint8_t(entry - 1));
  PutBytes(c->output, bytes.data(), uint32_t(bytes.size()), usn);
  Align(c->output, 2, usn);
  return stateArray;
}

void EmitActions(PJFContext* c, const ClassesPart& part, uint32_t stateHeaderAt,
                 uint32_t stateArray, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  Patch16(c->output, stateHeaderAt + 6, uint16_t(Length(c->output) - stateHeaderAt), usn);
  const uint32_t stateSize = uint32_t(part.classes.size()) + kFixedClassCount;
  for (const ClassAction& a : part.actions) {
    // The new state is stored as the byte offset of its row. With the array at 20 and two classes,
    // a row has 6 bytes and state 2 is at 20 + 2 * 6 = 32.
    Put16(c->output, uint16_t(stateArray + a.gotoState * stateSize), usn);
    // The current class takes bits 0 to 6 and the mark class bits 7 to 13, so both have to be 127
    // or less or they run into other bits. Mark class 3 with current class 5 gives 389.
    uint16_t flags = uint16_t((a.markClass << 7) | a.currentClass);
    if (a.setMark) flags |= kEntrySetMark;
    // The table's bit means "don't advance", the reverse of the value read.
    if (!a.advance) flags |= kEntryDontAdvance;
    Put16(c->output, flags, usn);
  }
}

void EmitCTPiece(PJFContext* c, uint16_t direction, uint32_t headerAt, USNBlock* usn) {
  const ClassesPart part = ReadClasses(c, c->classesOffset[direction], usn);
  // The context is shared by both directions, so the largest entry number of the previous one must
  // be cleared.
  c->entryCount = 0;
  for (const auto& row : part.rows)
    for (uint16_t entry : row) c->entryCount = std::max(c->entryCount, entry);
  Align(c->output, 4, usn);
  PatchCurrentOffset(c, headerAt + kClassSubtableField, usn);
  const uint32_t subtableAt = Length(c->output);
  uint16_t coverage = kClassSubtableCoverage;
  if (direction == kPJFVertical) coverage |= kCoverageVertical;
  if (!part.forward) coverage |= kCoverageBackward;
  Put16(c->output, 0, usn);  // the length, known at the end
  Put16(c->output, coverage, usn);
  Put32(c->output, kClassSubtableFlags, usn);
  const uint32_t stateHeaderAt = Length(c->output);
  Put16(c->output, uint16_t(part.classes.size() + kFixedClassCount), usn);
  // The offsets of the class table, state array and entry table, filled in by the three calls
  // below in that order.
  for (int i = 0; i < 3; ++i) Put16(c->output, 0, usn);
  EmitClasses(c, part, stateHeaderAt, usn);
  const uint32_t stateArray = EmitStates(c, part, stateHeaderAt, usn);
  EmitActions(c, part, stateHeaderAt, stateArray, usn);
  if (KOLM_FAILED(usn)) return;
  // Counts from the length field itself. This one test also covers the offsets cut to 16 bits in
  // the calls above.
  const uint32_t length = Length(c->output) - subtableAt;
  if (length > 0xFFFF) {
    PJF_FAIL(usn, kPJFErrOffsetTooLarge);
    return;
  }
  Patch16(c->output, subtableAt, uint16_t(length), usn);
}

// ---- postcompensation piece ------------------------------------------------------------------

void AddSingleAction(FTBHandle lists, const PostcompAction& a, USNBlock* usn) {
  // The stored length includes the 8-byte header and the fill: 10 bytes of data make 18 used, a
  // length of 20 and two zero bytes.
  const uint32_t used = kActionRecordHeader + uint32_t(a.data.size());
  const uint32_t length = (used + 3) & ~3u;
  Put16(lists, a.actionClass, usn);
  Put16(lists, a.type, usn);
  Put32(lists, length, usn);
  PutBytes(lists, a.data.data(), uint32_t(a.data.size()), usn);
  for (uint32_t i = used; i < length; ++i) Put8(lists, 0, usn);
}

// Writes a 4-byte count and the group's actions in class order; actions of equal class keep their
// order. An empty group is refused, since its glyphs would lead to a list without actions.
void AddActionsForGroup(FTBHandle lists, const PostcompPart& part, uint16_t group,
                        USNBlock* usn) {
  std::vector<const PostcompAction*> actions;
  for (const PostcompAction& a : part.actions)
    if (a.group == group) actions.push_back(&a);
  if (actions.empty()) {
    PJF_FAIL(usn, kPJFErrPostcompGroupWithoutAction);
    return;
  }
  std::stable_sort(actions.begin(), actions.end(),
                   [](const PostcompAction* a, const PostcompAction* b) {
                     return a->actionClass < b->actionClass;
                   });
  Put32(lists, uint32_t(actions.size()), usn);
  for (const PostcompAction* a : actions) AddSingleAction(lists, *a, usn);
}

// The lists are collected in a buffer of their own, because their final place depends on the size
// of the lookup, and the lookup is built from their offsets. The lookup is written first, then the
// lists.
void EmitPCPiece(PJFContext* c, uint16_t direction, uint32_t headerAt, USNBlock* usn) {
  const PostcompPart part = ReadPostcomp(c, c->postcompOffset[direction], usn);
  Align(c->output, 4, usn);
  PatchCurrentOffset(c, headerAt + kPostcompField, usn);
  if (KOLM_FAILED(usn)) return;
  kolm::aat::OwnedBuffer owner(
      kolm::prs::CallCallee(kTableBuilder, usn, [&] { return NewFTBHandle(256, usn); }));
  if (!owner) return;
  FTBHandle lists = owner.get();
  std::vector<uint16_t> listOffsets;
  for (size_t g = 0; g < part.groups.size() && !KOLM_FAILED(usn); ++g) {
    // Counts from the start of the lists. Counts and records take multiples of 4 bytes, so no
    // offset equals 0xFFFF, which marks glyphs without a list.
    const uint32_t offset = Length(lists);
    if (offset > 0xFFFF) {
      PJF_FAIL(usn, kPJFErrPostcompTooLarge);
      break;
    }
    listOffsets.push_back(uint16_t(offset));
    AddActionsForGroup(lists, part, uint16_t(g), usn);
  }
  kolm::OwnedHandle lookup;
  if (!KOLM_FAILED(usn) &&
      BuildLookup(c, part.groups, kNoActionList, [&](size_t g) { return listOffsets[g]; },
                  lookup, usn)) {
    // TweakPostcompLookup: offsets count from the subtable's start, past the lookup and its fill.
    const uint32_t lookupSize = SizeOf(lookup);
    // With a lookup of 30 bytes the lists start at 32, and a list at 20 gets offset 52.
    const uint32_t listsAt = (lookupSize + 3) & ~3u;
    const bool fits = MapLookupValues(lookup, [&](uint16_t& v) {
      // A glyph without a list gets 0. No real list can have that offset, since the lookup stands
      // at the start of the subtable.
      if (v == kNoActionList) {
        v = 0;
        return true;
      }
      if (uint32_t(v) + listsAt > 0xFFFF) return false;
      v = uint16_t(v + listsAt);
      return true;
    });
    if (!fits) PJF_FAIL(usn, kPJFErrPostcompTooLarge);
    AppendLookup(c, lookup, usn);
    // The lookup consists of 16-bit fields, so the remainder can only be 2 and one zero word fills
    // it. This matches listsAt because the subtable starts on a multiple of 4.
    if (lookupSize % 4 != 0) Put16(c->output, 0, usn);
    kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBAppendFTBHandle(c->output, lists, usn); });
  }
}

// The width-delta piece must come first, as its lookup is expected right behind the three header
// fields. A part whose analysis offset is 0 is absent, and its header field stays 0.
void ProcessPieces(PJFContext* c, uint16_t direction, USNBlock* usn) {
  const uint32_t headerAt = Length(c->output);
  for (int i = 0; i < 3; ++i) Put16(c->output, 0, usn);
  EmitWDCPiece(c, c->factorsOffset[direction], headerAt, usn);
  if (c->classesOffset[direction]) EmitCTPiece(c, direction, headerAt, usn);
  if (c->postcompOffset[direction]) EmitPCPiece(c, direction, headerAt, usn);
}

}  // namespace

// Leaves the table in c->output, which belongs to the context until it is converted. A direction
// without parts keeps offset 0; with no parts at all the result is the 10-byte header.
void MakeJustTable(PJFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  c->output = kolm::prs::CallCallee(kTableBuilder, usn,
                                    [&] { return NewFTBHandle(kHeaderSize, usn); });
  if (!c->output) return;
  Put32(c->output, kJustVersion, usn);
  Put16(c->output, 0, usn);  // format
  Put16(c->output, 0, usn);
  Put16(c->output, 0, usn);
  for (uint16_t direction : {kPJFHorizontal, kPJFVertical}) {
    if (!c->factorsOffset[direction] && !c->classesOffset[direction] &&
        !c->postcompOffset[direction])
      continue;
    // Factors are required as soon as a direction has another part, because the direction header
    // is followed by their lookup.
    if (!c->factorsOffset[direction]) {
      PJF_FAIL(usn, direction == kPJFHorizontal ? kPJFErrHorizontalWithoutFactors
                                                : kPJFErrVerticalWithoutFactors);
      return;
    }
    PatchCurrentOffset(c, kDirectionOffsetsAt + 2u * direction, usn);
    ProcessPieces(c, direction, usn);
    if (KOLM_FAILED(usn)) return;
  }
}

}  // namespace kolm::pjf

extern "C" {

// Returns what the framework reports for storing the table, or 0 after a failure. Since storing is
// the last step that can fail, an error in the input leaves the font's table as it was.
uint8_t AddJustificationFromFile(const KolmFSSpec* file, KmemHandle font, uint8_t namesAllowed,
                                 USNBlock* usn) {
  using namespace kolm::pjf;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!font) {
    PJF_FAIL(usn, kPJFErrInternal);
    return 0;
  }
  char* text = kolm::prs::CallCallee(kTokenizer, usn,
                                     [&] { return PRSReadFileIntoBuffer(file, 1, 1, usn); });
  if (!text) return 0;
  PJFContext* c = NewPJFContext(font, namesAllowed, text, usn);
  if (!c) {
    kolm::ScratchUSN scratch;
    // The context couldn't be made, so the text still belongs to this function.
    KmemDisposePtr(text, &scratch);
    return 0;
  }
  BuildJustAnalysis(c, usn);
  {
    kolm::ScratchUSN scratch;
    KmemDisposePtr(c->text, &scratch);
    // The text is no longer needed once the analysis exists. Both pointers are cleared so that
    // DisposePJFContext doesn't dispose of it again.
    c->text = nullptr;
    c->cursor = nullptr;
  }
  // Needs no check before it, as it returns at once when the analysis has failed.
  MakeJustTable(c, usn);
  uint8_t stored = 0;
  if (!KOLM_FAILED(usn)) {
    kolm::OwnedHandle table(kolm::prs::CallCallee(
        kTableBuilder, usn, [&] { return FTBConvertToHandle(c->output, usn); }));
    if (table) {
      c->output = nullptr;  // the conversion consumed the buffer
      stored = kolm::prs::CallCallee(kFramework, usn, [&] {
        return KolmSetFontTable(font, 0, kolm::tag::just, SizeOf(table), *table.get(), nullptr,
                                usn);
      });
    }
  }
  // Reached after success and failure alike; it releases the analysis, the name lists and an
  // output that wasn't converted.
  DisposePJFContext(c);
  return KOLM_FAILED(usn) ? 0 : stored;
}

}  // extern "C"
