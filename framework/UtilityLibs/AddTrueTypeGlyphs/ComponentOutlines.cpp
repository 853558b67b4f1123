// The outlines the glyph adder measures: an existing glyph read whole, nested components resolved
// through their offsets, scales and anchor points, so that a new composite's box is the box of
// what the rasterisers draw.
#include <cmath>

#include "ATTGInternal.h"
#include "GlyphoraOutlines.h"

KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/ComponentOutlines");

namespace kolm::attg {
namespace {

// Deeper nesting than this is taken for a composite that names itself.
constexpr uint32_t kMaxNesting = 32;
// A composite that names its pieces several times over at every level reaches exponentially many
// glyphs within that nesting: past these many glyphs read and decoded, or points gathered, for
// one glyph, it is refused instead of drawn out. A real glyph stays far below both.
constexpr uint32_t kMaxGlyphVisits = 1u << 16;
constexpr size_t kMaxPoints = size_t{1} << 20;
constexpr double k214 = 16384.0;

class Flattener {
 public:
  Flattener(const GlyphReader& read, uint32_t glyphCount, USNBlock* usn)
      : read_(read), glyphCount_(glyphCount), usn_(usn) {}

  bool Flatten(uint16_t glyph, uint32_t level, GlyphOutline& out) {
    if (level > kMaxNesting || glyph >= glyphCount_)
      return Malformed(glyph, "its components nest too deeply or name a glyph beyond the font");
    if (++visits_ > kMaxGlyphVisits) return Malformed(glyph, "its components reach too many glyphs");
    std::vector<uint8_t> bytes;
    if (!read_(glyph, bytes)) return false;
    if (bytes.empty()) return true;
    out.empty = false;
    ByteView data(bytes.data(), bytes.size());
    int16_t contours = 0;
    if (!data.S16(0, contours)) return Malformed(glyph, "its header is cut short");
    if (contours >= 0) return contours == 0 || Simple(glyph, data, out);
    if (contours != -1) return Malformed(glyph, "its contour count is negative");
    return Composite(glyph, data, level, out);
  }

 private:
  bool Malformed(uint16_t glyph, const char* why) {
    ATTG_FAIL_EXTRA(usn_, kATTGErrOffsetBeyondTable,
                    "glyph " + std::to_string(glyph) + ": " + why);
    return false;
  }

  bool Simple(uint16_t glyph, ByteView data, GlyphOutline& out) {
    outline::SimpleGlyph simple;
    if (outline::DecodeSimpleGlyph(data, simple) != 0)
      return Malformed(glyph, "its outline cannot be decoded");
    points_ += simple.x.size();
    if (points_ > kMaxPoints) return Malformed(glyph, "its components reach too many points");
    out.contours += uint32_t(simple.contourCount);
    for (size_t i = 0; i < simple.x.size(); ++i) out.points.push_back({double(simple.x[i]), double(simple.y[i])});
    return true;
  }

  bool Composite(uint16_t glyph, ByteView data, uint32_t level, GlyphOutline& out) {
    std::vector<outline::Component> components;
    if (outline::ReadComponents(data, components) != 0)
      return Malformed(glyph, "its component records cannot be read");
    out.composite = true;
    for (const outline::Component& c : components) {
      GlyphOutline child;
      if (!Flatten(c.glyph, level + 1, child)) return false;
      out.depth = std::max(out.depth, child.depth + 1);
      out.contours += child.contours;
      const double xx = c.transform[0] / k214, xy = c.transform[1] / k214,
                   yx = c.transform[2] / k214, yy = c.transform[3] / k214;
      for (Point& p : child.points) p = {p.x * xx + p.y * yx, p.x * xy + p.y * yy};
      Point move{};
      if (c.flags & outline::kArgsAreXY) {
        move = {double(c.first), double(c.second)};
        // An offset is scaled with the component only when the glyph says so.
        if ((c.flags & outline::kScaledComponentOffset) &&
            !(c.flags & outline::kUnscaledComponentOffset))
          move = {move.x * xx + move.y * yx, move.x * xy + move.y * yy};
      } else {
        // Anchor points: the child's point lands on the point of the glyph so far.
        const size_t parent = uint16_t(c.first), own = uint16_t(c.second);
        if (parent >= out.points.size() || own >= child.points.size())
          return Malformed(glyph, "a component's anchor point does not exist");
        move = {out.points[parent].x - child.points[own].x, out.points[parent].y - child.points[own].y};
      }
      for (const Point& p : child.points) out.points.push_back({p.x + move.x, p.y + move.y});
    }
    return true;
  }

  const GlyphReader& read_;
  uint32_t glyphCount_;
  USNBlock* usn_;
  uint32_t visits_ = 0;
  size_t points_ = 0;  // of every simple glyph read: the outline has them all
};

int32_t RoundHalfUp(double v) { return int32_t(std::floor(v + 0.5)); }

}  // namespace

bool FlattenGlyph(const GlyphReader& read, uint32_t glyphCount, uint16_t glyph, GlyphOutline& out,
                  USNBlock* usn) {
  out = GlyphOutline();
  Flattener flattener(read, glyphCount, usn);
  return flattener.Flatten(glyph, 0, out);
}

std::optional<Box> PlacedBox(const std::vector<Point>& points, double xScale, double yScale,
                             int32_t dx, int32_t dy) {
  if (points.empty()) return std::nullopt;
  double xMin = points[0].x * xScale, xMax = xMin, yMin = points[0].y * yScale, yMax = yMin;
  for (const Point& p : points) {
    xMin = std::min(xMin, p.x * xScale);
    xMax = std::max(xMax, p.x * xScale);
    yMin = std::min(yMin, p.y * yScale);
    yMax = std::max(yMax, p.y * yScale);
  }
  return Box{RoundHalfUp(xMin) + dx, RoundHalfUp(yMin) + dy, RoundHalfUp(xMax) + dx,
             RoundHalfUp(yMax) + dy};
}

}  // namespace kolm::attg
