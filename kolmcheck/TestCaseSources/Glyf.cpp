// 'glyf': glyph 0 and 1 appearance, contour end points, stored against computed boxes,
// coinciding contour ends, component flags and references, and the largest contour count
// against 'maxp'.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FontFacts.h"
#include "GlyphOutline.h"
#include "KolmTableBytes.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr size_t kHeadBoxOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "xMin");
constexpr size_t kMaxContoursOffset = kolm::layout::OffsetOf(kolm::layout::kMaxp, "maxContours");
constexpr size_t kIndexToLocFormatOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "indexToLocFormat");
constexpr uint16_t kScaleFlags = kOneScale | kXYScale | kTwoByTwo;

GlyphBox ComputePointBounds(const int16_t* x, const int16_t* y, int32_t count) {
  GlyphBox box{x[0], y[0], x[0], y[0]};
  for (int32_t i = 1; i < count; ++i) {
    if (x[i] < box.xMin) box.xMin = x[i];
    if (x[i] > box.xMax) box.xMax = x[i];
    if (y[i] < box.yMin) box.yMin = y[i];
    if (y[i] > box.yMax) box.yMax = y[i];
  }
  return box;
}

int CheckComponentFlags(int glyphIndex, uint16_t flags) {
  if (flags & kReservedComponentFlags) {
    ReportMessage(kError, "undefined component flags set in glyph (%d) ", glyphIndex);
    return 0;
  }
  if ((flags & kScaledComponentOffset) && (flags & kUnscaledComponentOffset)) {
    ReportMessage(kError, "both scaled and unscaled component offset flags set in glyph (%d)", glyphIndex);
    return 0;
  }
  const uint16_t scale = flags & kScaleFlags;
  if (scale != 0 && scale != kOneScale && scale != kXYScale && scale != kTwoByTwo) {
    ReportMessage(kError, "multiple component scaling flags set in glyph (%d)", glyphIndex);
    return 0;
  }
  return 1;
}

void ReportBox(const char* format, int glyphIndex, const GlyphBox& computed, const GlyphBox& other) {
  ReportMessage(kError, format, glyphIndex, computed.xMin, computed.xMax, computed.yMin, computed.yMax,
                other.xMin, other.xMax, other.yMin, other.yMax);
}

// The outline of one simple glyph; the walk over the glyphs reuses it.
struct OutlineBuffers {
  std::vector<uint16_t> ends;
  std::vector<int16_t> x, y;
  std::vector<uint8_t> onCurve, instructions;
};

void CheckSimpleGlyph(KmemHandle font, uint32_t glyphNumber, int16_t contours, int32_t points,
                      uint16_t instructionLength, const GlyphBox& stored, const GlyphBox& fontBox,
                      OutlineBuffers& buffers, USNBlock* usn) {
  const int index = int(glyphNumber - 1);
  if (points <= 0) return;  // nothing to bound (a truncated glyph has been reported)
  std::vector<uint16_t>& ends = buffers.ends;
  std::vector<int16_t>& x = buffers.x;
  std::vector<int16_t>& y = buffers.y;
  std::vector<uint8_t>& onCurve = buffers.onCurve;
  std::vector<uint8_t>& instructions = buffers.instructions;
  ends.assign(static_cast<size_t>(contours), 0);
  x.assign(static_cast<size_t>(points), 0);
  y.assign(static_cast<size_t>(points), 0);
  onCurve.assign(static_cast<size_t>(points), 0);
  instructions.assign(instructionLength, 0);
  GlyphOutlineOut out;
  out.endPoints = ends.data();
  out.x = x.data();
  out.y = y.data();
  out.onCurve = onCurve.data();
  out.instructions = instructions.data();
  if (GetGlyphOutline(font, glyphNumber, out, usn) != points) return;
  // The points of a contour run from the end before it: end points that do not increase leave
  // contours without points, and no box or contour of the glyph means anything.
  for (int16_t c = 1; c < contours; ++c) {
    if (ends[size_t(c)] <= ends[size_t(c - 1)]) {
      ReportMessage(kError, "contour end points do not increase in glyph %d", index);
      return;
    }
  }
  const GlyphBox computed = ComputePointBounds(x.data(), y.data(), points);
  if (computed == stored) {
    for (int16_t c = 0; c < contours; ++c) {
      const uint32_t first = c == 0 ? 0 : uint32_t(ends[size_t(c - 1)]) + 1;
      const uint32_t last = ends[size_t(c)];
      if (first >= uint32_t(points) || last >= uint32_t(points)) continue;
      if (x[first] == x[last] && y[first] == y[last] && onCurve[first] != onCurve[last]) {
        // A legal if redundant point: the closing segment degenerates into a line. Each contour
        // is named: two of one glyph are two findings.
        ReportMessage(kWarning, "contour %d of glyph %d has overlapping start and end points with different onCurveness",
                      int(c), index);
      }
    }
  } else {
    ReportBox("Bad bounding box computed for glyph %d: (%d -> %d, %d -> %d), is (%d -> %d, %d -> %d) in 'glyf' table",
              index, computed, stored);
  }
  if (computed.xMin < fontBox.xMin || computed.yMin < fontBox.yMin || computed.xMax > fontBox.xMax ||
      computed.yMax > fontBox.yMax) {
    ReportBox("Bad bounding box for glyph %d: (%d -> %d, %d -> %d), is (%d -> %d, %d -> %d) in 'glyf' table",
              index, computed, fontBox);
  }
}

// The components each composite glyph names, by glyph index: the glyphs inside the font only.
using ComponentGraph = std::vector<std::vector<uint16_t>>;

void CheckCompositeGlyph(KmemHandle font, uint32_t glyphNumber, int16_t contours, uint16_t componentCount,
                         uint32_t glyphCount, ComponentGraph& graph, USNBlock* usn) {
  const int index = int(glyphNumber - 1);
  if (contours != -1) ReportMessage(kError, "contour count is bad in glyph %d", index);
  if (componentCount == 0) {
    ReportMessage(kError, "Component count is bad (%d) in glyph %d", int(componentCount), index);
    return;
  }
  std::vector<ComponentRecord> records(componentCount);
  uint16_t decoded = 0;
  GlyphOutlineOut out;
  out.componentCount = &decoded;
  out.components = records.data();
  GetGlyphOutline(font, glyphNumber, out, usn);
  // Every component is looked at: a fault of one kind neither hides one of the other kind nor
  // is told twice for the glyph.
  bool flagsReported = false, referenceReported = false;
  for (uint16_t i = 0; i < decoded && i < componentCount; ++i) {
    const ComponentRecord& record = records[i];
    if (!flagsReported) flagsReported = !CheckComponentFlags(index, record.flags);
    const bool inRange = record.glyphNumber >= 1 && record.glyphNumber <= glyphCount;
    const bool pointsOk = record.argsAreXY || (int16_t(record.argument1) >= 0 && int16_t(record.argument2) >= 0);
    if (!referenceReported && (!inRange || !pointsOk)) {
      ReportMessage(kError, "component glyph reference out of range in glyph (%d)", index);
      referenceReported = true;
    }
    if (inRange) graph[size_t(index)].push_back(uint16_t(record.glyphNumber - 1));
  }
}

// The glyphs of a cycle as "126 -> 127 -> 126", the first glyph again at the end; a long cycle
// shows its first and last glyphs.
std::string CycleText(const std::vector<uint16_t>& cycle) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < cycle.size(); ++i) {
    if (cycle.size() > kShown && i == kShown / 2) {
      text += "... (" + std::to_string(cycle.size() - kShown) + " glyphs) -> ";
      i = cycle.size() - kShown / 2;
    }
    text += std::to_string(cycle[i]) + " -> ";
  }
  return text + std::to_string(cycle.front());
}

// A composite glyph that uses itself, directly or through other composites, has no outline:
// readers refuse the font or stop at a depth limit. Each cycle is reported once, from the glyph
// of the lowest index on it.
void CheckComponentCycles(const ComponentGraph& graph) {
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> state(graph.size(), kUnseen);
  std::vector<std::pair<uint16_t, size_t>> path;  // glyph, next component to follow
  for (size_t root = 0; root < graph.size(); ++root) {
    if (state[root] != kUnseen || graph[root].empty()) continue;
    path.assign(1, {uint16_t(root), 0});
    state[root] = kOnPath;
    while (!path.empty()) {
      auto& [glyph, next] = path.back();
      if (next == graph[glyph].size()) {
        state[glyph] = kDone;
        path.pop_back();
        continue;
      }
      const uint16_t component = graph[glyph][next++];
      if (state[component] == kUnseen) {
        state[component] = kOnPath;
        path.push_back({component, 0});
      } else if (state[component] == kOnPath) {
        std::vector<uint16_t> cycle;
        size_t start = path.size();
        while (path[start - 1].first != component) --start;
        for (size_t i = start - 1; i < path.size(); ++i) cycle.push_back(path[i].first);
        std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
        if (cycle.size() == 1) {
          ReportMessage(kError, "composite glyph %u uses itself as a component", unsigned(cycle.front()));
        } else {
          ReportMessage(kError, "composite glyphs use themselves through their components: %s", CycleText(cycle).c_str());
        }
      }
    }
  }
}

void TestGlyf(KmemHandle font, uint32_t, USNBlock* usn) {
  const int sbitOnly = IsSbitOnly(font, usn);
  BlockOwner maxp(GetTableCopy(font, tag::maxp, usn));
  ClearUSN(usn);
  const uint32_t length = KolmFindFontTable(font, tag::glyf, nullptr, nullptr, usn);
  if (length == 0) {
    if (sbitOnly) ReportMessage(kNotice, "NO 'glyf' table present in sbit only font.");
    else if (HasOnlyCffOutlines(font)) PrintTableStatus("glyf", kNotPresent);
    else ReportMessage(kError, "Required table (glyf) is missing!");
    return;
  }
  if (sbitOnly) {
    ReportMessage(kError, "'glyf' table should not present in sbit only font.");
    return;
  }
  ClearUSN(usn);
  kolm::ByteView glyf;
  kolm::FontTableBytes(font, tag::glyf, glyf, usn);
  const bool failed = usn->code != 0;
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  const bool unread = failed || usn->code != 0;
  PrintTableStatus("glyf", kTestingRequired);
  if (unread) ReportMessage(kWarning, "NO 'glyf' table present in the font.");
  USNBlock local;
  BlockOwner head(GetTableCopy(font, tag::head, &local));
  // A 'head' too short for its box and 'loca' format (its own test says so) is as good as none.
  int16_t indexToLocFormat = 0;
  GlyphBox fontBox;
  const bool headRead = head != nullptr && ReadGlyphBox(BlockView(head.get()), kHeadBoxOffset, fontBox) &&
                        BlockView(head.get()).S16(kIndexToLocFormatOffset, indexToLocFormat);
  // Glyphs are found through 'loca': without its format nothing of them can be read.
  FontFacts& facts = FactsOf(font);
  if (headRead && (!Usable(facts.glyphCount, "'glyf' glyphs") || !Usable(facts.longLocaOffsets, "'glyf' glyphs"))) {
    PrintTableStatus("glyf", kTestComplete);
    return;
  }
  // Long 'loca' offsets address any byte: an odd length is only a missed padding byte then.
  if (length % 2) {
    ReportMessage(indexToLocFormat != 0 ? kNotice : kError, "'glyf' table has an odd number of bytes (%d)",
                  int(length));
  }
  ClearUSN(&local);
  const bool hasLoca = KolmFontHasTable(font, tag::loca, &local);
  if (!hasLoca) ReportMessage(kError, "'loca' table required to test the 'glyf' table");
  if (head == nullptr) ReportMessage(kError, "'head' table required to test the 'glyf' table");
  // A 'head' too short for its box or the 'loca' format is a fault of the font's facts, said once.
  else if (!headRead) Usable(FactsOf(font).longLocaOffsets, "'glyf' glyphs");
  if (unread || !hasLoca || !headRead) return;

  int maxContours = 0;
  OutlineBuffers buffers;
  ComponentGraph components(glyphCount);
  for (uint32_t g = 1; g <= glyphCount; ++g) {
    const int index = int(g - 1);
    int16_t contours = 0;
    uint16_t instructionLength = 0, componentCount = 0;
    GlyphBox box;
    GlyphOutlineOut out;
    out.contourCount = &contours;
    out.instructionLength = &instructionLength;
    out.box = &box;
    out.componentCount = &componentCount;
    const int32_t points = GetGlyphOutline(font, g, out, usn);
    // An empty .notdef draws nothing for a missing character; readers take it as it is.
    if (index == 0 && contours == 0) ReportMessage(kWarning, "Glyph 0 has no visual appearance");
    // An empty glyph 1 is a convention of older fonts, not something a reader relies on.
    if (index == 1 && contours != 0) ReportMessage(kNotice, "Glyph 1 should have no visual appearance but doesn't");
    if (contours > maxContours) maxContours = contours;
    if (contours > 0) {
      CheckSimpleGlyph(font, g, contours, points, instructionLength, box, fontBox, buffers, usn);
    } else if (contours == 0) {
      ReportMessage(kNotice, "glyph (%d) has 0 contours", index);
    } else {
      CheckCompositeGlyph(font, g, contours, componentCount, glyphCount, components, usn);
    }
  }
  CheckComponentCycles(components);
  uint16_t storedMax = 0;
  if (maxp != nullptr && BlockView(maxp.get()).U16(kMaxContoursOffset, storedMax) && storedMax != maxContours) {
    ReportMessage(kError, "maxp: maximum contour count should be %d.", maxContours);
  }
  PrintTableStatus("glyf", kTestComplete);
}

TableTestRegistration registration(tag::glyf, TestGlyf);

}  // namespace
}  // namespace kolmcheck
