// 'prop': the header and default properties, the lookup's segments (property combinations and
// pair partners) and each glyph's properties against its advance.
#include <string>
#include <string_view>

#include "LookupChecks.h"
#include "LookupTables/LookupTables.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// TestProp takes these three versions as good and reports any other, yet it goes on testing. An
// unknown version is then held to the undefined bits of versions 1 and 2.
constexpr uint32_t kPropVersion1 = 0x00010000;
constexpr uint32_t kPropVersion2 = 0x00020000;
constexpr uint32_t kPropVersion3 = 0x00030000;  // defines kAttachesOnRight
constexpr uint16_t kLookupPresentFormat = 1;
// The 32-bit version ends at 4 and the format word at 6, so the default properties fill bytes 6
// and 7 and the lookup follows at 8.
constexpr size_t kDefaultPropertiesOffset = 6;
constexpr size_t kLookupOffset = 8;
// The lookup's format word takes 2 bytes and the binary search header 10, so the first unit lies
// 12 bytes into the lookup, which is byte 20 of the table.
constexpr size_t kSegmentsOffset = 12;  // from the lookup start
// Three 16-bit words: lastGlyph, firstGlyph and the value. Format 6 entries hold two words and
// step by 4 instead.
constexpr size_t kSegmentSize = 6;

// The property word.
constexpr uint16_t kFloater = 0x8000;
constexpr uint16_t kHangsLeftTop = 0x4000;
constexpr uint16_t kHangsRightBottom = 0x2000;
// The rules test this mask for a nonzero result, so either hanging bit alone makes a glyph a
// hanger.
constexpr uint16_t kHanger = kHangsLeftTop | kHangsRightBottom;
constexpr uint16_t kComplement = 0x1000;
// Four bits holding a signed distance, which PairOffset decodes. Zero means the glyph has no
// partner, so testing the mask for nonzero is enough to tell a paired glyph.
constexpr uint16_t kPairOffset = 0x0F00;
// Bits 5 to 7, checked in the default properties alone. Glyph words are checked against
// kReservedSegmentBits.
constexpr uint16_t kUndefinedBits = 0x00E0;
constexpr uint16_t kAttachesOnRight = 0x0080;
// Bits 5 and 6. The glyph rules are not told the table's version, so bit 7, which version 3
// defines, is left out of this mask.
constexpr uint16_t kReservedSegmentBits = 0x0060;
// Five bits: the classes run to 18 (NSM 17, BN 18), past what four bits hold.
constexpr uint16_t kDirectionality = 0x001F;

// Directionality classes.
constexpr uint16_t kLastStrongClass = 2;
constexpr uint16_t kWhitespace = 10;
constexpr uint16_t kOtherNeutral = 11;
constexpr uint16_t kLastClass = 18;

// The texts are matched to the lookup's findings by position alone. One that is moved or left out
// here would be printed for a different finding.
constexpr LookupTexts kPropTexts{
    "prop: bad segment lookup size",     "prop: bad segment lookup count",   "prop: bad segment lookup range",
    "prop: bad segment lookup selector", "prop: bad segment lookup shift",   "prop: lookup segment missing 0xFFFF marker",
    "prop: bad single lookup size",      "prop: bad single lookup count",    "prop: bad single lookup range",
    "prop: bad single lookup selector",  "prop: bad single lookup shift",    "prop: lookup single missing 0xFFFF marker",
    "prop: bad lookup table format",
    "prop: value in the lookup's 0xFFFF end unit, which no reader reads"};

// TestProp fills this in steps: font and table first, then the default properties from the header,
// and the glyph count last, before anything reads the lookup. The table is a view of the copy that
// TestProp holds, so a context must not outlive that copy.
struct PropContext {
  KmemHandle font;
  kolm::ByteView table;
  uint16_t defaultProperties = 0;
  uint32_t glyphCount = 0;
};

// Offsets inside the lookup, such as a format 4 segment's value array, count from the lookup's own
// first byte. Reading through this view means the 8 header bytes are never added by hand.
kolm::ByteView LookupView(const PropContext& context) { return context.table.From(kLookupOffset); }

// The glyph's properties from the lookup; false when it does not cover the glyph.
bool LookupProperties(const kolm::ByteView& lookup, uint16_t glyph, uint16_t& properties, USNBlock* usn) {
  // Coverage comes back apart from the word, because 0 is a legal property word and can't stand
  // for "not found".
  uint8_t found = 0;
  // The caller's properties are overwritten on a miss too, so the word counts only when the result
  // is true.
  properties = DoGenericLookup(lookup.data(), static_cast<uint32_t>(lookup.size()), glyph, &found, usn);
  return found != 0;
}

// The glyph's properties; the default properties when the lookup does not cover it.
uint16_t GetGlyphProperties(const PropContext& context, uint16_t glyph, USNBlock* usn) {
  // The pair check calls LookupProperties directly instead, since it has to tell a partner missing
  // from the lookup apart from one with the default word.
  uint16_t properties = 0;
  return LookupProperties(LookupView(context), glyph, properties, usn) ? properties : context.defaultProperties;
}

// Sign-extends the four bits into -8 to 7: 0x0100 gives 1, and 0x0F00 gives 15 - 16 = -1. A
// partner has to hold the negated value, and as 8 can't be stored, an offset of -8 has no partner
// that matches it.
int PairOffset(uint16_t properties) {
  const int nibble = (properties & kPairOffset) >> 8;
  return nibble >= 8 ? nibble - 16 : nibble;
}

// Glyphs first to last of a segment that share their properties; in a lookup without segments
// (formats 0, 6 and 8) one glyph of an entry.
struct SegmentGlyphs {
  uint16_t first = 0;
  uint16_t last = 0;
  // Counts from 0, in the order of the lookup's units, and is what the messages print after the
  // unit's name.
  uint32_t segment = 0;
  const char* unit = "segment";  // what segment counts: "segment", or "entry" in the other formats
};

// The text's closing "segment %d" names the lookup's unit.
std::string UnitText(const char* text, const SegmentGlyphs& glyphs) {
  std::string format = text;
  constexpr std::string_view kSegment = "segment %d";
  // Searched from the end and with its "%d", so an earlier "segment" in the sentence, as in
  // "couldn't find the segment for second glyph", stays as it is.
  const size_t at = format.rfind(kSegment);
  // Replaces the word and keeps the 3 characters " %d": "glyph %d; segment %d" becomes "glyph %d;
  // entry %d". The number of arguments stays the same, which the callers rely on.
  if (at != std::string::npos) format.replace(at, kSegment.size() - 3, glyphs.unit);
  return format;
}

// A finding about the glyphs, in its form for a single glyph or for a range.
void ReportSegment(const SegmentGlyphs& glyphs, int level, const char* single, const char* range) {
  // The two forms take different arguments: single needs two "%d" (glyph, segment) and range three
  // (first, last, segment). A text with another number of them would not fit what is passed here.
  if (glyphs.first == glyphs.last) {
    ReportMessage(level, UnitText(single, glyphs).c_str(), int(glyphs.first), int(glyphs.segment));
  } else {
    ReportMessage(level, UnitText(range, glyphs).c_str(), int(glyphs.first), int(glyphs.last), int(glyphs.segment));
  }
}

// The property rules for the glyphs and their pair partners; true when none gave a finding.
bool CheckSegmentProperties(const kolm::ByteView& lookup, uint16_t properties, const SegmentGlyphs& glyphs,
                            USNBlock* usn) {
  // A finding of any level clears this, a Notice included. The result travels up through
  // CheckPropLookup and decides whether CheckPropGlyphs goes over the glyphs at all.
  bool clean = true;
  auto report = [&](int level, const char* single, const char* range) {
    ReportSegment(glyphs, level, single, range);
    clean = false;
  };
  const uint16_t directionality = properties & kDirectionality;
  if (properties & kFloater) {
    if (properties & kHangsLeftTop) {
      report(kWarning, "prop: glyph cannot have float and hang left/top properties; glyph %d; segment %d",
             "prop: glyph(s) cannot have float and hang left/top properties; glyphs %d-%d; segment %d");
    }
    if (properties & kHangsRightBottom) {
      report(kWarning, "prop: glyph cannot have float and hang right/bottom properties; glyph %d; segment %d",
             "prop: glyph(s) cannot have float and hang right/bottom properties; glyphs %d-%d; segment %d");
    }
    // Class 5, for example, is reported, while 2 and 11 pass. A floater of class 10 gets this
    // warning and also the one for floating whitespace further down.
    if (directionality > kLastStrongClass && directionality != kOtherNeutral) {
      report(kWarning,
             "prop: floating glyph must have otherNeutral, rightToLeft, or arabicLetter directionality; "
             "glyph %d; segment %d",
             "prop: floating glyphs must have otherNeutral, rightToLeft, or arabicLetter directionality; "
             "glyphs %d-%d; segment %d");
    }
  }
  if (properties & kReservedSegmentBits) {
    report(kNotice, "prop: reserved glyph property bits (4-7) are illegally set; glyph %d; segment %d",
           "prop: reserved glyph property bits (4-7) are illegally set; glyphs %d-%d; segment %d");
  }
  // Five bits can hold up to 31, so 19 to 31 are the values caught here. The class is an extra
  // argument ahead of the glyphs, which report can't pass, so this branch picks its own text and
  // clears clean itself.
  if (directionality > kLastClass) {
    if (glyphs.first == glyphs.last) {
      ReportMessage(kError, UnitText("prop: illegal directionality class found %d; glyph %d; segment %d", glyphs).c_str(),
                    int(directionality), int(glyphs.first), int(glyphs.segment));
    } else {
      ReportMessage(kError, UnitText("prop: illegal directionality class found %d; glyphs %d-%d; segment %d", glyphs).c_str(),
                    int(directionality), int(glyphs.first), int(glyphs.last), int(glyphs.segment));
    }
    clean = false;
  }
  if (directionality == kWhitespace) {
    if (properties & kFloater) {
      report(kWarning, "prop: floating glyph shouldn't have whitespace directionality; glyph %d; segment %d",
             "prop: floating glyphs shouldn't have whitespace directionality; glyphs %d-%d; segment %d");
    }
    if (properties & kHanger) {
      report(kWarning, "prop: hanging glyph shouldn't have whitespace directionality; glyph %d; segment %d",
             "prop: hanging glyphs shouldn't have whitespace directionality; glyphs %d-%d; segment %d");
    }
    if (properties & kPairOffset) {
      report(kWarning, "prop: paired glyph shouldn't have whitespace directionality; glyph %d; segment %d",
             "prop: paired glyphs shouldn't have whitespace directionality; glyphs %d-%d; segment %d");
    }
  }
  // Whitespace is not excluded: a paired glyph of class 10 gets this warning after the one above.
  if (directionality != kOtherNeutral && (properties & kPairOffset)) {
    report(kWarning, "prop: paired glyph should have otherNeutral directionality; glyph %d; segment %d",
           "prop: paired glyphs should have otherNeutral directionality; glyphs %d-%d; segment %d");
  }
  // Both fields are masked together, so the test holds when the complement bit is set and the
  // offset is 0. 0x1000 is reported, while 0x1100 names a partner and passes.
  if ((properties & (kComplement | kPairOffset)) == kComplement) {
    report(kWarning,
           "prop: Right-to-left glyph should have an offset for the second glyph in pair; glyph %d; segment %d",
           "prop: Right-to-left glyphs should have an offset for the second glyph in pair; glyphs %d-%d; "
           "segment %d");
  }
  // What follows is about partners alone. A word without an offset has none, so the lookup isn't
  // searched for it.
  if (!(properties & kPairOffset)) return clean;
  const int offset = PairOffset(properties);
  // The counter is wider than a glyph number so that the loop ends when last is 0xFFFF; a 16-bit
  // counter would wrap to 0 and never pass it.
  for (uint32_t g = glyphs.first; g <= glyphs.last; ++g) {
    // The cast wraps at both ends of the glyph range: glyph 0 with offset -1 gives 65535, which is
    // then looked up like any other glyph.
    const uint16_t partner = static_cast<uint16_t>(g + offset);
    uint16_t partnerProperties = 0;
    if (!LookupProperties(lookup, partner, partnerProperties, usn)) {
      ReportMessage(kWarning,
                    UnitText("prop: couldn't find the segment for second glyph in a pair; first glyph is %d; segment %d",
                             glyphs).c_str(),
                    int(g), int(glyphs.segment));
      // The search goes on after a finding, so a range can give one message for each of its
      // glyphs.
      clean = false;
    } else if (PairOffset(partnerProperties) != -offset) {
      // The partner must point back. Glyph 10 with offset 1 needs glyph 11 with -1. If glyphs 10
      // and 11 share one word with offset 1, glyph 11 also holds 1 and the pair is reported.
      ReportMessage(kWarning,
                    UnitText("prop: incorrect pair offset for second glyph %d, first glyph in pair is %d in segment %d",
                             glyphs).c_str(),
                    int(partner), int(g), int(glyphs.segment));
      clean = false;
    }
  }
  return clean;
}

// True when no segment gave a finding. A format 4 segment's glyphs each take their word from
// its value array and are checked one by one.
bool CheckPropSegments(const PropContext& context, const LookupHeader& header, USNBlock* usn) {
  const kolm::ByteView lookup = LookupView(context);
  const uint32_t segments = SearchedUnits(lookup, header);
  bool clean = true;
  for (uint32_t s = 0; s < segments; ++s) {
    // Segment 2, for example, starts at 12 + 6 * 2 = 24.
    const size_t at = kSegmentsOffset + kSegmentSize * s;
    uint16_t last = 0, first = 0, value = 0;
    // lastGlyph is stored ahead of firstGlyph, so the order of the reads matters. The lookup's
    // size was checked before this pass.
    if (!lookup.U16(at, last) || !lookup.U16(at + 2, first) || !lookup.U16(at + 4, value)) break;
    // A glyph range that fails one of the next three tests ends the whole pass, and later segments
    // stay unread. Findings about properties just clear clean and let the pass go on.
    if (last > context.glyphCount) {
      ReportMessage(kError, "prop: value for lastGlyph, %d, in segment %d is out of range", int(last), int(s));
      return false;
    }
    if (first > context.glyphCount) {
      ReportMessage(kError, "prop: value for firstGlyph, %d, in segment %d is out of range", int(first), int(s));
      return false;
    }
    // The array length below, last - first + 1, is unsigned and relies on this test: with first
    // above last it would wrap to a huge number.
    if (first > last) {
      ReportMessage(kError, "prop: firstGlyph %d is greater than lastGlyph %d in segment %d", int(first), int(last),
                    int(s));
      return false;
    }
    // In format 2 the value is the property word itself, shared by the whole range, so one call
    // covers the segment.
    if (header.format == kLookupSegmentSingle) {
      // The call stands left of && so that it runs even when clean is already false. The other way
      // round, the first finding would silence all later segments.
      clean = CheckSegmentProperties(lookup, value, {first, last, s}, usn) && clean;
      continue;
    }
    // In format 4 the value is an offset from the start of the lookup to one word per glyph:
    // glyphs 5 to 9 need 2 * 5 = 10 bytes there.
    if (!lookup.Has(value, 2 * (size_t(last) - first + 1))) {
      ReportMessage(kError,
                    "'prop': lookup segment %lu (glyphs %u to %u): its value array at offset %u runs past the table",
                    (unsigned long)s, unsigned(first), unsigned(last), unsigned(value));
      clean = false;
      // The glyph range itself was good, so the next segments can still be checked.
      continue;
    }
    for (uint32_t g = first; g <= last; ++g) {
      uint16_t properties = 0;
      // The array is indexed from the segment's first glyph: with first 5 and value 40, glyph 7
      // has its word at 40 + 2 * 2 = 44.
      if (!lookup.U16(value + 2 * size_t(g - first), properties)) break;  // inside, as just checked
      const uint16_t glyph = static_cast<uint16_t>(g);
      // Passed as a range of one glyph, so messages name the exact glyph along with its segment.
      clean = CheckSegmentProperties(lookup, properties, {glyph, glyph, s}, usn) && clean;
    }
  }
  return clean;
}

// False, after an Error naming the count, when the lookup's entries run past the table: the
// glyphs of the font (format 0), nUnits and the end unit (formats 2, 4 and 6) or glyphCount
// (format 8).
bool CheckPropLookupSize(const PropContext& context, const kolm::ByteView& lookup) {
  const LookupHeader header = ReadLookupHeader(lookup);
  const size_t needed = LookupTableMinimum(lookup, context.glyphCount, {10, 26, 24, 14});
  // The whole table's size is compared here, not the lookup's, and the message gives both numbers
  // on that scale.
  if (context.table.size() >= needed) return true;
  // Starts out as format 0's wording, where the length depends on the font and no count is stored
  // in the lookup. The branches below replace it for the formats that store one.
  const char* field = "the font's glyph count";
  uint32_t count = context.glyphCount;
  if (header.format == kLookupTrimmedArray) {
    field = "glyphCount";
    count = header.glyphCount;
  } else if (header.format != kLookupSimpleArray) {
    field = "nUnits";
    count = header.unitCount;
  }
  ReportMessage(kError, "'prop': the lookup (format %u, %s %lu) runs past the table: it needs %lu bytes, the table has %lu",
                unsigned(header.format), field, (unsigned long)count, (unsigned long)needed,
                (unsigned long)context.table.size());
  return false;
}

// The entries of a lookup without segments (format 0 one a glyph, 6 one a listed glyph, 8 one
// a glyph from firstGlyph on), each checked as a segment of one glyph; true when none gave a
// finding. A glyph past the font is an Error, as a segment's is.
bool CheckPropEntries(const PropContext& context, const LookupHeader& header, USNBlock* usn) {
  const kolm::ByteView lookup = LookupView(context);
  bool clean = true;
  // Naming the unit "entry" here makes UnitText reword the shared segment messages. As in
  // CheckPropSegments, the check is called before clean is tested, so no entry is skipped.
  auto check = [&](uint32_t entry, uint16_t glyph, uint16_t properties) {
    clean = CheckSegmentProperties(lookup, properties, {glyph, glyph, entry, "entry"}, usn) && clean;
  };
  if (header.format == kLookupSimpleArray) {
    // The glyph count has 32 bits and a glyph number 16. Without the second bound the cast below
    // would start again at glyph 0.
    for (uint32_t g = 0; g < context.glyphCount && g <= 0xFFFF; ++g) {
      uint16_t properties = 0;
      // Format 0 has no search header, so its words follow the format word directly: glyph 3 has
      // its word at 2 + 2 * 3 = 8.
      if (!lookup.U16(2 + 2 * size_t{g}, properties)) break;  // inside: the size was checked
      check(g, uint16_t(g), properties);
    }
    return clean;
  }
  if (header.format == kLookupSingle) {
    const uint32_t entries = SearchedUnits(lookup, header);
    for (uint32_t e = 0; e < entries; ++e) {
      uint16_t glyph = 0, properties = 0;
      // A format 6 entry is the glyph and then its word, 4 bytes in all: entry 2 has its glyph at
      // 12 + 8 = 20 and its word at 22.
      if (!lookup.U16(kSegmentsOffset + 4 * size_t{e}, glyph) || !lookup.U16(kSegmentsOffset + 4 * size_t{e} + 2, properties)) break;
      if (glyph > context.glyphCount) {
        ReportMessage(kError, "prop: value for glyph, %d, in entry %d is out of range (the font has %lu glyphs)", int(glyph),
                      int(e), (unsigned long)context.glyphCount);
        return false;
      }
      check(e, glyph, properties);
    }
    return clean;
  }
  // Format 8.
  const uint32_t last = uint32_t{header.firstGlyph} + header.glyphCount - 1;
  if (header.firstGlyph > context.glyphCount) {
    ReportMessage(kError, "prop: value for firstGlyph, %d, in the format 8 lookup is out of range (the font has %lu glyphs)",
                  int(header.firstGlyph), (unsigned long)context.glyphCount);
    return false;
  }
  // firstGlyph 10 with glyphCount 5 gives a last glyph of 14. With a count of 0 the subtraction
  // has no last glyph to give, and wraps if firstGlyph is 0 too, so that case is kept out and the
  // empty loop below ends the check.
  if (header.glyphCount != 0 && last > context.glyphCount) {
    ReportMessage(kError,
                  "prop: the format 8 lookup's glyphs %d-%d (firstGlyph %d, glyphCount %d) run past the font's %lu glyphs",
                  int(header.firstGlyph), int(last), int(header.firstGlyph), int(header.glyphCount),
                  (unsigned long)context.glyphCount);
    return false;
  }
  for (uint32_t i = 0; i < header.glyphCount; ++i) {
    uint16_t properties = 0;
    // The words follow the format, firstGlyph and glyphCount, 6 bytes in all: entry 2 is read at
    // 10 and belongs to glyph firstGlyph + 2.
    if (!lookup.U16(6 + 2 * size_t{i}, properties)) break;  // inside: the size was checked
    check(i, uint16_t(header.firstGlyph + i), properties);
  }
  return clean;
}

// The order counts: the header is checked before its counts are used to work out a size, and the
// size before any unit is read. The passes below lean on both and merely stop if a read fails.
bool CheckPropLookup(const PropContext& context, USNBlock* usn) {
  const kolm::ByteView lookup = LookupView(context);
  if (!CheckLookupHeader(lookup, context.glyphCount, kPropTexts, usn)) return false;
  if (!CheckPropLookupSize(context, lookup)) return false;
  const LookupHeader header = ReadLookupHeader(lookup);
  // CheckPropEntries treats whatever is neither format 0 nor 6 as format 8, so a format added to
  // the lookups needs a branch of its own.
  if (header.format == kLookupSegmentSingle || header.format == kLookupSegmentArray) {
    return CheckPropSegments(context, header, usn);
  }
  return CheckPropEntries(context, header, usn);
}

void CheckPropGlyphs(const PropContext& context, USNBlock* usn) {
  // Any finding in the lookup, even a Notice, skips the glyph pass. Glyphs that the lookup covers
  // have met the whitespace rules by then, so the ones repeated below matter for glyphs that fall
  // back to the default properties.
  if (!CheckPropLookup(context, usn)) return;
  // Cleared at the first advance that can't be read, so that is said once. The whitespace checks
  // carry on for the remaining glyphs.
  bool advancesReadable = true;
  const GlyphMetricReader metrics(context.font, tag::hhea, usn);
  for (uint32_t g = 0; g < context.glyphCount && g <= 0xFFFF; ++g) {
    const uint16_t properties = GetGlyphProperties(context, static_cast<uint16_t>(g), usn);
    if ((properties & kFloater) && advancesReadable) {
      GlyphMetric metric;
      if (!metrics.Get(g + 1, metric)) {
        metrics.ReportUnread(g + 1, "floater advances");
        advancesReadable = false;
      } else if (metric.advance != 0) {
        ReportText("prop: floater has nonzero advance", g, kWarning);
      }
    }
    if ((properties & kDirectionality) == kWhitespace) {
      if (properties & kFloater) ReportText("prop: whitespace is floater", g, kWarning);
      if (properties & kHanger) ReportText("prop: whitespace is hanger", g, kWarning);
      if (properties & kPairOffset) ReportText("prop: whitespace is paired", g, kWarning);
    }
  }
}

void CheckDefaultProperties(uint32_t version, uint16_t properties) {
  // Version 3 gives 0x00E0 & ~0x0080 = 0x0060, so a default word with 0x0080 passes there and is
  // an Error in the other versions.
  const uint16_t undefined = version == kPropVersion3 ? kUndefinedBits & ~kAttachesOnRight : kUndefinedBits;
  if (properties & undefined) ReportText("prop: default props have undefined bits", properties, kError);
  if (properties & kFloater) ReportText("prop: default props shouldn't be floater", properties, kWarning);
  if (properties & kHanger) ReportText("prop: default props shouldn't be hanger", properties, kWarning);
  if (properties & kPairOffset) ReportText("prop: default props shouldn't be paired", properties, kWarning);
  if ((properties & kDirectionality) > kLastStrongClass) {
    ReportText("prop: default props should be strong direction", properties, kWarning);
  }
}

void TestProp(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("prop", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::prop, usn));
  if (copy == nullptr) {
    PrintTableStatus("prop", kNotPresentRecommended);
    return;
  }
  PropContext context{font, BlockView(copy.get())};
  uint32_t version = 0;
  uint16_t format = 0;
  // Together the three reads cover bytes 0 to 7, hence kLookupOffset as the size a table needs at
  // least.
  if (!context.table.U32(0, version) || !context.table.U16(4, format) ||
      !context.table.U16(kDefaultPropertiesOffset, context.defaultProperties)) {
    ReportTableTooShort("prop", context.table.size(), kLookupOffset);
    PrintTableStatus("prop", kTestComplete);
    return;
  }
  if (version != kPropVersion1 && version != kPropVersion2 && version != kPropVersion3) {
    ReportText("prop: bad version", version, kError);
  }
  // Format 0 means there is no lookup and every glyph has the default properties. A larger value
  // is an Error, and the default properties are still checked after it.
  if (format > kLookupPresentFormat) ReportText("prop: bad format", format, kError);
  CheckDefaultProperties(version, context.defaultProperties);
  // Must be set before CheckPropGlyphs: the lookup's expected size, the range tests and the glyph
  // loop all depend on it.
  context.glyphCount = KolmCountFontGlyphs(font, usn);
  if (format == kLookupPresentFormat) CheckPropGlyphs(context, usn);
  PrintTableStatus("prop", kTestComplete);
}

// Constructing this object is what makes the test known, as nothing here calls TestProp by name.
// If the file goes into a static library and nothing refers to it, a linker may leave it out, and
// the test with it.
TableTestRegistration registration(tag::prop, TestProp);

}  // namespace
}  // namespace kolmcheck
