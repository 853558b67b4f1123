// The glyph outline decoder. Every read stays inside the glyph's data and every write inside the
// point count; a glyph whose data runs out is reported and not decoded further.
#include "GlyphOutline.h"

#include <algorithm>
#include <vector>

#include "KolmReader.h"
#include "KolmTags.h"
#include "Report.h"
#include "SupportRoutines.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr size_t kIndexToLocFormatOffset = 50;
constexpr size_t kGlyphHeaderSize = 10;

enum SimpleFlag : uint8_t {
  kOnCurve = 0x01,
  kXShort = 0x02,
  kYShort = 0x04,
  kRepeat = 0x08,
  kXSameOrPositive = 0x10,
  kYSameOrPositive = 0x20,
};

constexpr KolmFixed kFixedOne = 0x00010000;

bool HasTable(KmemHandle font, uint32_t tableTag) {
  USNBlock usn;
  ClearUSN(&usn);
  return KolmFindFontTable(font, tableTag, nullptr, nullptr, &usn) != 0;
}

// A bitmap-only font, asked without reporting: the probe's own findings belong to the tests
// that run it once, not to every glyph decoded.
bool QuietlySbitOnly(KmemHandle font) {
  for (uint32_t outline : {tag::glyf, tag::head, tag::hhea, tag::hmtx, tag::loca}) {
    if (HasTable(font, outline)) return false;
  }
  return HasTable(font, tag::bloc) && HasTable(font, tag::bdat) && HasTable(font, tag::bhed);
}

// A reading position in the glyph's data; a read past the end fails and stays failed.
class GlyphCursor {
 public:
  explicit GlyphCursor(kolm::ByteView data) : data_(data) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  uint8_t U8() {
    uint8_t v = 0;
    Advance(data_.U8(at_, v), 1);
    return v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    Advance(data_.U16(at_, v), 2);
    return v;
  }
  void Copy(uint8_t* out, size_t count) {
    if (out != nullptr) Advance(data_.Bytes(at_, out, count), count);
    else Advance(data_.Has(at_, count), count);
  }

 private:
  void Advance(bool read, size_t count) {
    if (read && ok_) at_ += count;
    else ok_ = false;
  }
  kolm::ByteView data_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Absolute coordinates of one axis; each value is written when the output is wanted.
void DecodeAxis(GlyphCursor& cursor, const std::vector<uint8_t>& flags, uint8_t shortBit,
                uint8_t sameOrPositiveBit, int16_t* out) {
  uint16_t value = 0;
  for (size_t i = 0; i < flags.size() && cursor.ok(); ++i) {
    const uint8_t flag = flags[i];
    if (flag & shortBit) {
      const uint8_t delta = cursor.U8();
      value = (flag & sameOrPositiveBit) ? uint16_t(value + delta) : uint16_t(value - delta);
    } else if (!(flag & sameOrPositiveBit)) {
      value = uint16_t(value + cursor.U16());
    }
    if (out != nullptr) out[i] = static_cast<int16_t>(value);
  }
}

// A simple glyph's end points, instructions and points; the point count, or -1 when the data ran
// out.
int32_t DecodeSimple(GlyphCursor& cursor, int16_t contours, const GlyphOutlineOut& out) {
  if (out.componentCount != nullptr) *out.componentCount = 0;
  uint16_t lastEnd = 0;
  for (int16_t c = 0; c < contours; ++c) {
    lastEnd = cursor.U16();
    if (out.endPoints != nullptr) out.endPoints[c] = lastEnd;
  }
  const uint16_t instructionLength = cursor.U16();
  if (!cursor.ok()) return -1;
  if (out.instructionLength != nullptr) *out.instructionLength = instructionLength;
  cursor.Copy(instructionLength != 0 ? out.instructions : nullptr, instructionLength);
  if (!cursor.ok()) return -1;
  const int32_t points = int32_t(static_cast<int16_t>(lastEnd)) + 1;
  if (points <= 0 || (out.onCurve == nullptr && out.x == nullptr && out.y == nullptr)) {
    return points;
  }
  std::vector<uint8_t> flags;
  flags.reserve(size_t(points));
  while (flags.size() < size_t(points) && cursor.ok()) {
    const uint8_t flag = cursor.U8();
    flags.push_back(flag);
    if ((flag & kRepeat) && cursor.ok()) {
      for (uint8_t n = cursor.U8(); n > 0 && flags.size() < size_t(points); --n) flags.push_back(flag);
    }
  }
  if (!cursor.ok()) return -1;
  if (out.onCurve != nullptr) {
    for (size_t i = 0; i < flags.size(); ++i) out.onCurve[i] = flags[i] & kOnCurve;
  }
  DecodeAxis(cursor, flags, kXShort, kXSameOrPositive, out.x);
  if (out.y != nullptr) DecodeAxis(cursor, flags, kYShort, kYSameOrPositive, out.y);
  return cursor.ok() ? points : -1;
}

// A composite glyph's component records and instructions; false when the data ran out.
bool DecodeComposite(GlyphCursor& cursor, const GlyphOutlineOut& out) {
  uint16_t count = 0;
  uint16_t flags = 0;
  do {
    ComponentRecord record;
    flags = cursor.U16();
    const uint16_t glyphIndex = cursor.U16();
    if (flags & kArgsAreWords) {
      record.argument1 = cursor.U16();
      record.argument2 = cursor.U16();
    } else if (flags & kArgsAreXY) {
      record.argument1 = uint16_t(int16_t(int8_t(cursor.U8())));
      record.argument2 = uint16_t(int16_t(int8_t(cursor.U8())));
    } else {
      record.argument1 = cursor.U8();
      record.argument2 = cursor.U8();
    }
    if (flags & (kOneScale | kXYScale | kTwoByTwo)) {
      record.hasScale = 1;
      for (int i = 0; i < 3; ++i) record.matrix[i][i] = kFixedOne;
      // 2.14 to 16.16
      auto scale = [&cursor] { return KolmFixed(int16_t(cursor.U16())) * 4; };
      record.matrix[0][0] = scale();
      if (flags & kTwoByTwo) {
        record.matrix[0][1] = scale();
        record.matrix[1][0] = scale();
        record.matrix[1][1] = scale();
      } else if (flags & kXYScale) {
        record.matrix[1][1] = scale();
      } else {
        record.matrix[1][1] = record.matrix[0][0];
      }
    }
    if (!cursor.ok()) return false;
    record.glyphNumber = uint16_t(glyphIndex + 1);
    record.flags = flags;
    record.argsAreXY = (flags & kArgsAreXY) ? 1 : 0;
    record.roundXYToGrid = (flags & kRoundXYToGrid) ? 1 : 0;
    record.useMyMetrics = (flags & kUseMyMetrics) ? 1 : 0;
    if (out.components != nullptr) out.components[count] = record;
    ++count;
  } while ((flags & kMoreComponents) && count < UINT16_MAX);
  if (out.componentCount != nullptr) *out.componentCount = count;
  const uint16_t instructionLength = (flags & kHasInstructions) ? cursor.U16() : 0;
  if (!cursor.ok()) return false;
  if (out.instructionLength != nullptr) *out.instructionLength = instructionLength;
  cursor.Copy(instructionLength != 0 ? out.instructions : nullptr, instructionLength);
  return cursor.ok();
}

}  // namespace

namespace {

// Where the glyph's data starts in 'glyf' and its length, with ReadGlyphData's results.
int32_t LocateGlyphData(KmemHandle font, uint32_t glyphNumber, uint32_t& start, USNBlock* usn) {
  if (QuietlySbitOnly(font)) return 0;
  ClearUSN(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (glyphNumber < 1 || glyphNumber > glyphCount) return -1;
  uint8_t field[8];
  ClearUSN(usn);
  if (KolmFindFontTableParts(font, tag::head, kIndexToLocFormatOffset, 2, field, nullptr, usn) != 2) {
    ReportMessage(kError, "No 'head' table found in font");
    return 0;
  }
  const bool longOffsets = kolm::LoadU16(field) != 0;
  if (!HasTable(font, tag::loca)) {
    ReportMessage(kError, "No 'loca' table found in font");
    return 0;
  }
  // A 'loca' too short for the glyph gives an empty glyph.
  const uint32_t entrySize = longOffsets ? 4 : 2;
  ClearUSN(usn);
  if (KolmFindFontTableParts(font, tag::loca, (glyphNumber - 1) * entrySize, 2 * entrySize, field,
                             nullptr, usn) != 2 * entrySize) {
    return 0;
  }
  const int64_t first = longOffsets ? kolm::LoadU32(field) : int64_t(kolm::LoadU16(field)) * 2;
  const int64_t end = longOffsets ? kolm::LoadU32(field + 4) : int64_t(kolm::LoadU16(field + 2)) * 2;
  const int64_t length = end - first;
  if (length < 0 || length > INT32_MAX) return -1;
  start = uint32_t(first);
  return int32_t(length);
}

// Copies length bytes of 'glyf' from start; what the table does not hold stays zero.
void CopyGlyphData(KmemHandle font, uint32_t start, int32_t length, uint8_t* buffer, USNBlock* usn) {
  ClearBytes(buffer, length);
  ClearUSN(usn);
  KolmFindFontTableParts(font, tag::glyf, start, uint32_t(length), buffer, nullptr, usn);
}

}  // namespace

int32_t ReadGlyphData(KmemHandle font, uint32_t glyphNumber, uint8_t* buffer, USNBlock* usn) {
  uint32_t start = 0;
  const int32_t length = LocateGlyphData(font, glyphNumber, start, usn);
  if (buffer != nullptr && length > 0) CopyGlyphData(font, start, length, buffer, usn);
  return length;
}

int32_t GetGlyphOutline(KmemHandle font, uint32_t glyphNumber, const GlyphOutlineOut& out, USNBlock* usn) {
  // Located once: the data is copied from where the first look found it.
  uint32_t start = 0;
  const int32_t length = LocateGlyphData(font, glyphNumber, start, usn);
  if (length == 0) {
    if (out.contourCount != nullptr) *out.contourCount = 0;
    if (out.instructionLength != nullptr) *out.instructionLength = 0;
    if (out.componentCount != nullptr) *out.componentCount = 0;
    return 0;
  }
  if (length < 0) return 0;
  // Only what 'glyf' holds is decoded: a damaged 'loca' entry may claim up to 2 GB for every
  // glyph, and a glyph that runs past the table is reported as truncated.
  ClearUSN(usn);
  const uint32_t tableLength = KolmFindFontTable(font, tag::glyf, nullptr, nullptr, usn);
  const int32_t held = start < tableLength ? int32_t(std::min<uint32_t>(uint32_t(length), tableLength - start)) : 0;
  BlockOwner block(NewBlock(size_t(held)));
  if (block == nullptr) return 0;
  CopyGlyphData(font, start, held, block.get(), usn);
  GlyphCursor cursor(kolm::ByteView(block.get(), size_t(held)));
  const int16_t contours = static_cast<int16_t>(cursor.U16());
  GlyphBox box;
  box.xMin = int16_t(cursor.U16());
  box.yMin = int16_t(cursor.U16());
  box.xMax = int16_t(cursor.U16());
  box.yMax = int16_t(cursor.U16());
  auto truncated = [glyphNumber] {
    ReportMessage(kError, "glyph (%d) data is truncated", int(glyphNumber - 1));
    return 0;
  };
  if (!cursor.ok()) return truncated();
  if (out.contourCount != nullptr) *out.contourCount = contours;
  if (out.box != nullptr) *out.box = box;
  if (contours > 0) {
    const int32_t points = DecodeSimple(cursor, contours, out);
    return points < 0 ? truncated() : points;
  }
  if (contours == -1) {
    if (!DecodeComposite(cursor, out)) truncated();
    return 0;
  }
  return 0;
}

int16_t CountGlyphPoints(KmemHandle font, uint32_t glyphNumber, USNBlock* usn) {
  int16_t contours = 0;
  uint16_t components = 0;
  GlyphOutlineOut out;
  out.contourCount = &contours;
  out.componentCount = &components;
  const int32_t points = GetGlyphOutline(font, glyphNumber, out, usn);
  return contours < 0 ? int16_t(components) : int16_t(points);
}

}  // namespace kolmcheck
