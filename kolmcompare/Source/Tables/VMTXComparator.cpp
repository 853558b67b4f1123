// The 'vmtx' comparator: the glyphs whose vertical advance or side bearing changed. Each table's
// side bearings follow its own long metrics; a table too short for a glyph it should hold ends the
// comparison there.
#include <algorithm>
#include <memory>
#include <string>

#include "ComparatorRegistry.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

// Compares the vertical metrics of two fonts glyph by glyph and prints the differences. Compare
// locks both tables, wraps them in VerticalMetrics views, notes a table that is too short, and
// lets Walk go through the glyphs. Walk handles three ranges in turn: long metrics in both tables,
// long metrics in only one, and bearings alone. The views and name tables are used only inside
// Compare, between locking and unlocking.
constexpr uint32_t kVmtxClassCode = 0x766D7478;  // 'vmtx'

// One font's side of the comparison.
struct VerticalMetrics {
  // A view into the locked table that owns nothing, so it must not be used after the handle is
  // unlocked.
  kolm::ByteView table;
  uint32_t longMetrics = 0;
  uint32_t glyphs = 0;

  // A long metric takes four bytes, advance then bearing: glyph 3 has its advance at byte 12 and
  // its bearing at 14. False when either read falls outside the table.
  bool Long(uint32_t glyph, uint16_t& advance, int16_t& bearing) const {
    return table.U16(4 * size_t{glyph}, advance) && table.S16(4 * size_t{glyph} + 2, bearing);
  }
  // Needs glyph >= longMetrics, since the unsigned subtraction would wrap otherwise. With 10 long
  // metrics, glyph 12 has its bearing at 40 + 2 * 2 = 44.
  bool Bearing(uint32_t glyph, int16_t& bearing) const {
    return table.S16(4 * size_t{longMetrics} + 2 * (size_t{glyph} - longMetrics), bearing);
  }
  // What the table lacks for the metrics it should hold; empty when nothing.
  std::string Fault() const {
    // With 10 long metrics and 12 glyphs this is 40 + 4 = 44 bytes. When there are no more glyphs
    // than long metrics, the bearing part is 0 instead of a wrapped difference.
    size_t needed = 4 * size_t{longMetrics} + 2 * size_t{glyphs > longMetrics ? glyphs - longMetrics : 0};
    if (table.size() >= needed) return {};
    return Format("the table holds %zu bytes; its %u long metrics and %u glyphs take %zu", table.size(),
                  longMetrics, glyphs, needed);
  }
};

class TVMTXTableComparator : public TTableComparator {
 public:
  TVMTXTableComparator(KmemHandle modified, KmemHandle modifiedPost, uint16_t modifiedLongMetrics,
                       uint32_t modifiedGlyphs, KmemHandle original, KmemHandle originalPost,
                       uint16_t originalLongMetrics, uint32_t originalGlyphs, FILE* output)
      : TTableComparator(modified, original, output),
        modifiedPost_(modifiedPost),
        modifiedLongMetrics_(modifiedLongMetrics),
        modifiedGlyphs_(modifiedGlyphs),
        originalPost_(originalPost),
        originalLongMetrics_(originalLongMetrics),
        originalGlyphs_(originalGlyphs) {}
  uint32_t GetClassCode() const override { return kVmtxClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    // Both tables stay locked while the views below point into their bytes.
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    GlyphNames modifiedNames(GetModifiedFont(), modifiedPost_.get());
    GlyphNames originalNames(GetOriginalFont(), originalPost_.get());
    names_[0] = &modifiedNames;
    names_[1] = &originalNames;
    VerticalMetrics modified{Bytes(modifiedTable), modifiedLongMetrics_, modifiedGlyphs_};
    VerticalMetrics original{Bytes(originalTable), originalLongMetrics_, originalGlyphs_};
    // A short table is noted but does not stop the run: Walk still reports the glyphs that can be
    // read before the data ends.
    if (std::string fault = modified.Fault(); !fault.empty()) NoteFault(Side::kModified, fault);
    if (std::string fault = original.Fault(); !fault.empty()) NoteFault(Side::kOriginal, fault);
    // Walk can return early, but it comes back here, so both handles are still unlocked.
    Walk(modified, original);
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return 0;
  }

 private:
  // With 5 and 8 long metrics and 10 and 12 glyphs, glyphs 0 to 4 are compared in full, 5 to 7 are
  // printed for both sides, and 8 to 11 are compared by bearing.
  void Walk(const VerticalMetrics& modified, const VerticalMetrics& original) {
    uint32_t fewerLong = std::min(modified.longMetrics, original.longMetrics);
    uint32_t moreLong = std::max(modified.longMetrics, original.longMetrics);
    for (uint32_t glyph = 0; glyph < fewerLong; ++glyph) {
      uint16_t modifiedAdvance = 0, originalAdvance = 0;
      int16_t modifiedBearing = 0, originalBearing = 0;
      if (!modified.Long(glyph, modifiedAdvance, modifiedBearing) ||
          !original.Long(glyph, originalAdvance, originalBearing)) {
        return;
      }
      if (modifiedAdvance == originalAdvance && modifiedBearing == originalBearing) continue;
      PutGlyph(glyph);
      PutUShortField(2, Modified("Advance width"), modifiedAdvance, false);
      PutShortField(2, Modified("Left-side bearing"), modifiedBearing, false);
      PutUShortField(2, Original("Advance width"), originalAdvance, false);
      PutShortField(2, Original("Left-side bearing"), originalBearing, false);
    }
    // One side has a long metric here and the other only a bearing or no glyph at all, so there is
    // no like pair to compare and each glyph is printed.
    for (uint32_t glyph = fewerLong; glyph < moreLong; ++glyph) {
      PutGlyph(glyph);
      if (!PutSide(modified, glyph, true) || !PutSide(original, glyph, false)) return;
    }
    uint32_t moreGlyphs = std::max(modified.glyphs, original.glyphs);
    for (uint32_t glyph = moreLong; glyph < moreGlyphs; ++glyph) {
      int16_t modifiedBearing = 0, originalBearing = 0;
      // A glyph that only one font has is reported without comparing. From moreLong on, the glyph
      // number meets what Bearing needs for both tables.
      bool inBoth = glyph < modified.glyphs && glyph < original.glyphs;
      if (inBoth) {
        if (!modified.Bearing(glyph, modifiedBearing) || !original.Bearing(glyph, originalBearing)) return;
        if (modifiedBearing == originalBearing) continue;
      }
      PutGlyph(glyph);
      if (!PutSide(modified, glyph, true) || !PutSide(original, glyph, false)) return;
    }
  }

  void PutGlyph(uint32_t glyph) {
    PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
    // A glyph past a font's count gets an empty name instead of a lookup.
    std::string modified = glyph < modifiedGlyphs_ ? names_[0]->Name(static_cast<uint16_t>(glyph)) : "";
    std::string original = glyph < originalGlyphs_ ? names_[1]->Name(static_cast<uint16_t>(glyph)) : "";
    PutNameLines(modified, true, original, true, "Name (new)", "Name (orig)");
  }

  // One font's metrics of a glyph; false when its table is too short to hold them.
  bool PutSide(const VerticalMetrics& metrics, uint32_t glyph, bool isModified) {
    auto label = [&](const char* text) { return isModified ? Modified(text) : Original(text); };
    // Picks the form by this table's own counts, so the two sides of one glyph can print different
    // fields. A missing glyph prints a notice and still returns true, because the walk can go on.
    if (glyph < metrics.longMetrics) {
      uint16_t advance = 0;
      int16_t bearing = 0;
      if (!metrics.Long(glyph, advance, bearing)) return false;
      PutUShortField(2, label("Advance width"), advance, false);
      PutShortField(2, label("Left-side bearing"), bearing, false);
    } else if (glyph < metrics.glyphs) {
      int16_t bearing = 0;
      if (!metrics.Bearing(glyph, bearing)) return false;
      PutShortField(2, label("Left-side bearing"), bearing, false);
    } else {
      PutText(isModified ? "\t\t### No glyph in mod table\n" : "\t\t### No glyph in orig table\n", true);
    }
    return true;
  }

  kolm::OwnedHandle modifiedPost_;
  uint16_t modifiedLongMetrics_;
  uint32_t modifiedGlyphs_;
  kolm::OwnedHandle originalPost_;
  uint16_t originalLongMetrics_;
  uint32_t originalGlyphs_;
  // Set by Compare to its local name tables and valid only while it runs.
  const GlyphNames* names_[2] = {};
};

// The factory is given the 'vhea' tag; the comparator itself receives finished counts and reads no
// header.
const ComparatorRegistration kRegistration({kolm::tag::vmtx},
    MakeMetricsComparator<TVMTXTableComparator, kolm::tag::vhea>);

}  // namespace
}  // namespace kolmcompare
