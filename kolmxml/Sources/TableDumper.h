// The base of the class-based dumpers: it loads the table, writes the document frame around the
// DTD and body each table supplies, and writes the glyph, name and axis references that several
// tables share.
#ifndef KOLMXML_TABLE_DUMPER_H
#define KOLMXML_TABLE_DUMPER_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "GlyphNameTable.h"
#include "Kolm.h"

class TTableDumper {
 public:
  TTableDumper(KmemHandle font, uint32_t tag);
  // A copy reads its own copy of the table and has a fresh status record.
  TTableDumper(const TTableDumper& other);
  TTableDumper& operator=(const TTableDumper& other);
  virtual ~TTableDumper();

  // Declaration, DTD, header comment and body; a failure left in the status record is reported
  // at the end. What a subclass throws passes through.
  virtual void Dump(FILE* stream);
  virtual KmemHandle GetFont() const { return fFont; }
  virtual uint32_t GetTag() const { return fTag; }
  virtual const uint8_t* GetTableData() const { return fTableData; }
  virtual uint32_t GetTableSize() const { return fTableSize; }
  virtual USNBlock* USN() { return &fUSN; }
  // Throws the mapped code when the framework cannot count the glyphs.
  virtual uint32_t GetGlyphCount();
  // Every text of a dump goes through here, so that -U applies to it.
  virtual void OutputASCIIString(const char* text);
  virtual void OutputDTD(FILE* stream) = 0;
  virtual void OutputData(FILE* stream) = 0;
  // The glyph's PostScript name into a buffer of at least 256 bytes; false (and a placeholder
  // text) when it cannot be fetched, the failure left in the status record.
  virtual bool GetGlyphName(uint16_t glyph, char* name);
  // Attributes inside a start tag the caller has opened.
  virtual void OutputGlyphRef(uint16_t glyph);
  virtual void OutputNameRef(int32_t nameID);
  virtual void OutputAxisRef(uint32_t axisIndex);

  void SetUpUSN();
  void LoadTable();
  void DisposeTable();

 private:
  // Writes a name attribute with the UTF-8 text of the name ID when the font has one.
  void OutputNameText(const char* attribute, int32_t nameID);

  KmemHandle fFont;
  uint32_t fTag;
  uint8_t* fTableData = nullptr;
  uint32_t fTableSize = 0;
  USNBlock fUSN;
  std::unique_ptr<kolmxml::GlyphNameTable> fNames;  // read at the first name
};

#endif
