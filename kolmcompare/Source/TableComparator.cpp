// The comparator base, the side-by-side hex comparison, the field comparison of fixed layouts,
// and the comparator registry and factory.
#include "TableComparator.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmCompareSettings.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kComparatorClassCode = 0x636D7072;  // 'cmpr'
constexpr size_t kHexRowBytes = 8;
constexpr size_t kLongestHeadings = 4096;
constexpr char kSameContents[] =
    "                   No changes in what the table says: only its bytes are laid out differently\n";
// 'hhea' and 'vhea' keep their long-metrics counts at one offset.
constexpr uint32_t kLongMetricsCountOffset = kolm::layout::OffsetOf(kolm::layout::kHhea, "numberOfHMetrics");
// LongMetricsCount reads either header at this one offset, so the build must stop if the two
// layouts ever disagree.
static_assert(kLongMetricsCountOffset == kolm::layout::OffsetOf(kolm::layout::kVhea, "numOfLongVerMetrics"));

// What a tag was registered with. minimumSize is held against the smaller of the two tables, and a
// derived range of size 0 means that no bytes of the table count as derived.
struct RegistryEntry {
  ComparatorMaker make;
  uint32_t minimumSize;
  DerivedBytes derived;
};

// Registrations run from namespace-scope objects while the program starts, and the order of such
// objects across source files is not fixed. A map local to the function is built by the first
// call, so whichever registration comes first finds it ready.
std::map<uint32_t, RegistryEntry>& Registry() {
  static std::map<uint32_t, RegistryEntry> registry;
  return registry;
}

// The row of up to kHexRowBytes bytes at offset; empty when the table ends before it.
kolm::ByteView Row(kolm::ByteView table, size_t offset) {
  // This test also keeps the subtraction below from wrapping. In a table of 20 bytes, offset 16
  // gives a row of 4 bytes and offset 24 gives an empty one.
  if (offset >= table.size()) return {};
  kolm::ByteView row;
  return table.Sub(offset, std::min(kHexRowBytes, table.size() - offset), row) ? row : kolm::ByteView();
}

// Two empty views are equal without a call to memcmp, which must not be given a null pointer even
// for a length of 0.
bool SameBytes(kolm::ByteView a, kolm::ByteView b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// 'loca' changes whenever 'glyf' does; it gets only its tag line.
const ComparatorRegistration kNoLocaSection(
    {kolm::tag::loca}, [](ComparatorSource&) -> std::unique_ptr<TTableComparator> { return nullptr; });

}  // namespace

std::string FaultLine(uint32_t tag, std::string_view fault) {
  return "\n##### The '" + TagText(tag) + "' table cannot be read: " + std::string(fault) + "\n";
}

// The default covers the 32-bit kinds. A new kind of another width needs its own case here, or
// ReadField takes four bytes for it.
uint32_t FieldWidth(FieldKind kind) {
  switch (kind) {
    case FieldKind::kDate: return 8;
    case FieldKind::kUShort:
    case FieldKind::kUShortHex:
    case FieldKind::kShort: return 2;
    case FieldKind::kUByte:
    case FieldKind::kByte: return 1;
    default: return 4;
  }
}

// The bits are widened without their sign: a kShort of -2 arrives as 65534. CompareFields needs
// only equality, and PutFieldLine casts the value back to its signed type before printing.
bool ReadField(kolm::ByteView table, const FieldLayout& field, uint64_t& value) {
  value = 0;
  switch (FieldWidth(field.kind)) {
    case 8: return table.U64(field.offset, value);
    case 2: {
      uint16_t half = 0;
      bool read = table.U16(field.offset, half);
      value = half;
      return read;
    }
    case 1: {
      uint8_t byte = 0;
      bool read = table.U8(field.offset, byte);
      value = byte;
      return read;
    }
    default: {
      uint32_t word = 0;
      bool read = table.U32(field.offset, word);
      value = word;
      return read;
    }
  }
}

TTableComparator::TTableComparator(KmemHandle modified, KmemHandle original, FILE* output)
    : TTableDumper(modified, output, nullptr), original_(original) {
  if (original == nullptr) throw TKolmCompareNULLException();
}

TTableComparator::~TTableComparator() = default;

uint32_t TTableComparator::GetClassCode() const { return kComparatorClassCode; }

void TTableComparator::NoteFault(Side side, std::string_view what) {
  if (!fault_.empty()) return;
  fault_ = side == Side::kModified ? "in the modified font, " : "in the original font, ";
  fault_ += what;
}

// Equal bytes end in "No changes" without a call to Compare. Otherwise the body is collected as
// text first, because SameContents must see all of it before deciding whether it is replaced. A
// fault that is thrown takes the place of one noted earlier, and the closing lines follow in
// either case.
int32_t TTableComparator::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetOriginalTableHandle() == nullptr) return 0;
  int32_t result = 0;
  try {
    PutText(Format("                   (%lu bytes in the original font)",
                   static_cast<unsigned long>(GetOriginalTableSize())),
            true);
    if (SameBytes(Bytes(GetTableHandle()), Bytes(GetOriginalTableHandle()))) {
      PutText("                   No changes", false);
    } else {
      std::string body;
      // The inner handler writes the part of the body that was finished and passes the exception
      // on, so that the outer one can turn it into the fault line below that text.
      try {
        result = CompareToText(body);
      } catch (const TKolmCompareException&) {
        PutText(body, false);  // what was written before the fault
        throw;
      }
      // A noted fault rules out this replacement: a body cut short may hold headings alone, and
      // that would not show that the contents are equal.
      if (fault_.empty() && SameContents(body)) body = kSameContents;
      PutText(body, false);
    }
  } catch (const TKolmCompareException& exception) {
    // The tables after this one are still compared; the section says why it ends here.
    fault_ = FaultText(exception);
  }
  if (!fault_.empty()) PutText(FaultLine(GetTableTag(), fault_), false);
  PutText("\n#####\n End table comparison\n\n\n", false);
  return result;
}

// Compare is virtual, so this runs the table's own comparator. The capture ends with the scope,
// also when Compare throws, and DumpTableBody counts on the text gathered up to then being in its
// string.
int32_t TTableComparator::CompareToText(std::string& text) {
  CapturedText capture(*this, text);
  return Compare();
}

namespace {

// Whether every line of the text is blank or a heading ("### ...", indented or not): all that
// a comparator writes for two equal tables.
bool OnlyHeadings(const std::string& text) {
  // The newline is not among the skipped characters, so on a blank line the search stops at the
  // line's own end and first < end fails. For "\n### A\n" the first line has first and end both 0,
  // the second starts with '#', and the result is true; a line such as "\t\tName:\tA" stops at 'N'
  // and gives false. An empty text counts as headings only.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const size_t first = text.find_first_not_of("\t ", at);
    if (first < end && text[first] != '#') return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

// A comparator that was not given SetEqualTablesText gets false here, and its body is written as
// it stands.
bool TTableComparator::SameContents(const std::string& body) const {
  // The text of two equal tables is headings alone, far shorter than this: a body with any other
  // line, or a longer one, reports a change, and the equal tables need not be compared.
  if (!equalTablesText_ || body.size() > kLongestHeadings || !OnlyHeadings(body)) return false;
  try {
    // The texts must match exactly, so a comparator whose headings depend on the table still
    // reports a change when the headings differ. An empty body matches when the equal tables also
    // write nothing.
    return equalTablesText_() == body;
  } catch (const TKolmCompareException&) {
    // If the original table cannot be compared with itself, nothing is proved about equality and
    // the body is kept.
    return false;
  }
}

int32_t TTableComparator::Compare() {
  KmemHandle modified = GetTableHandle(), original = GetOriginalTableHandle();
  if (modified == nullptr || original == nullptr || GetOutputFile() == nullptr) return 1;
  PrepareToLock(modified);
  LockHandle(modified);
  PrepareToLock(original);
  LockHandle(original);
  // The views point into the tables' own memory, so they are taken once both handles are locked
  // and are not used after the unlocking.
  kolm::ByteView modifiedBytes = Bytes(modified), originalBytes = Bytes(original);
  size_t size = std::max(modifiedBytes.size(), originalBytes.size());
  // The loop runs to the end of the longer table. With 20 and 12 bytes the rows start at 0, 8 and
  // 16: the second sets 8 bytes against 4 and the third 4 against none, so both are marked "==> "
  // even where the shared bytes agree.
  for (size_t offset = 0; offset < size; offset += kHexRowBytes) {
    kolm::ByteView modifiedRow = Row(modifiedBytes, offset), originalRow = Row(originalBytes, offset);
    std::string line = SameBytes(modifiedRow, originalRow) ? "    " : "==> ";
    line += Format("0x%08lX\t", static_cast<unsigned long>(offset));
    AppendHexRow(modifiedRow, kHexRowBytes, line);
    line += "\t||\t";
    AppendHexRow(originalRow, kHexRowBytes, line);
    PutText(line, true);
  }
  UnlockHandle(original);
  UnlockHandle(modified);
  return 0;
}

int32_t TTableComparator::CompareFields(std::span<const FieldLayout> fields) {
  KmemHandle modified = GetTableHandle(), original = GetOriginalTableHandle();
  if (modified == nullptr || original == nullptr || GetOutputFile() == nullptr) return 1;
  PrepareToLock(modified);
  LockHandle(modified);
  PrepareToLock(original);
  LockHandle(original);
  kolm::ByteView modifiedBytes = Bytes(modified), originalBytes = Bytes(original);
  for (const FieldLayout& field : fields) {
    uint64_t modifiedValue = 0, originalValue = 0;
    ReadField(modifiedBytes, field, modifiedValue);
    ReadField(originalBytes, field, originalValue);
    if (modifiedValue == originalValue) continue;
    PutField(1, field, Modified(field.label), modifiedValue);
    PutField(1, field, Original(field.label), originalValue);
  }
  UnlockHandle(original);
  UnlockHandle(modified);
  return 0;
}

// The casts bring back the width and sign that ReadField dropped: 65534 prints as -2 for kShort
// and as 65534 for kUShort. kDate alone uses all 64 bits. There is no default, so a new kind
// prints nothing until it has a case here.
void PutFieldLine(TTableDumper& out, int indent, const FieldLayout& field, const std::string& label,
                  uint64_t value) {
  uint32_t word = static_cast<uint32_t>(value);
  switch (field.kind) {
    case FieldKind::kVersion: out.PutVersionField(indent, label, word); break;
    case FieldKind::kPackedVersion: out.PutStringField(indent, label, PackedVersionText(word)); break;
    case FieldKind::kFixed: out.PutFixedField(indent, label, static_cast<int32_t>(word)); break;
    case FieldKind::kLongHex: out.PutLongField(indent, label, static_cast<int32_t>(word), true, true); break;
    case FieldKind::kULong: out.PutULongField(indent, label, word, false); break;
    case FieldKind::kUShort: out.PutUShortField(indent, label, static_cast<uint16_t>(word), false); break;
    case FieldKind::kUShortHex: out.PutUShortField(indent, label, static_cast<uint16_t>(word), true); break;
    case FieldKind::kShort: out.PutShortField(indent, label, static_cast<int16_t>(word), false); break;
    case FieldKind::kDate: out.PutDateField(indent, label, static_cast<int64_t>(value)); break;
    case FieldKind::kBoolean: out.PutBooleanField(indent, label, word != 0); break;
    case FieldKind::kUByte: out.PutUByteField(indent, label, static_cast<uint8_t>(word), false); break;
    case FieldKind::kByte: out.PutByteField(indent, label, static_cast<int8_t>(word), false); break;
    case FieldKind::kTag: out.PutTagField(indent, label, word); break;
  }
}

void TTableComparator::PutField(int indent, const FieldLayout& field, const std::string& label,
                                uint64_t value) {
  PutFieldLine(*this, indent, field, label, value);
  // The details follow each printed line directly, so a changed field has one set under its
  // modified value and another under its original value.
  if (field.details != nullptr) field.details(*this, value);
}

void TTableComparator::PutNameLines(const std::string& modified, bool showModified,
                                    const std::string& original, bool showOriginal,
                                    std::string_view modifiedLabel, std::string_view originalLabel) {
  // Equal names are written once whatever the two show flags say; the flags matter only when the
  // names differ.
  if (modified == original) {
    PutText("\t\tName:\t" + modified, true);
    return;
  }
  if (showModified) PutText("\t\t" + std::string(modifiedLabel) + ":\t" + modified, true);
  if (showOriginal) PutText("\t\t" + std::string(originalLabel) + ":\t" + original, true);
}

// A failure to build the index is not reported from here: the index is dropped and Name reads the
// copy of the table instead, where an error that matters shows up again.
GlyphNames::GlyphNames(KmemHandle font, KmemHandle post) : post_(post) {
  if (post == nullptr || font == nullptr) return;
  USNBlock usn;
  ClearUSN(&usn);
  index_.reset(KolmNewPostIndexToNameHandle(font, &usn));
  if (usn.code != 0) index_.reset();  // a table the index does not cover is read glyph by glyph
}

std::string GlyphNames::Name(uint16_t glyph) const {
  if (post_ == nullptr) return {};
  kolm::ByteView index = kolm::HandleBytes(index_.get());
  uint32_t count = 0, start = 0;
  // As read here, the index starts with a 32-bit glyph count, and the 32-bit string offsets begin
  // at byte 8, so the offset for glyph 3 is at byte 20. Offsets count from the start of the index.
  // A glyph at or past the count, or an offset outside the index, falls through to the lookup in
  // the table.
  if (index.U32(0, count) && glyph < count && index.U32(8 + 4 * size_t{glyph}, start) &&
      start < index.size()) {
    // Glyphs with equal names share one string, so the next glyph's offset is no bound.
    const char* text = reinterpret_cast<const char*>(index.data() + start);
    // The string ends at its null byte or, failing that, at the end of the index.
    return std::string(text, strnlen(text, index.size() - start));
  }
  char name[256] = {};
  USNBlock usn;
  ClearUSN(&usn);
  KolmFindPSGlyphNameFromTable(post_, glyph, name, &usn);
  switch (usn.code) {
    case 0: return std::string(name, strnlen(name, sizeof name));
    case kErrPostFormat1Index:
    case kErrPost2MissingName:
    case kErrPost25Index:
    case kErrPost4MissingName: return {};
    default: throw TKolmCompareKolmException(usn.code);
  }
}

ComparatorSource::ComparatorSource(KmemHandle modifiedFont, KmemHandle originalFont, FILE* output,
                                   kolm::OwnedHandle modifiedTable, kolm::OwnedHandle originalTable)
    : modifiedFont_(modifiedFont),
      originalFont_(originalFont),
      output_(output),
      modifiedTable_(std::move(modifiedTable)),
      originalTable_(std::move(originalTable)) {}

// Ownership passes to the caller, so a second call for the same side returns null. A table that no
// one takes is freed with the source, as happens when a maker returns no comparator.
KmemHandle ComparatorSource::TakeTable(Side side) {
  return side == Side::kModified ? modifiedTable_.release() : originalTable_.release();
}

uint32_t ComparatorSource::GlyphCount(Side side) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = KolmCountFontGlyphs(Font(side), &usn);
  ThrowIfFailed(usn);
  return count;
}

// The caller owns the returned handle and must free it, since GlyphNames only borrows its copy. A
// null handle without an error is passed on, and GlyphNames then gives empty names.
KmemHandle ComparatorSource::TakePost(Side side) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle post = KolmGetFontTableHandle(Font(side), kolm::tag::post, nullptr, &usn);
  if (usn.code != 0) {
    kolm::HandleFree()(post);
    throw TKolmCompareKolmException(usn.code);
  }
  return post;
}

// A failure to load the header throws, while a header that ends before the count gives false, so
// callers must check the result before using count.
bool ComparatorSource::LongMetricsCount(Side side, uint32_t headerTag, uint16_t& count) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t length = 0;
  kolm::OwnedPtr header(KolmGetFontTablePtr(Font(side), headerTag, &length, &usn));
  ThrowIfFailed(usn);
  return kolm::ByteView(header.get(), length).U16(kLongMetricsCountOffset, count);
}

// This takes both tables, so a maker that may fall back to it must do so before taking either one:
// with the original gone, the comparator's constructor throws.
std::unique_ptr<TTableComparator> ComparatorSource::MakeHexComparator() {
  KmemHandle modified = TakeTable(Side::kModified);
  return std::make_unique<TTableComparator>(modified, TakeTable(Side::kOriginal), output_);
}

ComparatorRegistration::ComparatorRegistration(std::initializer_list<uint32_t> tags,
                                               ComparatorMaker make, uint32_t minimumSize, DerivedBytes derived) {
  // A later registration of a tag replaces the earlier one. Since the order across source files is
  // not fixed, each tag should be registered in one place.
  for (uint32_t tag : tags) Registry()[tag] = RegistryEntry{make, minimumSize, derived};
}

// Equal tables give false, as do tables of different sizes. With a derived range of offset 8 and
// size 4, differences confined to bytes 8 to 11 give true, and one at byte 12 gives false.
bool DifferOnlyInDerivedBytes(uint32_t tag, kolm::ByteView modified, kolm::ByteView original) {
  auto found = Registry().find(tag);
  if (found == Registry().end() || found->second.derived.size == 0 || modified.size() != original.size()) return false;
  const DerivedBytes& derived = found->second.derived;
  bool differ = false;
  for (size_t i = 0; i < modified.size(); ++i) {
    if (modified.data()[i] == original.data()[i]) continue;
    if (i < derived.offset || i >= derived.offset + derived.size) return false;
    differ = true;
  }
  return differ;
}

std::unique_ptr<TTableComparator> MakeTableComparator(KmemHandle modifiedFont,
                                                      KmemHandle originalFont, uint32_t tag,
                                                      FILE* output) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t modifiedSize = 0, originalSize = 0;
  // Each result is checked before the block is used again, and the owning handles free a table
  // already loaded if the second load throws.
  kolm::OwnedHandle modified(KolmGetFontTableHandle(modifiedFont, tag, &modifiedSize, &usn));
  ThrowIfFailed(usn);
  kolm::OwnedHandle original(KolmGetFontTableHandle(originalFont, tag, &originalSize, &usn));
  ThrowIfFailed(usn);
  if (modified == nullptr || original == nullptr) return nullptr;

  if (gVerbose) std::fputs("\tAbout to create the comparator\n", stderr);
  ComparatorSource source(modifiedFont, originalFont, output, std::move(modified), std::move(original));
  std::unique_ptr<TTableComparator> comparator;
  auto found = Registry().find(tag);
  // Both tables must reach the minimum, because a table's own comparator reads both. With a
  // minimum of 32 and sizes of 54 and 20, the smaller is 20 and the pair is compared in hex.
  if (found == Registry().end() || std::min(modifiedSize, originalSize) < found->second.minimumSize) {
    comparator = source.MakeHexComparator();
  } else {
    comparator = found->second.make(source);
  }
  if (gVerbose) {
    std::fprintf(stderr, "\tThe comparator == 0x%08lX\n",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(comparator.get())));
  }
  // Null here is a maker's choice to have no section for the table, as for 'loca'.
  if (comparator == nullptr) return nullptr;
  // The tag and fonts are set only after construction, so a comparator's constructor cannot rely
  // on them; a maker gets the fonts from the source.
  comparator->SetTableTag(tag);
  comparator->SetModifiedFont(modifiedFont);
  comparator->SetOriginalFont(originalFont);
  // The twin sets the original table against itself, through the same factory, to learn what
  // Compare writes when nothing differs. CompareToText does not call SameContents, so the twin
  // does not go on to build a twin of its own. The font handle and output are captured as plain
  // pointers and must still be valid when the section is written.
  comparator->SetEqualTablesText([originalFont, tag, output]() -> std::string {
    std::unique_ptr<TTableComparator> twin = MakeTableComparator(originalFont, originalFont, tag, output);
    std::string text;
    if (twin != nullptr) twin->CompareToText(text);
    return text;
  });
  return comparator;
}

}  // namespace kolmcompare
