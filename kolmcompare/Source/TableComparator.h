// The comparator base: holds the modified and the original font's copies of one changed table
// and writes how they differ. On its own it compares any table as raw bytes, side by side in hex;
// table comparators replace Compare, mostly through CompareFields and a table of field layouts.
#ifndef KOLMCOMPARE_TABLE_COMPARATOR_H
#define KOLMCOMPARE_TABLE_COMPARATOR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "TableDumper.h"

namespace kolmcompare {

class TTableComparator;

enum class Side { kModified, kOriginal };

// How a field of a fixed table layout is read and printed.
enum class FieldKind {
  kVersion,    // 32-bit, "high.low" with both halves unsigned (a major and a minor version)
  kPackedVersion,  // 32-bit, the minor version in the top hex digit of the low half (0.5 is 0x5000)
  kFixed,      // signed 16.16, its real value
  kULong,      // unsigned 32-bit, decimal
  kLongHex,    // 32-bit, 0x%08lX
  kUShort,     // unsigned 16-bit, decimal
  kUShortHex,  // unsigned 16-bit, 0x%04X
  kShort,      // signed 16-bit, decimal
  kDate,       // 64-bit seconds since 1904
  kBoolean,    // 32-bit, TRUE when not 0
  kUByte,      // unsigned 8-bit, decimal
  kByte,       // signed 8-bit, decimal
  kTag,        // 32-bit, as four characters
};



// One field: its label, where it lies, how it prints, and what follows each of its two lines.
struct FieldLayout {
  const char* label;
  uint32_t offset;
  FieldKind kind;
  void (*details)(TTableComparator& comparator, uint64_t value) = nullptr;
};

// The bytes a field of that kind takes.
uint32_t FieldWidth(FieldKind kind);
// The field's value; false when the table ends before the field does.
bool ReadField(kolm::ByteView table, const FieldLayout& field, uint64_t& value);

// One line of the field with that label at that indent (its details are the caller's).
void PutFieldLine(TTableDumper& out, int indent, const FieldLayout& field, const std::string& label,
                  uint64_t value);

// The line that ends the section of a table that cannot be read, naming the table and the fault
// (it begins on a line of its own whatever was written before it).
std::string FaultLine(uint32_t tag, std::string_view fault);
// The fault of a table shorter than its own header.
inline constexpr char kHeaderTooShort[] = "the table is too short for its header";

// The PostScript names of one font's glyphs from a copy of its 'post' table. A format 2 table is
// indexed once, so that naming every glyph of a large font stays linear; other formats are read
// glyph by glyph.
class GlyphNames {
 public:
  // post (the copy, or null for none) stays the caller's.
  GlyphNames(KmemHandle font, KmemHandle post);
  // The glyph's name; empty for no copy, and for a glyph the table has no name for (a 'post'
  // that names fewer glyphs than the font has). Other failures throw.
  std::string Name(uint16_t glyph) const;

 private:
  KmemHandle post_;
  kolm::OwnedHandle index_;
};

class TTableComparator : public TTableDumper {
 public:
  // Takes ownership of both handles. A null original throws TKolmCompareNULLException (the
  // modified handle is freed by the base's destruction).
  TTableComparator(KmemHandle modified, KmemHandle original, FILE* output);
  ~TTableComparator() override;

  // The original size line, then "No changes" or Compare, then the closing lines. A fault that
  // Compare noted or threw ends the body with its line, and is kept. Tables whose bytes differ
  // while Compare finds their contents equal (it writes what it writes for two equal tables) get
  // a line that says so in place of an empty section.
  int32_t DumpTableBody() override;
  // Compare, its text appended to text in place of the output.
  int32_t CompareToText(std::string& text);
  // Gives the text Compare writes for two tables equal to the original one.
  void SetEqualTablesText(std::function<std::string()> text) { equalTablesText_ = std::move(text); }
  // What kept the body from being written whole; empty when nothing did.
  const std::string& GetFault() const { return fault_; }
  // A part of one font's table that cannot be read, found while the comparison goes on with the
  // rest: the body ends with its fault line (the first fault noted).
  void NoteFault(Side side, std::string_view what);
  uint32_t GetClassCode() const override;

  virtual KmemHandle GetOriginalTableHandle() const { return original_.get(); }
  virtual uint32_t GetOriginalTableSize() { return GetHandleSize(original_.get()); }
  // Writes the body of a changed table: 0 when it did, 1 when a table or the output is missing.
  // The base writes the side-by-side hex comparison.
  virtual int32_t Compare();
  virtual KmemHandle GetOriginalFont() const { return originalFont_; }
  virtual void SetOriginalFont(KmemHandle font) { originalFont_ = font; }
  virtual KmemHandle GetModifiedFont() const { return GetFont(); }
  virtual void SetModifiedFont(KmemHandle font) { SetFont(font); }

 protected:
  TTableComparator() = default;

  // Locks both tables, writes every field that differs as a "(mod )" and an "(orig)" line at
  // indent 1, unlocks them. 1 without a table or an output, else 0.
  int32_t CompareFields(std::span<const FieldLayout> fields);

  // A glyph's names at indent 2: "Name:" once when both are equal, else the modified name under
  // modifiedLabel (when showModified) and the original under originalLabel (when showOriginal).
  void PutNameLines(const std::string& modified, bool showModified, const std::string& original,
                    bool showOriginal, std::string_view modifiedLabel, std::string_view originalLabel);

  // One line of the field with that label at that indent, then its details.
  void PutField(int indent, const FieldLayout& field, const std::string& label, uint64_t value);

 private:
  // Whether body, written by Compare, is what it writes for two tables equal to the original.
  bool SameContents(const std::string& body) const;

  kolm::OwnedHandle original_;
  std::string fault_;
  std::function<std::string()> equalTablesText_;
  KmemHandle originalFont_ = nullptr;
};

// The label with its " (mod )" or " (orig)" suffix.
inline std::string Modified(std::string_view label) { return std::string(label) + " (mod )"; }
inline std::string Original(std::string_view label) { return std::string(label) + " (orig)"; }

}  // namespace kolmcompare

#endif
