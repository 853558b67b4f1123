// 'glyf': glyph bytes, part counts through nested composites, simple-glyph decoding and
// re-encoding, component arguments and bounds. Glyph data is read only within its block.
#include <algorithm>
#include <cstring>
#include <vector>

#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmGLYF.h"

// Turns the bytes of a glyph record into points, contours and components, and points back into
// bytes. The functions in kolm::outline work on plain byte views and answer with a code, a flag or
// a text, while the Kolm functions at the end fetch a glyph or memory block, call them and report
// through the USNBlock. Those that take a USNBlock do nothing more once it holds a failure. A
// simple glyph has to be read in stored order, with end points, instructions, flags, all x and
// then all y, because the flags decide how many bytes the coordinates take.
KOLM_SOURCE_FILE("Sources/GlyphoraGLYF");

namespace kolm::outline {

// Expands the packed flags to one entry per point. A flag with kRepeat is followed by a byte
// counting its further copies, so a count byte of 3 yields four equal entries. On false the cursor
// has failed as well, so a caller may test either.
bool ReadPointFlags(Cursor& cursor, uint32_t pointCount, RepeatPastEnd rule, std::vector<uint8_t>& flags) {
  flags.clear();
  flags.reserve(pointCount);
  // The flags are read from the rest of the data at once, and the cursor moved past them once.
  const size_t start = cursor.position();
  // Taking all the remaining bytes moves the cursor to the end; the Seek at the bottom puts it
  // back just after the flags used.
  const ByteView rest = cursor.Bytes(cursor.remaining());
  const uint8_t* data = rest.data();
  const size_t size = rest.size();
  size_t at = 0;
  bool ok = true;
  while (flags.size() < pointCount) {
    if (at >= size) {
      ok = false;
      break;
    }
    const uint8_t flag = data[at++];
    size_t copies = 1;
    if (flag & kRepeat) {
      if (at >= size) {
        flags.push_back(flag);
        ok = false;
        break;
      }
      copies += data[at++];
    }
    // With 10 points, 8 flags read and 5 copies due, only 2 fit: kFails rejects the data, kStops
    // cuts the run to 2. The subtraction cannot go below zero because the loop runs only while
    // flags are lacking.
    if (copies > pointCount - flags.size()) {
      if (rule == RepeatPastEnd::kFails) {
        ok = false;
        break;
      }
      copies = pointCount - flags.size();
    }
    // The copies keep their kRepeat bit, so later users must mask out the bits they want.
    flags.insert(flags.end(), copies, flag);
  }
  if (!ok) {
    cursor.Skip(size_t(-1));  // the data ended (or broke the rule) here: the cursor fails
    return false;
  }
  cursor.Seek(start + at);
  return true;
}

// Reads one axis, with the bits of that axis passed in. With shortBit set, one byte gives the size
// of the step and the other bit its sign, set meaning plus. With shortBit clear, the other bit
// means no step and no bytes; if it is clear too, a 16-bit step follows. A null out only moves the
// cursor and checks the length. Nothing is returned, so the caller must test cursor.ok().
void ReadCoordinates(Cursor& cursor, const std::vector<uint8_t>& flags, uint8_t shortBit,
                     uint8_t sameOrPositiveBit, int16_t* out) {
  // The bytes the flags call for, checked once; data too short is read value by value so that
  // what it holds is still written.
  size_t needed = 0;
  for (uint8_t flag : flags) needed += (flag & shortBit) ? 1 : (flag & sameOrPositiveBit) ? 0 : 2;
  uint16_t value = 0;  // running sums wrap in 16 bits
  if (cursor.ok() && cursor.remaining() >= needed) {
    const uint8_t* p = cursor.Bytes(needed).data();
    for (size_t i = 0; i < flags.size(); ++i) {
      const uint8_t flag = flags[i];
      if (flag & shortBit) {
        const uint8_t delta = *p++;
        // Unsigned arithmetic gives negative values by wrapping: 0 minus 5 is 65531, which is
        // stored as -5.
        value = static_cast<uint16_t>((flag & sameOrPositiveBit) ? value + delta : value - delta);
      } else if (!(flag & sameOrPositiveBit)) {
        // A signed step needs no special case: adding 0xFFFF modulo 65536 is the same as
        // subtracting 1.
        value = static_cast<uint16_t>(value + LoadU16(p));
        p += 2;
      }
      if (out) out[i] = static_cast<int16_t>(value);
    }
    return;
  }
  for (size_t i = 0; i < flags.size() && cursor.ok(); ++i) {
    const uint8_t flag = flags[i];
    if (flag & shortBit) {
      const uint8_t delta = cursor.U8();
      value = static_cast<uint16_t>((flag & sameOrPositiveBit) ? value + delta : value - delta);
    } else if (!(flag & sameOrPositiveBit)) {
      value = static_cast<uint16_t>(value + cursor.U16());
    }
    if (out) out[i] = static_cast<int16_t>(value);
  }
}

// The arguments are kept as raw unsigned values here; ReadComponents decides on their sign, which
// depends on the flags. On false the fields may be only partly read.
bool ReadComponentRecord(Cursor& cursor, ComponentRecordFields& out) {
  out = ComponentRecordFields();
  out.flags = cursor.U16();
  out.glyph = cursor.U16();
  if (out.flags & kArgsAreWords) {
    out.argument1 = cursor.U16();
    out.argument2 = cursor.U16();
  } else {
    out.argument1 = cursor.U8();
    out.argument2 = cursor.U8();
  }
  // If several scale bits are set, the largest form wins. KolmGetTTComponentSizeFromFlags tests in
  // the same order, and the two must agree or the sizes will not match the records.
  out.scaleCount = (out.flags & kTwoByTwo) ? 4 : (out.flags & kXYScale) ? 2 : (out.flags & kOneScale) ? 1 : 0;
  for (uint8_t i = 0; i < out.scaleCount; ++i) out.scales[i] = cursor.S16();
  return cursor.ok();
}

// Returns null when no fault is found, and a phrase for a message otherwise. An empty glyph is
// valid and has no header to check.
const char* GlyphDataFault(ByteView glyph) {
  if (glyph.empty()) return nullptr;
  Cursor c(glyph);
  const int16_t contourCount = c.S16();
  c.Skip(8);  // bounding box
  if (!c.ok()) return "shorter than its 10-byte header";
  if (contourCount > 0) {
    uint32_t pointCount = 0;
    for (int16_t i = 0; i < contourCount; ++i) {
      // The highest end point sets the number of points, whatever the order of the contours. The
      // sum is made in 32 bits so that 65535 gives 65536 and not 0.
      pointCount = std::max<uint32_t>(pointCount, uint32_t(c.U16()) + 1);
    }
    if (!c.ok()) return "too short for the end points of its contours";
    c.Skip(c.U16());
    if (!c.ok()) return "too short for its instructions";
    std::vector<uint8_t> flags;
    // A run of flags past the last point is cut short here, while DecodeSimpleGlyph refuses it, so
    // data that passes this check can still fail to decode.
    if (!ReadPointFlags(c, pointCount, RepeatPastEnd::kStops, flags)) {
      return "too short for the flags of its points";
    }
    ReadCoordinates(c, flags, kXShort, kXSameOrPositive, nullptr);
    ReadCoordinates(c, flags, kYShort, kYSameOrPositive, nullptr);
    return c.ok() ? nullptr : "too short for the coordinates of its points";
  }
  // Any negative count is walked as a composite below, whereas ReadComponents accepts only -1.
  if (contourCount == 0) return nullptr;
  ComponentRecordFields component;
  bool instructed = false;
  // Each record takes at least six bytes, so the loop ends with the data even if kMoreComponents
  // is set throughout. The instructions follow the last record once, so their flag is gathered
  // from all the records.
  do {
    if (!ReadComponentRecord(c, component)) return "too short for its components";
    instructed = instructed || (component.flags & kHasInstructions) != 0;
  } while (component.flags & kMoreComponents);
  if (instructed) {
    c.Skip(c.U16());
    if (!c.ok()) return "too short for its instructions";
  }
  return nullptr;
}

// On success there is one flag, one x and one y per point, and at least one point.
// out.instructions is a view into the given bytes, not a copy, so those bytes must outlive its
// use. On failure out may be partly filled.
int32_t DecodeSimpleGlyph(ByteView glyph, SimpleGlyph& out) {
  Cursor c(glyph);
  out.endPoints.clear();
  out.instructions = ByteView();
  out.flags.clear();
  out.x.clear();
  out.y.clear();
  out.contourCount = c.S16();
  c.Skip(8);  // bounding box
  if (!c.ok() || out.contourCount <= 0) return kErrBadGlyf;
  uint32_t pointCount = 0;
  out.endPoints.resize(size_t(out.contourCount));
  for (uint16_t& endPoint : out.endPoints) {
    endPoint = c.U16();
    pointCount = std::max<uint32_t>(pointCount, uint32_t(endPoint) + 1);
  }
  out.instructions = c.Bytes(c.U16());
  if (!c.ok() || !ReadPointFlags(c, pointCount, RepeatPastEnd::kFails, out.flags)) return kErrBadGlyf;
  // Sized before the reads because ReadCoordinates writes one value per flag through a bare
  // pointer.
  out.x.resize(pointCount);
  out.y.resize(pointCount);
  ReadCoordinates(c, out.flags, kXShort, kXSameOrPositive, out.x.data());
  ReadCoordinates(c, out.flags, kYShort, kYSameOrPositive, out.y.data());
  return c.ok() ? 0 : kErrBadGlyf;
}

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// One coordinate delta: its flag bits and the bytes it needs.
void EncodeDelta(int16_t delta, bool first, uint8_t shortBit, uint8_t sameOrPositiveBit,
                 uint8_t& flag, std::vector<uint8_t>& bytes) {
  // A zero step costs no bytes except at the first point, where it is written as a short positive
  // 0. Steps from -255 to 255 otherwise take one byte, with the sign in the flag; -300 takes two,
  // 0xFE 0xD4.
  if (delta == 0 && !first) {
    flag |= sameOrPositiveBit;
  } else if (delta >= -255 && delta <= -1) {
    flag |= shortBit;
    bytes.push_back(uint8_t(-delta));
  } else if (delta >= 0 && delta <= 255) {
    flag |= shortBit | sameOrPositiveBit;
    bytes.push_back(uint8_t(delta));
  } else {
    PutU16(bytes, static_cast<uint16_t>(delta));
  }
}

}  // namespace

// Writes the layout that DecodeSimpleGlyph reads, with the bounding box worked out from the
// points. Each point gets a flag byte of its own, since kRepeat is masked off and no runs are
// formed. x and y must hold at least as many entries as flags.
std::vector<uint8_t> EncodeSimpleGlyph(const SimpleGlyph& glyph) {
  const size_t pointCount = glyph.flags.size();
  int16_t xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x7FFF, yMax = -0x7FFF;
  std::vector<uint8_t> flags(pointCount), xBytes, yBytes;
  int16_t previousX = 0, previousY = 0;
  for (size_t i = 0; i < pointCount; ++i) {
    const int16_t x = glyph.x[i], y = glyph.y[i];
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
    // The overlap bit is kept with the on-curve bit so that a re-encoded glyph loses nothing.
    uint8_t flag = glyph.flags[i] & (kOnCurve | kOverlapSimple);
    // The step may wrap in 16 bits, and the reader's sums wrap back: from -30000 to 30000 is
    // 60000, stored as -5536, and -30000 minus 5536 wraps to 30000.
    EncodeDelta(static_cast<int16_t>(x - previousX), i == 0, kXShort, kXSameOrPositive, flag,
                xBytes);
    EncodeDelta(static_cast<int16_t>(y - previousY), i == 0, kYShort, kYSameOrPositive, flag,
                yBytes);
    flags[i] = flag;
    previousX = x;
    previousY = y;
  }

  std::vector<uint8_t> out;
  PutU16(out, static_cast<uint16_t>(glyph.contourCount));
  for (int16_t v : {xMin, yMin, xMax, yMax}) PutU16(out, static_cast<uint16_t>(v));
  for (uint16_t endPoint : glyph.endPoints) PutU16(out, endPoint);
  PutU16(out, static_cast<uint16_t>(glyph.instructions.size()));
  out.insert(out.end(), glyph.instructions.data(),
             glyph.instructions.data() + glyph.instructions.size());
  out.insert(out.end(), flags.begin(), flags.end());
  out.insert(out.end(), xBytes.begin(), xBytes.end());
  out.insert(out.end(), yBytes.begin(), yBytes.end());
  // Pads the record to an even length; DecodeSimpleGlyph does not look at bytes after the y
  // values.
  if (out.size() & 1) out.push_back(0);
  return out;
}

// Fails for everything but a contour count of -1, so simple and empty glyphs give kErrBadGlyf. On
// a later failure out keeps the components read so far.
int32_t ReadComponents(ByteView glyph, std::vector<Component>& out) {
  out.clear();
  int16_t contourCount = 0;
  if (!glyph.S16(0, contourCount) || contourCount != -1 || glyph.size() < kGlyphHeaderSize)
    return kErrBadGlyf;
  Cursor cursor(glyph, kGlyphHeaderSize);
  for (;;) {
    ComponentRecordFields record;
    if (!ReadComponentRecord(cursor, record)) return kErrBadGlyf;
    Component component;
    component.flags = record.flags;
    component.glyph = record.glyph;
    // A single byte is signed only when it is an offset: 0xFE is -2 as an offset but 254 as a
    // point number.
    if (record.flags & kArgsAreWords) {
      component.first = int16_t(record.argument1);
      component.second = int16_t(record.argument2);
    } else if (record.flags & kArgsAreXY) {
      component.first = int8_t(record.argument1);
      component.second = int8_t(record.argument2);
    } else {
      // Point numbers are unsigned.
      component.first = int16_t(record.argument1);
      component.second = int16_t(record.argument2);
    }
    // The scales go to the diagonal, entries 0 and 3, unless all four are given. Entries the
    // record does not supply keep the values a Component starts with.
    int16_t* m = component.transform;
    if (record.scaleCount == 4) {
      for (int i = 0; i < 4; ++i) m[i] = record.scales[i];
    } else if (record.scaleCount == 2) {
      m[0] = record.scales[0];
      m[3] = record.scales[1];
    } else if (record.scaleCount == 1) {
      m[0] = m[3] = record.scales[0];
    }
    out.push_back(component);
    if (!(record.flags & kMoreComponents)) return 0;
  }
}

}  // namespace kolm::outline

namespace {

using namespace kolm::outline;

// Nested composites are followed to this depth, and at most this many glyphs are visited for
// one count, so that a composite that names itself, or a fan of huge nestings, fails (-29)
// instead of exhausting the stack or running for ever.
constexpr uint32_t kMaxComponentDepth = 32;
// Depth alone does not bound the work: 32 levels with two components each would already lead to
// 2^32 visits at the bottom.
constexpr uint32_t kMaxGlyphVisits = 1u << 20;

// Serves one count only: the depth and the number of visits build up across the whole recursion
// and are never reset.
class PartCounter {
 public:
  PartCounter(KmemHandle font, USNBlock* usn) : font_(font), usn_(usn) {}

  uint32_t depth() const { return depth_; }

  // The caller must pass totals that start at zero, because a composite adds to them. components
  // receives only the glyph's direct components: two components, one of them a composite of three,
  // give 2, while depth() becomes 2 if the innermost glyphs are not all empty.
  bool Count(uint16_t glyph, uint32_t level, uint64_t& points, uint64_t& contours,
             uint32_t& components) {
    if (level > kMaxComponentDepth || ++visits_ > kMaxGlyphVisits) {
      KOLM_FAIL_EXTRA(usn_, kErrBadGlyf, "(components nested too deeply)");
      return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadGlyph(font_, glyph, bytes, usn_)) return false;
    if (bytes.empty()) return true;  // an empty glyph adds nothing, not even depth
    depth_ = std::max(depth_, level);
    kolm::ByteView data(bytes.data(), bytes.size());
    int16_t contourCount = 0;
    if (bytes.size() < kGlyphHeaderSize || !data.S16(0, contourCount)) {
      KOLM_FAIL(usn_, kErrBadGlyf);
      return false;
    }
    if (contourCount > 0) return CountSimple(data, contourCount, points, contours);
    // A count of 0, or a negative one other than -1, adds no parts, though its level has already
    // counted towards the depth.
    if (contourCount == -1) return CountComposite(data, level, points, contours, components);
    return true;
  }

 private:
  // Only the end points are needed: contours ending at 3 and 7 make 8 points. Flags and
  // coordinates are not checked here.
  bool CountSimple(kolm::ByteView data, int16_t contourCount, uint64_t& points,
                   uint64_t& contours) {
    uint32_t pointCount = 0;
    for (int16_t i = 0; i < contourCount; ++i) {
      uint16_t endPoint = 0;
      if (!data.U16(kGlyphHeaderSize + 2 * size_t(i), endPoint)) {
        KOLM_FAIL(usn_, kErrBadGlyf);
        return false;
      }
      pointCount = std::max<uint32_t>(pointCount, uint32_t(endPoint) + 1);
    }
    points = pointCount;
    contours = uint64_t(contourCount);
    return true;
  }

  bool CountComposite(kolm::ByteView data, uint32_t level, uint64_t& points, uint64_t& contours,
                      uint32_t& components) {
    std::vector<Component> list;
    if (int32_t code = ReadComponents(data, list)) {
      KOLM_FAIL(usn_, code);
      return false;
    }
    components = static_cast<uint32_t>(list.size());
    for (const Component& component : list) {
      uint64_t subPoints = 0, subContours = 0;
      uint32_t subComponents = 0;
      // The nested component count is dropped on purpose of the interface: only points and
      // contours are summed through the levels.
      if (!Count(component.glyph, level + 1, subPoints, subContours, subComponents)) return false;
      // The sums are 64 bits wide because 2^20 visits of up to 65536 points each can reach 2^36;
      // Clamp32 limits them at the end.
      points += subPoints;
      contours += subContours;
    }
    return true;
  }

  KmemHandle font_;
  USNBlock* usn_;
  uint32_t depth_ = 0;
  uint32_t visits_ = 0;
};

uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// The bytes of a glyph-data block; null data is not a simple glyph.
bool GlyphDataView(const void* glyphData, kolm::ByteView& view, USNBlock* usn) {
  if (!glyphData) {
    KOLM_FAIL(usn, kErrBadGlyf);
    return false;
  }
  // The length comes from the memory block itself, so glyphData must be the start of a Kmem block
  // and not a pointer into one.
  uint32_t size = KmemGetPtrSize(glyphData, usn);
  if (KOLM_FAILED(usn)) return false;
  view = kolm::ByteView(glyphData, size);
  return true;
}

bool DecodeGlyphData(const void* glyphData, SimpleGlyph& glyph, USNBlock* usn) {
  kolm::ByteView view;
  if (!GlyphDataView(glyphData, view, usn)) return false;
  if (int32_t code = DecodeSimpleGlyph(view, glyph)) {
    KOLM_FAIL(usn, code);
    return false;
  }
  return true;
}

// The shift is done on an unsigned value because shifting a negative signed one left was undefined
// before C++20; -1 becomes 0xFFFF0000.
KolmFixed ToFixed(int16_t v) { return static_cast<KolmFixed>(uint32_t(int32_t(v)) << 16); }

// 16.16 rounded to the nearest integer (halves up), kept in 16 bits as the glyph stores it.
int16_t FromFixed(int32_t v) { return static_cast<int16_t>((int64_t(v) + 0x8000) >> 16); }

}  // namespace

// Null is also the answer for an empty glyph, with no failure set, so the caller must look at usn
// to tell the two apart. A block that is returned belongs to the caller.
KmemPtr KolmGetTTGlyphData(KmemHandle font, uint16_t glyph, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!ReadGlyph(font, glyph, bytes, usn) || bytes.empty()) return nullptr;
  KmemPtr data = KmemNewPtr(static_cast<uint32_t>(bytes.size()), usn);
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  return data;
}

uint32_t KolmCountTTGlyphParts(KmemHandle font, uint16_t glyph, uint32_t* points,
                               uint32_t* contours, uint32_t* components, USNBlock* usn) {
  uint64_t pointCount = 0, contourCount = 0;
  uint32_t componentCount = 0;
  // Cleared before the failure test, so the outputs are defined on every return. A result of 0 may
  // mean a failure or a glyph without nesting; usn tells which.
  if (points) *points = 0;
  if (contours) *contours = 0;
  if (components) *components = 0;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  PartCounter counter(font, usn);
  if (!counter.Count(glyph, 0, pointCount, contourCount, componentCount)) return 0;
  if (points) *points = Clamp32(pointCount);
  if (contours) *contours = Clamp32(contourCount);
  if (components) *components = componentCount;
  return counter.depth();
}

// The block holds a 32-bit count and then x and y of each point as 16.16 values, so point 1 has
// its x at offset 12 and its y at 16. KolmMergeGLYFCoords takes the same layout.
KmemPtr KolmExtractGLYFCoords(const void* glyphData, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  SimpleGlyph glyph;
  if (!DecodeGlyphData(glyphData, glyph, usn)) return nullptr;
  const uint32_t count = static_cast<uint32_t>(glyph.x.size());
  // A decoded glyph has at most 65536 points, so the size stays at or below 524292 and cannot
  // overflow.
  KmemPtr block = KmemNewPtr(4 + 8 * count, usn);
  if (!block) return nullptr;
  kolm::StoreU32(block, count);
  for (uint32_t i = 0; i < count; ++i) {
    kolm::StoreU32(block + 4 + 8 * i, uint32_t(ToFixed(glyph.x[i])));
    kolm::StoreU32(block + 8 + 8 * i, uint32_t(ToFixed(glyph.y[i])));
  }
  return block;
}

// Each point takes 14 bytes after the 32-bit count: x and y as 16.16, the index of its contour,
// and a 16-bit on-curve mark.
KmemPtr KolmExtractGLYFPoints(const void* glyphData, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  SimpleGlyph glyph;
  if (!DecodeGlyphData(glyphData, glyph, usn)) return nullptr;
  const uint32_t count = static_cast<uint32_t>(glyph.x.size());
  KmemPtr block = KmemNewPtr(4 + 14 * count, usn);
  if (!block) return nullptr;
  kolm::StoreU32(block, count);
  uint32_t contour = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* point = block + 4 + 14 * i;
    kolm::StoreU32(point, uint32_t(ToFixed(glyph.x[i])));
    kolm::StoreU32(point + 4, uint32_t(ToFixed(glyph.y[i])));
    kolm::StoreU32(point + 8, contour);
    kolm::StoreU16(point + 12, glyph.flags[i] & kOnCurve);
    // Moves on after the point is stored, because an end point still belongs to its contour: with
    // end points 3 and 7, points 0 to 3 get contour 0 and points 4 to 7 get contour 1.
    if (contour < glyph.endPoints.size() && i == glyph.endPoints[contour]) ++contour;
  }
  return block;
}

// Replaces only the positions: end points, instructions and the on-curve and overlap bits stay,
// and the record is encoded anew, so its size can change. The handle's contents are left alone
// until everything has been checked and encoded.
void KolmMergeGLYFCoords(KmemHandle glyphData, const void* coordinates, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  uint32_t glyphSize = KmemGetHandleSize(glyphData, usn);
  if (KOLM_FAILED(usn)) return;
  SimpleGlyph glyph;
  if (int32_t code = DecodeSimpleGlyph(kolm::ByteView(*glyphData, glyphSize), glyph)) {
    KOLM_FAIL(usn, code);
    return;
  }
  kolm::ByteView coords;
  if (!GlyphDataView(coordinates, coords, usn)) return;
  uint32_t count = 0;
  // The count must be tested against the glyph before it is used for the length, and it bounds
  // both the loop and the writes below.
  if (!coords.U32(0, count) || count != glyph.x.size() || !coords.Has(4, size_t(count) * 8)) {
    KOLM_FAIL_EXTRA(usn, kErrBadGlyf, "(the coordinates do not match the glyph's points)");
    return;
  }
  kolm::Cursor point(coords, 4);  // every point proved inside above
  for (uint32_t i = 0; i < count; ++i) {
    // Both reads move the same cursor, so x must come before y. The value 0x18000, which is 1.5,
    // rounds to 2, and -1.5 rounds to -1.
    glyph.x[i] = FromFixed(point.S32());
    glyph.y[i] = FromFixed(point.S32());
  }
  // Encoded before the resize: the instructions are still read from the old bytes.
  std::vector<uint8_t> encoded = EncodeSimpleGlyph(glyph);
  KmemSetHandleSize(glyphData, static_cast<uint32_t>(encoded.size()), usn);
  if (KOLM_FAILED(usn)) return;
  // The handle is dereferenced again because the resize may have moved the block.
  std::memcpy(*glyphData, encoded.data(), encoded.size());
}

void KolmGetTTComponentDeltas(KmemHandle font, uint16_t glyph, uint32_t componentIndex,
                              int16_t* firstArgument, int16_t* secondArgument, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!ReadGlyph(font, glyph, bytes, usn)) return;
  std::vector<Component> list;
  int32_t code = ReadComponents(kolm::ByteView(bytes.data(), bytes.size()), list);
  // componentIndex counts from 0. A simple or empty glyph has already failed in ReadComponents,
  // and the outputs are written only on success.
  if (!code && componentIndex >= list.size()) code = kErrBadGlyf;
  if (code) {
    KOLM_FAIL(usn, code);
    return;
  }
  if (firstArgument) *firstArgument = list[componentIndex].first;
  if (secondArgument) *secondArgument = list[componentIndex].second;
}

// Gives the bytes one component record takes, where the head is the flags and the glyph number.
// Word arguments and an x and y scale with the head make 4 + 4 + 4 = 12.
uint32_t KolmGetTTComponentSizeFromFlags(uint16_t flags, uint8_t includeHead) {
  uint32_t size = includeHead ? 4 : 0;
  size += (flags & kKolmComponentArgsAreWords) ? 4 : 2;
  if (flags & kKolmComponentHasTwoByTwo)
    size += 8;
  else if (flags & kKolmComponentHasXYScale)
    size += 4;
  else if (flags & kKolmComponentHasScale)
    size += 2;
  return size;
}

// Takes the box stored in the glyph's header and does not work it out from the points. An empty
// glyph has a box of zeros, so its result is just the offsets, given twice.
void KolmGetTTGlyphBounds(KmemHandle font, uint16_t glyph, int16_t xOffset, int16_t yOffset,
                          int16_t bounds[4], USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!ReadGlyph(font, glyph, bytes, usn)) return;
  int16_t box[4] = {0, 0, 0, 0};
  if (!bytes.empty()) {
    kolm::ByteView data(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) {
      // The four values follow the contour count in the order xMin, yMin, xMax, yMax, as
      // EncodeSimpleGlyph writes them.
      if (!data.S16(2 + 2 * size_t(i), box[i])) {
        KOLM_FAIL(usn, kErrBadGlyf);
        return;
      }
    }
  }
  // Tested only after the glyph is read, so a call without bounds still reports a bad glyph.
  if (!bounds) return;
  bounds[0] = static_cast<int16_t>(box[0] + xOffset);
  bounds[1] = static_cast<int16_t>(box[1] + yOffset);
  bounds[2] = static_cast<int16_t>(box[2] + xOffset);
  bounds[3] = static_cast<int16_t>(box[3] + yOffset);
}
