// The base of everything in kolmcompare that writes about one table: the frame of a table's
// report section, a plain hex dump as the default body, and the field printers through which
// every line of a section is written, so that all sections share one layout. Framework failures
// in its handle operations and printer lookups become TKolmCompareKolmException.
#ifndef KOLMCOMPARE_TABLE_DUMPER_H
#define KOLMCOMPARE_TABLE_DUMPER_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlyphNames.h"
#include "Kolm.h"
#include "KolmOwners.h"
#include "KolmReader.h"

namespace kolmcompare {

// Four blanks: the tag of an object whose tag has not been set.
inline constexpr uint32_t kBlankTag = 0x20202020;
// GetGlyphUnicode's answer for a glyph without a Unicode value.
inline constexpr uint32_t kNoUnicode = 0xFFFFFFFF;

// The four characters of a tag.
std::string TagText(uint32_t tag);

// A date in seconds since 1904-01-01 (the whole 64 bits) as MM/DD/YYYY.
std::string DateText(int64_t seconds);

// A signed fixed-point value of that many fraction bits (16 for 16.16, 14 for 2.14) as its real
// value: the shortest decimal that reads back to the same value (at most five fraction digits
// are ever needed), with ".0" after a whole number.
std::string FixedText(int32_t value, int fractionBits);

// A packed table version whose low half holds the minor version in its top hex digit (0.5 is
// 0x00005000, 2.5 is 0x00025000) as major.minor; a low half of any other form in hex.
std::string PackedVersionText(uint32_t value);

// The hex and character columns of a row of at most width bytes: each byte as "%02X " (three
// blanks for each missing one), "\t|\t", then each byte as itself when printable ASCII, else as
// "¬" (one blank for each missing one).
void AppendHexRow(kolm::ByteView row, size_t width, std::string& line);

class TTableDumper {
 public:
  // Takes ownership of table; output null writes nothing; font may be null.
  TTableDumper(KmemHandle table, FILE* output, KmemHandle font);
  TTableDumper(const TTableDumper&) = delete;
  TTableDumper& operator=(const TTableDumper&) = delete;
  virtual ~TTableDumper();

  virtual uint32_t GetTableTag() const { return tag_; }
  virtual void SetTableTag(uint32_t tag) { tag_ = tag; }
  // The section frame around DumpTableBody; 0 without a table or an output.
  virtual int32_t Report();
  virtual FILE* GetOutputFile() const { return output_; }
  // The glyph's PostScript name, or "### BAD GLYPH NAME (error %d) ###" when it cannot be read.
  virtual std::string GetGlyphName(uint16_t glyph);
  // The lowest Unicode value the font's Unicode 'cmap' maps to the glyph; kNoUnicode when it maps
  // none (or the font has no map that can be read).
  virtual uint32_t GetGlyphUnicode(uint16_t glyph);
  // The base body is a hex dump of the table; 1 without a table or an output.
  virtual int32_t DumpTableBody();

  // Printers. Each field line begins with indent tabs and, when a label is given, the label and
  // ":\t".
  virtual void PutText(std::string_view text, bool newline);
  virtual void PutPString(const unsigned char* text, bool newline);
  virtual void PutTextWithNumber(std::string_view text, int32_t number);
  virtual void PutCharCodeField(int indent, std::string_view label, uint32_t code, bool isUnicode,
                                bool newline);
  virtual void PutStringField(int indent, std::string_view label, std::string_view text);
  virtual void PutPStringField(int indent, std::string_view label, const unsigned char* text);
  // A version of two unsigned 16-bit halves, major and minor: "%u.%u".
  virtual void PutVersionField(int indent, std::string_view label, uint32_t value);
  virtual void PutTagField(int indent, std::string_view label, uint32_t tag);
  virtual void PutGlyphField(int indent, std::string_view label, uint16_t glyph, bool withUnicode,
                             bool newline);
  virtual void PutLongField(int indent, std::string_view label, int32_t value, bool hex,
                            bool newline);
  virtual void PutULongField(int indent, std::string_view label, uint32_t value, bool hex);
  virtual void PutUShortField(int indent, std::string_view label, uint16_t value, bool hex);
  virtual void PutShortField(int indent, std::string_view label, int16_t value, bool hex);
  virtual void PutUByteField(int indent, std::string_view label, uint8_t value, bool hex);
  virtual void PutByteField(int indent, std::string_view label, int8_t value, bool hex);
  virtual void PutFlagField(int indent, std::string_view label, uint32_t flag);
  virtual void PutBooleanField(int indent, std::string_view label, bool value);
  virtual void PutDateField(int indent, std::string_view label, int64_t seconds);
  // Each 16.16 value as its real value (FixedText).
  virtual void PutFixedPointField(int indent, std::string_view label, const KolmFixed* pair);
  // One signed 16.16 value as its real value.
  void PutFixedField(int indent, std::string_view label, int32_t value);
  virtual void PutNameIDField(int indent, std::string_view label, uint16_t nameID);
  // PutGlyphField whose line always ends (without -p the field printer leaves it open).
  void PutGlyphLine(int indent, std::string_view label, uint16_t glyph, bool withUnicode);
  virtual void PutIndexedPString(int indent, int32_t number, const unsigned char* text);
  virtual void PutIndexedGlyph(int indent, int32_t number, uint16_t glyph, bool withUnicode);
  virtual void PutIndexedByte(int indent, int32_t number, uint8_t value, bool hex);
  virtual void PutIndexedShort(int indent, int32_t number, uint16_t value, bool hex);
  virtual void PutIndexedFixedPoint(int indent, int32_t number, const KolmFixed* pair);

  virtual KmemHandle GetTableHandle() const { return table_.get(); }
  virtual uint32_t GetTableSize();
  virtual KmemHandle GetFont() const { return font_; }
  virtual void SetFont(KmemHandle font) {
    font_ = font;
    names_.Reset(font);
    unicodes_.reset();
  }
  virtual uint32_t GetClassCode() const;
  virtual void LockTable(KmemHandle handle) { LockHandle(handle); }
  virtual void PrepareToLock(KmemHandle handle) {}
  virtual void LockHandle(KmemHandle handle);
  virtual void UnlockHandle(KmemHandle handle);
  virtual uint32_t GetHandleSize(KmemHandle handle);
  virtual void DisposeHandle(KmemHandle handle);
  // Replaces the handle by a new copy of its data.
  virtual void CopyHandle(KmemHandle* handle);

 protected:
  TTableDumper() = default;
  // While it lives, what the printers write is appended to text in place of the output.
  class CapturedText {
   public:
    CapturedText(TTableDumper& dumper, std::string& text);
    ~CapturedText();
    CapturedText(const CapturedText&) = delete;
    CapturedText& operator=(const CapturedText&) = delete;

   private:
    TTableDumper& dumper_;
    std::string* previous_;
  };
  // The bytes of a handle this object holds (bounded by the handle's size).
  kolm::ByteView Bytes(KmemHandle handle) {
    return handle == nullptr ? kolm::ByteView() : kolm::ByteView(*handle, GetHandleSize(handle));
  }
  // indent tabs, then label and ":\t" when a label is given.
  static std::string FieldStart(int indent, std::string_view label);

 private:
  kolm::OwnedHandle table_;
  FILE* output_ = nullptr;
  KmemHandle font_ = nullptr;
  uint32_t tag_ = kBlankTag;
  // The font's glyph names, read from one copy of 'post' on the first name asked for.
  kolm::tools::FontGlyphNames names_;
  // Each glyph's lowest Unicode value (kNoUnicode for none), read on the first value asked for.
  std::optional<std::vector<uint32_t>> unicodes_;
  std::string* capture_ = nullptr;
};

// printf into a growable string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kolmcompare

#endif
