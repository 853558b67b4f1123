#include "Tables/GlyphOutline.h"

#include <algorithm>
#include <vector>

#include "KolmCompareErrors.h"
#include "KolmGLYF.h"
#include "KolmGlyphData.h"
#include "KolmInstructions.h"
#include "KolmOwners.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "PlatformStrings.h"

namespace kolmcompare {
namespace {

using kolm::outline::kGlyphHeaderSize;
using kolm::outline::kOnCurve;

constexpr const char* kComponentFlagNames[] = {
    "ARG_1_AND_2_ARE_WORDS", "ARGS_ARE_XY_VALUES", "ROUND_XY_TO_GRID", "WE_HAVE_A_SCALE",
    "(obsolete flag)", "MORE_COMPONENTS", "WE_HAVE_AN_X_AND_Y_SCALE", "WE_HAVE_A_TWO_BY_TWO",
    "WE_HAVE_INSTRUCTIONS", "USE_MY_METRICS", "OVERLAP_COMPOUND"};

// The texts that open the lines of the push instructions belong to the program that decodes
// them (its string list 12009, PUSHB, PUSHW, NPUSHB, NPUSHW); the counted pushes are followed
// by their count and "] ".
constexpr int16_t kPushTextsID = 12009;
const char* const kPushTexts[] = {"PUSHB[] ", "PUSHW[] ", "NPUSHB[", "NPUSHW["};

void SupplyPushTexts() {
  static const bool supplied = [] {
    kolm::platform::RegisterMessageList(
        {kolm::tag::STR_, kPushTextsID, static_cast<uint32_t>(std::size(kPushTexts)), kPushTexts});
    return true;
  }();
  (void)supplied;
}

uint32_t BlockSize(const void* block) {
  return block == nullptr ? 0 : Checked([&](USNBlock* usn) { return KmemGetPtrSize(block, usn); });
}

// The flag byte of each of count points, repeat runs expanded; fewer when the data ends.
std::vector<uint8_t> PointFlags(kolm::Cursor cursor, size_t count) {
  std::vector<uint8_t> flags;
  kolm::outline::ReadPointFlags(cursor, static_cast<uint32_t>(count), kolm::outline::RepeatPastEnd::kStops, flags);
  return flags;
}

void PutInstructions(TTableDumper& out, kolm::ByteView program) {
  uint32_t length = static_cast<uint32_t>(program.size());
  uint32_t count = Checked([&](USNBlock* usn) { return KolmCountInstructions(program.data(), length, usn); });
  out.PutUShortField(1, "Instruction length", static_cast<uint16_t>(length), false);
  out.PutUShortField(1, "Instruction count", static_cast<uint16_t>(count), false);
  SupplyPushTexts();
  // Each glyph's program starts on an empty stack.
  KolmResetStack();
  uint32_t position = 0;
  for (uint32_t k = 0; k < count && position < length; ++k) {
    KolmStr255 text = {};
    uint32_t used = Checked([&](USNBlock* usn) {
      return KolmDecodeInstructions(program.data() + position, length - position, 0, text, usn);
    });
    out.PutIndexedPString(2, static_cast<int32_t>(k), text);
    if (used == 0) break;
    position += used;
  }
}

bool PutSimpleGlyph(TTableDumper& out, KmemPtr data, kolm::ByteView bytes, int16_t contours,
                    bool pointDetails) {
  out.PutText("\tLast point indices", true);
  kolm::Cursor cursor(bytes, kGlyphHeaderSize);
  std::vector<uint16_t> ends;
  for (int16_t i = 0; i < contours; ++i) {
    uint16_t end = cursor.U16();
    if (!cursor.ok()) return false;
    ends.push_back(end);
    out.PutIndexedShort(2, i, end, false);
  }
  uint16_t instructionLength = cursor.U16();
  kolm::ByteView program = cursor.Bytes(instructionLength);
  if (!cursor.ok()) return false;
  PutInstructions(out, program);

  kolm::OwnedPtr coordinates(Checked([&](USNBlock* usn) { return KolmExtractGLYFCoords(data, usn); }));
  kolm::ByteView points(coordinates.get(), BlockSize(coordinates.get()));
  uint32_t count = 0;
  if (!points.U32(0, count)) count = 0;  // a list without its count has no points
  count = static_cast<uint32_t>(std::min<size_t>(count, points.size() < 4 ? 0 : (points.size() - 4) / 8));
  std::vector<uint8_t> flags;
  if (pointDetails) flags = PointFlags(cursor, count);
  out.PutLongField(1, "Points", static_cast<int32_t>(count), false, true);
  out.PutLongField(2, "Contour", 0, false, true);
  size_t contour = 0;
  for (uint32_t i = 0; i < count; ++i) {
    KolmFixed pair[2] = {};
    uint32_t x = 0, y = 0;
    if (!points.U32(4 + 8 * size_t{i}, x) || !points.U32(8 + 8 * size_t{i}, y)) break;  // inside by the count
    pair[0] = static_cast<KolmFixed>(x);
    pair[1] = static_cast<KolmFixed>(y);
    if (pointDetails) {
      uint8_t flag = i < flags.size() ? flags[i] : 0;
      out.PutUShortField(3, "Point index", static_cast<uint16_t>(i), false);
      out.PutBooleanField(4, "Is on curve", (flag & kOnCurve) != 0);
      out.PutUByteField(4, "Flags", flag, true);
      out.PutFixedPointField(4, "Point", pair);
    } else {
      out.PutIndexedFixedPoint(3, static_cast<int32_t>(i), pair);
    }
    if (contour < ends.size() && i == ends[contour]) {
      ++contour;
      if (contour < ends.size()) out.PutLongField(2, "Contour", static_cast<int32_t>(contour), false, true);
    }
  }
  return true;
}

bool PutCompositeGlyph(TTableDumper& out, kolm::ByteView bytes) {
  out.PutLongField(1, "Glyph component", 0, false, true);
  kolm::Cursor cursor(bytes, kGlyphHeaderSize);
  uint16_t flags = 0;
  do {
    flags = cursor.U16();
    uint16_t glyph = cursor.U16();
    if (!cursor.ok()) return false;
    out.PutUShortField(2, "Flags", flags, true);
    for (int bit = 0; bit < static_cast<int>(std::size(kComponentFlagNames)); ++bit) {
      out.PutBooleanField(3, kComponentFlagNames[bit], (flags >> bit) & 1);
    }
    out.PutUShortField(2, "Glyph ID", glyph, false);
    uint16_t first = 0, second = 0;
    if (flags & kKolmComponentArgsAreWords) {
      first = cursor.U16();
      second = cursor.U16();
    } else {
      first = cursor.U8();
      second = cursor.U8();
    }
    if (!cursor.ok()) return false;
    out.PutUShortField(2, "Arg 0", first, false);
    out.PutUShortField(2, "Arg 1", second, false);
    if (flags & kKolmComponentHasScale) {
      int16_t scale = static_cast<int16_t>(cursor.U16());
      if (!cursor.ok()) return false;
      out.PutStringField(2, "Scale", FixedText(scale, 14));  // 2.14
    } else {
      out.PutText("\t\tNo scale", true);
      if (flags & kKolmComponentHasXYScale) cursor.Skip(4);
      if (flags & kKolmComponentHasTwoByTwo) cursor.Skip(8);
    }
  } while ((flags & kKolmComponentMoreComponents) && cursor.ok());
  return cursor.ok();
}

}  // namespace

bool PutGlyphData(TTableDumper& out, KmemPtr data, bool pointDetails) {
  kolm::ByteView bytes(data, BlockSize(data));
  int16_t contours = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  if (!bytes.S16(0, contours) || !bytes.S16(2, xMin) || !bytes.S16(4, yMin) || !bytes.S16(6, xMax) ||
      !bytes.S16(8, yMax)) {
    out.PutText("\tNo glyph data", true);
    return bytes.size() == 0;
  }
  out.PutShortField(1, "# contours", contours, false);
  out.PutShortField(1, "Bounds xMin", xMin, false);
  out.PutShortField(1, "Bounds xMax", xMax, false);
  out.PutShortField(1, "Bounds yMin", yMin, false);
  out.PutShortField(1, "Bounds yMax", yMax, false);
  if (contours == 0) {
    out.PutText("\tNo glyph data", true);
    return true;
  }
  return contours > 0 ? PutSimpleGlyph(out, data, bytes, contours, pointDetails) : PutCompositeGlyph(out, bytes);
}

}  // namespace kolmcompare
