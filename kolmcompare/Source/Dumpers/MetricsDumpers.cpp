// The dumps of the fixed-layout and metrics tables: 'cvt ', 'EBSC', 'hhea', 'vhea', 'hsty',
// 'maxp', 'hdmx', 'hmtx', 'vmtx' and 'loca'.
#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "KolmCompareErrors.h"
#include "KolmCompareSettings.h"
#include "KolmGLYF.h"
#include "TableComparator.h"
#include "TableDumpers.h"
#include "Tables/BitmapScales.h"
#include "Tables/FieldLists.h"

namespace kolmcompare {
namespace {

// The horizontal or vertical header's fields as the dumps label them (every reserved word
// "Reserved"), with the version read as the table's kind of version.
std::vector<FieldLayout> MetricsHeaderFields(FieldKind versionKind) {
  // The field list is shared and read-only, so the version kind and labels are changed in a copy
  // made for each dump.
  const std::span<const FieldLayout> header = HheaFields();
  std::vector<FieldLayout> fields(header.begin(), header.end());
  // Relies on the version being the first entry of the shared list.
  fields[0].kind = versionKind;
  for (FieldLayout& field : fields) {
    if (std::string_view(field.label).starts_with("Reserved")) field.label = "Reserved";
  }
  return fields;
}

// Each field at indent 1, as far as the table holds them.
void DumpFields(TTableDumper& out, kolm::ByteView table, std::span<const FieldLayout> fields) {
  // A field that does not fit ends the loop, so a truncated table shows its leading fields and no
  // made-up values for the rest.
  for (const FieldLayout& field : fields) {
    uint64_t value = 0;
    if (!ReadField(table, field, value)) break;
    PutFieldLine(out, 1, field, field.label, value);
  }
}

kolm::ByteView TableBytes(TTableDumper& out) { return kolm::HandleBytes(out.GetTableHandle()); }

// The test behind the return code 1 of the 'hsty', 'hdmx' and 'loca' dumps; the other dumps here
// go straight to the table bytes.
bool Missing(TTableDumper& out) { return out.GetTableHandle() == nullptr || out.GetOutputFile() == nullptr; }

}  // namespace

// The table has no header, so the count comes from its size. A table of 7 bytes gives 3 values,
// and the odd last byte is left out.
int32_t TCVTTableDumper::DumpTableBody() {
  kolm::ByteView table = TableBytes(*this);
  uint32_t count = static_cast<uint32_t>(table.size() / 2);
  PutULongField(1, "Number of control values", static_cast<uint32_t>(count), false);
  for (uint32_t i = 0; i < count; ++i) {
    int16_t value = 0;
    if (!table.S16(2 * size_t{i}, value)) break;  // inside by the count
    PutShortField(2, Format("%u", i), value, false);
  }
  return 0;
}

int32_t TEBSCTableDumper::DumpTableBody() {
  kolm::ByteView table = TableBytes(*this);
  uint32_t version = 0, sizes = 0;
  if (!table.U32(0, version) || !table.U32(4, sizes)) return 0;  // too short for its header: the dump ends
  PutFixedField(0, "Table version", static_cast<int32_t>(version));
  PutULongField(0, "Number of sizes", static_cast<uint32_t>(sizes), false);
  for (uint32_t i = 0; i < sizes; ++i) {
    kolm::ByteView record;
    // The size count is taken from the table and may promise more than is there; the first record
    // that does not fit whole ends the list.
    if (!table.Sub(kScaleHeaderSize + size_t{kScaleRecordSize} * i, kScaleRecordSize, record)) break;
    PutLongField(1, "Index", static_cast<int32_t>(i), false, true);
    PutScaleRecord(*this, 2, record);
  }
  return 0;
}

// Shares its field list with 'vhea'; only the way the version is shown differs.
int32_t THHEATableDumper::DumpTableBody() {
  DumpFields(*this, TableBytes(*this), MetricsHeaderFields(FieldKind::kVersion));
  return 0;
}

int32_t TVHEATableDumper::DumpTableBody() {
  // 'vhea' packs its version (1.1 is 0x00011000); the other fields are laid out as in 'hhea'.
  DumpFields(*this, TableBytes(*this), MetricsHeaderFields(FieldKind::kPackedVersion));
  return 0;
}

int32_t THSTYTableDumper::DumpTableBody() {
  if (Missing(*this)) return 1;
  DumpFields(*this, TableBytes(*this), HstyFields());
  return 0;
}

int32_t TMAXPTableDumper::DumpTableBody() {
  DumpFields(*this, TableBytes(*this), MaxpFields());
  return 0;
}

// Prints the header, then for each device record its pixel size, maximum width and one width a
// glyph. The glyph count is held by the dumper, as the table does not store it.
int32_t THDMXTableDumper::DumpTableBody() {
  if (Missing(*this)) return 1;
  kolm::ByteView table = TableBytes(*this);
  uint16_t version = 0, records = 0;
  uint32_t recordSize = 0;
  if (!table.U16(0, version) || !table.U16(2, records) || !table.U32(4, recordSize)) return 0;
  PutUShortField(1, "Version", version, false);
  PutUShortField(1, "Number of device records", records, false);
  PutULongField(1, "Size of a device record", static_cast<uint32_t>(recordSize), false);
  for (uint16_t r = 0; r < records; ++r) {
    kolm::ByteView record;
    uint8_t pixelSize = 0, maxWidth = 0;
    // Records follow the 8-byte header at a fixed stride: with a record size of 20, record 2
    // starts at 8 + 40 = 48. A record size of 0 or 1 fails one of the byte reads and ends the
    // loop, whatever the record count says.
    if (!table.Sub(8 + size_t{recordSize} * r, recordSize, record) || !record.U8(0, pixelSize) ||
        !record.U8(1, maxWidth)) {
      break;
    }
    PutLongField(2, "Device record", r, false, true);
    PutUByteField(3, "Pixel size", pixelSize, false);
    PutUByteField(3, "Maximum width", maxWidth, false);
    for (uint32_t glyph = 0; glyph < glyphs_; ++glyph) {
      uint8_t width = 0;
      // Widths start behind the two size bytes, so glyph 5 is at byte 7 of the record. The read is
      // limited to this record, so a short one cannot run on into its neighbour.
      if (!record.U8(2 + size_t{glyph}, width)) break;
      PutTextWithNumber(Format("%d", width), static_cast<int32_t>(glyph));
    }
  }
  return 0;
}

// The 'post' table is optional; without it the dump has no name lines. The handle is duplicated
// and post_ owns the duplicate, so the caller still has to dispose of the one it passed. The base
// class starts with no font here.
TMetricsTableDumper::TMetricsTableDumper(KmemHandle table, KmemHandle post, uint16_t longMetrics,
                                         uint32_t glyphs, FILE* output)
    : TTableDumper(table, output, nullptr), longMetrics_(longMetrics), glyphs_(glyphs) {
  if (post != nullptr) {
    KmemHandle copy = post;
    CopyHandle(&copy);
    post_.reset(copy);
  }
}

// Walks the table in its two parts, first the advance and bearing pairs, then the bare bearings of
// the remaining glyphs. Offsets only grow, so the first failed read ends the whole dump.
int32_t TMetricsTableDumper::DumpTableBody() {
  kolm::ByteView table = TableBytes(*this);
  GlyphNames names(GetFont(), post_.get());
  auto nameLine = [&](uint32_t glyph) {
    if (post_ != nullptr) PutText("\t\tName:\t" + names.Name(static_cast<uint16_t>(glyph)), true);
  };
  // Keeps both loops within the font's glyphs. With 10 long metrics and 8 glyphs, 8 pairs are
  // printed and the second loop does not run.
  uint32_t longMetrics = std::min<uint32_t>(longMetrics_, glyphs_);
  for (uint32_t glyph = 0; glyph < longMetrics; ++glyph) {
    uint16_t advance = 0;
    int16_t bearing = 0;
    if (!table.U16(4 * size_t{glyph}, advance) || !table.S16(4 * size_t{glyph} + 2, bearing)) return 0;
    // The concrete dumper chooses the heading: a glyph line with a separate name line, or the
    // combined glyph line.
    if (NamesLongMetrics()) {
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
      nameLine(glyph);
    } else {
      PutGlyphLine(1, "Glyph", static_cast<uint16_t>(glyph), false);
    }
    PutUShortField(2, "Advance width", advance, false);
    PutShortField(2, "Left-side bearing", bearing, false);
  }
  for (uint32_t glyph = longMetrics; glyph < glyphs_; ++glyph) {
    int16_t bearing = 0;
    // The bearings begin after the last pair. With 3 long metrics, glyph 4 is read at 4 * 3 + 2 *
    // 1 = 14.
    if (!table.S16(4 * size_t{longMetrics} + 2 * size_t{glyph - longMetrics}, bearing)) return 0;
    PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
    nameLine(glyph);
    PutShortField(2, "Left-side bearing", bearing, false);
  }
  return 0;
}

// Fetches everything the dump needs up front. The offsets are asked of the framework in long form,
// so DumpTableBody need not know whether the font stores short or long ones.
TLOCATableDumper::TLOCATableDumper(KmemHandle font, KmemHandle table, FILE* output)
    : TTableDumper(table, output, font) {
  if (gVerbose) std::fputs("\tCreated a 'loca' table dumper\n", stderr);
  glyphs_ = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(font, usn); });
  offsets_.reset(Checked([&](USNBlock* usn) { return KolmMakeLongLOCA(font, usn); }));
}

int32_t TLOCATableDumper::DumpTableBody() {
  if (Missing(*this)) return 1;
  // The block's real size bounds the view. Without a block the size is 0, the first read fails and
  // no glyph is listed.
  uint32_t size = offsets_ == nullptr ? 0 : Checked([&](USNBlock* usn) { return KmemGetPtrSize(offsets_.get(), usn); });
  kolm::ByteView offsets(offsets_.get(), size);
  // One line a glyph with its starting offset; the extra offset that closes the last glyph is not
  // printed.
  for (uint32_t glyph = 0; glyph < glyphs_; ++glyph) {
    uint32_t offset = 0;
    if (!offsets.U32(4 * size_t{glyph}, offset)) break;
    PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
    PutLongField(2, "Offset", static_cast<int32_t>(offset), true, true);
  }
  return 0;
}

}  // namespace kolmcompare
