// AddTrueTypeGlyphs: appends the composite glyphs of an Add List after the font's last glyph and
// brings every table that depends on the glyph count, the outlines or the metrics up to date,
// one step per table. Every table a step replaces is kept first, so that a failure part-way puts
// the font back as it was.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ATTGInternal.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmFont.h"
#include "KolmGLYF.h"
#include "KolmGlyphData.h"
#include "KolmMath.h"
#include "KolmPOST.h"
#include "KolmPOSTBuild.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmZAPF.h"
#include "Tables/KolmTableLayouts.h"

KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/AddTrueTypeGlyphs");

namespace kolm::attg {
namespace {

using layout::OffsetOf;

constexpr uint32_t kHeadUnitsPerEm = OffsetOf(layout::kHead, "unitsPerEm");
constexpr uint32_t kHeadIndexToLocFormat = OffsetOf(layout::kHead, "indexToLocFormat");
constexpr uint32_t kHeadXMin = OffsetOf(layout::kHead, "xMin");  // xMin, yMin, xMax, yMax
constexpr uint32_t kGlyphHeaderSize = 10;  // numberOfContours and the box
// 'vhea' has the layout of 'hhea' under other names; the horizontal names serve for both.
constexpr uint32_t kMetricHeaderSize = layout::kHhea.size;
constexpr uint32_t kMetricCountOffset = OffsetOf(layout::kHhea, "numberOfHMetrics");
constexpr uint32_t kAdvanceMax = OffsetOf(layout::kHhea, "advanceWidthMax");
constexpr uint32_t kMinStartBearing = OffsetOf(layout::kHhea, "minLeftSideBearing");
constexpr uint32_t kMinEndBearing = OffsetOf(layout::kHhea, "minRightSideBearing");
constexpr uint32_t kMaxExtent = OffsetOf(layout::kHhea, "xMaxExtent");
constexpr uint32_t kMaxpFullSize = layout::kMaxp.size;
constexpr uint32_t kNumGlyphs = OffsetOf(layout::kMaxp, "numGlyphs");
constexpr uint32_t kMaxCompositePoints = OffsetOf(layout::kMaxp, "maxComponentPoints");
constexpr uint32_t kMaxCompositeContours = OffsetOf(layout::kMaxp, "maxComponentContours");
constexpr uint32_t kMaxComponentElements = OffsetOf(layout::kMaxp, "maxComponentElements");
constexpr uint32_t kMaxComponentDepth = OffsetOf(layout::kMaxp, "maxComponentDepth");
constexpr uint32_t kHdmxRecordCount = OffsetOf(layout::kHdmxHeader, "deviceRecordCount");
constexpr uint32_t kHdmxRecordSize = OffsetOf(layout::kHdmxHeader, "deviceRecordSize");
constexpr uint32_t kHdmxHeaderSize = layout::kHdmxHeader.size;
constexpr uint32_t kHdmxWidths = layout::kHdmxRecord.size;  // widths follow pixel size and maximum
constexpr uint32_t kShortLocaLimit = 0x1FFFF;
// 'gvar' header fields; the glyph offsets follow the 20-byte header.
constexpr uint32_t kGvarSharedTupleCount = 6;
constexpr uint32_t kGvarSharedTuples = 8;
constexpr uint32_t kGvarGlyphCount = 12;
constexpr uint32_t kGvarFlags = 14;
constexpr uint32_t kGvarVariationData = 16;
constexpr uint32_t kGvarHeaderSize = 20;
constexpr uint16_t kGvarLongOffsets = 0x0001;
constexpr uint32_t kNoOffset = 0xFFFFFFFF;
constexpr uint8_t kZapfNameKind = 1;  // the kind of a glyph's name ("quorlinName")

// Component record flags of the composites written: word offsets, rounded to the grid.
constexpr uint16_t kArgsAreWordsXYRounded =
    kolm::outline::kArgsAreWords | kolm::outline::kArgsAreXY | kolm::outline::kRoundXYToGrid;
using kolm::outline::kMoreComponents;
constexpr uint16_t kHasScale = kolm::outline::kOneScale;
constexpr uint16_t kHasXYScale = kolm::outline::kXYScale;

int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
uint16_t ClampAdvance(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, UINT16_MAX)); }

void Progress(USNBlock* usn, const std::string& text) {
  if (usn && usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text.c_str(), uint32_t(text.size()), usn);
}

// The tables a call replaced, with what they held before, so that a failure can put them back.
class Journal {
 public:
  explicit Journal(KmemHandle font)
      : font_(font), wasModified_(reinterpret_cast<KolmFontRecord*>(*font)->modified) {}
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal() { Restore(); }

  // Before the table is replaced: its whole bytes (absent tables are deleted on restore).
  bool Keep(KolmFourCharCode tag, USNBlock* usn) { return Remember(tag, 0, usn); }
  // Before the table's bytes from offset on are replaced: just that tail.
  bool KeepTail(KolmFourCharCode tag, uint32_t offset, USNBlock* usn) {
    return Remember(tag, offset, usn);
  }
  void Commit() { kept_.clear(); }

 private:
  struct Kept {
    KolmFourCharCode tag;
    bool present;
    uint32_t offset;
    std::vector<uint8_t> bytes;
  };

  bool Remember(KolmFourCharCode tag, uint32_t offset, USNBlock* usn) {
    for (const Kept& k : kept_)
      if (k.tag == tag) return true;
    Kept k{tag, KolmFontHasTable(font_, tag, usn) != 0, offset, {}};
    if (!KolmSucceeded(usn)) return false;
    if (k.present) {
      const uint32_t length = KolmFindFontTable(font_, tag, nullptr, nullptr, usn);
      if (!KolmSucceeded(usn)) return false;
      if (offset > length) {
        ATTG_FAIL(usn, kATTGErrOffsetBeyondTable);
        return false;
      }
      k.bytes.resize(length - offset);
      if (!k.bytes.empty()) {
        KolmFindFontTableParts(font_, tag, offset, uint32_t(k.bytes.size()), k.bytes.data(),
                               nullptr, usn);
        if (!KolmSucceeded(usn)) return false;
      }
    }
    kept_.push_back(std::move(k));
    return true;
  }

  // Puts every kept table back, newest first, with a block of its own so that the caller's
  // error survives. The font's modified flag returns to its old value only when every table did.
  void Restore() {
    if (kept_.empty()) return;
    bool whole = true;
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
      ScratchUSN scratch;
      if (!k->present) {
        KolmDeleteFontTable(font_, 0, k->tag, nullptr, &scratch);
      } else if (k->offset == 0) {
        KolmSetFontTable(font_, 0, k->tag, uint32_t(k->bytes.size()), k->bytes.data(), nullptr,
                         &scratch);
      } else {
        const uint32_t length = KolmFindFontTable(font_, k->tag, nullptr, nullptr, &scratch);
        if (!KOLM_FAILED(&scratch) && length >= k->offset)
          KolmSetFontTableParts(font_, 0, k->tag, k->offset, length - k->offset,
                                uint32_t(k->bytes.size()), k->bytes.data(), nullptr, &scratch);
      }
      whole = whole && !KOLM_FAILED(&scratch);
    }
    if (whole) reinterpret_cast<KolmFontRecord*>(*font_)->modified = wasModified_;
    kept_.clear();
  }

  KmemHandle font_;
  uint8_t wasModified_;
  std::vector<Kept> kept_;
};

// What the adder needs of an existing glyph: its outline with every component resolved.
struct GlyphFacts {
  GlyphOutline outline;
  std::optional<Box> box;  // of the outline as it stands; none without points
  // The points a composite naming the glyph counts for it; an empty glyph counts 1.
  uint32_t points() const { return outline.empty ? 1 : uint32_t(outline.points.size()); }
};

// Long metrics of every glyph of one direction, with the header table they came with.
struct MetricSet {
  KolmFourCharCode headerTag;
  KolmFourCharCode tableTag;
  bool present = false;
  std::vector<uint8_t> header;
  std::vector<uint16_t> advance;
  std::vector<int16_t> bearing;
};

class GlyphAdder {
 public:
  GlyphAdder(KmemHandle font, ListView& list, KolmFixed slant, USNBlock* usn)
      : font_(font), list_(list), slant_(slant), usn_(usn), journal_(font) {
    h_.headerTag = tag::hhea;
    h_.tableTag = tag::hmtx;
    v_.headerTag = tag::vhea;
    v_.tableTag = tag::vmtx;
  }

  uint8_t Run();

 private:
  bool Has(KolmFourCharCode tag) {
    const uint8_t has = KolmFontHasTable(font_, tag, usn_);
    return KolmSucceeded(usn_) && has;
  }
  bool Read(KolmFourCharCode tag, std::vector<uint8_t>& bytes) {
    const uint32_t length = KolmFindFontTable(font_, tag, nullptr, nullptr, usn_);
    if (!KolmSucceeded(usn_)) return false;
    bytes.assign(length, 0);
    if (length) KolmFindFontTable(font_, tag, bytes.data(), nullptr, usn_);
    return KolmSucceeded(usn_);
  }
  bool Store(KolmFourCharCode tag, const std::vector<uint8_t>& bytes) {
    if (!journal_.Keep(tag, usn_)) return false;
    KolmSetFontTable(font_, 0, tag, uint32_t(bytes.size()), bytes.data(), nullptr, usn_);
    return KolmSucceeded(usn_);
  }
  bool Malformed() {
    ATTG_FAIL(usn_, kATTGErrOffsetBeyondTable);
    return false;
  }

  bool CheckList();
  bool DoGlyfLocaSetup();
  bool LoadGlyph(uint16_t glyph);
  bool ReadGlyphBytes(uint16_t glyph, std::vector<uint8_t>& bytes);
  std::optional<Box> ComponentBox(const AddGlyphEntry& e, int k, bool placed);
  std::string Place(uint32_t entry, int component = -1);
  bool LoadMetrics(MetricSet& set);
  bool DoGlyfPiece(uint8_t& changed);
  bool ResolveSpecialFlags(uint32_t i);
  int32_t CalculateZone(int32_t code, int32_t rMin, int32_t rMax, int32_t bMin, int32_t bMax,
                        int32_t margin);
  void DoAngleAdjustments(AddGlyphEntry& e, int k);
  bool DoGvarPiece(uint8_t& changed);
  bool DoLocaPiece(uint8_t& changed);
  bool DoMaxpPiece(uint8_t& changed);
  bool ComputeNewMaxima(std::vector<uint8_t>& maxp);
  bool DoHVheaPiece(MetricSet& set, uint8_t& changed);
  bool DoHVmtxPiece(MetricSet& set, bool vertical, uint8_t& changed);
  bool DoHVdmxPiece(bool vertical, uint8_t& changed);
  int32_t MakeDevAdvance(const uint8_t* record, const AddGlyphEntry& e, bool vertical);
  bool LoadGlyphBoxes();
  bool DoHVheaMaxPart(MetricSet& set, bool vertical, uint8_t& changed);
  bool DoHeadBoxPiece(uint8_t& changed);
  bool DoPostPiece(uint8_t& changed);
  bool DoZapfPiece(uint8_t& changed);

  KmemHandle font_;
  ListView& list_;
  KolmFixed slant_;
  USNBlock* usn_;
  Journal journal_;

  uint32_t glyphCount_ = 0;  // N
  uint32_t count_ = 0;       // glyphs added
  bool hasGlyf_ = false;
  uint32_t glyfLength_ = 0;
  uint32_t glyfEnd_ = 0;     // where the new glyphs start: the end of the last old glyph
  int16_t locaFormat_ = 0;
  uint16_t unitsPerEm_ = 0;
  std::vector<uint32_t> loca_;        // N + 1 old offsets
  std::vector<uint32_t> newOffsets_;  // count + 1
  std::vector<std::optional<Box>> newBoxes_;
  // Every glyph's box once the new glyphs are in, as its 'glyf' header gives it; none for a glyph
  // without contours or data, which the font's readers pass over.
  std::vector<std::optional<Box>> boxes_;
  std::vector<int32_t> zeroedBearing_;  // per entry: the side bearing -z took away
  std::map<uint16_t, GlyphFacts> glyphs_;
  MetricSet h_, v_;
};

bool GlyphAdder::CheckList() {
  for (uint32_t i = 0; i < count_; ++i) {
    const AddGlyphEntry& e = list_.entry(i);
    for (int k = 0; k < e.componentCount; ++k) {
      if (e.componentGlyph[k] >= glyphCount_) {
        ATTG_FAIL_EXTRA(usn_, kATTGErrComponentNotFound,
                        "glyph " + std::to_string(e.componentGlyph[k]) + " of " + Place(i));
        return false;
      }
    }
    if ((e.glyphFlags & kAddGlyphWidthGlyph) && e.widthGlyph >= glyphCount_) {
      ATTG_FAIL_EXTRA(usn_, kATTGErrGlyphNameNotFound,
                      "glyph " + std::to_string(e.widthGlyph) + " of " + Place(i));
      return false;
    }
  }
  if (uint64_t(glyphCount_) + count_ > 0xFFFF) {
    // Glyph indices are 16 bits: more glyphs cannot be addressed.
    ATTG_FAIL_EXTRA(usn_, kATTGErrFramework, "more than 65535 glyphs");
    return false;
  }
  return true;
}

bool GlyphAdder::DoGlyfLocaSetup() {
  KOLM_CHECKPOINT(usn_);
  hasGlyf_ = Has(tag::glyf);
  if (KOLM_FAILED(usn_)) return false;
  // CFF outlines cannot take the new glyphs, and a font that has them beside 'glyf' would be
  // left with two glyph counts: refused before anything changes.
  const bool cff = Has(tag::CFF_) || Has(tag::CFF2);
  if (KOLM_FAILED(usn_)) return false;
  if (cff) {
    ATTG_FAIL(usn_, kATTGErrBadLoca);
    return false;
  }
  if (!hasGlyf_) return true;
  uint8_t field[2];
  uint32_t got = KolmFindFontTableParts(font_, tag::head, kHeadUnitsPerEm, 2, field, nullptr, usn_);
  if (!KolmSucceeded(usn_)) return false;
  unitsPerEm_ = got == 2 ? LoadU16(field) : 0;
  got = KolmFindFontTableParts(font_, tag::head, kHeadIndexToLocFormat, 2, field, nullptr, usn_);
  if (!KolmSucceeded(usn_)) return false;
  locaFormat_ = int16_t(LoadU16(field));
  std::vector<uint8_t> loca;
  glyfLength_ = KolmFindFontTable(font_, tag::glyf, nullptr, nullptr, usn_);
  if (!KolmSucceeded(usn_) || !Read(tag::loca, loca)) return false;
  const size_t entry = locaFormat_ ? 4 : 2;
  if (got != 2 || (locaFormat_ != 0 && locaFormat_ != 1) || glyfLength_ == 0 || loca.empty() ||
      loca.size() < entry * (size_t(glyphCount_) + 1)) {
    ATTG_FAIL(usn_, kATTGErrBadLoca);
    return false;
  }
  ByteView view(loca.data(), loca.size());
  loca_.resize(size_t(glyphCount_) + 1);
  for (size_t g = 0; g <= glyphCount_; ++g) {
    uint32_t offset = 0;
    if (!kolm::OffsetArrayEntry(view, 0, g, locaFormat_ != 0, offset) || offset > glyfLength_ || (g && offset < loca_[g - 1])) {
      ATTG_FAIL(usn_, kATTGErrBadLoca);
      return false;
    }
    loca_[g] = offset;
  }
  glyfEnd_ = loca_[glyphCount_];
  newOffsets_.assign(size_t(count_) + 1, 0);
  return true;
}

bool GlyphAdder::ReadGlyphBytes(uint16_t glyph, std::vector<uint8_t>& bytes) {
  bytes.assign(loca_[glyph + 1] - loca_[glyph], 0);
  if (bytes.empty()) return true;
  KolmFindFontTableParts(font_, tag::glyf, loca_[glyph], uint32_t(bytes.size()), bytes.data(),
                         nullptr, usn_);
  return KolmSucceeded(usn_);
}

// Reads what placement, bounds and maxima need of an old glyph, once.
bool GlyphAdder::LoadGlyph(uint16_t glyph) {
  if (!hasGlyf_ || glyphs_.count(glyph)) return true;
  GlyphFacts facts;
  const GlyphReader read = [this](uint16_t g, std::vector<uint8_t>& bytes) {
    return ReadGlyphBytes(g, bytes);
  };
  if (!FlattenGlyph(read, glyphCount_, glyph, facts.outline, usn_)) return false;
  facts.box = PlacedBox(facts.outline.points, 1.0, 1.0, 0, 0);
  glyphs_[glyph] = std::move(facts);
  return true;
}

// Component k of an entry as it will be drawn: its glyph's outline scaled as the component
// record says, at its offset when placed (else at the origin); none for a glyph without points.
std::optional<Box> GlyphAdder::ComponentBox(const AddGlyphEntry& e, int k, bool placed) {
  const GlyphFacts& f = glyphs_[e.componentGlyph[k]];
  double xScale = 1.0, yScale = 1.0;
  if (e.componentFlags[k] & kAddComponentUniformScale) {
    xScale = yScale = e.xScale[k] / 16384.0;
  } else if (e.componentFlags[k] & kAddComponentXYScale) {
    xScale = e.xScale[k] / 16384.0;
    yScale = e.yScale[k] / 16384.0;
  }
  return PlacedBox(f.outline.points, xScale, yScale, placed ? e.deltaX[k] : 0,
                   placed ? e.deltaY[k] : 0);
}

// Where in the list a failure lies: the entry's number and name, and the component's glyph.
std::string GlyphAdder::Place(uint32_t entry, int component) {
  std::string text = "new glyph " + std::to_string(entry + 1) + " \"" + std::string(list_.name(entry)) + "\"";
  if (component >= 0) {
    const uint16_t g = list_.entry(entry).componentGlyph[component];
    char name[256] = "";
    ScratchUSN scratch;
    KolmGetGlyphName(font_, g, name, &scratch);
    text += ", piece " + std::to_string(component + 1) + " (glyph " + std::to_string(g);
    if (name[0]) text += " \"" + std::string(name) + "\"";
    text += ")";
  }
  return text;
}

bool GlyphAdder::LoadMetrics(MetricSet& set) {
  set.present = Has(set.headerTag) && Has(set.tableTag);
  if (KOLM_FAILED(usn_) || !set.present) return !KOLM_FAILED(usn_);
  std::vector<uint8_t> table;
  if (!Read(set.headerTag, set.header) || !Read(set.tableTag, table)) return false;
  ByteView header(set.header.data(), set.header.size());
  ByteView metrics(table.data(), table.size());
  uint16_t longCount = 0;
  if (set.header.size() < kMetricHeaderSize || !header.U16(kMetricCountOffset, longCount) ||
      (longCount == 0 && glyphCount_ != 0))
    return Malformed();
  set.advance.assign(glyphCount_, 0);
  set.bearing.assign(glyphCount_, 0);
  const uint32_t longs = std::min<uint32_t>(longCount, glyphCount_);
  for (uint32_t g = 0; g < glyphCount_; ++g) {
    const bool isLong = g < longs;
    uint16_t advance = 0;
    int16_t bearing = 0;
    const size_t at = isLong ? 4 * size_t(g) : 4 * size_t(longCount) + 2 * size_t(g - longs);
    if ((isLong && !metrics.U16(at, advance)) || !metrics.S16(isLong ? at + 2 : at, bearing))
      return Malformed();
    // Glyphs past the long metrics take the last advance.
    set.advance[g] = isLong ? advance : set.advance[longs - 1];
    set.bearing[g] = bearing;
  }
  return true;
}

int32_t GlyphAdder::CalculateZone(int32_t code, int32_t rMin, int32_t rMax, int32_t bMin,
                                  int32_t bMax, int32_t margin) {
  auto zone = [&](int32_t z) -> int32_t {
    switch (z) {
      case 1: return int16_t(rMin - bMax - margin);
      case 2: return int16_t(rMin - bMin);
      case 3: return int16_t((rMin + rMax) / 2 - (bMin + bMax) / 2);
      case 4: return int16_t(rMax - bMax);
      default: return int16_t(rMax - bMin + margin);
    }
  };
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: return zone(code);
    case 12: case 23: case 34: case 45: return int16_t((zone(code / 10) + zone(code % 10)) / 2);
    default: return INT32_MIN;  // not a zone: the value stays a plain offset
  }
}

void GlyphAdder::DoAngleAdjustments(AddGlyphEntry& e, int k) {
  if (slant_ == 0) return;
  KolmFract cosine = 0;
  ScratchUSN scratch;
  const KolmFract sine = KolmFractSineCosine(slant_, &cosine, &scratch);
  const int32_t shift = KolmMultiplyDivide(int32_t(e.deltaY[k]) * 65536, sine, cosine, &scratch);
  e.deltaX[k] = Clamp16(e.deltaX[k] + int32_t((int64_t(shift) + 0x8000) >> 16));
}

bool GlyphAdder::ResolveSpecialFlags(uint32_t i) {
  AddGlyphEntry& e = list_.entry(i);
  // A glyph without outline is placed as a point at its origin.
  auto boxOf = [&](int k, bool placed) {
    const Box origin{};
    return ComponentBox(e, k, placed).value_or(placed ? origin.Moved(e.deltaX[k], e.deltaY[k]) : origin);
  };
  for (int k = 1; k < e.componentCount; ++k) {
    const uint16_t flags = e.componentFlags[k];
    if (flags == 0) continue;
    const int r = flags & kAddComponentReferenceMask;
    if (r >= k) {
      ATTG_FAIL_EXTRA(usn_, kATTGErrBadReference, Place(i, k));
      return false;
    }
    // Boxes as drawn: a scaled piece is placed by its scaled outline.
    const Box own = boxOf(k, false);
    const Box ref = boxOf(r, true);
    const int32_t margin = (flags & kAddComponentGap) ? unitsPerEm_ / 20 : 0;
    if (flags & kAddComponentZone) {
      const int32_t x = CalculateZone(e.deltaX[k], ref.xMin, ref.xMax, own.xMin, own.xMax, margin);
      const int32_t y = CalculateZone(e.deltaY[k], ref.yMin, ref.yMax, own.yMin, own.yMax, margin);
      if (x != INT32_MIN) e.deltaX[k] = int16_t(x);
      if (y != INT32_MIN) e.deltaY[k] = int16_t(y);
      DoAngleAdjustments(e, k);
    } else if (flags & kAddComponentLink) {
      const int j = e.deltaX[k];
      if (j < 0 || j >= k) {
        ATTG_FAIL_EXTRA(usn_, kATTGErrBadReference, Place(i, k));
        return false;
      }
      const int32_t advance = h_.present ? h_.advance[e.componentGlyph[j]] : 0;
      e.deltaX[k] = Clamp16(e.deltaX[j] + advance);
      e.deltaY[k] = e.deltaY[j];
    } else if (!(flags & (kAddComponentUniformScale | kAddComponentXYScale))) {
      // A piece only scaled (or flipped) keeps its offsets; any other flag is unknown.
      ATTG_FAIL_EXTRA(usn_, kATTGErrBadFlag, Place(i, k));
      return false;
    }
  }
  return true;
}

bool GlyphAdder::DoGlyfPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  newBoxes_.assign(count_, std::nullopt);
  zeroedBearing_.assign(count_, 0);
  if (!hasGlyf_) return true;
  std::vector<uint8_t> built;
  auto put16 = [&](uint16_t v) {
    built.push_back(uint8_t(v >> 8));
    built.push_back(uint8_t(v));
  };
  for (uint32_t i = 0; i < count_; ++i) {
    AddGlyphEntry& e = list_.entry(i);
    newOffsets_[i] = glyfEnd_ + uint32_t(built.size());
    if (!ResolveSpecialFlags(i)) return false;
    // The box of the transformed outlines, as the rasterisers and fontTools compute it.
    std::optional<Box> box;
    for (int k = 0; k < e.componentCount; ++k) {
      if (const std::optional<Box> b = ComponentBox(e, k, true)) box = box ? box->United(*b) : *b;
    }
    if (box && (e.glyphFlags & kAddGlyphZeroSideBearing)) {
      // The outline moves to the origin, so that its box and its side bearing of 0 agree.
      const int32_t shift = box->xMin;
      for (int k = 0; k < e.componentCount; ++k) e.deltaX[k] = Clamp16(e.deltaX[k] - shift);
      box = box->Moved(-shift, 0);
      zeroedBearing_[i] = shift;
    }
    newBoxes_[i] = box;
    const Box written = box.value_or(Box{});
    put16(0xFFFF);
    put16(uint16_t(Clamp16(written.xMin)));
    put16(uint16_t(Clamp16(written.yMin)));
    put16(uint16_t(Clamp16(written.xMax)));
    put16(uint16_t(Clamp16(written.yMax)));
    for (int k = 0; k < e.componentCount; ++k) {
      uint16_t flags = kArgsAreWordsXYRounded;
      if (k + 1 < e.componentCount) flags |= kMoreComponents;
      if (e.componentFlags[k] & kAddComponentUniformScale) flags |= kHasScale;
      if (e.componentFlags[k] & kAddComponentXYScale) flags |= kHasXYScale;
      put16(flags);
      put16(e.componentGlyph[k]);
      put16(uint16_t(e.deltaX[k]));
      put16(uint16_t(e.deltaY[k]));
      if (flags & kHasScale) put16(uint16_t(e.xScale[k]));
      if (flags & kHasXYScale) {
        put16(uint16_t(e.xScale[k]));
        put16(uint16_t(e.yScale[k]));
      }
    }
  }
  newOffsets_[count_] = glyfEnd_ + uint32_t(built.size());
  if (uint64_t(glyfEnd_) + built.size() > UINT32_MAX) return Malformed();
  // The new glyphs follow the last old glyph; padding the table held behind it goes.
  if (!journal_.KeepTail(tag::glyf, glyfEnd_, usn_)) return false;
  KolmSetFontTableParts(font_, 0, tag::glyf, glyfEnd_, glyfLength_ - glyfEnd_,
                        uint32_t(built.size()), built.data(), nullptr, usn_);
  if (!KolmSucceeded(usn_)) return false;
  changed = 1;
  return true;
}

bool GlyphAdder::DoGvarPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!Has(tag::gvar)) return !KOLM_FAILED(usn_);
  std::vector<uint8_t> table;
  if (!Read(tag::gvar, table)) return false;
  ByteView view(table.data(), table.size());
  uint16_t glyphCount = 0, flags = 0, sharedCount = 0;
  uint32_t sharedOffset = 0, dataOffset = 0;
  if (!view.U16(kGvarSharedTupleCount, sharedCount) || !view.U32(kGvarSharedTuples, sharedOffset) ||
      !view.U16(kGvarGlyphCount, glyphCount) || !view.U16(kGvarFlags, flags) ||
      !view.U32(kGvarVariationData, dataOffset))
    return Malformed();
  bool longOffsets = flags & kGvarLongOffsets;
  size_t entry = longOffsets ? 4 : 2;
  const size_t arrayEnd = kGvarHeaderSize + entry * (size_t(glyphCount) + 1);
  if (glyphCount != glyphCount_ || arrayEnd > table.size() || dataOffset < arrayEnd ||
      dataOffset > table.size() || (sharedCount && (sharedOffset < arrayEnd || sharedOffset > table.size())))
    return Malformed();
  std::vector<uint32_t> offsets(size_t(glyphCount) + 1);
  for (size_t g = 0; g <= glyphCount; ++g) {
    if (!kolm::OffsetArrayEntry(view, kGvarHeaderSize, g, longOffsets, offsets[g])) return Malformed();
  }
  if (!longOffsets && (dataOffset + 2 * uint64_t(count_) >= 0x10000 ||
                       (sharedCount && sharedOffset + 2 * uint64_t(count_) >= 0x10000))) {
    longOffsets = true;
    entry = 4;
  }
  // Everything behind the offset array (shared tuples, variation data) moves as one block.
  const size_t newArrayEnd = kGvarHeaderSize + entry * (size_t(glyphCount) + count_ + 1);
  const int64_t moved = int64_t(newArrayEnd) - int64_t(arrayEnd);
  std::vector<uint8_t> out(table.begin(), table.begin() + kGvarHeaderSize);
  auto adjust = [&](uint32_t offset) { return offset >= arrayEnd ? uint32_t(offset + moved) : offset; };
  StoreU32(out.data() + kGvarSharedTuples, adjust(sharedOffset));
  StoreU16(out.data() + kGvarGlyphCount, uint16_t(glyphCount + count_));
  StoreU16(out.data() + kGvarFlags, uint16_t(longOffsets ? (flags | kGvarLongOffsets) : flags));
  StoreU32(out.data() + kGvarVariationData, adjust(dataOffset));
  out.resize(newArrayEnd);
  for (size_t g = 0; g <= size_t(glyphCount) + count_; ++g) {
    const uint32_t offset = offsets[std::min<size_t>(g, glyphCount)];
    if (longOffsets) StoreU32(out.data() + kGvarHeaderSize + 4 * g, offset);
    else StoreU16(out.data() + kGvarHeaderSize + 2 * g, uint16_t(offset / 2));
  }
  out.insert(out.end(), table.begin() + arrayEnd, table.end());
  if (!Store(tag::gvar, out)) return false;
  changed = 1;
  return true;
}

bool GlyphAdder::DoLocaPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!hasGlyf_) return true;
  std::vector<uint8_t> out;
  auto put = [&](uint32_t offset) {
    const size_t at = out.size();
    if (locaFormat_) {
      out.resize(at + 4);
      StoreU32(out.data() + at, offset);
    } else {
      out.resize(at + 2);
      StoreU16(out.data() + at, uint16_t(offset / 2));
    }
  };
  if (locaFormat_ == 0 && newOffsets_[count_] > kShortLocaLimit) {
    // ConvertLocaToBig: the short form cannot reach the new end.
    uint8_t format[2];
    StoreU16(format, 1);
    if (!journal_.Keep(tag::head, usn_)) return false;
    KolmSetFontTableParts(font_, 0, tag::head, kHeadIndexToLocFormat, 2, 2, format, nullptr, usn_);
    if (!KolmSucceeded(usn_)) return false;
    locaFormat_ = 1;
  }
  // Short offsets must be even: a new glyph always is, and so is the end of the old ones.
  for (uint32_t g = 0; g < glyphCount_; ++g) put(loca_[g]);
  for (uint32_t offset : newOffsets_) put(offset);
  if (!Store(tag::loca, out)) return false;
  changed = 1;
  return true;
}

bool GlyphAdder::ComputeNewMaxima(std::vector<uint8_t>& maxp) {
  uint32_t points = 0, contours = 0, components = 0, depth = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const AddGlyphEntry& e = list_.entry(i);
    uint32_t entryPoints = 0, entryContours = 0;
    for (int k = 0; k < e.componentCount; ++k) {
      const uint16_t g = e.componentGlyph[k];
      if (usn_->progressProc) {
        char name[256] = "";
        ScratchUSN scratch;
        KolmGetGlyphName(font_, g, name, &scratch);
        char text[400];
        std::snprintf(text, sizeof text, "Checking for recursion in new glyph #%d, piece #%d (%d) %s\n",
                      int(i), k, int(g), name);
        Progress(usn_, text);
      }
      // A piece that is itself a composite is nested: its simple glyphs count, and the depth
      // grows by its own.
      const GlyphFacts& f = glyphs_[g];
      entryContours += f.outline.contours;
      entryPoints += f.points();
      depth = std::max(depth, f.outline.depth + 1);
    }
    points = std::max(points, entryPoints);
    contours = std::max(contours, entryContours);
    components = std::max<uint32_t>(components, e.componentCount);
  }
  auto raise = [&](size_t at, uint32_t value) {
    const uint16_t old = LoadU16(maxp.data() + at);
    StoreU16(maxp.data() + at, uint16_t(std::min<uint32_t>(std::max<uint32_t>(old, value), 0xFFFF)));
  };
  raise(kMaxCompositePoints, points);
  raise(kMaxCompositeContours, contours);
  raise(kMaxComponentElements, components);
  raise(kMaxComponentDepth, depth);
  return true;
}

bool GlyphAdder::DoMaxpPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  std::vector<uint8_t> maxp;
  if (!Read(tag::maxp, maxp)) return false;
  if (maxp.size() < kNumGlyphs + 2) return Malformed();
  StoreU16(maxp.data() + kNumGlyphs, uint16_t(glyphCount_ + count_));
  // A version 0.5 'maxp' (CFF or bitmap fonts) has nothing more to raise.
  if (hasGlyf_ && maxp.size() >= kMaxpFullSize) {
    if (!ComputeNewMaxima(maxp)) return false;
  }
  if (!Store(tag::maxp, maxp)) return false;
  changed = 1;
  return true;
}

// DoHheaPiece and DoVheaPiece: a full metrics table (one long metric per glyph) and the count
// raised by the glyphs added.
bool GlyphAdder::DoHVheaPiece(MetricSet& set, uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!set.present) return true;
  StoreU16(set.header.data() + kMetricCountOffset, uint16_t(glyphCount_ + count_));
  if (!Store(set.headerTag, set.header)) return false;
  changed = 1;
  return true;
}

bool GlyphAdder::DoHVmtxPiece(MetricSet& set, bool vertical, uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  for (uint32_t i = 0; i < count_; ++i) {
    const AddGlyphEntry& e = list_.entry(i);
    const uint16_t from = (e.glyphFlags & kAddGlyphWidthGlyph) ? e.widthGlyph : e.componentGlyph[0];
    // Signed arithmetic: a bearing larger than the advance, or a negative offset, gives 0.
    int32_t advance = set.advance[from];
    int32_t bearing = set.bearing[from];
    const std::optional<Box>& box = newBoxes_[i];
    if (box && !vertical) {
      // The left side bearing is where the outline begins, as the rasterisers place it.
      if (e.glyphFlags & kAddGlyphZeroSideBearing) advance = std::max(0, advance - zeroedBearing_[i]);
      bearing = box->xMin;
    } else if (box) {
      // The new glyph keeps its source glyph's vertical origin; the top bearing is measured
      // from there to the top of the new outline.
      if (const std::optional<Box>& own = glyphs_[from].box) bearing += own->yMax - box->yMax;
    }
    if ((e.glyphFlags & kAddGlyphZeroSideBearing) && (vertical || !box)) {
      advance = std::max(0, advance - bearing);
      bearing = 0;
    }
    if (e.glyphFlags & kAddGlyphCombinedAdvance) {
      for (int k = 1; k < e.componentCount; ++k)
        advance = std::max(advance, int32_t(set.advance[e.componentGlyph[k]]) +
                                        (vertical ? e.deltaY[k] : e.deltaX[k]));
    }
    set.advance.push_back(ClampAdvance(advance));
    set.bearing.push_back(int16_t(bearing));
  }
  std::vector<uint8_t> table(4 * set.advance.size());
  for (size_t g = 0; g < set.advance.size(); ++g) {
    StoreU16(table.data() + 4 * g, set.advance[g]);
    StoreU16(table.data() + 4 * g + 2, uint16_t(set.bearing[g]));
  }
  if (!Store(set.tableTag, table)) return false;
  changed = 1;
  return true;
}

int32_t GlyphAdder::MakeDevAdvance(const uint8_t* record, const AddGlyphEntry& e, bool vertical) {
  const uint16_t from = (e.glyphFlags & kAddGlyphWidthGlyph) ? e.widthGlyph : e.componentGlyph[0];
  int32_t width = record[kHdmxWidths + from];
  if ((e.glyphFlags & kAddGlyphCombinedAdvance) && e.componentCount >= 2 && unitsPerEm_) {
    const int64_t pixels = record[0];
    for (int k = 1; k < e.componentCount; ++k) {
      const int64_t offset = vertical ? e.deltaY[k] : e.deltaX[k];
      // offset x pixels / unitsPerEm, rounded half up (floor of the value plus one half).
      const int64_t twice = 2 * offset * pixels + unitsPerEm_;
      const int64_t scaled = twice >= 0 ? twice / (2 * unitsPerEm_)
                                        : -((-twice + 2 * unitsPerEm_ - 1) / (2 * unitsPerEm_));
      width = std::max<int32_t>(width, int32_t(record[kHdmxWidths + e.componentGlyph[k]] + scaled));
    }
  }
  return std::clamp(width, 0, 255);
}

bool GlyphAdder::DoHVdmxPiece(bool vertical, uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  const KolmFourCharCode tag = vertical ? tag::vdmx : tag::hdmx;
  if (!Has(tag)) return !KOLM_FAILED(usn_);
  std::vector<uint8_t> table;
  if (!Read(tag, table)) return false;
  ByteView view(table.data(), table.size());
  uint16_t records = 0;
  uint32_t oldSize = 0;
  if (!view.U16(kHdmxRecordCount, records) || !view.U32(kHdmxRecordSize, oldSize) ||
      oldSize < glyphCount_ + kHdmxWidths || !view.Has(kHdmxHeaderSize, uint64_t(records) * oldSize))
    return Malformed();
  // Room for the pixel size, the maximum and one byte per glyph, padded to 4.
  const uint32_t newSize = (glyphCount_ + count_ + kHdmxWidths + 3) & ~3u;
  std::vector<uint8_t> out(kHdmxHeaderSize + size_t(records) * newSize, 0);
  std::memcpy(out.data(), table.data(), kHdmxRecordSize);
  StoreU32(out.data() + kHdmxRecordSize, newSize);
  for (uint32_t r = 0; r < records; ++r) {
    const uint8_t* old = table.data() + kHdmxHeaderSize + size_t(r) * oldSize;
    uint8_t* record = out.data() + kHdmxHeaderSize + size_t(r) * newSize;
    std::memcpy(record, old, size_t(glyphCount_) + kHdmxWidths);
    for (uint32_t i = 0; i < count_; ++i)
      record[kHdmxWidths + glyphCount_ + i] = uint8_t(MakeDevAdvance(old, list_.entry(i), vertical));
  }
  if (!Store(tag, out)) return false;
  changed = 1;
  return true;
}

bool GlyphAdder::LoadGlyphBoxes() {
  KOLM_CHECKPOINT(usn_);
  boxes_.clear();
  if (!hasGlyf_) return true;
  std::vector<uint8_t> glyf;
  if (!Read(tag::glyf, glyf)) return false;
  ByteView view(glyf.data(), glyf.size());
  boxes_.reserve(size_t(glyphCount_) + count_);
  for (uint32_t g = 0; g < glyphCount_; ++g) {
    uint16_t header[5] = {};
    bool read = loca_[g + 1] - loca_[g] >= kGlyphHeaderSize;
    for (int f = 0; f < 5 && read; ++f) read = view.U16(loca_[g] + 2 * size_t(f), header[f]);
    if (!read || header[0] == 0) {
      boxes_.push_back(std::nullopt);
      continue;
    }
    boxes_.push_back(Box{int16_t(header[1]), int16_t(header[2]), int16_t(header[3]),
                         int16_t(header[4])});
  }
  // The new glyphs are composites: one without points has the box its header holds, all zeros.
  for (uint32_t i = 0; i < count_; ++i) boxes_.push_back(newBoxes_[i].value_or(Box{}));
  return true;
}

// The maxima of the header ('hhea' or 'vhea') from every glyph after the adding: the largest
// advance; and over the glyphs with outlines, the smallest side bearing at the start, the
// smallest at the end (advance - bearing - extent) and the largest bearing + extent. Without
// 'glyf' only the new glyphs' advances can count, against the header's old values.
bool GlyphAdder::DoHVheaMaxPart(MetricSet& set, bool vertical, uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!set.present) return true;
  uint8_t* h = set.header.data();
  int32_t advanceMax = LoadU16(h + kAdvanceMax);
  int32_t minStart = int16_t(LoadU16(h + kMinStartBearing));
  int32_t minEnd = int16_t(LoadU16(h + kMinEndBearing));
  int32_t maxExtent = int16_t(LoadU16(h + kMaxExtent));
  const int32_t was[4] = {advanceMax, minStart, minEnd, maxExtent};
  if (hasGlyf_) {
    advanceMax = 0;
    std::optional<int32_t> start, end, extentMax;
    for (size_t g = 0; g < set.advance.size() && g < boxes_.size(); ++g) {
      const int32_t advance = set.advance[g];
      advanceMax = std::max(advanceMax, advance);
      if (!boxes_[g]) continue;
      const Box& b = *boxes_[g];
      const int32_t bearing = set.bearing[g];
      const int32_t extent = vertical ? b.yMax - b.yMin : b.xMax - b.xMin;
      start = std::min(start.value_or(bearing), bearing);
      end = std::min(end.value_or(advance - bearing - extent), advance - bearing - extent);
      extentMax = std::max(extentMax.value_or(bearing + extent), bearing + extent);
    }
    minStart = start.value_or(0);
    minEnd = end.value_or(0);
    maxExtent = extentMax.value_or(0);
  } else {
    for (uint32_t i = 0; i < count_; ++i)
      advanceMax = std::max<int32_t>(advanceMax, set.advance[glyphCount_ + i]);
  }
  const int32_t now[4] = {advanceMax, minStart, minEnd, maxExtent};
  if (std::equal(now, now + 4, was)) return true;
  StoreU16(h + kAdvanceMax, ClampAdvance(advanceMax));
  StoreU16(h + kMinStartBearing, uint16_t(Clamp16(minStart)));
  StoreU16(h + kMinEndBearing, uint16_t(Clamp16(minEnd)));
  StoreU16(h + kMaxExtent, uint16_t(Clamp16(maxExtent)));
  if (!Store(set.headerTag, set.header)) return false;
  changed = 1;
  return true;
}

// The 'head' box: the union of every glyph's box after the adding (all zeros when no glyph has
// an outline), written only when it changed.
bool GlyphAdder::DoHeadBoxPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!hasGlyf_) return true;
  std::optional<Box> all;
  for (const std::optional<Box>& b : boxes_)
    if (b) all = all ? all->United(*b) : *b;
  const Box box = all.value_or(Box{});
  uint8_t now[8], was[8] = {};
  StoreU16(now, uint16_t(Clamp16(box.xMin)));
  StoreU16(now + 2, uint16_t(Clamp16(box.yMin)));
  StoreU16(now + 4, uint16_t(Clamp16(box.xMax)));
  StoreU16(now + 6, uint16_t(Clamp16(box.yMax)));
  const uint32_t got = KolmFindFontTableParts(font_, tag::head, kHeadXMin, 8, was, nullptr, usn_);
  if (!KolmSucceeded(usn_)) return false;
  if (got != 8) return Malformed();
  if (std::equal(now, now + 8, was)) return true;
  if (!journal_.Keep(tag::head, usn_)) return false;
  changed |= KolmSetFontTableParts(font_, 0, tag::head, kHeadXMin, 8, 8, now, nullptr, usn_);
  return KolmSucceeded(usn_);
}

bool GlyphAdder::DoPostPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!Has(tag::post)) return !KOLM_FAILED(usn_);
  std::string names;
  for (uint32_t i = 0; i < count_; ++i) {
    names += list_.name(i);
    names += '\0';
  }
  if (!journal_.Keep(tag::post, usn_)) return false;
  changed |= KolmAppendPostNames(font_, count_, names.data(), usn_);
  return KolmSucceeded(usn_);
}

bool GlyphAdder::DoZapfPiece(uint8_t& changed) {
  KOLM_CHECKPOINT(usn_);
  if (!Has(tag::Zapf)) return !KOLM_FAILED(usn_);
  std::vector<uint8_t> table;
  if (!Read(tag::Zapf, table)) return false;
  ByteView view(table.data(), table.size());
  const size_t offsetsEnd = 8 + 4 * size_t(glyphCount_);
  uint32_t extraInfo = 0;
  if (!view.U32(4, extraInfo) || offsetsEnd > table.size() ||
      (extraInfo && (extraInfo < offsetsEnd || extraInfo > table.size())))
    return Malformed();
  // Without extra information the glyph-info area runs to the end of the table.
  const size_t infoEnd = extraInfo ? extraInfo : table.size();

  std::vector<uint8_t> records;
  std::vector<uint32_t> recordStarts;
  for (uint32_t i = 0; i < count_; ++i) {
    const AddGlyphEntry& e = list_.entry(i);
    const std::string_view name = list_.name(i);
    std::vector<uint16_t> units;
    if (e.vChar >= 0 && e.vChar < 0x10000) {
      units.push_back(uint16_t(e.vChar));
    } else if (e.vChar >= 0x10000 && e.vChar < 0x110000) {
      units.push_back(uint16_t(0xD800 + ((e.vChar - 0x10000) >> 10)));
      units.push_back(uint16_t(0xDC00 + (e.vChar & 0x3FF)));
    }
    if (name.size() > 255) {
      ATTG_FAIL_EXTRA(usn_, kATTGErrZapfRecordSize, name);
      return false;
    }
    const uint32_t size = (12 + 2 * uint32_t(units.size()) + 2 + uint32_t(name.size()) + 3) & ~3u;
    ScratchUSN scratch;
    KmemPtr record = KmemNewPtrClear(size, &scratch);
    if (!record) {
      ATTG_FAIL(usn_, kATTGErrNoMemory);
      return false;
    }
    uint8_t* p = record;
    StoreU32(p, kNoOffset);
    StoreU32(p + 4, kNoOffset);
    StoreU16(p + 8, uint16_t(units.size()));
    p += 10;
    for (uint16_t unit : units) {
      StoreU16(p, unit);
      p += 2;
    }
    StoreU16(p, 1);  // one kind name: the glyph's name
    p[2] = kZapfNameKind;
    p[3] = uint8_t(name.size());
    std::memcpy(p + 4, name.data(), name.size());
    const uint32_t measured = KolmZAPFGlyphInfoSize(record, usn_);
    const bool measuredOK = KolmSucceeded(usn_);
    recordStarts.push_back(uint32_t(records.size()));
    if (measuredOK) records.insert(records.end(), record, record + size);
    KmemDisposePtr(record, &scratch);
    if (!measuredOK) return false;
    if (measured != size) {
      ATTG_FAIL_EXTRA(usn_, kATTGErrZapfRecordSize, name);
      return false;
    }
  }
  const uint64_t grow = 4 * uint64_t(count_);
  if (table.size() + grow + records.size() > UINT32_MAX) return Malformed();
  std::vector<uint8_t> out;
  out.reserve(table.size() + grow + records.size());
  out.insert(out.end(), table.begin(), table.begin() + offsetsEnd);
  if (extraInfo) StoreU32(out.data() + 4, uint32_t(extraInfo + grow + records.size()));
  for (uint32_t g = 0; g < glyphCount_; ++g)
    StoreU32(out.data() + 8 + 4 * size_t(g), uint32_t(LoadU32(out.data() + 8 + 4 * size_t(g)) + grow));
  out.resize(offsetsEnd + grow);
  for (uint32_t i = 0; i < count_; ++i)
    StoreU32(out.data() + offsetsEnd + 4 * size_t(i), uint32_t(infoEnd + grow + recordStarts[i]));
  out.insert(out.end(), table.begin() + offsetsEnd, table.begin() + infoEnd);
  out.insert(out.end(), records.begin(), records.end());
  out.insert(out.end(), table.begin() + infoEnd, table.end());
  if (!Store(tag::Zapf, out)) return false;
  changed = 1;
  return true;
}

uint8_t GlyphAdder::Run() {
  KOLM_CHECKPOINT(usn_);
  count_ = list_.count();
  glyphCount_ = KolmCountFontGlyphs(font_, usn_);
  if (!KolmSucceeded(usn_) || !CheckList() || !DoGlyfLocaSetup()) return 0;
  if (count_ == 0) return 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const AddGlyphEntry& e = list_.entry(i);
    for (int k = 0; k < e.componentCount; ++k)
      if (!LoadGlyph(e.componentGlyph[k])) return 0;
    if ((e.glyphFlags & kAddGlyphWidthGlyph) && !LoadGlyph(e.widthGlyph)) return 0;
  }
  if (!LoadMetrics(h_) || !LoadMetrics(v_)) return 0;
  if (!hasGlyf_ && !unitsPerEm_) {
    ScratchUSN scratch;
    unitsPerEm_ = uint16_t(KolmGetFontUnitsPerEm(font_, &scratch));
  }

  uint8_t changed = 0;
  const bool done =
      DoGlyfPiece(changed) && DoGvarPiece(changed) && DoLocaPiece(changed) &&
      DoMaxpPiece(changed) && DoHVheaPiece(h_, changed) &&
      (!h_.present || (DoHVmtxPiece(h_, false, changed) && DoHVdmxPiece(false, changed))) &&
      DoHVheaPiece(v_, changed) &&
      (!v_.present || (DoHVmtxPiece(v_, true, changed) && DoHVdmxPiece(true, changed))) &&
      LoadGlyphBoxes() && DoHVheaMaxPart(h_, false, changed) &&
      DoHVheaMaxPart(v_, true, changed) && DoHeadBoxPiece(changed) && DoPostPiece(changed) &&
      DoZapfPiece(changed);
  if (!done) return 0;  // the journal puts every table back
  journal_.Commit();
  return changed;
}

}  // namespace
}  // namespace kolm::attg

extern "C" {

uint8_t AddTrueTypeGlyphs(KmemHandle font, KmemPtr addList, KolmFixed angle, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  kolm::attg::ListView list;
  if (!list.Open(addList, usn)) return 0;
  // A font that cannot be written is refused before anything is read.
  KolmCountFontTables(font, usn);
  if (!kolm::attg::KolmSucceeded(usn)) return 0;
  if (reinterpret_cast<KolmFontRecord*>(*font)->readOnly) {
    ATTG_FAIL(usn, kATTGErrReadOnly);
    return 0;
  }
  kolm::attg::GlyphAdder adder(font, list, angle, usn);
  return adder.Run();
}

}  // extern "C"
