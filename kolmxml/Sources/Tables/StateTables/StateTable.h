// The writers of the finite-state subtables of 'mort' and 'morx' chains: the abstract base with
// the frame every state table shares (class table, state array, entries, extra tables), which the
// metamorphosis model opens and proves, the bounded reads of the writers, and CreateStateTable,
// which picks the writer of a subtable.
#ifndef KOLMXML_STATE_TABLE_H
#define KOLMXML_STATE_TABLE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kolm.h"
#include "GlyphNameTable.h"
#include "KolmMorph.h"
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

// The font's glyph count, at most 65536 (no glyph index goes beyond); a failure is thrown.
uint32_t LookupGlyphCount(KmemHandle font, USNBlock* usn);
// The glyph's value in an AAT lookup table, and whether the table holds it.
bool LookupGlyph(const StrictView& table, uint16_t glyph, uint16_t& value, USNBlock* usn);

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

  // The counts of the frame the model opened; a state table the model refuses is thrown as -90.
  uint32_t GetClassCount() { return Frame().classCount(); }
  uint32_t GetStateCount() { return Frame().stateCount; }
  uint32_t GetEntryCount() { return Frame().entryCount; }
  // Bytes of one entry of the entry table.
  uint32_t GetEntrySize() const;

 protected:
  virtual kolm::morph::Format TableFormat() const = 0;
  virtual uint32_t SubtableType() const = 0;
  uint32_t GetClassTableOffset();
  uint32_t GetStateArrayOffset();
  uint32_t GetEntryTableOffset();
  virtual void OutputClassTableToFile(int level) = 0;
  virtual void OutputStateArrayToFile(int level) = 0;
  virtual void OutputEntriesToFile(int /*level*/) {}
  virtual void OutputAdditionalTablesToFile(int /*level*/) {}
  // Opens the state table through the model, with the format's -v trace of the count.
  virtual bool OpenFrame(kolm::morph::StateFrame& frame, kolm::morph::Stop& stop) = 0;
  bool OpenModelFrame(kolm::morph::StateFrame& frame, kolm::morph::Stop& stop,
                      const kolm::morph::CountObserver& observer) const;

  // The state table as the model opened it, once; a refusal is thrown as -90 every time.
  const kolm::morph::StateFrame& Frame();
  // The kind's header offset after the entry table offset, counted from 0.
  uint32_t ExtraOffset(int field);
  kolm::morph::Entry EntryAt(uint32_t entry) { return Frame().EntryAt(entry); }
  // The entry's state index, as the document's nextState labels it.
  uint32_t NextState(uint32_t entry) { return Frame().NextState(EntryAt(entry)); }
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
  // The state array's body: one `<stateRow>` per state with a `<stateEntry>` per class.
  void OutputStateRows(int level);
  // Appends the glyphRefID attribute and, under -p, the glyphName attribute when the font can
  // name the glyph (never for 65535).
  void AppendGlyphRef(uint16_t glyph, std::string& line);
  // Appends ` {attribute}="name"` under -p when the font can name the glyph.
  void AppendGlyphName(uint16_t glyph, const char* attribute, std::string& line);
  uint32_t FontGlyphCount() { return LookupGlyphCount(font_, usn_); }
  void Write(const std::string& text) const;

  const StrictView& Table() const { return table_; }
  USNBlock* Status() const { return usn_; }

 private:
  KmemHandle font_;
  StrictView table_;
  enum class FrameState : uint8_t { kUnopened, kOpened, kRefused };
  FrameState frameState_ = FrameState::kUnopened;
  kolm::morph::StateFrame frame_;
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
