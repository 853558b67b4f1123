// The per-table text dumps: each class writes one table of one font as labelled lines through the
// field printers of TTableDumper. MakeTableDumper makes the six that a dump of a font's own tables
// needs; the others are built directly. Every walk is bounded by its table: a count or offset that
// points outside it ends that dump.
#ifndef KOLMCOMPARE_TABLE_DUMPERS_H
#define KOLMCOMPARE_TABLE_DUMPERS_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "TableDumper.h"

namespace kolmcompare {

// The dumper of the font's table with that tag; null when the font lacks the table. Framework
// failures throw TKolmCompareKolmException.
std::unique_ptr<TTableDumper> MakeTableDumper(KmemHandle font, uint32_t tag, FILE* output);

// Dumpers that take the table and the output file; all take ownership of the table.
class TPlainTableDumper : public TTableDumper {
 public:
  TPlainTableDumper(KmemHandle table, FILE* output) : TTableDumper(table, output, nullptr) {}
};

class TCVTTableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

class TEBSCTableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

class TGVARTableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

class THHEATableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

class THSTYTableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

class TMAXPTableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

class TNAMETableDumper : public TPlainTableDumper {
 public:
  using TPlainTableDumper::TPlainTableDumper;
  int32_t DumpTableBody() override;
};

// Dumpers that also name things from the font.
class TFontTableDumper : public TTableDumper {
 public:
  TFontTableDumper(KmemHandle table, FILE* output, KmemHandle font) : TTableDumper(table, output, font) {}
};

class TVHEATableDumper : public TFontTableDumper {
 public:
  using TFontTableDumper::TFontTableDumper;
  int32_t DumpTableBody() override;
};

class TFEATTableDumper : public TFontTableDumper {
 public:
  using TFontTableDumper::TFontTableDumper;
  int32_t DumpTableBody() override;
  void PutFeature(int indent, kolm::ByteView table, uint16_t index);
};

class TPROPTableDumper : public TFontTableDumper {
 public:
  using TFontTableDumper::TFontTableDumper;
  int32_t DumpTableBody() override;
  virtual void PutPropertyField(int indent, std::string_view label, uint16_t word, uint16_t glyph);
};

class TMORTTableDumper : public TFontTableDumper {
 public:
  using TFontTableDumper::TFontTableDumper;
  int32_t DumpTableBody() override;
  // The ligature subtable's state table, whose header starts at that offset of the subtable.
  void PutLigatureSubtable(int indent, kolm::ByteView subtable, size_t header);
  void PutStateTable(int indent, kolm::ByteView subtable, size_t header);
};

class TMORXTableDumper : public TFontTableDumper {
 public:
  using TFontTableDumper::TFontTableDumper;
  int32_t DumpTableBody() override;
  void PutLigatureSubtable(int indent, kolm::ByteView subtable, size_t header);
  void PutStateTableHeader(int indent, kolm::ByteView subtable, size_t header);
};

class TGLYFTableDumper : public TTableDumper {
 public:
  TGLYFTableDumper(KmemHandle table, KmemHandle font, FILE* output) : TTableDumper(table, output, font) {}
  int32_t DumpTableBody() override;
};

class TLOCATableDumper : public TTableDumper {
 public:
  // Reads the font's glyph offsets as 32-bit values.
  TLOCATableDumper(KmemHandle font, KmemHandle table, FILE* output);
  int32_t DumpTableBody() override;

 private:
  uint32_t glyphs_ = 0;
  kolm::OwnedPtr offsets_;
};

class THDMXTableDumper : public TTableDumper {
 public:
  THDMXTableDumper(KmemHandle table, uint32_t glyphs, FILE* output)
      : TTableDumper(table, output, nullptr), glyphs_(glyphs) {}
  int32_t DumpTableBody() override;

 private:
  uint32_t glyphs_;
};

// 'hmtx' and 'vmtx': the 'post' handle is copied (null for none).
class TMetricsTableDumper : public TTableDumper {
 public:
  TMetricsTableDumper(KmemHandle table, KmemHandle post, uint16_t longMetrics, uint32_t glyphs, FILE* output);
  int32_t DumpTableBody() override;

 protected:
  virtual bool NamesLongMetrics() const = 0;

 private:
  kolm::OwnedHandle post_;
  uint16_t longMetrics_;
  uint32_t glyphs_;
};

class THMTXTableDumper : public TMetricsTableDumper {
 public:
  using TMetricsTableDumper::TMetricsTableDumper;

 protected:
  bool NamesLongMetrics() const override { return false; }
};

class TVMTXTableDumper : public TMetricsTableDumper {
 public:
  using TMetricsTableDumper::TMetricsTableDumper;

 protected:
  bool NamesLongMetrics() const override { return true; }
};

}  // namespace kolmcompare

#endif
