// The dumps of 'glyf', 'gvar', 'name', 'feat' and 'prop'.
#include "KolmCompareErrors.h"
#include "KolmGLYF.h"
#include "KolmPROP.h"
#include "TableDumpers.h"
#include "Tables/CodeTexts.h"
#include "Tables/FeatureRecords.h"
#include "Tables/GlyphOutline.h"
#include "Tables/NameRecords.h"

namespace kolmcompare {
namespace {

constexpr uint16_t kLongOffsetsFlag = 0x0001;
// The top bit and the low twelve bits of one word: 0x8003 means shared point numbers and three
// tuples.
constexpr uint16_t kSharedPointNumbers = 0x8000;
constexpr uint16_t kTupleCountMask = 0x0FFF;
// These three flags share a word with the tuple index. 0xA005 has an embedded coordinate and
// private point numbers, and its index is 5.
constexpr uint16_t kEmbeddedTuple = 0x8000;
constexpr uint16_t kIntermediateTuple = 0x4000;
constexpr uint16_t kPrivatePoints = 0x2000;
constexpr uint16_t kTupleIndexMask = 0x0FFF;
// The sum of the header fields read in DumpTableBody (4 + 2 + 2 + 4 + 2 + 2 + 4); the glyph
// offsets array starts right behind them.
constexpr size_t kGvarHeaderSize = 20;

}  // namespace

// Goes through the font rather than the table handle: the framework finds each glyph's data, and
// the owner frees it before the next glyph is fetched. A null result stands for a glyph without
// data and gets its own line, so every glyph ID still shows up in the dump.
int32_t TGLYFTableDumper::DumpTableBody() {
  uint32_t glyphs = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(GetFont(), usn); });
  for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
    PutLongField(0, "Glyph ID", static_cast<int32_t>(glyph), false, true);
    kolm::OwnedPtr data(Checked([&](USNBlock* usn) {
      return KolmGetTTGlyphData(GetFont(), static_cast<uint16_t>(glyph), usn);
    }));
    if (data == nullptr) {
      PutText("\tNo glyph data", true);
    } else {
      PutGlyphData(*this, data.get(), true);
    }
  }
  return 0;
}

// Reads the table front to back: header, offsets array, then the variation data header that
// follows. A part that cannot be read whole ends the dump quietly with 0, leaving the lines
// already written.
int32_t TGVARTableDumper::DumpTableBody() {
  kolm::ByteView table = kolm::HandleBytes(GetTableHandle());
  kolm::Cursor header(table);
  uint32_t version = header.U32();
  uint16_t axes = header.U16();
  uint16_t sharedCount = header.U16();
  uint32_t sharedOffset = header.U32();
  uint16_t glyphs = header.U16();
  uint16_t flags = header.U16();
  uint32_t dataOffset = header.U32();
  // One test covers all seven reads above, so a short header prints nothing rather than a partial
  // set of fields.
  if (!header.ok()) return 0;
  PutText("###gvar header", true);
  PutFixedField(0, "Format", static_cast<int32_t>(version));
  PutUShortField(0, "Axis count", axes, false);
  PutUShortField(0, "Global coordinate count", sharedCount, false);
  PutLongField(0, "Offset to coordinates", static_cast<int32_t>(sharedOffset), true, true);
  PutUShortField(0, "Glyph count", glyphs, false);
  PutFlagField(0, "Offsets are long", flags & kLongOffsetsFlag);
  PutLongField(0, "Offset to data", static_cast<int32_t>(dataOffset), true, true);
  PutText("\n###Glyph offsets", true);
  bool longOffsets = flags & kLongOffsetsFlag;
  kolm::Cursor offsets(table, kGvarHeaderSize);
  // The array holds one offset more than there are glyphs, so that the last glyph's data has an
  // end as well: 3 glyphs give 4 offsets, hence the <=.
  for (uint32_t i = 0; i <= glyphs; ++i) {
    // The header flag picks the width of an entry. A short offset is printed as stored; the format
    // keeps it as half the byte offset, so it has to be doubled by the reader of the dump.
    uint32_t offset = longOffsets ? offsets.U32() : offsets.U16();
    if (!offsets.ok()) return 0;
    if (longOffsets) {
      PutLongField(1, Format("%u", i), static_cast<int32_t>(offset), true, true);
    } else {
      PutUShortField(1, Format("%u", i), static_cast<uint16_t>(offset), true);
    }
  }
  PutText("###End glyph offsets", true);
  // The variation data right behind the offsets array (shared tuples stored there are read as
  // if they were variation data).
  PutText("\n###Glyph variation array", true);
  // Starts where the offsets cursor stopped. For 3 glyphs that is byte 28 with short offsets (20 +
  // 4 * 2) and byte 36 with long ones (20 + 4 * 4).
  kolm::Cursor data(table, offsets.position());
  uint16_t tupleCount = data.U16();
  uint16_t tupleData = data.U16();
  if (!data.ok()) return 0;
  PutFlagField(0, "Tuples share point numbers", tupleCount & kSharedPointNumbers);
  PutUShortField(0, "Tuple count", tupleCount & kTupleCountMask, false);
  PutUShortField(0, "Offset to data", tupleData, true);
  PutText("\n###Tuple variations", true);
  for (uint16_t t = 0; t < (tupleCount & kTupleCountMask); ++t) {
    uint16_t size = data.U16();
    uint16_t index = data.U16();
    // Leaves the loop instead of returning, so the closing line of the section is still written.
    if (!data.ok()) break;
    PutLongField(1, "Tuple variation index", t, false, true);
    PutUShortField(1, "Tuple size", size, true);
    PutFlagField(1, "Embedded tuple coordinate", index & kEmbeddedTuple);
    PutFlagField(1, "Intermediate tuple", index & kIntermediateTuple);
    PutFlagField(1, "Private point numbers", index & kPrivatePoints);
    PutUShortField(1, "Tuple index", index & kTupleIndexMask, true);
    // Optional coordinates sit between this tuple header and the next and must be stepped over to
    // stay in line. An embedded tuple takes two bytes an axis, an intermediate one a start and an
    // end, so four. With 2 axes and both flags set, 4 + 8 = 12 bytes are skipped.
    if (index & kEmbeddedTuple) data.Skip(2 * size_t{axes});
    if (index & kIntermediateTuple) data.Skip(4 * size_t{axes});
  }
  PutText("###End tuple variations", true);
  return 0;
}

// Writes each record's numeric IDs followed by their readable names, then the string itself in
// quotes. The records come decoded from ReadNameRecords, so no offsets are handled here.
int32_t TNAMETableDumper::DumpTableBody() {
  std::vector<NameRecord> records = ReadNameRecords(kolm::HandleBytes(GetTableHandle()));
  for (size_t r = 0; r < records.size(); ++r) {
    const NameRecord& record = records[r];
    // The text lookups are given codes one above the stored IDs, so platform 3 is passed as 4. The
    // sums are kept in 32 bits, where 0xFFFF becomes 0x10000 instead of wrapping to 0.
    uint32_t platform = record.platformID + 1u, script = record.encodingID + 1u;
    PutLongField(1, "Name", static_cast<int32_t>(r), false, true);
    PutUShortField(2, "Platform ID", record.platformID, false);
    PutStringField(3, "-aka-", PlatformText(platform));
    PutUShortField(2, "Platform-specific ID", record.encodingID, false);
    PutStringField(3, "-aka-", ScriptText(platform, script));
    PutUShortField(2, "Language ID", record.languageID, false);
    PutStringField(3, "-aka-", LanguageText(platform, script, record.languageID + 1u));
    PutUShortField(2, "Length", record.length, false);
    PutUShortField(2, "Offset", record.offset, false);
    PutText("\t\t\"", false);
    PutText(NameText(record), false);
    PutText("\"", true);
  }
  return 0;
}

// Returns 1 when there is no table or no output file, and 0 otherwise, even if the header was too
// short to print.
int32_t TFEATTableDumper::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetOutputFile() == nullptr) return 1;
  kolm::ByteView table = kolm::HandleBytes(GetTableHandle());
  uint32_t version = 0;
  uint16_t count = 0;
  if (!table.U32(0, version) || !table.U16(4, count)) return 0;  // too short for its header: the dump ends
  PutFixedField(1, "Version", static_cast<int32_t>(version));
  PutLongField(1, "Number of features", count, false, true);
  // Bounded by FeatureCount rather than by the header's count printed above.
  for (uint16_t i = 0; i < FeatureCount(table); ++i) PutFeature(1, table, i);
  return 0;
}

void TFEATTableDumper::PutFeature(int indent, kolm::ByteView table, uint16_t index) {
  // The qualifier is needed: inside the class the plain name finds this member, whose parameters
  // do not fit the call, and the namespace function stays hidden.
  kolmcompare::PutFeature(*this, indent, table, index);
}

// Needs the font as well as the table, because the number of glyphs comes from the font. The
// table's own lookup is expanded by the framework into one property word a glyph, which is then
// printed in glyph order.
int32_t TPROPTableDumper::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetFont() == nullptr) return 1;
  kolm::ByteView table = kolm::HandleBytes(GetTableHandle());
  uint32_t version = 0;
  uint16_t format = 0, defaultWord = 0;
  if (!table.U32(0, version) || !table.U16(4, format) || !table.U16(6, defaultWord)) return 0;
  PutFixedField(1, "Version", static_cast<int32_t>(version));
  PutUShortField(1, "Format", format, false);
  // The default word belongs to no glyph, so 0xFFFF is passed in place of a glyph ID.
  PutPropertyField(1, "Default property", defaultWord, 0xFFFF);
  uint32_t glyphs = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(GetFont(), usn); });
  USNBlock usn;
  ClearUSN(&usn);
  // The owner takes the array before the error code is tested, so the array is released even when
  // the next line throws.
  kolm::OwnedPtrOf<uint16_t> words(KolmMakeArrayFromPropTable(GetTableHandle(), glyphs, &usn));
  if (usn.code != 0) throw TKolmCompareOSException(KolmConvertErrorToOSStatus(&usn));
  for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
    PutGlyphLine(1, "Glyph", static_cast<uint16_t>(glyph), true);
    PutPropertyField(2, "Property", words.get()[glyph], static_cast<uint16_t>(glyph));
  }
  return 0;
}

void TPROPTableDumper::PutPropertyField(int indent, std::string_view label, uint16_t word, uint16_t glyph) {
  kolmcompare::PutPropertyField(*this, indent, label, word, glyph);
}

}  // namespace kolmcompare
