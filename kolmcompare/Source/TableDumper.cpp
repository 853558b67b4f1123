// The report writer base: section frame, hex dump, field printers and handle operations.
#include "TableDumper.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "FontNames.h"
#include "KolmCMAP.h"
#include "KolmCompareErrors.h"
#include "KolmCompareSettings.h"

namespace kolmcompare {
namespace {

// The logical-not sign that stands for a byte without a printable ASCII form.
constexpr char kNotSign[] = "\xC2\xAC";
constexpr uint32_t kDumperClassCode = 0x64756D70;  // 'dump'

// Days since 1970-01-01 to a civil date (proleptic Gregorian), for any 64-bit day count.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  // Shifts the epoch to 1 March of year 0, so that years begin in March and a leap day falls at
  // the end of its year. Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of
  // year 306, month index 10, which comes out as 1 January 1970.
  days += 719468;
  // Division truncates toward zero, so a negative count is first lowered by 146096 to round down:
  // -1 gives era -1 and day of era 146096, never a negative remainder.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  // The corrections take out the leap days before dividing by 365. The last term matters only on
  // the final day of an era: 146096 gives 145999 / 365 = 399, where 146000 would give 400.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // From March on, month lengths repeat in groups of five that total 153 days; index 0 is March.
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February have indexes 10 and 11 and close the March-based year, so their civil
  // year is one higher.
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Each glyph's lowest Unicode value from the font's Unicode map (the full repertoire's first),
// read once for all glyphs. A map that cannot be read gives none: a damaged 'cmap' is reported in
// its own section and must not end the sections that name glyphs.
std::vector<uint32_t> GlyphUnicodes(KmemHandle font) {
  std::vector<uint32_t> unicodes;
  if (font == nullptr) return unicodes;
  USNBlock usn;
  ClearUSN(&usn);
  // Codes are the sfnt values plus 1: Microsoft full repertoire, Unicode full repertoire (4, 6).
  uint32_t encoding = 0;
  // The order is the preference: the first map found stops the search. An error stops it too, and
  // also skips the fallback search and the reading of the map.
  for (auto [platform, script] : {std::pair{4u, 11u}, std::pair{1u, 5u}, std::pair{1u, 7u}}) {
    if (encoding == 0 && usn.code == 0) encoding = KolmFindFontEncoding(font, platform, script, 0, &usn);
  }
  if (encoding == 0 && usn.code == 0) encoding = KolmFindFontUnicodeEncoding(font, &usn);
  uint32_t count = 0;
  uint16_t format = 0;
  kolm::OwnedPtrOf<KolmCGEntry> map(
      encoding != 0 && usn.code == 0 ? KolmMakeCGArrayFromFont(font, encoding, &count, &format, &usn) : nullptr);
  if (usn.code != 0 || map == nullptr) return unicodes;
  // The map runs in ascending code order, so a glyph's first code is its lowest.
  for (const KolmCGEntry& entry : std::span(map.get(), count)) {
    if (entry.glyph == 0) continue;  // .notdef stands for no character
    // The vector grows only as far as the highest mapped glyph, so a reader must check the glyph
    // against its size. Gaps are filled with kNoUnicode.
    if (entry.glyph >= unicodes.size()) unicodes.resize(size_t{entry.glyph} + 1, kNoUnicode);
    if (unicodes[entry.glyph] == kNoUnicode) unicodes[entry.glyph] = entry.charCode;
  }
  return unicodes;
}

}  // namespace

// Formats twice: once without a buffer to learn the length, then into a string of that size. A
// formatting error or an empty result returns an empty string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring call uses up its argument list, so it gets a copy and the second call still has
  // the original.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The extra byte is for the terminator, which lands on the string's own closing zero.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

// Tries 0, 1, 2 and more digits until the decimal converts back to the same value. With 16
// fraction bits, 32768 fails as "1" and passes as "0.5"; 6554 already passes with one digit, as
// "0.1".
std::string FixedText(int32_t value, int fractionBits) {
  const int64_t scale = int64_t{1} << fractionBits;
  // Widened before the negation, because the lowest 32-bit value has no positive counterpart in 32
  // bits. The sign is printed separately, so -0.5 keeps it although its whole part is 0.
  const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  // n / 10^digits is the magnitude rounded to that many digits; the first whose own rounding to
  // the fixed-point grid gives the value back is the shortest exact text.
  int64_t power = 1;
  for (int digits = 0;; ++digits, power *= 10) {
    int64_t n = (magnitude * power * 2 + scale) / (scale * 2);
    // Five digits are accepted without the test, which also ends the loop. They suffice for 16
    // fraction bits: the rounding error is at most 0.000005, below half a grid step (about
    // 0.0000076).
    if (digits < 5 && (n * scale * 2 + power) / (power * 2) != magnitude) continue;
    // The padding keeps leading zeros: n = 5 at two digits is "05", not "5".
    std::string fraction = digits == 0 ? "0" : Format("%0*lld", digits, static_cast<long long>(n % power));
    return Format("%s%lld.%s", value < 0 ? "-" : "", static_cast<long long>(n / power), fraction.c_str());
  }
}

std::string PackedVersionText(uint32_t value) {
  uint32_t minor = value & 0xFFFF;
  // Only the top hex digit of the low half can be shown as a minor version. 0x00010001 has lower
  // bits set and is therefore printed whole, in hex.
  if ((minor & 0x0FFF) != 0) return Format("0x%08X", value);
  return Format("%u.%u", value >> 16, minor >> 12);
}

std::string TagText(uint32_t tag) {
  return std::string{static_cast<char>(tag >> 24), static_cast<char>(tag >> 16),
                     static_cast<char>(tag >> 8), static_cast<char>(tag)};
}

std::string DateText(int64_t seconds) {
  // Seconds from 1904-01-01 to 1970-01-01.
  constexpr int64_t kDaysFrom1904To1970 = 24107;
  // Rounds down to whole days, also before 1904: -1 second gives day -1, which prints as
  // 12/31/1903. Dividing before the epoch shift keeps the later arithmetic far from overflow.
  int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  int64_t year;
  int month, day;
  CivilFromDays(days - kDaysFrom1904To1970, year, month, day);
  return Format("%02d/%02d/%02lld", month, day, static_cast<long long>(year));
}

void AppendHexRow(kolm::ByteView row, size_t width, std::string& line) {
  // Both loops run to width, not to the row's size, so a short last row is padded and its columns
  // stay aligned.
  for (size_t i = 0; i < width; ++i) line += i < row.size() ? Format("%02X ", row.data()[i]) : "   ";
  line += "\t|\t";
  for (size_t i = 0; i < width; ++i) {
    if (i >= row.size()) {
      line += ' ';
    } else if (uint8_t byte = row.data()[i]; byte >= 0x20 && byte <= 0x7E) {
      line += static_cast<char>(byte);
    } else {
      // Two bytes in UTF-8 but a single character, so the column count holds when the output is
      // read as UTF-8.
      line += kNotSign;
    }
  }
}

// Only the table is owned. The font and the output are borrowed and must stay valid while the
// dumper uses them.
TTableDumper::TTableDumper(KmemHandle table, FILE* output, KmemHandle font)
    : table_(table), output_(output), font_(font) {
  names_.Reset(font);
}

// Does not close the output, which belongs to the caller.
TTableDumper::~TTableDumper() { output_ = nullptr; }

int32_t TTableDumper::Report() {
  if (table_ == nullptr || output_ == nullptr) return 0;
  PutText(Format("##### Table '%s' (%lu bytes in the modified font)", TagText(tag_).c_str(),
                 static_cast<unsigned long>(GetTableSize())),
          true);
  // Virtual, so a derived dumper supplies its own body inside the same frame. An exception thrown
  // by the body leaves the section without its end lines.
  int32_t result = DumpTableBody();
  PutText("\n#####\n End table\n\n\n", false);
  return result;
}

std::string TTableDumper::GetGlyphName(uint16_t glyph) {
  // A section may name thousands of glyphs: the table is read and indexed once, not searched
  // once per glyph.
  USNBlock usn;
  ClearUSN(&usn);
  std::string name;
  // A failed lookup becomes text in the report instead of an exception, so one bad name does not
  // end the section.
  if (!names_.Name(glyph, name, &usn)) return Format("### BAD GLYPH NAME (error %d) ###", usn.code);
  return name;
}

uint32_t TTableDumper::GetGlyphUnicode(uint16_t glyph) {
  // Filled once even if the result is empty, so an unreadable map is not tried again for each
  // glyph. SetFont clears it.
  if (!unicodes_) unicodes_ = GlyphUnicodes(font_);
  return glyph < unicodes_->size() ? (*unicodes_)[glyph] : kNoUnicode;
}

int32_t TTableDumper::DumpTableBody() {
  if (table_ == nullptr || output_ == nullptr) return 1;
  KmemHandle table = table_.get();
  PrepareToLock(table);
  // Locked before Bytes dereferences the handle and held until the last row is written, since each
  // row is a view into that memory. PrepareToLock is an empty hook for derived classes.
  LockHandle(table);
  kolm::ByteView bytes = Bytes(table);
  for (size_t offset = 0; offset < bytes.size(); offset += 16) {
    std::string line = Format("0x%08lX\t", static_cast<unsigned long>(offset));
    kolm::ByteView row;
    // The last row may be short: a 20-byte table gives a row of 16 bytes at offset 0 and one of 4
    // at 0x10.
    if (!bytes.Sub(offset, std::min<size_t>(16, bytes.size() - offset), row)) break;
    AppendHexRow(row, 16, line);
    PutText(line, true);
  }
  UnlockHandle(table);
  return 0;
}

// The other printers all end up here, so a capture or a null output affects them alike. The output
// is tested first: without one, nothing is captured either.
void TTableDumper::PutText(std::string_view text, bool newline) {
  if (output_ == nullptr) return;
  if (capture_ != nullptr) {
    capture_->append(text);
    if (newline) capture_->push_back('\n');
    return;
  }
  // Written by length and not as a format, so percent signs and zero bytes in font data go out
  // unchanged.
  std::fwrite(text.data(), 1, text.size(), output_);
  if (newline) std::fputc('\n', output_);
}

// Remembers the capture in force before it, so captures can nest; they must end in reverse order
// of creation. The text must outlive this object.
TTableDumper::CapturedText::CapturedText(TTableDumper& dumper, std::string& text)
    : dumper_(dumper), previous_(dumper.capture_) {
  dumper.capture_ = &text;
}

TTableDumper::CapturedText::~CapturedText() { dumper_.capture_ = previous_; }

void TTableDumper::PutPString(const unsigned char* text, bool newline) {
  // The first byte is the length (0 to 255) and the characters follow, with no terminator needed.
  PutText(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]), newline);
}

void TTableDumper::PutTextWithNumber(std::string_view text, int32_t number) {
  PutText(std::string(text) + Format("\t/* %d */", number), true);
}

std::string TTableDumper::FieldStart(int indent, std::string_view label) {
  // A negative indent counts as none; converted directly to size_t it would ask for a huge string.
  std::string line(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
  if (!label.empty()) {
    line += label;
    line += ":\t";
  }
  return line;
}

void TTableDumper::PutCharCodeField(int indent, std::string_view label, uint32_t code,
                                    bool isUnicode, bool newline) {
  std::string line = FieldStart(indent, label) + (isUnicode ? Format("U+%04X", code) : Format("0x%02X", code));
  if (isUnicode && gShowUnicodeNames) {
    char name[256] = {};
    // A failed name lookup throws through Checked before any part of this line is written.
    Checked([&](USNBlock* usn) { KolmGetUnicodeScalarName(code, name, usn); });
    line += ' ';
    line += std::string_view(name, strnlen(name, sizeof name));
    PutText(line, newline);
    return;
  }
  // Without a character name the line stays open whatever newline says, so the caller has to end
  // it.
  PutText(line, false);
}

void TTableDumper::PutStringField(int indent, std::string_view label, std::string_view text) {
  // The precision bounds the read, so text needs no terminating zero.
  PutText(Format("%s%.*s", FieldStart(indent, label).c_str(), static_cast<int>(text.size()), text.data()), true);
}

void TTableDumper::PutPStringField(int indent, std::string_view label, const unsigned char* text) {
  PutStringField(indent, label, std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
}

void TTableDumper::PutVersionField(int indent, std::string_view label, uint32_t value) {
  // Prints the low half as a plain number: 0x00025000 gives "2.20480" here, while
  // PackedVersionText gives "2.5".
  PutText(FieldStart(indent, label) + Format("%u.%u", value >> 16, value & 0xFFFF), true);
}

void TTableDumper::PutTagField(int indent, std::string_view label, uint32_t tag) {
  PutText(FieldStart(indent, label) + "'" + TagText(tag) + "'", true);
}

void TTableDumper::PutGlyphField(int indent, std::string_view label, uint16_t glyph,
                                 bool withUnicode, bool newline) {
  if (font_ == nullptr) {
    // Without a font only the number can be shown, and the line is ended regardless of newline.
    // PutGlyphLine relies on this.
    PutLongField(indent, label, glyph, false, true);
    return;
  }
  std::string line = FieldStart(indent, label) + std::to_string(glyph);
  if (!gShowGlyphNames) {
    PutText(line, false);  // callers end the line themselves
    return;
  }
  line += " (" + GetGlyphName(glyph);
  // The Unicode map is read only if the caller asks for values; a glyph without one gets its name
  // alone.
  if (uint32_t unicode = withUnicode ? GetGlyphUnicode(glyph) : kNoUnicode; unicode != kNoUnicode) {
    char name[256] = {};
    Checked([&](USNBlock* usn) { KolmGetUnicodeScalarName(unicode, name, usn); });
    line += Format(" U+%04X\t", unicode);
    line += std::string_view(name, strnlen(name, sizeof name));
  }
  line += ')';
  PutText(line, newline);
}

void TTableDumper::PutLongField(int indent, std::string_view label, int32_t value, bool hex,
                                bool newline) {
  PutText(FieldStart(indent, label) +
              (hex ? Format("0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(value)))
                   : std::to_string(value)),
          newline);
}

void TTableDumper::PutULongField(int indent, std::string_view label, uint32_t value, bool hex) {
  PutText(FieldStart(indent, label) +
              (hex ? Format("0x%08lX", static_cast<unsigned long>(value)) : std::to_string(value)),
          true);
}

void TTableDumper::PutUShortField(int indent, std::string_view label, uint16_t value, bool hex) {
  PutText(FieldStart(indent, label) + (hex ? Format("0x%04X", value) : std::to_string(value)), true);
}

void TTableDumper::PutShortField(int indent, std::string_view label, int16_t value, bool hex) {
  PutText(FieldStart(indent, label) +
              (hex ? Format("0x%04X", static_cast<uint16_t>(value)) : std::to_string(value)),
          true);
}

void TTableDumper::PutUByteField(int indent, std::string_view label, uint8_t value, bool hex) {
  PutText(FieldStart(indent, label) + (hex ? Format("0x%02X", value) : std::to_string(value)), true);
}

void TTableDumper::PutByteField(int indent, std::string_view label, int8_t value, bool hex) {
  PutText(FieldStart(indent, label) +
              (hex ? Format("0x%02X", static_cast<uint8_t>(value)) : std::to_string(value)),
          true);
}

void TTableDumper::PutFlagField(int indent, std::string_view label, uint32_t flag) {
  PutBooleanField(indent, label, flag != 0);
}

void TTableDumper::PutBooleanField(int indent, std::string_view label, bool value) {
  PutText(FieldStart(indent, label) + (value ? "TRUE" : "FALSE"), true);
}

void TTableDumper::PutDateField(int indent, std::string_view label, int64_t seconds) {
  PutText(FieldStart(indent, label) + DateText(seconds), true);
}

void TTableDumper::PutFixedPointField(int indent, std::string_view label, const KolmFixed* pair) {
  // Reads two consecutive values, so pair must point to at least two.
  PutText(FieldStart(indent, label) + "( " + FixedText(pair[0], 16) + ", " + FixedText(pair[1], 16) + " )", true);
}

void TTableDumper::PutFixedField(int indent, std::string_view label, int32_t value) {
  PutText(FieldStart(indent, label) + FixedText(value, 16), true);
}

void TTableDumper::PutNameIDField(int indent, std::string_view label, uint16_t nameID) {
  std::string line = FieldStart(indent, label) + std::to_string(nameID);
  if (font_ != nullptr) {
    std::string name = Checked([&](USNBlock* usn) {
      // The lookup takes the name ID plus 1. The unsigned addition happens in 32 bits, so 65535
      // becomes 65536 and does not wrap to 0.
      return kolm::tools::FindFontNameUTF8(font_, nameID + 1u, 0, 0, 0, usn);
    });
    line += " \"" + name + "\"";
  }
  PutText(line, true);
}

void TTableDumper::PutGlyphLine(int indent, std::string_view label, uint16_t glyph, bool withUnicode) {
  PutGlyphField(indent, label, glyph, withUnicode, true);
  // Adds the line end only in the one case where PutGlyphField leaves the line open: a font is set
  // and glyph names are off.
  if (font_ != nullptr && !gShowGlyphNames) PutText("", true);
}

void TTableDumper::PutIndexedPString(int indent, int32_t number, const unsigned char* text) {
  // The indexed printers use the number as the label, so item 3 begins with "3:" and a tab.
  PutPStringField(indent, std::to_string(number), text);
}

void TTableDumper::PutIndexedGlyph(int indent, int32_t number, uint16_t glyph, bool withUnicode) {
  // Unlike PutGlyphLine, this leaves the line open when a font is set and glyph names are off.
  PutGlyphField(indent, std::to_string(number), glyph, withUnicode, true);
}

void TTableDumper::PutIndexedByte(int indent, int32_t number, uint8_t value, bool hex) {
  PutUByteField(indent, std::to_string(number), value, hex);
}

void TTableDumper::PutIndexedShort(int indent, int32_t number, uint16_t value, bool hex) {
  PutText(FieldStart(indent, std::to_string(number)) +
              (hex ? Format("0x%04X", value) : std::to_string(value)),
          true);
}

void TTableDumper::PutIndexedFixedPoint(int indent, int32_t number, const KolmFixed* pair) {
  PutFixedPointField(indent, std::to_string(number), pair);
}

uint32_t TTableDumper::GetTableSize() { return GetHandleSize(table_.get()); }

uint32_t TTableDumper::GetClassCode() const { return kDumperClassCode; }

void TTableDumper::LockHandle(KmemHandle handle) {
  // Checked turns a framework failure into an exception, here and in the handle operations below,
  // so callers get no status to test.
  Checked([&](USNBlock* usn) { KmemHLock(handle, usn); });
}

void TTableDumper::UnlockHandle(KmemHandle handle) {
  Checked([&](USNBlock* usn) { KmemHUnlock(handle, usn); });
}

uint32_t TTableDumper::GetHandleSize(KmemHandle handle) {
  return Checked([&](USNBlock* usn) { return KmemGetHandleSize(handle, usn); });
}

void TTableDumper::DisposeHandle(KmemHandle handle) {
  Checked([&](USNBlock* usn) { KmemDisposeHandle(handle, usn); });
}

void TTableDumper::CopyHandle(KmemHandle* handle) {
  Checked([&](USNBlock* usn) { KmemHandToHand(handle, usn); });
}

}  // namespace kolmcompare
