// The writers of the finite-state subtables of 'mort' and 'morx' chains: the abstract base with
// the frame every state table shares (class table, state array, entries, extra tables), the
// bounded reads they all go through, and CreateStateTable, which picks the writer of a subtable.
#ifndef KOLMXML_STATE_TABLE_H
#define KOLMXML_STATE_TABLE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kolm.h"
#include "GlyphNameTable.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"

namespace kolmxml {

// -90: a length, offset or index of a state table leads outside its table or subtable.

// Thrown by the state-table writers and the metamorphosis dumps when they must stop: malformed
// data (-90), a failed write (-4), or a framework failure that was already reported. It never
// leaves a routine that takes a status block: ReportStop turns it into the status.
struct StateTableStop {
  ToolCode code;
  const char* sourceFile;
  int line;
  bool reported = false;
};

// Sets and reports the stop's code unless it was reported already.
void ReportStop(const StateTableStop& stop, USNBlock* usn);
// After a framework call: a failure is translated, reported and thrown.
void ThrowIfFrameworkFailed(USNBlock* usn, const char* sourceFile, int line);
// Writes text in the document encoding; a failed write is thrown as -4.
void WriteStateText(const std::string& text, const char* sourceFile, int line);

// A view of font bytes whose reads throw -90 instead of failing: the state tables follow many
// offsets, and any one of them leading outside makes the whole subtable malformed.
class StrictView {
 public:
  StrictView() = default;
  StrictView(const uint8_t* data, size_t size) : view_(data, size) {}
  explicit StrictView(kolm::ByteView view) : view_(view) {}

  const uint8_t* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool Has(size_t offset, size_t count) const { return view_.Has(offset, count); }
  uint8_t U8(size_t offset) const;
  uint16_t U16(size_t offset) const;
  uint32_t U32(size_t offset) const;
  // The bytes from offset to the end; at least `needed` of them must be there.
  StrictView From(size_t offset, size_t needed = 0) const;
  StrictView Sub(size_t offset, size_t count) const;
  // Throws -90 unless [offset, offset + count) lies inside.
  void Require(size_t offset, size_t count) const;

 private:
  kolm::ByteView view_;
};

[[noreturn]] void ThrowMalformed(int line);

// The attributes that 'mort' and 'morx' entries of a kind share, after entry and nextState.
void AppendRearrangementAttributes(uint16_t flags, std::string& line);
// mark, advance, the kashida and before flags and the two insert counts.
void AppendInsertionFlagAttributes(uint16_t flags, std::string& line);
uint32_t CurrentInsertCount(uint16_t flags);
uint32_t MarkedInsertCount(uint16_t flags);

// The font's glyph count, at most 65536 (no glyph index goes beyond); a failure is thrown.
uint32_t LookupGlyphCount(KmemHandle font, USNBlock* usn);
// The glyph's value in an AAT lookup table, and whether the table holds it.
bool LookupGlyph(const StrictView& table, uint16_t glyph, uint16_t& value, USNBlock* usn);

// Classes 0-3 are end of text, out of bounds, deleted glyph and end of line; user classes follow.
inline constexpr uint32_t kFirstUserClass = 4;

// `count` tab characters.
std::string Tabs(int count);
// "yes" or "no".
const char* YesNo(bool flag);
// Appends ` {attribute}="name"`, the Mac Roman glyph name as escaped UTF-8.
void AppendNameAttribute(const char* attribute, const char* name, std::string& line);
// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

class TStateTable {
 public:
  // table points at the subtable's state-table header (the first byte after the subtable's own
  // header), length counts from there to the end of the subtable; the bytes belong to the dump.
  TStateTable(KmemHandle font, const uint8_t* table, uint32_t length);
  TStateTable(const TStateTable&) = default;
  TStateTable& operator=(const TStateTable&) = default;
  virtual ~TStateTable() = default;

  // Writes the class table, the state array, the entries and the extra tables, each line led by
  // `level` tabs (its items by one more); failures are reported once and left in usn.
  void OutputToFile(int level, USNBlock* usn);

  uint32_t GetTableLength() const { return static_cast<uint32_t>(table_.size()); }
  const uint8_t* GetTable() const { return table_.data(); }
  KmemHandle GetFont() const { return font_; }

  // The counts, each computed once (a count of 0 is computed again, with the same result).
  uint32_t GetClassCount();
  uint32_t GetStateCount();
  uint32_t GetEntryCount();
  // Bytes of one entry of the entry table.
  virtual uint32_t GetEntrySize() const { return 4; }

 protected:
  virtual uint32_t CountClasses() = 0;
  virtual void CountStatesAndEntries(uint32_t& states, uint32_t& entries) = 0;
  virtual uint32_t GetClassTableOffset() = 0;
  virtual uint32_t GetStateArrayOffset() = 0;
  virtual uint32_t GetEntryTableOffset() = 0;
  virtual void OutputClassTableToFile(int level) = 0;
  virtual void OutputStateArrayToFile(int level) = 0;
  // Throws -90 when an extra table of the kind lies outside the subtable; called before anything
  // of the subtable is written.
  virtual void CheckAdditionalTables() {}
  virtual void OutputEntriesToFile(int /*level*/) {}
  virtual void OutputAdditionalTablesToFile(int /*level*/) {}

  // The entry's state index, as the document's nextState labels it.
  virtual uint32_t NextState(uint32_t entry) = 0;
  // The entry's 16-bit field `at` bytes into it (0 the new state, 2 the flags).
  uint16_t EntryField(uint32_t entry, uint32_t at);
  // The entry table of every kind: the open line `<{element}Table nEntries=… entryTableOffset=…
  // >`, then per entry `<{element} entry="e…" nextState="s…"`, what `attributes` appends and
  // ` />`, then the close line.
  void OutputEntryTable(int level, const char* element,
                        const std::function<void(uint32_t entry, std::string& line)>& attributes);
  // An array of 16-bit glyphs as items `<{item} {label}="…"` with the glyph reference, between
  // the open line (written as given, after the tabs) and `</{table}>`. The label is the item's
  // index from 0 or, with byOffset, its byte offset (start + 2 × index); items holding 65535 are
  // left out when skipNone is set.
  struct GlyphArray {
    const char* table;
    const char* item;
    const char* label;
    bool byOffset;
    bool skipNone;
  };
  void OutputGlyphArray(int level, const GlyphArray& form, const std::string& openLine,
                        uint32_t start, uint32_t count);
  // The class table's body: one `<class name="c…">` per user class (from the first user class
  // on), holding its glyphs in the order given.
  void OutputClassMembers(int level, const std::vector<std::vector<uint16_t>>& members);
  // The state array's body: one `<stateRow>` per state with a `<stateEntry>` per class, each cell
  // `cellBytes` (1 or 2) wide.
  void OutputStateRows(int level, unsigned cellBytes);
  // Appends the glyphRefID attribute and, under -p, the glyphName attribute when the font can
  // name the glyph (never for 65535).
  void AppendGlyphRef(uint16_t glyph, std::string& line);
  // Appends ` {attribute}="name"` under -p when the font can name the glyph.
  void AppendGlyphName(uint16_t glyph, const char* attribute, std::string& line);
  uint32_t FontGlyphCount() { return LookupGlyphCount(font_, usn_); }
  // The number of rows of `rowSize` bytes that fit between the state array and the entry table
  // (or the end of the subtable when the entry table does not follow the state array).
  uint64_t RowsThatFit(uint64_t rowSize);
  // The highest state a count starts from: state 1 (start of line) when the state array has
  // room for it, else state 0 alone. Compilers that need no second state leave its row out,
  // and the bytes after the first row are then entries, not a row. Throws -90 without a row.
  static uint32_t FirstStatesToCount(uint64_t rowsThatFit);
  // Throws -90 unless `count` entries fit in the subtable.
  void RequireEntries(uint64_t count);
  void Write(const std::string& text) const;

  const StrictView& Table() const { return table_; }
  USNBlock* Status() const { return usn_; }

 private:
  KmemHandle font_;
  StrictView table_;
  uint32_t classCount_ = 0;
  uint32_t stateCount_ = 0;
  uint32_t entryCount_ = 0;
  USNBlock* usn_ = nullptr;  // the status block of the OutputToFile in progress
  // Under -p, the font's glyph names, read at the first name and shared by every name after it
  // (without a 'post' table it holds none).
  std::shared_ptr<GlyphNameTable> names_;
};

// A new writer for a state-table subtable of type 0 (rearrangement), 1 (contextual), 2
// (ligature) or 5 (insertion) of a 'mort' or 'morx' table; null for any other type or tag.
std::unique_ptr<TStateTable> CreateStateTable(uint32_t subtableType, KmemHandle font,
                                              const uint8_t* table, uint32_t length,
                                              uint32_t formatTag);

}  // namespace kolmxml

#endif
