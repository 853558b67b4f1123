// The 'gvar' dumper: the table as a GVARTable document, which the 'gvar' fuse reads back.
#ifndef KOLMXML_GVAR_TABLE_DUMPER_H
#define KOLMXML_GVAR_TABLE_DUMPER_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Kolm.h"
#include "KolmReader.h"
#include "TableDumper.h"

namespace kolmxml {
// The 'gvar' header; the glyph offsets follow it.
constexpr size_t kGVARHeaderSize = 20;
constexpr uint16_t kGVARLongOffsets = 0x0001;  // in flags

struct GVARHeader {
  KolmFixed version = 0;
  uint16_t axisCount = 0;
  uint16_t globalCoordCount = 0;
  uint32_t offsetToCoord = 0;
  uint16_t glyphCount = 0;
  uint16_t flags = 0;
  uint32_t offsetToData = 0;
};
}  // namespace kolmxml

class TGVARTableDumper : public TTableDumper {
 public:
  explicit TGVARTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::gvar) {}
  ~TGVARTableDumper() override = default;

  void OutputDTD(FILE* stream) override;
  void OutputData(FILE* stream) override;

 private:
  void ReadHeader();
  void OutputGlobalCoordinates();
  uint32_t GetGlyphOffsetEntry(uint16_t glyph) const;
  // From the table's start.
  uint32_t GetGlyphDataOffset(uint16_t glyph) const {
    return fHeader.offsetToData + GetGlyphOffsetEntry(glyph);
  }
  uint32_t GetGlyphDataSize(uint16_t glyph) const {
    return GetGlyphOffsetEntry(glyph + 1) - GetGlyphOffsetEntry(glyph);
  }
  void OutputGlyph(uint16_t glyph);
  std::vector<int16_t> SharedPeak(uint16_t index) const;
  // Count numbers at offset of data into numbers; count 0 stands for every point.
  void UnpackPointNumbers(kolm::ByteView data, size_t& offset, std::vector<uint16_t>& numbers);
  void CalculateDeltas(uint32_t count, kolm::ByteView data, size_t& offset,
                       std::vector<int16_t>& deltas);
  kolm::ByteView Table() const { return kolm::ByteView(GetTableData(), GetTableSize()); }

  kolmxml::GVARHeader fHeader;
  uint32_t fGlyphPointCount = 0;
};

#endif
