// The class layer: status-block owners, fonts, font lists, table copies with their generic hex
// XML form, and the exception that carries a framework failure.
#include "KolmClasses.h"

#include <algorithm>
#include <cstring>

#include "KolmCheckpoint.h"
#include "KolmHex.h"
#include "KolmNAMEUnicode.h"
#include "KolmOwners.h"
#include "KolmPOST.h"
#include "KolmTags.h"

KOLM_SOURCE_FILE("Sources/GlyphoraClasses");

namespace {

// A byte as a character of an attribute value; what XML would read otherwise becomes ".".
char AttributeChar(uint8_t byte) {
  if (byte < 0x20 || byte > 0x7E) return '.';
  switch (byte) {
    case '\'': case '"': case '<': case '>': case '&':
      return '.';
    default:
      return char(byte);
  }
}

// The tag's bytes kept whole where XML allows it: markup characters as entities, bytes outside
// printable ASCII as character references (control bytes, which XML cannot carry, as ".").
std::string EscapedTag(KolmFourCharCode tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint8_t byte = uint8_t(tag >> shift);
    switch (byte) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case '\'': text += "&apos;"; break;
      default:
        // The five markup characters are printable ASCII too, so they need their own cases above
        // or they would be written raw. Bytes from 0x7F up become references, and what is left are
        // control bytes.
        if (byte >= 0x20 && byte <= 0x7E) text += char(byte);
        else if (byte >= 0x7F) text += "&#x" + kolm::hex::Number(byte, 2) + ";";
        else text += '.';
    }
  }
  return text;
}

void WriteHex(std::ostream& out, uint32_t value, int digits) { out << kolm::hex::Number(value, digits); }


}  // namespace

// ---- TKolmException ----

TKolmException::TKolmException() = default;

TKolmException::TKolmException(const USNBlock& usn)
    : fCode(usn.code), fLine(uint32_t(usn.sourceLine)) {
  // The location is kept NUL-terminated; its length byte is not maintained by the checkpoints.
  const size_t length = strnlen(usn.sourceFile, sizeof usn.sourceFile);
  // Copies no NUL and stops one byte short of the end, so termination rests on the remainder of
  // fFile being zero beforehand. A sourceFile filled without a NUL is still bounded by strnlen.
  std::memcpy(fFile, usn.sourceFile, std::min(length, sizeof fFile - 1));
  KolmGenerateErrorText(fUIMessage, sizeof fUIMessage, &usn);
}

TKolmException::TKolmException(int32_t code, const char* file, uint32_t line)
    : fCode(code), fLine(line) {
  if (file) std::snprintf(fFile, sizeof fFile, "%s", file);
}

// ---- MUSNClass ----

FILE* MUSNClass::fgLog = nullptr;

MUSNClass::MUSNClass() {
  ClearUSN(&fUSN);
  // Set after ClearUSN, so the callback stands whatever ClearUSN resets; Close keeps the same
  // order.
  fUSN.progressProc = &MUSNClass::WriteStringToLog;
}

MUSNClass::MUSNClass(const MUSNClass& other) : fUSN(other.fUSN) {
  // The block is copied whole, a failure code included, so a copy of a failed object throws at its
  // next ThrowIfFailed unless something clears the code. The callback is set to the log again,
  // whatever the other block held.
  fUSN.progressProc = &MUSNClass::WriteStringToLog;
}

MUSNClass& MUSNClass::operator=(const MUSNClass& other) {
  fUSN = other.fUSN;
  fUSN.progressProc = &MUSNClass::WriteStringToLog;
  return *this;
}

// Writes length bytes and needs no NUL at the end. With no log set, or nothing to write, the text
// is dropped, and the result is 0 in each case.
int32_t MUSNClass::WriteStringToLog(intptr_t, const unsigned char* text, uint32_t length) {
  if (fgLog && text && length) std::fwrite(text, 1, length, fgLog);
  return 0;
}

// Turns a failure code in the block into an exception holding its own copy of the details. The
// code is not cleared, so it stays in the object after the caller has caught the throw.
void MUSNClass::ThrowIfFailed() const {
  if (fUSN.code != 0) throw TKolmException(fUSN);
}

// ---- TKolmFont ----

TKolmFont::TKolmFont(KmemHandle font, bool readOnly) : fFontObject(font), fReadOnly(readOnly) {}

// A copy starts with a clean status block of its own.
TKolmFont::TKolmFont(const TKolmFont& other)
    : MUSNClass(), fFontObject(other.fFontObject), fReadOnly(other.fReadOnly) {}

TKolmFont& TKolmFont::operator=(const TKolmFont& other) {
  fFontObject = other.fFontObject;
  fReadOnly = other.fReadOnly;
  return *this;
}

// Each forwarding method calls the function with this font and block, then throws a failure.
#define KOLM_FORWARD(call)      \
  auto result = (call);         \
  ThrowIfFailed();              \
  return result

// KOLM_FORWARD declares result and returns it, so it has to be the last statement of a method. A
// result that came with a failure code is not handed out.
uint32_t TKolmFont::CountTables() { KOLM_FORWARD(KolmCountFontTables(GetKolmFont(), GetUSN())); }

KolmFourCharCode TKolmFont::GetIndTableTag(uint32_t index) {
  // Indexes run from 1 to CountTables(); 0 and larger ones give NULL_ without an exception.
  // CountTables may itself throw.
  if (index == 0 || index > CountTables()) return kolm::tag::NULL_;
  KolmFourCharCode tag = kolm::tag::NULL_;
  KolmGetFontTable(GetKolmFont(), index, nullptr, &tag, GetUSN());
  ThrowIfFailed();
  return tag;
}

TKolmFontTable* TKolmFont::GetIndTable(uint32_t index) {
  const KolmFourCharCode tag = GetIndTableTag(index);
  return tag == kolm::tag::NULL_ ? nullptr : GetTaggedTable(tag);
}

// Returns null for a table the font lacks, so an absent table is no error. Otherwise the caller
// owns the new object, which holds its own copy of the bytes.
TKolmFontTable* TKolmFont::GetTaggedTable(KolmFourCharCode tag) {
  if (!HasTaggedTable(tag)) return nullptr;
  uint32_t length = 0;
  // OwnedPtr takes the pointer before the status is checked, so the buffer is released when
  // ThrowIfFailed or the table's constructor throws, as well as at the end of the method.
  kolm::OwnedPtr bytes(KolmGetFontTablePtr(GetKolmFont(), tag, &length, GetUSN()));
  ThrowIfFailed();
  return new TKolmFontTable(*this, tag, length, bytes.get());
}

bool TKolmFont::HasTaggedTable(KolmFourCharCode tag) {
  KOLM_FORWARD(KolmFontHasTable(GetKolmFont(), tag, GetUSN()) == 1);
}

void TKolmFont::SetTable(KolmFourCharCode, const TKolmFontTable&) {}

uint32_t TKolmFont::GetFontUnitsPerEm() {
  KOLM_FORWARD(KolmGetFontUnitsPerEm(GetKolmFont(), GetUSN()));
}

bool TKolmFont::IsHintedFont() { KOLM_FORWARD(KolmIsHintedFont(GetKolmFont(), GetUSN()) == 1); }

uint32_t TKolmFont::ApplyFontEncoding(uint32_t, uint32_t*, const void*, uint32_t, uint16_t*,
                                      uint8_t*) {
  return 0;
}

uint32_t TKolmFont::CountFontEncodings() {
  KOLM_FORWARD(KolmCountFontEncodings(GetKolmFont(), GetUSN()));
}
uint32_t TKolmFont::CountFontFeatureTypes() {
  KOLM_FORWARD(KolmCountFontFeatureTypes(GetKolmFont(), GetUSN()));
}
uint32_t TKolmFont::CountFontGlyphs() {
  KOLM_FORWARD(KolmCountFontGlyphs(GetKolmFont(), GetUSN()));
}
uint32_t TKolmFont::CountFontInstances() {
  KOLM_FORWARD(KolmCountFontInstances(GetKolmFont(), GetUSN()));
}
uint32_t TKolmFont::CountFontNames() { KOLM_FORWARD(KolmCountFontNames(GetKolmFont(), GetUSN())); }
uint32_t TKolmFont::CountFontVariations() {
  KOLM_FORWARD(KolmCountFontVariations(GetKolmFont(), GetUSN()));
}

bool TKolmFont::DeleteFontName(uint32_t index, int32_t nameCode, int32_t platform, int32_t script,
                               int32_t language, uint32_t* deletedIndex) {
  // A read-only font is left untouched and nothing is written to deletedIndex; false alone does
  // not tell this from a call that answered something other than 1.
  if (IsReadOnly()) return false;
  KOLM_FORWARD(KolmDeleteFontName(GetKolmFont(), index, uint32_t(nameCode), uint32_t(platform),
                                  uint32_t(script), uint32_t(language), deletedIndex,
                                  GetUSN()) == 1);
}

bool TKolmFont::DeleteFontTable(uint32_t index, KolmFourCharCode tag, uint32_t* deletedIndex) {
  if (IsReadOnly()) return false;
  KOLM_FORWARD(KolmDeleteFontTable(GetKolmFont(), index, tag, deletedIndex, GetUSN()) == 1);
}

uint32_t TKolmFont::FindFontEncoding(int32_t platform, int32_t script, int32_t language) {
  KOLM_FORWARD(KolmFindFontEncoding(GetKolmFont(), uint32_t(platform), uint32_t(script),
                                    uint32_t(language), GetUSN()));
}

int32_t TKolmFont::FindFontFeature(uint32_t featureType, uint32_t* featureFlags,
                                   uint32_t* settingCount, KolmFontFeatureSetting* settings,
                                   uint32_t* index) {
  KOLM_FORWARD(KolmFindFontFeature(GetKolmFont(), featureType, featureFlags, settingCount,
                                   settings, index, GetUSN()));
}

uint32_t TKolmFont::FindFontName(int32_t nameCode, int32_t platform, int32_t script,
                                 int32_t language, void* buffer, uint32_t* index) {
  KOLM_FORWARD(KolmFindFontName(GetKolmFont(), uint32_t(nameCode), uint32_t(platform),
                                uint32_t(script), uint32_t(language), buffer, index, GetUSN()));
}

uint32_t TKolmFont::FindFontUnicodeEncoding() {
  KOLM_FORWARD(KolmFindFontUnicodeEncoding(GetKolmFont(), GetUSN()));
}

uint32_t TKolmFont::FindFontVariation(KolmFourCharCode axis, KolmFixed* minimum,
                                      KolmFixed* defaultValue, KolmFixed* maximum,
                                      int32_t* nameID) {
  KOLM_FORWARD(KolmFindFontVariation(GetKolmFont(), axis, minimum, defaultValue, maximum, nameID,
                                     GetUSN()));
}

void TKolmFont::GetFontDirectory(KolmSfntOffsetTable* offsetTable) {
  KolmGetFontDirectory(GetKolmFont(), offsetTable, GetUSN());
  ThrowIfFailed();
}

uint32_t TKolmFont::GetFontEncoding(uint32_t index, int32_t* script, int32_t* language) {
  // int32_t and uint32_t may alias each other, so the callee can write straight into the caller's
  // variables with no copy back; a null pointer stays null.
  KOLM_FORWARD(KolmGetFontEncoding(GetKolmFont(), index, reinterpret_cast<uint32_t*>(script),
                                   reinterpret_cast<uint32_t*>(language), GetUSN()));
}

int32_t TKolmFont::GetFontFeature(uint32_t index, uint32_t* featureFlags, uint32_t* settingCount,
                                  KolmFontFeatureSetting* settings, uint32_t* featureType) {
  KOLM_FORWARD(KolmGetFontFeature(GetKolmFont(), index, featureFlags, settingCount, settings,
                                  featureType, GetUSN()));
}

uint32_t TKolmFont::GetFontFormat() { KOLM_FORWARD(KolmGetFontFormat(GetKolmFont(), GetUSN())); }

int32_t TKolmFont::GetFontInstance(uint32_t index, KolmFontVariation* values) {
  KOLM_FORWARD(KolmGetFontInstance(GetKolmFont(), index, values, GetUSN()));
}

uint32_t TKolmFont::GetFontName(uint32_t index, int32_t* nameCode, int32_t* platform,
                                int32_t* script, int32_t* language, void* buffer) {
  KOLM_FORWARD(KolmGetFontName(GetKolmFont(), index, reinterpret_cast<uint32_t*>(nameCode),
                               reinterpret_cast<uint32_t*>(platform),
                               reinterpret_cast<uint32_t*>(script),
                               reinterpret_cast<uint32_t*>(language), buffer, GetUSN()));
}

KolmFourCharCode TKolmFont::GetFontVariation(uint32_t index, KolmFixed* minimum,
                                             KolmFixed* defaultValue, KolmFixed* maximum,
                                             int32_t* nameID) {
  KOLM_FORWARD(KolmGetFontVariation(GetKolmFont(), index, minimum, defaultValue, maximum, nameID,
                                    GetUSN()));
}

void TKolmFont::GetGlyphName(uint16_t glyph, char* name) {
  KolmGetGlyphName(GetKolmFont(), glyph, name, GetUSN());
  ThrowIfFailed();
}

bool TKolmFont::SetFontName(int32_t nameCode, int32_t platform, int32_t script, int32_t language,
                            uint32_t length, const void* bytes, uint32_t* index) {
  KOLM_FORWARD(KolmSetFontName(GetKolmFont(), uint32_t(nameCode), uint32_t(platform),
                               uint32_t(script), uint32_t(language), length, bytes, index,
                               GetUSN()) == 1);
}

bool TKolmFont::SetFontNameFromTessalyString(int32_t nameCode, int32_t platform, int32_t script,
                                             int32_t language, const std::u16string& text,
                                             uint32_t* index) {
  // Points into text without copying, which holds for the length of the call. The length counts
  // UTF-16 units and not characters: a character beyond U+FFFF counts as 2.
  const KolmTessalyString string{reinterpret_cast<const uint16_t*>(text.data()),
                                 uint32_t(text.size())};
  KOLM_FORWARD(KolmSetFontNameFromTessalyString(GetKolmFont(), nameCode, platform, script,
                                                language, &string, index, GetUSN()) == 1);
}

#undef KOLM_FORWARD

// ---- TKolmFontList ----

TKolmFontList::TKolmFontList(const KolmFSSpec& file, bool readOnly) : fReadOnly(readOnly) {
  fFontList = KolmFSSpecToFontList(&file, readOnly, &fFontCount, GetUSN());
  ThrowIfFailed();
}

// Takes over the list and leaves the other object without one, so just one destructor closes it;
// GetIndFont on the emptied object then returns null.
TKolmFontList::TKolmFontList(TKolmFontList&& other) noexcept
    : MUSNClass(other),
      fFontList(other.fFontList),
      fFontCount(other.fFontCount),
      fReadOnly(other.fReadOnly) {
  other.fFontList = nullptr;
  other.fFontCount = 0;
}

TKolmFontList& TKolmFontList::operator=(TKolmFontList&& other) noexcept {
  // Without this test, moving a list to itself would close it.
  if (this != &other) {
    // The old list is closed first, as its pointer is overwritten below. A failure there goes to
    // the log, since this operator is noexcept, and its code is replaced by the other object's
    // block.
    CloseQuietly();
    MUSNClass::operator=(other);
    fFontList = other.fFontList;
    fFontCount = other.fFontCount;
    fReadOnly = other.fReadOnly;
    other.fFontList = nullptr;
    other.fFontCount = 0;
  }
  return *this;
}

TKolmFontList::~TKolmFontList() { CloseQuietly(); }

void TKolmFontList::Close() {
  if (!fFontList) return;
  KolmFontList list = fFontList;
  const uint32_t count = fFontCount;
  // Forgotten before the closing call, so that after a throw from ThrowIfFailed the destructor
  // does not try the same list again. A second Close finds no list and returns.
  fFontList = nullptr;
  fFontCount = 0;
  // A failure the caller caught and left in the block must not stop the list being closed.
  ClearUSN(GetUSN());
  fUSN.progressProc = &MUSNClass::WriteStringToLog;
  // The call depends on how the list was opened, and the two take list and count in opposite
  // order.
  if (fReadOnly) KolmDisposeFontList(list, count, GetUSN());
  else KolmDisposeAndCloseFontList(count, list, GetUSN());
  ThrowIfFailed();
}

// A destructor must not throw: the failure goes to the progress log.
void TKolmFontList::CloseQuietly() noexcept {
  // Catches only TKolmException; another exception leaving Close would end the program, as the
  // method is noexcept.
  try {
    Close();
  } catch (const TKolmException& failure) {
    const char* message = failure.GetUIMessage();
    WriteStringToLog(0, reinterpret_cast<const unsigned char*>(message), uint32_t(strlen(message)));
  }
}

TKolmFont* TKolmFontList::GetIndFont(uint32_t index) {
  // Counts from 0, unlike GetIndTable, which counts from 1. The caller owns the new object, but
  // the handle in it is the list's, so it should not be used after the list is closed.
  if (index >= GetFontCount()) return nullptr;
  return new TKolmFont(fFontList[index].font, fReadOnly);
}

// ---- TKolmFontTable ----

TKolmFontTable::TKolmFontTable() : fTag(kolm::tag::NULL_) {}

TKolmFontTable::TKolmFontTable(const TKolmFont& font, KolmFourCharCode tag, uint32_t size,
                               const void* bytes)
    : fOwnerFont(font), fTag(tag), fSize(size) {
  // An empty table allocates nothing, and bytes may then be null. Otherwise bytes must hold at
  // least size bytes.
  if (size == 0) return;
  fData = KmemNewPtr(size, GetUSN());
  ThrowIfFailed();
  std::memcpy(fData, bytes, size);
}

TKolmFontTable::TKolmFontTable(const TKolmFontTable& other)
    : MUSNClass(other), fOwnerFont(other.fOwnerFont), fTag(other.fTag), fSize(other.fSize) {
  if (fSize == 0) return;
  // Each object allocates its own bytes, as each destructor frees what fData points to.
  fData = KmemNewPtr(fSize, GetUSN());
  ThrowIfFailed();
  std::memcpy(fData, other.fData, fSize);
}

TKolmFontTable& TKolmFontTable::operator=(const TKolmFontTable& other) {
  if (this == &other) return *this;
  KmemPtr copy = nullptr;
  if (other.fSize) {
    // The new copy is made before the old data is freed, so a failed allocation throws with this
    // table unchanged apart from its status block.
    copy = KmemNewPtr(other.fSize, GetUSN());
    ThrowIfFailed();
    std::memcpy(copy, other.fData, other.fSize);
  }
  FreeData();
  fOwnerFont = other.fOwnerFont;
  fTag = other.fTag;
  fSize = other.fSize;
  fData = copy;
  return *this;
}

TKolmFontTable::~TKolmFontTable() { FreeData(); }

void TKolmFontTable::FreeData() noexcept {
  // Disposal reports into a scratch block, so a failure neither overwrites fUSN nor throws from
  // the destructor.
  kolm::ScratchUSN scratch;
  if (fData) KmemDisposePtr(fData, &scratch);
  fData = nullptr;
}

void TKolmFontTable::ReadFromXML(_xmlNode*) {}

void TKolmFontTable::WriteToXML(std::ostream& out, int32_t indent) const {
  const uint32_t size = GetSize();
  const uint8_t* data = GetData();
  out << "<genericSFNTTable tag=\"" << EscapedTag(GetTag()) << "\" size=\"" << size << "\">\n";
  for (uint32_t line = 0; uint64_t(line) * 16 < size; ++line) {
    const uint32_t first = line * 16;
    const uint32_t end = std::min(size, first + 16);
    out << "\t<dataLine lineNumber=\"" << line << "\" offset=\"";
    WriteHex(out, first, 8);
    out << "\" hex=\"";
    for (uint32_t i = first; i < end; ++i) WriteHex(out, data[i], 2);
    out << "\" ascii=\"";
    for (uint32_t i = first; i < end; ++i) out << AttributeChar(data[i]);
    out << "\" unicode=\"";
    // Takes 16-bit units with the high byte first and shows the low byte only. An odd last byte is
    // left out: 5 bytes give size / 2 = 2 units, read at data[1] and data[3].
    for (uint32_t unit = line * 8; unit < line * 8 + 8 && unit < size / 2; ++unit)
      out << AttributeChar(data[2 * unit + 1]);
    out << "\" />\n";
  }
  WriteTabs(out, indent);
  out << "</genericSFNTTable>\n\n";
}

// As a member it takes the table on the left: table << out, not out << table.
std::ostream& TKolmFontTable::operator<<(std::ostream& out) const {
  WriteToXML(out, 0);
  return out;
}

void TKolmFontTable::WriteTabs(std::ostream& out, int32_t count) const {
  for (int32_t i = 0; i < count; ++i) out << '\t';
}
