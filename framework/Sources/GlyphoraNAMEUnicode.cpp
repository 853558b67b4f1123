// 'name' records as Unicode and UTF-8: the encoding a record's platform and script imply, the
// conversions both ways, the convertibility tests, and the character name at the start of a
// UTF-16 text.
#include <cstring>
#include <string>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmNAMEUnicode.h"
#include "KolmReader.h"
#include "KolmUnicodeName.h"
#include "TextEncodings.h"

// Turns font name records into UTF-16 or UTF-8 and text back into record bytes. Both directions
// first sort the record's platform and script into a form, then convert through one shared UTF-16
// stage, with UTF-8 added as an outer step. Readers go from a record index, given or found by its
// codes, to raw bytes, to units, to the caller's buffer; writers convert the whole text before
// they touch the font. Unconvertible text is reported through the USNBlock, while the
// convertibility tests answer 0 without raising an error for it.
KOLM_SOURCE_FILE("Sources/GlyphoraNAMEUnicode");

namespace {

// Platform and script arguments use this shifted numbering throughout, so sfnt platform 3 with
// encoding 10 arrives here as 4 and 11. Passing raw sfnt values would select the wrong form.
constexpr int32_t kPlatformUnicode = 1;  // codes are the sfnt value plus 1
constexpr int32_t kPlatformMacintosh = 2;
constexpr int32_t kPlatformMicrosoft = 4;

// How a record's bytes are to be read. kOther covers whatever FormOf does not recognise: such
// records can be read only when they hold printable ASCII, and cannot be written from Unicode.
enum class NameForm { kUTF16, kMacintosh, kOther };

// The order of the tests does not matter, since each looks at a different platform. A Microsoft
// script outside the three listed, such as 3, falls through to kOther, while Unicode and Macintosh
// records are classed without looking at the script.
NameForm FormOf(int32_t platform, int32_t script) {
  if (platform == kPlatformUnicode) return NameForm::kUTF16;
  // Microsoft Symbol, Unicode BMP and UCS-4 hold UTF-16.
  if (platform == kPlatformMicrosoft && (script == 1 || script == 2 || script == 11))
    return NameForm::kUTF16;
  if (platform == kPlatformMacintosh) return NameForm::kMacintosh;
  return NameForm::kOther;
}

bool IsPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Accepts big-endian pairs with a zero high byte, so 00 41 00 42 passes as "AB" while 41 42 fails
// on its first byte. An odd length is refused, which also keeps the i + 1 read in range. Empty
// input passes.
bool IsUTF16OfPrintableASCII(kolm::ByteView bytes) {
  if (bytes.size() % 2) return false;
  for (size_t i = 0; i < bytes.size(); i += 2)
    if (bytes.data()[i] != 0 || !IsPrintable(bytes.data()[i + 1])) return false;
  return true;
}

// The division drops an odd trailing byte: five bytes give two units, and a single byte gives an
// empty string. Surrogates are copied unchecked.
std::u16string UnitsFromBigEndian(kolm::ByteView bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = kolm::LoadU16(bytes.data() + 2 * i);
  return units;
}

std::string BigEndianFromUnits(const char16_t* units, size_t count) {
  std::string bytes(count * 2, '\0');
  for (size_t i = 0; i < count; ++i)
    kolm::StoreU16(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, units[i]);
  return bytes;
}

// The record's string as UTF-16; false when its encoding does not allow it.
bool NameToUnits(int32_t platform, int32_t script, kolm::ByteView bytes, std::u16string& out) {
  out.clear();
  switch (FormOf(platform, script)) {
    case NameForm::kUTF16:
      out = UnitsFromBigEndian(bytes);
      return true;
    case NameForm::kMacintosh:
      // The subtraction returns from the shifted numbering to the script number the converter
      // takes. On failure, control reaches the ASCII test below only if the script has no
      // converter; a script that has one rejects the bytes for good.
      if (kolm::platform::MacScriptToUTF16(uint32_t(script - 1), bytes.data(), bytes.size(), out))
        return true;
      // A script without a converter still reads when it is printable ASCII, as the
      // convertibility test promises.
      if (kolm::platform::HasMacScriptEncoding(uint32_t(script - 1))) return false;
      break;
    case NameForm::kOther:
      // Some records of unrecognised encodings still hold ASCII stored two bytes per character.
      // Zero high bytes fail IsPureASCII, so the second test matters only for an empty string,
      // which passes both and is left to the common ASCII path.
      if (IsUTF16OfPrintableASCII(bytes) && !IsPureASCII(bytes.data(), uint32_t(bytes.size()))) {
        out = UnitsFromBigEndian(bytes);
        return true;
      }
      break;
  }
  if (!IsPureASCII(bytes.data(), uint32_t(bytes.size()))) return false;
  // Widens each byte to one unit, which is exact because printable ASCII has the same values in
  // Unicode. The assignment also replaces anything a failed script conversion may have left in
  // out.
  out.assign(bytes.data(), bytes.data() + bytes.size());
  return true;
}

// The record's bytes for a UTF-16 text; false for platforms that take no Unicode and for text
// the record's encoding cannot hold.
bool UnitsToName(int32_t platform, int32_t script, const char16_t* units, size_t count,
                 std::string& out) {
  out.clear();
  switch (FormOf(platform, script)) {
    case NameForm::kUTF16:
      out = BigEndianFromUnits(units, count);
      return true;
    case NameForm::kMacintosh:
      // Unlike NameToUnits, there is no ASCII fallback here: the converter's answer is final, so a
      // script may be readable yet not writable.
      return kolm::platform::UTF16ToMacScript(uint32_t(script - 1), units, count, out);
    case NameForm::kOther:
      break;
  }
  return false;
}

// The raw bytes of record index (1-based), its codes stored where asked.
bool ReadRecord(KmemHandle font, uint32_t index, int32_t* nameCode, int32_t* platform,
                int32_t* script, int32_t* language, std::vector<uint8_t>& bytes, USNBlock* usn) {
  uint32_t codes[4] = {};
  // The first call passes no buffer and asks only for the codes and the length; the second fills a
  // vector of exactly that size. An empty record skips the second call, as an empty vector may
  // give a null pointer, which would merely ask for the length again.
  uint32_t length = KolmGetFontName(font, index, &codes[0], &codes[1], &codes[2], &codes[3],
                                    nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  bytes.assign(length, 0);
  if (length) KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, bytes.data(), usn);
  if (KOLM_FAILED(usn)) return false;
  // The caller's codes are written only after both font calls succeeded, so a failed read leaves
  // them untouched.
  int32_t* outs[4] = {nameCode, platform, script, language};
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = int32_t(codes[i]);
  return true;
}

// The record's string as UTF-16 with its codes; -66 when it does not convert.
bool RecordUnits(KmemHandle font, uint32_t index, int32_t* nameCode, int32_t* platform,
                 int32_t* script, int32_t* language, std::u16string& units, USNBlock* usn) {
  int32_t codes[4] = {};
  std::vector<uint8_t> bytes;
  if (!ReadRecord(font, index, &codes[0], &codes[1], &codes[2], &codes[3], bytes, usn))
    return false;
  // Codes are handed over before the conversion is tried, so a caller still learns which platform
  // and script the record has when its string does not convert.
  int32_t* outs[4] = {nameCode, platform, script, language};
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = codes[i];
  if (!NameToUnits(codes[1], codes[2], kolm::ByteView(bytes.data(), bytes.size()), units)) {
    KOLM_FAIL(usn, kErrNameConversion);
    return false;
  }
  return true;
}

// The index of the first matching non-empty record, 0 when none matches or it is empty.
uint32_t FindRecord(KmemHandle font, int32_t nameCode, int32_t platform, int32_t script,
                    int32_t language, USNBlock* usn) {
  // Indices start at 1, which frees 0 to mean no usable record. A failed font call also gives 0,
  // so callers that must tell the two apart have to check usn.
  uint32_t index = 0;
  uint32_t length = KolmFindFontName(font, uint32_t(nameCode), uint32_t(platform), uint32_t(script),
                                     uint32_t(language), nullptr, &index, usn);
  if (KOLM_FAILED(usn) || length == 0) return 0;
  return index;
}

// Returns a count of UTF-16 units, not bytes, and writes no terminator. With a null buffer it only
// reports the size; otherwise the buffer must already have room for every unit, since no capacity
// is passed in.
uint32_t DeliverUnits(const std::u16string& units, uint16_t* buffer) {
  if (buffer && !units.empty()) std::memcpy(buffer, units.data(), units.size() * 2);
  return uint32_t(units.size());
}

// The count is in UTF-8 bytes without a terminator and can differ from the unit count: U+00E9 is
// one unit but two bytes. Size the buffer from a null-buffer call to the same function, not from
// the UTF-16 one.
uint32_t DeliverUTF8(const std::u16string& units, char* buffer, USNBlock* usn) {
  std::string utf8;
  if (!kolm::platform::UTF16ToUTF8(units.data(), units.size(), utf8)) {
    KOLM_FAIL(usn, kErrNameConversion);
    return 0;
  }
  if (buffer && !utf8.empty()) std::memcpy(buffer, utf8.data(), utf8.size());
  return uint32_t(utf8.size());
}

uint8_t StoreUnits(KmemHandle font, int32_t nameCode, int32_t platform, int32_t script,
                   int32_t language, const char16_t* units, size_t count, uint32_t* index,
                   USNBlock* usn) {
  std::string bytes;
  // Conversion comes first, so text the encoding cannot hold is reported before any name in the
  // font is changed.
  if (!UnitsToName(platform, script, units, count, bytes)) {
    KOLM_FAIL(usn, kErrNameConversion);
    return 0;
  }
  return KolmSetFontName(font, uint32_t(nameCode), uint32_t(platform), uint32_t(script),
                         uint32_t(language), uint32_t(bytes.size()), bytes.data(), index, usn);
}

bool IsHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Stricter than a 7-bit test: control characters such as tab, and 0x7F, are refused too. Length 0
// gives 1 without reading bytes, so an empty record counts as ASCII.
uint8_t IsPureASCII(const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (!IsPrintable(bytes[i])) return 0;
  return 1;
}

// Runs the real conversion and discards the units, so its answer cannot drift from what
// ConvertNameToUnicode does. Unconvertible bytes give 0 with no error raised.
uint8_t CanConvertNameToUnicode(int32_t platform, int32_t script, int32_t language,
                                uint32_t length, const uint8_t* bytes, USNBlock* usn) {
  (void)language;  // the encoding follows from platform and script alone
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::u16string units;
  return NameToUnits(platform, script, kolm::ByteView(bytes, length), units) ? 1 : 0;
}

uint32_t ConvertNameToUnicode(int32_t platform, int32_t script, int32_t language, uint32_t length,
                              const uint8_t* bytes, uint16_t* buffer, USNBlock* usn) {
  (void)language;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::u16string units;
  if (!NameToUnits(platform, script, kolm::ByteView(bytes, length), units)) {
    KOLM_FAIL(usn, kErrNameConversion);
    return 0;
  }
  return DeliverUnits(units, buffer);
}

// The count taken is in UTF-16 units and the result in bytes; a UTF-16 record needs twice the
// count. A null buffer asks for the size only.
uint32_t ConvertNameFromUnicode(int32_t platform, int32_t script, int32_t language, uint32_t count,
                                const uint16_t* text, uint8_t* buffer, USNBlock* usn) {
  (void)language;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string bytes;
  if (!UnitsToName(platform, script, reinterpret_cast<const char16_t*>(text), count, bytes)) {
    KOLM_FAIL(usn, kErrNameConversion);
    return 0;
  }
  if (buffer && !bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return uint32_t(bytes.size());
}

uint8_t KolmCanGetFontNameAsUnicode(KmemHandle font, uint32_t index, int32_t* nameCode,
                                    int32_t* platform, int32_t* script, int32_t* language,
                                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  int32_t codes[4] = {};
  std::vector<uint8_t> bytes;
  if (!ReadRecord(font, index, &codes[0], &codes[1], &codes[2], &codes[3], bytes, usn)) return 0;
  int32_t* outs[4] = {nameCode, platform, script, language};
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = codes[i];
  return CanConvertNameToUnicode(codes[1], codes[2], codes[3], uint32_t(bytes.size()),
                                 bytes.data(), usn);
}

uint8_t KolmCanFindFontNameAsUnicode(KmemHandle font, int32_t nameCode, int32_t platform,
                                     int32_t script, int32_t language, uint32_t* index,
                                     USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t found = FindRecord(font, nameCode, platform, script, language, usn);
  if (KOLM_FAILED(usn)) return 0;
  // No match, or an empty record, answers 1 and leaves the index unset, so a result of 1 alone
  // does not prove that a record was found.
  if (!found) return 1;
  uint8_t result =
      KolmCanGetFontNameAsUnicode(font, found, nullptr, nullptr, nullptr, nullptr, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (index) *index = found;
  return result;
}

uint8_t KolmCanSetFontNameFromUnicode(KmemHandle font, int32_t nameCode, int32_t platform,
                                      int32_t script, int32_t language, USNBlock* usn) {
  (void)font, (void)nameCode, (void)language;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // Decided by the codes alone, without seeing any text. A Macintosh record answers 1 here, yet a
  // later store can still fail on characters its script lacks.
  return FormOf(platform, script) != NameForm::kOther ? 1 : 0;
}

uint32_t KolmGetFontNameAsUnicode(KmemHandle font, uint32_t index, int32_t* nameCode,
                                  int32_t* platform, int32_t* script, int32_t* language,
                                  uint16_t* buffer, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::u16string units;
  if (!RecordUnits(font, index, nameCode, platform, script, language, units, usn)) return 0;
  return DeliverUnits(units, buffer);
}

uint32_t KolmFindFontNameAsUnicode(KmemHandle font, int32_t nameCode, int32_t platform,
                                   int32_t script, int32_t language, uint16_t* buffer,
                                   uint32_t* index, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t found = FindRecord(font, nameCode, platform, script, language, usn);
  // Covers both a missing record and a failed search; usn tells them apart. The index is written
  // only once the string has converted.
  if (!found) return 0;
  std::u16string units;
  if (!RecordUnits(font, found, nullptr, nullptr, nullptr, nullptr, units, usn)) return 0;
  if (index) *index = found;
  return DeliverUnits(units, buffer);
}

uint32_t KolmGetFontNameAsUTF8(KmemHandle font, uint32_t index, int32_t* nameCode,
                               int32_t* platform, int32_t* script, int32_t* language,
                               char* buffer, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::u16string units;
  if (!RecordUnits(font, index, nameCode, platform, script, language, units, usn)) return 0;
  return DeliverUTF8(units, buffer, usn);
}

uint32_t KolmFindFontNameAsUTF8(KmemHandle font, int32_t nameCode, int32_t platform,
                                int32_t script, int32_t language, char* buffer, uint32_t* index,
                                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t found = FindRecord(font, nameCode, platform, script, language, usn);
  if (!found) return 0;
  std::u16string units;
  if (!RecordUnits(font, found, nullptr, nullptr, nullptr, nullptr, units, usn)) return 0;
  uint32_t count = DeliverUTF8(units, buffer, usn);
  if (KOLM_FAILED(usn)) return 0;
  // A non-empty record can still yield no text, for example a UTF-16 record of one byte. The count
  // is then 0 and the index stays unset, whereas the UTF-16 variant sets it in that case.
  if (index && count) *index = found;
  return count;
}

uint8_t KolmSetFontNameFromUnicode(KmemHandle font, int32_t nameCode, int32_t platform,
                                   int32_t script, int32_t language, uint32_t count,
                                   const uint16_t* text, uint32_t* index, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  return StoreUnits(font, nameCode, platform, script, language,
                    reinterpret_cast<const char16_t*>(text), count, index, usn);
}

uint8_t KolmSetFontNameFromUTF8(KmemHandle font, int32_t nameCode, int32_t platform,
                                int32_t script, int32_t language, uint32_t byteCount,
                                const char* text, uint32_t* index, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::u16string units;
  // Malformed UTF-8 stops here, before the record's encoding is considered or the font is touched.
  if (!kolm::platform::UTF8ToUTF16(text, byteCount, units)) {
    KOLM_FAIL(usn, kErrNameConversion);
    return 0;
  }
  return StoreUnits(font, nameCode, platform, script, language, units.data(), units.size(), index,
                    usn);
}

uint8_t KolmSetFontNameFromTessalyString(KmemHandle font, int32_t nameCode, int32_t platform,
                                         int32_t script, int32_t language,
                                         const KolmTessalyString* string, uint32_t* index,
                                         USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // A null string, or one without characters, is passed on as a text of length 0 instead of
  // raising an error here.
  const uint16_t* characters = string ? string->characters : nullptr;
  uint32_t length = characters ? string->length : 0;
  return KolmSetFontNameFromUnicode(font, nameCode, platform, script, language, length,
                                    characters, index, usn);
}

// Names the character at *text and moves the pointer past it, so repeated calls can walk a text.
// On any failure the pointer stays where it was.
void KolmGetUTF16Name(const uint16_t** text, char* name, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  const uint16_t first = (*text)[0];
  // Read before it is known whether the first unit needs a partner, so two units must be readable
  // even for a one-unit character.
  const uint16_t second = (*text)[1];
  uint32_t scalar = first;
  if (IsHighSurrogate(first)) {
    if (!IsLowSurrogate(second)) {
      KOLM_FAIL(usn, kErrUnpairedSurrogate);
      return;
    }
    // Each surrogate carries ten bits, offset by 0x10000. For D83D DE00 this is (0x3D << 10) +
    // 0x200 + 0x10000 = 0x1F600, and the pointer then advances by two units.
    scalar = ((uint32_t(first) - 0xD800) << 10) + (second - 0xDC00) + 0x10000;
  } else if (IsLowSurrogate(second)) {
    KOLM_FAIL(usn, kErrUnpairedSurrogate);
    return;
  }
  KolmGetUnicodeScalarName(scalar, name, usn);
  if (KOLM_FAILED(usn)) return;
  *text += scalar > 0xFFFF ? 2 : 1;
}

// The pointer is a local copy, so the advance made by KolmGetUTF16Name is lost and the caller's
// position does not move. The need for two readable units applies here as well.
void KolmGetUnicodeName(const uint16_t* text, char* name, USNBlock* usn) {
  KolmGetUTF16Name(&text, name, usn);
}
