// The frame every state-table subtable shares (opened by the metamorphosis model), the bounded
// reads, and the choice of writer.
#include "StateTable.h"

#include <cstdarg>
#include <cstdio>

#include "KolmOwners.h"
#include "KolmPOST.h"
#include "KolmTags.h"
#include "LookupTables/LookupTables.h"
#include "KolmXmlOutput.h"
#include "XmlWriter.h"
#include "KolmXmlSettings.h"
#include "MortStateTable.h"
#include "MorxStateTable.h"
#include "WalkTableDocument.h"

namespace kolmxml {
namespace {

namespace morph = kolm::morph;

// Every stop raised here pairs this name with a line of this file. A read past the end that a
// 'mort' or 'morx' writer asks for is therefore located in the StrictView method that refused it,
// not in the writer that asked.
constexpr char kSourceFile[] = "Sources/StateTable";
// Glyph indices are 16 bits wide, so they run from 0 to 65535. The glyph loops count in 32 bits
// and cast to uint16_t; with a higher limit, glyph 65536 would wrap to 0 and be looked up again.
constexpr uint32_t kMostGlyphs = 65536;

}  // namespace

void ReportStop(const StateTableStop& stop, USNBlock* usn) {
  // A framework failure has already set and reported its status, so a second report here would
  // repeat the message.
  if (stop.reported) return;
  FailAndReport(usn, stop.code, stop.sourceFile, stop.line);
}

void ThrowIfFrameworkFailed(USNBlock* usn, const char* sourceFile, int line) {
  // On success the block's source location stays as it was; it is moved only once a failure is
  // known.
  if (usn->code == 0) return;
  SetSourceLocation(usn, sourceFile, line);
  // The stop is marked as reported, so ReportStop leaves the status in the block untouched while
  // the throw still unwinds the writer.
  if (FrameworkCallFailed(usn)) throw StateTableStop{ToolCode::kAlreadyReported, sourceFile, line, true};
}

void WriteStateText(const std::string& text, const char* sourceFile, int line) {
  if (OutputASCIIString(text.c_str()) != 0) throw StateTableStop{ToolCode::kFileIO, sourceFile, line};
}

void ThrowMalformed(int line) { throw StateTableStop{kolmxml::ToolCode::kStateTable, kSourceFile, line}; }

// ---- bounded reads ----

uint8_t StrictView::U8(size_t offset) const {
  uint8_t v = 0;
  // The 0 in v never reaches the caller when the read is refused, because ThrowMalformed does not
  // return.
  if (!view_.U8(offset, v)) ThrowMalformed(__LINE__);
  return v;
}

uint16_t StrictView::U16(size_t offset) const {
  uint16_t v = 0;
  if (!view_.U16(offset, v)) ThrowMalformed(__LINE__);
  return v;
}

uint32_t StrictView::U32(size_t offset) const {
  uint32_t v = 0;
  if (!view_.U32(offset, v)) ThrowMalformed(__LINE__);
  return v;
}

StrictView StrictView::From(size_t offset, size_t needed) const {
  // The check covers only the needed bytes, but the view returned runs to the end of this one.
  // From(lookupOffset, 2), for example, guarantees the format word of a lookup table and keeps the
  // rest for LookupGlyph.
  Require(offset, needed);
  return StrictView(view_.From(offset));
}

StrictView StrictView::Sub(size_t offset, size_t count) const {
  kolm::ByteView part;
  if (!view_.Sub(offset, count, part)) ThrowMalformed(__LINE__);
  return StrictView(part);
}

void StrictView::Require(size_t offset, size_t count) const {
  if (!view_.Has(offset, count)) ThrowMalformed(__LINE__);
}

// ---- glyphs ----

uint32_t LookupGlyphCount(KmemHandle font, USNBlock* usn) {
  SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t count = KolmCountFontGlyphs(font, usn);
  ThrowIfFrameworkFailed(usn, kSourceFile, __LINE__);
  return count < kMostGlyphs ? count : kMostGlyphs;
}

bool LookupGlyph(const StrictView& table, uint16_t glyph, uint16_t& value, USNBlock* usn) {
  uint8_t found = 0;
  // The value is assigned whether or not the glyph was found, so callers must test the result
  // before using it. Zero cannot serve as the sign of a missing glyph, since a table may hold it.
  value = DoGenericLookup(table.data(), static_cast<uint32_t>(table.size()), glyph, &found, usn);
  ThrowIfFrameworkFailed(usn, kSourceFile, __LINE__);
  return found != 0;
}

// ---- text ----

std::string Tabs(int count) { return std::string(static_cast<size_t>(count > 0 ? count : 0), '\t'); }

const char* YesNo(bool flag) { return flag ? "yes" : "no"; }

void AppendNameAttribute(const char* attribute, const char* name, std::string& line) {
  // The name is converted before it is escaped and is joined on outside Format, whose buffer could
  // cut a long name after escaping has lengthened it.
  line += Format(" %s=\"", attribute) + kolm::xml::Escaped(MacRomanToUTF8(name)) + "\"";
}

std::string Format(const char* format, ...) {
  // Text beyond 511 characters is cut without notice, so strings of unbounded length must be
  // appended separately.
  char buffer[512];
  va_list args;
  va_start(args, format);
  int size = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what it stored: for 600 the
  // result keeps 511 characters. A negative return, an encoding error, gives an empty string.
  return std::string(buffer, size < 0 ? 0 : std::min<size_t>(size_t(size), sizeof buffer - 1));
}

// ---- entries ----

namespace {

// The rearrangement verbs 1 to 15 by what they do to the marked run (0 does nothing).
const char* const kVerbNames[16] = {
    "none",         "Ax->xA",       "xD->Dx",       "AxD->DxA",     "ABx->xAB",     "ABx->xBA",
    "xCD->CDx",     "xCD->DCx",     "AxCD->CDxA",   "AxCD->DCxA",   "ABxD->DxAB",   "ABxD->DxBA",
    "ABxCD->CDxAB", "ABxCD->CDxBA", "ABxCD->DCxAB", "ABxCD->DCxBA",
};

}  // namespace

void AppendRearrangementAttributes(uint16_t flags, std::string& line) {
  line += Format(" markFirst=\"%s\" markLast=\"%s\" advance=\"%s\"", YesNo(flags & morph::kSetMark),
                 YesNo(flags & morph::kMarkLast), YesNo(!(flags & morph::kDontAdvance)));
  // The masked value indexes kVerbNames directly, so the mask must stay within 0 to 15. Verb 0
  // writes no attribute. The '>' in the names needs no escaping inside an XML attribute value.
  if (uint16_t verb = flags & morph::kVerbMask) line += Format(" verb=\"%s\"", kVerbNames[verb]);
}

void AppendInsertionFlagAttributes(uint16_t flags, std::string& line) {
  line += Format(" mark=\"%s\" advance=\"%s\"", YesNo(flags & morph::kSetMark),
                 YesNo(!(flags & morph::kDontAdvance)));
  line += Format(" currentIsKashidaLike=\"%s\" markedIsKashidaLike=\"%s\"",
                 YesNo(flags & morph::kCurrentIsKashidaLike), YesNo(flags & morph::kMarkedIsKashidaLike));
  line += Format(" currentInsertBefore=\"%s\" markedInsertBefore=\"%s\"",
                 YesNo(flags & morph::kCurrentInsertBefore), YesNo(flags & morph::kMarkedInsertBefore));
  line += Format(" currentInsertCount=\"%u\" markedInsertCount=\"%u\"", morph::CurrentInsertCount(flags),
                 morph::MarkedInsertCount(flags));
}

// ---- TStateTable ----

TStateTable::TStateTable(KmemHandle font, const uint8_t* table, uint32_t length)
    : font_(font), table_(table, length) {}

void TStateTable::OutputToFile(int level, USNBlock* usn) {
  if (usn->code != 0) return;
  // The writers reach the status block through Status(), FontGlyphCount() and AppendGlyphName, so
  // it must be set before any of them runs.
  usn_ = usn;
  try {
    // The counts come first: the model proves every row, entry and extra table the writers below
    // will read.
    const uint32_t classes = GetClassCount();
    // The class count has already opened the frame, and this call and the next read the kept
    // result. A refused table thus stops before its first tag is written.
    const uint32_t states = GetStateCount();
    GetEntryCount();
    Write(Tabs(level) + Format("<classTable nClasses=\"%u\" classTableOffset=\"0x%08X\" >\n",
                               classes, GetClassTableOffset()));
    OutputClassTableToFile(level + 1);
    Write(Tabs(level) + "</classTable>\n");
    Write(Tabs(level) + Format("<stateTable nStates=\"%u\" stateTableOffset=\"0x%08X\" >\n", states,
                               GetStateArrayOffset()));
    OutputStateArrayToFile(level + 1);
    Write(Tabs(level) + "</stateTable>\n");
    // The entry and extra-table writers get the plain level because they write their own enclosing
    // elements, unlike the two bodies above.
    OutputEntriesToFile(level);
    OutputAdditionalTablesToFile(level);
  } catch (const StateTableStop& stop) {
    ReportStop(stop, usn);
  }
  // The caller's block is not kept beyond the call; the opened frame and the glyph names are.
  usn_ = nullptr;
}

const morph::StateFrame& TStateTable::Frame() {
  // Opening waits for the first use because it needs the virtual format and subtable type, which
  // the base constructor cannot call. Both outcomes are kept: when the 'morx' contextual
  // constructor swallows a refusal, the next call throws it again and OutputToFile reports it.
  if (frameState_ == FrameState::kUnopened) {
    morph::Stop stop;
    frameState_ = OpenFrame(frame_, stop) ? FrameState::kOpened : FrameState::kRefused;
  }
  if (frameState_ == FrameState::kRefused) ThrowMalformed(__LINE__);
  return frame_;
}

bool TStateTable::OpenModelFrame(morph::StateFrame& frame, morph::Stop& stop,
                                 const morph::CountObserver& observer) const {
  return morph::OpenStateFrame(kolm::ByteView(GetTable(), GetTableLength()), TableFormat(), SubtableType(), frame,
                               stop, observer);
}

uint32_t TStateTable::GetClassTableOffset() { return Frame().header.classTable; }
uint32_t TStateTable::GetStateArrayOffset() { return Frame().header.stateArray; }
uint32_t TStateTable::GetEntryTableOffset() { return Frame().header.entryTable; }
// The field is not checked against the kind: ligature writers use 0 to 2, while the 'morx'
// contextual and insertion writers use only 0.
uint32_t TStateTable::ExtraOffset(int field) { return Frame().header.extras[field]; }

uint32_t TStateTable::GetEntrySize() const {
  return morph::KindOf(TableFormat(), SubtableType())->entrySize;
}

void TStateTable::OutputClassMembers(int level,
                                     const std::vector<std::vector<uint16_t>>& members) {
  for (size_t i = 0; i < members.size(); ++i) {
    // Position 0 of members stands for the first user class, so the offset is added back for the
    // name. A class without glyphs still gets its element.
    std::string text = Tabs(level) + Format("<class name=\"c%zu\">\n", i + morph::kFirstUserClass);
    for (uint16_t glyph : members[i]) {
      text += Tabs(level + 1) + "<glyph";
      AppendGlyphRef(glyph, text);
      text += " />\n";
    }
    Write(text + Tabs(level) + "</class>\n");
  }
}

void TStateTable::OutputStateRows(int level) {
  const uint32_t classes = GetClassCount();
  const uint32_t states = GetStateCount();
  for (uint32_t state = 0; state < states; ++state) {
    std::string text = Tabs(level) + Format("<stateRow index=\"s%u\" >\n", state);
    for (uint32_t c = 0; c < classes; ++c) {
      // Entry labels count from 1 while cells count from 0, so cell value 0 is written as e1.
      // OutputEntryTable adds the same 1; the two must change together or the references break.
      text += Tabs(level + 1) + Format("<stateEntry class=\"c%u\" entry=\"e%u\" />\n", c, Frame().Cell(state, c) + 1);
    }
    Write(text + Tabs(level) + "</stateRow>\n");
  }
}

void TStateTable::AppendGlyphRef(uint16_t glyph, std::string& line) {
  line += Format(" glyphRefID=\"%u\"", glyph);
  if (glyph != morph::kDeletedGlyph) AppendGlyphName(glyph, "glyphName", line);
}

void TStateTable::AppendGlyphName(uint16_t glyph, const char* attribute, std::string& line) {
  if (!gIncludePSNames) return;
  if (!names_) {
    names_ = std::make_shared<GlyphNameTable>();
    names_->Open(font_, usn_);
    usn_->code = 0;  // a font without 'post' has its glyphs written by number alone
  }
  // names_ stays set even after a failed open, so a font without names is tried once and each
  // later glyph leaves here.
  if (!names_->HasPost()) return;
  char name[256] = "";
  // An error left in the block would make the next ThrowIfFrameworkFailed stop the dump, so a
  // failed name must be cleared before returning.
  names_->Name(glyph, name, usn_);
  if (usn_->code != 0) {
    usn_->code = 0;  // a glyph the font cannot name is written by number alone
    return;
  }
  AppendNameAttribute(attribute, name, line);
}


void TStateTable::OutputEntryTable(
    int level, const char* element,
    const std::function<void(uint32_t entry, std::string& line)>& attributes) {
  const uint32_t count = GetEntryCount();
  Write(Tabs(level) + Format("<%sTable nEntries=\"%u\" entryTableOffset=\"0x%08X\" >\n", element,
                             count, GetEntryTableOffset()));
  for (uint32_t entry = 0; entry < count; ++entry) {
    std::string line = Tabs(level + 1) + Format("<%s entry=\"e%u\" nextState=\"s%u\"", element,
                                                entry + 1, NextState(entry));
    attributes(entry, line);
    Write(line + " />\n");
  }
  Write(Tabs(level) + Format("</%sTable>\n", element));
}

void TStateTable::OutputGlyphArray(int level, const GlyphArray& form, const std::string& openLine,
                                   uint32_t start, uint32_t count) {
  Write(Tabs(level) + openLine);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = start + 2 * i;
    const uint16_t glyph = table_.U16(at);
    // A skipped item still uses up its index: glyphs 5, 65535, 9 are labelled 0 and 2. This keeps
    // the labels in step with the insert indices of the entries, and the count in the open line
    // includes the skipped slots.
    if (form.skipNone && glyph == morph::kDeletedGlyph) continue;
    std::string line =
        Tabs(level + 1) + Format("<%s %s=\"%u\"", form.item, form.label, form.byOffset ? at : i);
    AppendGlyphRef(glyph, line);
    Write(line + " />\n");
  }
  Write(Tabs(level) + Format("</%s>\n", form.table));
}

void TStateTable::Write(const std::string& text) const {
  WriteStateText(text, kSourceFile, __LINE__);
}

// ---- the choice of writer ----

std::unique_ptr<TStateTable> CreateStateTable(uint32_t subtableType, KmemHandle font,
                                              const uint8_t* table, uint32_t length,
                                              uint32_t formatTag) {
  if (formatTag == kolm::tag::mort) {
    switch (subtableType) {
      case morph::kRearrangement: return std::make_unique<TMortRearrangementStateTable>(font, table, length);
      case morph::kContextual: return std::make_unique<TMortContextualStateTable>(font, table, length);
      case morph::kLigature: return std::make_unique<TMortLigatureStateTable>(font, table, length);
      case morph::kInsertion: return std::make_unique<TMortInsertionStateTable>(font, table, length);
      default: return nullptr;
    }
  }
  if (formatTag == kolm::tag::morx) {
    switch (subtableType) {
      case morph::kRearrangement: return std::make_unique<TMorxRearrangementStateTable>(font, table, length);
      // This constructor already opens the frame and collects the substitution tables, yet a
      // malformed subtable still yields a writer, whose OutputToFile then reports it.
      case morph::kContextual: return std::make_unique<TMorxContextualStateTable>(font, table, length);
      case morph::kLigature: return std::make_unique<TMorxLigatureStateTable>(font, table, length);
      case morph::kInsertion: return std::make_unique<TMorxInsertionStateTable>(font, table, length);
      default: return nullptr;
    }
  }
  // Callers must test for null, which also answers an unsupported subtable type in either format
  // above.
  return nullptr;
}

}  // namespace kolmxml
