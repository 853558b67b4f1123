// 'head' (and 'bhed'): fixed fields, flags against the 'mort' default features, dates, style
// bits and the font box against the union of the glyph boxes.
#include "Head.h"

#include <ctime>

#include "FontFacts.h"
#include "GlyphOutline.h"
#include "KolmMorph.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// The whole value is compared first by its upper 16 bits and then entire, so 0x00020000 is an
// error while 0x00010001 only draws a warning.
constexpr uint32_t kHeadVersion = 0x00010000;
constexpr uint32_t kMagicNumber = kolm::layout::kHeadMagicNumber;
// Bit 8, the same bit that the ninth entry of kFlagLines describes.
constexpr uint16_t kDefaultFeaturesFlag = 0x0100;
constexpr uint16_t kAllFlags = 0xFFFF;
constexpr uint16_t kMinUnitsPerEm = 16;
constexpr uint16_t kMaxUnitsPerEm = 16384;
// Bits 0 to 6 set, one for each entry of kStyleWords; a new style word needs this limit raised
// with it.
constexpr uint16_t kMaxMacStyle = 0x7F;
constexpr uint16_t kMaxLowestRecPPEM = 25;
constexpr int16_t kMaxDirectionHint = 2;
// ReadGlyphBox starts here and takes the four box fields from this offset on.
constexpr size_t kHeadBoxOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "xMin");
// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t kEpochDifference = 2082844800;

// One message for one bit of the flags word; the level travels with the text, so that a reserved
// bit can warn while the others merely inform.
struct FlagLine {
  int level;
  const char* text;
};
// The position in the array is the bit number, so entries must stay in bit order without gaps.
// Bits 13 to 15 have no entry and produce no line.
constexpr FlagLine kFlagLines[] = {
    {kInformation, "Bit 0 - baseline for the font is at y = 0."},
    {kInformation, "Bit 1 - x position of left most black bit is LSB."},
    {kInformation, "Bit 2 - scaled point size and actual point size will differ."},
    {kInformation, "Bit 3 - use integer scaling."},
    {kInformation, "Bit 4 - used by Microsoft version of TrueType scaler."},
    {kInformation, "Bit 5 - vertical text."},
    {kWarning, "Bit 6 - should be zero."},
    {kInformation, "Bit 7 - font requires layout for correct linguistic rendering"},
    {kInformation, "Bit 8 - font has default feature sets."},
    {kInformation, "Bit 9 - font has right to left glyphs."},
    {kInformation, "Bit 10 - font contains Indic-style rearrangement effects."},
    {kInformation, "Bit 11 - This bit defined by Adobe."},
    {kInformation, "Bit 12 - font has been converted (compatible metrics)."},
};

// Indexed by macStyle bit number. The leading spaces separate the words when PrintMacStyle appends
// them one after another.
constexpr const char* kStyleWords[] = {"bold", " italic", " underline", " outline", " shadow", " condensed", " extended"};

// Counts the feature entries, over every chain, that the chain enables by default; the chains
// and entries are those the metamorphosis model reads as the 'mort' test does.
int HasDefaultFeatures(KmemHandle font, USNBlock* usn) {
  if (font == nullptr) return 0;
  ClearUSN(usn);
  if (!KolmFontHasTable(font, tag::mort, usn)) return 0;
  uint32_t length = 0;
  ClearUSN(usn);
  KmemPtr mort = KolmGetFontTablePtr(font, tag::mort, &length, usn);
  if (mort == nullptr) return 0;
  kolm::morph::Table table;
  kolm::morph::ReadTable(kolm::ByteView(mort, length), kolm::morph::Format::kMort, table,
                         kolm::morph::ChainRoom::kRestOfTable);
  int count = 0;
  for (const kolm::morph::Chain& chain : table.chains) {
    for (const kolm::morph::FeatureEntry& entry : chain.features) {
      // Any shared bit is enough: with defaultFlags 0x5, entries whose enableFlags are 0x1, 0x2
      // and 0x4 add two to the count. An entry with enableFlags of 0 is not counted.
      if (entry.enableFlags & chain.defaultFlags) ++count;
    }
  }
  ClearUSN(usn);
  // The pointer is given back only after the counting, because the view handed to ReadTable spans
  // this memory. The earlier returns hold no pointer and have nothing to give back.
  KmemDisposePtr(mort, usn);
  return count;
}

// Only whether the count of default features is zero matters here. The flag and the 'mort' table
// must agree in both directions, and a font without 'mort' counts as having no default features.
void CheckHeadFlags(KmemHandle font, uint16_t flags, USNBlock* usn) {
  const bool defaults = HasDefaultFeatures(font, usn) != 0;
  // This does not end the check: a value of 0xFFFF still goes through the feature comparison and
  // prints the line of every described bit.
  if (flags == kAllFlags) ReportMessage(kWarning, "bad head flags invalid: %d", int(flags));
  if (defaults && !(flags & kDefaultFeaturesFlag)) {
    ReportMessage(kWarning, "Font has default features but default feature flag is clear");
  } else if (!defaults && (flags & kDefaultFeaturesFlag)) {
    ReportMessage(kWarning, "Font has no default features but default feature flag is set");
  }
  for (size_t bit = 0; bit < std::size(kFlagLines); ++bit) {
    // Flags of 0x0041, for example, give the information line of bit 0 and the warning of bit 6.
    if (flags & (1u << bit)) ReportMessage(kFlagLines[bit].level, "%s", kFlagLines[bit].text);
  }
}

// The whole signed 64-bit count of seconds since 1904, as MM/DD/YYYY in UTC.
std::string DateText(int64_t seconds) {
  // Below this bound the subtraction that follows would overflow a signed 64-bit value, which is
  // undefined in C++.
  if (seconds < INT64_MIN + kEpochDifference) return "unknown date";
  // Rebases the count to the Unix epoch: 2082844800 becomes 0, shown as 01/01/1970, and a stored 0
  // becomes 01/01/1904.
  const time_t unixTime = time_t(seconds - kEpochDifference);
  struct tm parts {};
  char text[64];
  // gmtime_r fails when the year does not fit its int field, which a 64-bit count can reach, and
  // strftime returns 0 when the text does not fit the buffer. Both end in the same placeholder
  // text.
  if (gmtime_r(&unixTime, &parts) == nullptr || std::strftime(text, sizeof text, "%m/%d/%Y", &parts) == 0) {
    return "unknown date";
  }
  return text;
}

// The union of the header boxes of the glyphs that have outline data; empty glyphs add nothing.
void CheckFontBoundingBox(KmemHandle font, const kolm::ByteView& header, USNBlock* usn) {
  ClearUSN(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  USNBlock local;
  // The table probe gets its own status block, so it leaves the caller's block as the glyph count
  // left it.
  ClearUSN(&local);
  if (!KolmFontHasTable(font, tag::loca, &local)) {
    ReportMessage(kError, "No 'loca' table found in font");
    return;
  }
  FontFacts& facts = FactsOf(font);
  // Glyph data is located through the glyph count and the 'loca' offset size. Unless both are
  // usable, the union would mean nothing, so no box entry is compared.
  if (!Usable(facts.glyphCount, "'head' font box against the glyph boxes") ||
      !Usable(facts.longLocaOffsets, "'head' font box against the glyph boxes")) {
    return;
  }
  GlyphBox total;
  bool any = false;
  for (uint32_t g = 1; g <= glyphCount; ++g) {
    // Reset for each glyph, so a glyph for which no count is written is skipped as empty and
    // cannot inherit the count of the one before it.
    int16_t contours = 0;
    GlyphBox box;
    GlyphOutlineOut out;
    out.contourCount = &contours;
    out.box = &box;
    GetGlyphOutline(font, g, out, usn);
    // Tests for zero and not for a positive number: a negative count, which TrueType uses for
    // composite glyphs, still lets the box take part.
    if (contours == 0) continue;
    // The first box is copied, not merged, which keeps the initial values of total out of the
    // union. Boxes with xMin 50 and 30 give 30, where a start at 0 would give 0.
    if (!any) {
      total = box;
      any = true;
      continue;
    }
    if (box.xMin < total.xMin) total.xMin = box.xMin;
    if (box.yMin < total.yMin) total.yMin = box.yMin;
    if (box.xMax > total.xMax) total.xMax = box.xMax;
    if (box.yMax > total.yMax) total.yMax = box.yMax;
  }
  GlyphBox stored;
  if (!ReadGlyphBox(header, kHeadBoxOffset, stored)) return;  // the header was read whole before
  const struct {
    const char* name;
    int16_t expected, actual;
  } entries[] = {{"xMin", total.xMin, stored.xMin},
                 {"yMin", total.yMin, stored.yMin},
                 {"xMax", total.xMax, stored.xMax},
                 {"yMax", total.yMax, stored.yMax}};
  for (const auto& entry : entries) {
    // The match must be exact, with no tolerance for rounding, and each of the four edges is
    // reported separately.
    if (entry.expected != entry.actual) {
      ReportMessage(kError, "bad bounding box entry %s, expected: %d, actual: %d", entry.name, entry.expected,
                    entry.actual);
    }
  }
}

// The line is pieced together and sent through WriteLine, so the message level has to be tested
// here. A macStyle of 0x0003 ends the line with "bold italic"; bits above 6 add no word.
void PrintMacStyle(uint16_t macStyle) {
  if (!LevelShown(kInformation)) return;
  std::string line = "    Information: The Mac style is - ";
  for (size_t bit = 0; bit < std::size(kStyleWords); ++bit) {
    if (macStyle & (1u << bit)) line += kStyleWords[bit];
  }
  WriteLine(line.c_str());
}

// The copy of 'head' made here only answers whether the table is present. CheckFontHeader fetches
// its own copy and does the checking, and is not reached for a bitmap-only font, where a 'head' is
// itself the error.
void TestHead(KmemHandle font, uint32_t fontCount, USNBlock* usn) {
  const int sbitOnly = IsSbitOnly(font, usn);
  BlockOwner head(GetTableCopy(font, tag::head, usn));
  if (sbitOnly) {
    ReportMessage(kInformation, "No 'head' table  should present in sbit only font.");
    if (head != nullptr) ReportMessage(kError, "No 'head' table  should present in this font.");
    return;
  }
  if (head == nullptr) ReportMessage(kError, "No 'head' table present in this font.");
  else CheckFontHeader(font, fontCount, usn);
}

// TestHead has internal linkage and no caller in this file, so this object is what makes it
// reachable.
TableTestRegistration registration(tag::head, TestHead);

}  // namespace

// One routine serves both tables because 'bhed' has the field layout of 'head'; only the name, the
// glyph box check and the handling of indexToLocFormat depend on which was chosen.
void CheckFontHeader(KmemHandle font, uint32_t, USNBlock* usn) {
  const bool sbitOnly = IsSbitOnly(font, usn) != 0;
  const char* name = sbitOnly ? "bhed" : "head";
  BlockOwner header(GetTableCopy(font, sbitOnly ? tag::bhed : tag::head, usn));
  PrintTableStatus(name, kTestingRequired);
  if (header == nullptr) {
    ReportMessage(kError, sbitOnly ? "Required table(bhed) is missing." : "Required table(head) is missing.");
    return;
  }
  const kolm::ByteView view = BlockView(header.get());
  uint32_t version = 0, magic = 0;
  int32_t revision = 0;
  uint16_t flags = 0, unitsPerEm = 0, macStyle = 0, lowestRecPPEM = 0, indexToLocFormat = 0;
  int16_t directionHint = 0, glyphDataFormat = 0;
  uint64_t created = 0, modified = 0;
  using kolm::layout::kHead;
  using kolm::layout::OffsetOf;
  // The chain stops at the first field outside the table and leaves the later variables at zero,
  // so no value may be judged unless all reads succeeded. glyphDataFormat is the last field of the
  // table, so success also means the box fields lie inside.
  const bool whole =
      view.U32(OffsetOf(kHead, "tableVersion"), version) && view.S32(OffsetOf(kHead, "fontVersion"), revision) &&
      view.U32(OffsetOf(kHead, "magicNumber"), magic) && view.U16(OffsetOf(kHead, "flags"), flags) &&
      view.U16(OffsetOf(kHead, "unitsPerEm"), unitsPerEm) && view.U64(OffsetOf(kHead, "created"), created) &&
      view.U64(OffsetOf(kHead, "modified"), modified) && view.U16(OffsetOf(kHead, "macStyle"), macStyle) &&
      view.U16(OffsetOf(kHead, "lowestRecPPEM"), lowestRecPPEM) &&
      view.S16(OffsetOf(kHead, "fontDirectionHint"), directionHint) &&
      view.U16(OffsetOf(kHead, "indexToLocFormat"), indexToLocFormat) &&
      view.S16(OffsetOf(kHead, "glyphDataFormat"), glyphDataFormat);
  if (!whole) {
    // A 'head' too short for indexToLocFormat is a fault of the font's facts, said once.
    Fact<bool>& locaFormat = FactsOf(font).longLocaOffsets;
    // The faults are matched by their text, so both must come from TableTooShortText. A 52-byte
    // 'head' still holds indexToLocFormat but lacks glyphDataFormat; a shortage that is not the
    // recorded fault is reported directly.
    if (!sbitOnly && locaFormat.fault == TableTooShortText(name, view.size(), kHead.size)) ReportFault(locaFormat);
    else ReportTableTooShort(name, view.size(), kHead.size);
    PrintTableStatus(name, kTestComplete);
    return;
  }

  // Readers refuse a header of another major version; another minor version is only odd.
  if ((version >> 16) != (kHeadVersion >> 16)) {
    ReportMessage(kError, "'%s': bad tableVersion: 0x%08X (version 1.0 expected)", name, version);
  } else if (version != kHeadVersion) {
    ReportMessage(kWarning, "bad version: %x", version);
  }
  // The revision is signed 16.16 fixed point, so a value with its top bit set is negative and is
  // caught together with zero.
  if (revision <= 0) ReportMessage(kWarning, "bad fontRevision: %x", uint32_t(revision));
  // Readers refuse a header whose magic number is wrong.
  if (magic != kMagicNumber) ReportMessage(kError, "bad magicNumber: %x", magic);
  CheckHeadFlags(font, flags, usn);
  // Nothing can be scaled by an em outside these bounds: readers refuse the font.
  if (unitsPerEm < kMinUnitsPerEm || unitsPerEm > kMaxUnitsPerEm) {
    // Both limits are allowed values: 16 and 16384 pass, 15 and 16385 do not.
    ReportMessage(kError, "'%s': bad unitsPerEm: %u (16 to 16384 expected)", name, unsigned(unitsPerEm));
  }
  ReportMessage(kInformation, "created date - %s", DateText(int64_t(created)).c_str());
  ReportMessage(kInformation, "modified date - %s", DateText(int64_t(modified)).c_str());
  // PostScript outlines are not decoded here: their box is not recomputed.
  if (!sbitOnly && !HasOnlyCffOutlines(font)) CheckFontBoundingBox(font, view, usn);
  // An excess bit does not stop the listing below: 0x0081 is an error and is still listed as bold.
  if (macStyle > kMaxMacStyle) ReportMessage(kError, "bad Mac Style: %d", int(macStyle));
  if (macStyle != 0) PrintMacStyle(macStyle);
  if (lowestRecPPEM > kMaxLowestRecPPEM) ReportMessage(kWarning, "bad lowestRecPPEM: %d", int(lowestRecPPEM));
  if (directionHint < -kMaxDirectionHint || directionHint > kMaxDirectionHint) {
    ReportMessage(kError, "unknown fontDirectionHint value: %d", int(directionHint));
  }
  // 'loca' cannot be read in another format. The font's facts judge the field once for every
  // test that reads 'loca'; a bitmap-only font's 'bhed' locates no glyphs.
  if (!sbitOnly) {
    ReportFault(FactsOf(font).longLocaOffsets);
  } else if (indexToLocFormat > 1) {
    // The field was read unsigned, so one comparison also catches negative values: a stored 0xFFFF
    // exceeds 1 and is printed as -1.
    ReportMessage(kError, "'%s': bad indexToLocFormat: %d (0 for short or 1 for long 'loca' offsets expected)", name,
                  int(int16_t(indexToLocFormat)));
  }
  if (glyphDataFormat != 0) ReportMessage(kWarning, "glyphDataFormat != 0, %d", int(glyphDataFormat));
  PrintTableStatus(name, kTestComplete);
}

}  // namespace kolmcheck
