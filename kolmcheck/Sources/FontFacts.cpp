// The facts of a font, decided from its tables once, and the one report of each fault.
#include "FontFacts.h"

#include "KolmTableBytes.h"
#include "KolmTags.h"
#include "Report.h"
#include "SupportRoutines.h"
#include "Tables/KolmTableLayouts.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;
using kolm::layout::OffsetOf;

constexpr size_t kNumGlyphsOffset = OffsetOf(kolm::layout::kMaxp, "numGlyphs");
constexpr size_t kIndexToLocFormatOffset = OffsetOf(kolm::layout::kHead, "indexToLocFormat");
constexpr size_t kLongMetricsOffset = OffsetOf(kolm::layout::kHhea, "numberOfHMetrics");

// A missing table and a failed read both come back as an empty view, so a bounded read from the
// result fails just as on a table cut short. The error code stays in the local block and reaches
// no caller.
kolm::ByteView TableView(KmemHandle font, uint32_t tableTag) {
  USNBlock usn;
  ClearUSN(&usn);
  kolm::ByteView view;
  if (!kolm::FontTableBytes(font, tableTag, view, &usn) || usn.code != 0) return {};
  return view;
}

// A missing or short 'maxp' sets only the reason, so checks that need the count give a Notice and
// no Error from here; a count of 0 sets the fault as well.
Fact<uint32_t> DecideGlyphCount(KmemHandle font) {
  Fact<uint32_t> fact;
  uint16_t numGlyphs = 0;
  if (!TableView(font, tag::maxp).U16(kNumGlyphsOffset, numGlyphs)) {
    fact.reason = "'maxp' is missing or too short for numGlyphs";
  } else if (numGlyphs == 0) {
    // Every font has its glyph 0, the .notdef glyph drawn for a missing character.
    fact.fault = "'maxp': numGlyphs is 0: a font has at least its glyph 0 (.notdef)";
    fact.reason = "'maxp' numGlyphs is 0";
  } else {
    fact.value = numGlyphs;
  }
  return fact;
}

Fact<bool> DecideLocaFormat(KmemHandle font) {
  Fact<bool> fact;
  int16_t format = 0;
  const kolm::ByteView head = TableView(font, tag::head);
  if (head.empty()) {
    // The fault must stay empty here: ReadGlyphTables takes a fact with neither value nor fault to
    // mean that the font has no 'head'.
    fact.reason = "'head' is missing";
  } else if (!head.S16(kIndexToLocFormatOffset, format)) {
    // The header's own test refuses it with the same words.
    fact.fault = TableTooShortText("head", head.size(), kolm::layout::kHead.size);
    fact.reason = "'head' is too short for indexToLocFormat";
  } else if (format == 0 || format == 1) {
    fact.value = format == 1;
  } else {
    fact.fault = FormatText("'head': bad indexToLocFormat: %d (0 for short or 1 for long 'loca' offsets expected)",
                            int(format));
    fact.reason = FormatText("'head' indexToLocFormat is %d, so the 'loca' offsets cannot be read", int(format));
  }
  return fact;
}

// The checks run from the header to the data, and the first that fails decides the reason. A value
// therefore promises that 1 <= longMetrics <= glyph count and that 'hmtx' is long enough for both
// of its arrays.
Fact<uint16_t> DecideLongMetrics(KmemHandle font, const Fact<uint32_t>& glyphCount) {
  Fact<uint16_t> fact;
  uint16_t longMetrics = 0;
  const kolm::ByteView hmtx = TableView(font, tag::hmtx);
  const kolm::ByteView hhea = TableView(font, tag::hhea);
  if (hhea.empty()) {
    fact.reason = "'hhea' is missing";
    return fact;
  }
  if (!hhea.U16(kLongMetricsOffset, longMetrics)) {
    fact.fault = TableTooShortText("hhea", hhea.size(), kolm::layout::kHhea.size);
    fact.reason = "'hhea' is too short for numberOfHMetrics";
    return fact;
  }
  if (!glyphCount.value) {
    // Only the reason is carried over: the fault stays with the glyph count, so it is not reported
    // a second time under this fact.
    fact.reason = glyphCount.reason;
    return fact;
  }
  const uint32_t glyphs = *glyphCount.value;
  // Every glyph takes its advance from a long metric: the last one serves the glyphs after it.
  if (longMetrics == 0 && glyphs > 0) {
    fact.fault = FormatText("'hhea': numberOfHMetrics is 0: the %lu glyphs have no advance width (1 to %lu expected)",
                            (unsigned long)glyphs, (unsigned long)glyphs);
    fact.reason = "'hhea' numberOfHMetrics is 0";
    return fact;
  }
  // This has to come before the subtraction below, which is unsigned and would wrap to a huge side
  // bearing count.
  if (longMetrics > glyphs) {
    fact.fault = FormatText("  numberLongMetrics (%d) is greater than number of glyphs in the font (%d)",
                            int(longMetrics), int(glyphs));
    fact.reason = FormatText("'hhea' numberOfHMetrics (%u) is greater than the glyph count (%lu)", unsigned(longMetrics),
                             (unsigned long)glyphs);
    return fact;
  }
  if (hmtx.empty()) {
    fact.reason = "'hmtx' is missing";
    return fact;
  }
  // A reader takes every glyph's metrics from where the header says they are.
  const uint32_t sideBearings = glyphs - longMetrics;
  // A long metric takes 4 bytes and a lone side bearing 2: 10 glyphs with 4 long metrics need 4 *
  // 4 + 6 * 2 = 28 bytes. A longer table passes.
  const size_t needed = size_t(longMetrics) * 4 + size_t(sideBearings) * 2;
  if (hmtx.size() < needed) {
    fact.fault = FormatText("'hmtx' table is too short: %lu bytes, %lu needed for %u long metrics and %u side bearings",
                            (unsigned long)hmtx.size(), (unsigned long)needed, unsigned(longMetrics),
                            unsigned(sideBearings));
    fact.reason = FormatText("'hmtx' is too short for the metrics of the %lu glyphs", (unsigned long)glyphs);
    return fact;
  }
  fact.value = longMetrics;
  return fact;
}

struct ActiveFacts {
  KmemHandle font = nullptr;
  FontFacts facts;
};

// Null while no scope is open; returned by reference so that the scopes can replace the pointer.
ActiveFacts*& Active() {
  static ActiveFacts* active = nullptr;
  return active;
}

}  // namespace

FontFacts DecideFontFacts(KmemHandle font) {
  FontFacts facts;
  facts.glyphCount = DecideGlyphCount(font);
  facts.longLocaOffsets = DecideLocaFormat(font);
  // Needs the glyph count decided above.
  facts.horizontalLongMetrics = DecideLongMetrics(font, facts.glyphCount);
  return facts;
}

FontFactsScope::FontFactsScope(KmemHandle font) : previous_(Active()) {
  Active() = new ActiveFacts{font, DecideFontFacts(font)};
}

// Scopes must close in the reverse order of their opening, since each deletes whatever is active.
// References that FactsOf gave out for this scope end here.
FontFactsScope::~FontFactsScope() {
  delete Active();
  Active() = static_cast<ActiveFacts*>(previous_);
}

FontFacts& FactsOf(KmemHandle font) {
  // Only the innermost scope is looked at: while a scope for another font is nested inside, the
  // outer font's facts are decided anew.
  if (Active() != nullptr && Active()->font == font) return Active()->facts;
  // Outside a scope each call decides anew, and each fault is said where it is met.
  static FontFacts decided;
  // Overwrites what earlier calls outside a scope returned a reference to, whatever their font,
  // and clears the faultReported flags.
  decided = DecideFontFacts(font);
  return decided;
}

// The flag lives in the fact itself, so pass the reference from FactsOf; a copy would let the same
// fault be reported again.
template <typename T>
void ReportFault(Fact<T>& fact) {
  if (fact.fault.empty() || fact.faultReported) return;
  fact.faultReported = true;
  ReportMessage(kError, "%s", fact.fault.c_str());
}

template <typename T>
bool Usable(Fact<T>& fact, const char* unchecked) {
  // Tests that a value is present, not what it is: short 'loca' offsets are a present false and
  // count as usable.
  if (fact.value) return true;
  ReportFault(fact);
  // Unlike the Error, this Notice is repeated for each check that is skipped.
  ReportMessage(kNotice, "%s not checked: %s", unchecked, fact.reason.c_str());
  return false;
}

uint32_t GlyphLimitFor(KmemHandle font, const char* unchecked) {
  Fact<uint32_t>& glyphCount = FactsOf(font).glyphCount;
  return Usable(glyphCount, unchecked) ? *glyphCount.value : kNoGlyphLimit;
}

// The templates are defined in this source file, so other files can link only to the types listed
// here; a Fact of a new type needs its own two lines.
template void ReportFault(Fact<uint32_t>&);
template void ReportFault(Fact<bool>&);
template void ReportFault(Fact<uint16_t>&);
template bool Usable(Fact<uint32_t>&, const char*);
template bool Usable(Fact<bool>&, const char*);
template bool Usable(Fact<uint16_t>&, const char*);

}  // namespace kolmcheck
