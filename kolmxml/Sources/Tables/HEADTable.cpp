// The 'head' and 'bhed' tables (same 54-byte layout) as one empty element whose attributes carry
// every field, and the date text of their created and modified fields.
#include <strings.h>

#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HeaderTables.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "ToolUtilities.h"
#include "DocumentCheck.h"
#include "ValueText.h"
#include "WalkTableDocument.h"

namespace {

// Converts the 'head' and 'bhed' tables to XML and back, led by the field layout instead of code
// for each field. At compile time each field of the layout becomes an attribute description; the
// dump walks the fields to write attribute lines, and the fuse walks them to fill a zeroed record,
// putting in derived values and checking allowed ranges on the way. A HeaderKind carries what
// differs, so both tables share the same functions. LongDateText and ParseLongDate turn seconds
// since the start of 1904 into text and back, using the calendar arithmetic placed before them.
constexpr char kSourceFile[] = "Sources/HEADTable";
using kolm::layout::Field;
using kolm::layout::Kind;
constexpr const kolm::layout::Layout& kHeadLayout = kolm::layout::kHead;
constexpr uint32_t kHeadSize = kHeadLayout.size;
constexpr int64_t kSecondsPerDay = 86400;
// 66 years of 365 days make 24090, and the leap years 1904 to 1968 add 17.
constexpr int64_t kDaysFrom1904To1970 = 24107;

using kolmxml::ToolCode;
namespace form = kolmxml::form;

// What tells 'head' and 'bhed' apart.
struct HeaderKind {
  uint32_t tag;
  const char* rootName;
  // Reported for a table that is too short as well as for a fused value outside its allowed range.
  ToolCode malformed;
};

constexpr HeaderKind kHead{kolm::tag::head, "headTable", ToolCode::kHeadMalformed};
constexpr HeaderKind kBhed{kolm::tag::bhed, "bhedTable", ToolCode::kBhedMalformed};

// ---- dates: civil-calendar arithmetic on a proleptic Gregorian calendar, no time zone ----

struct CivilTime {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// Rounds down where C++ division rounds toward zero: -1 / 86400 is 0, but this gives -1, so the
// second before the epoch falls on the day before it. It expects b not to be 0.
int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a date (year up to about 10^12 either way).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // is the last day of its year.
  year -= month <= 2;
  int64_t era = FloorDivide(year, 400);
  unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // The fraction gives the days before each month counted from March: 0 for March, 31 for April,
  // 61 for May and 306 for January.
  unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. That date has year
  // 1969 here, era 4, yearOfEra 369 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Undoes DaysFromCivil for seconds counted from 1904-01-01. For 0 seconds z is 695361, which gives
// era 4, yearOfEra 303, dayOfYear 306 and shiftedMonth 10, and so 1 January 1904.
CivilTime CivilFromSeconds(int64_t seconds) {
  int64_t days = FloorDivide(seconds, kSecondsPerDay);
  // The remainder, not seconds - days * 86400: that product overflows at the far ends of the range.
  int64_t secondOfDay = seconds % kSecondsPerDay;
  // C++ gives a negative remainder for a negative time. For -1 this makes 86399, or 23:59:59,
  // matching the day -1 from FloorDivide.
  if (secondOfDay < 0) secondOfDay += kSecondsPerDay;
  int64_t z = days - kDaysFrom1904To1970 + 719468;
  int64_t era = FloorDivide(z, 146097);
  unsigned dayOfEra = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so that the last day of a long year is not
  // counted into the next. The era's last day, 146096, becomes 146096 - 100 + 4 - 1 = 145999,
  // which gives year 399 and not 400.
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  CivilTime time{};
  time.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  time.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  // January and February were counted to the year before, so they get their calendar year back
  // here.
  time.year = static_cast<int64_t>(yearOfEra) + era * 400 + (time.month <= 2);
  time.hour = static_cast<unsigned>(secondOfDay / 3600);
  time.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
  time.second = static_cast<unsigned>(secondOfDay % 60);
  return time;
}

// The month must be 1 to 12, as it indexes the table unchecked; ParseLongDate tests it first.
unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads 1 to maxDigits decimal digits at p.
bool ReadDigitRun(const char*& p, int maxDigits, int64_t& value) {
  value = 0;
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p)) && digits < maxDigits) {
    value = value * 10 + (*p++ - '0');
    ++digits;
  }
  // A run longer than maxDigits is refused, not split: "123" with a limit of 2 stops after 12 and
  // fails on the 3. The pointer has moved even when the result is false.
  return digits > 0 && !std::isdigit(static_cast<unsigned char>(*p));
}

// Moves on only when the character matches, so it can also test for an optional one, such as the
// minus sign of a year.
bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// ---- the document's form ----

// The text of a bit word without bits set.
constexpr const char* ZeroBitsText(const Field& field) {
  return std::string_view(field.name) == "macStyle" ? "normal" : "none";
}

bool ReadDate(std::string_view text, int64_t& seconds) {
  // With other bytes refused here, the digit tests in ParseLongDate see only ASCII, whatever the
  // locale.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return kolmxml::ParseLongDate(std::string(text), seconds);
}
std::string DateText(int64_t seconds) { return kolmxml::LongDateText(seconds); }
std::string DescribeDate() { return "a date, MM/DD/YYYY or MM/DD/YYYY HH:MM:SS"; }

// Every field is an attribute of the one element. The framework computes the checksum
// adjustment and the magic number is a constant: the fuse reads neither, and the DTD has them
// implied. It reads the dates, which the DTD has implied too.
consteval form::Attribute HeadAttribute(const Field& field) {
  switch (field.kind) {
    case Kind::kFixed:
      return {field.name, form::Number(kolmxml::kFixedNumber)};
    case Kind::kHex:
      return {field.name,
              form::Number(kolmxml::IntegerFormat(field.width, false, kolmxml::NumberForm::kHex),
                           static_cast<uint8_t>(2 * field.width)),
              form::Presence::kOptional};
    case Kind::kBits:
      return {field.name, form::Flags(field.bits, ZeroBitsText(field))};
    case Kind::kDate:
      return {field.name,
              form::Custom(ReadDate, DescribeDate, DateText)};
    default:
      return {field.name, form::Number(kolmxml::IntegerFormat(field.width, field.isSigned))};
  }
}

template <size_t... I>
consteval std::array<form::Attribute, sizeof...(I)> HeadAttributes(std::index_sequence<I...>) {
  return {HeadAttribute(kolm::layout::kHeadFields[I])...};
}
constexpr auto kHeadAttributes =
    HeadAttributes(std::make_index_sequence<std::size(kolm::layout::kHeadFields)>());
constexpr form::Element kHeadForm{"headTable", kHeadAttributes};
constexpr form::Element kBhedForm{"bhedTable", kHeadAttributes};

// The attribute of a field (the fields and the attributes are in the same order).
const form::Attribute& AttributeOfField(const Field& field) {
  // The index is the field's distance from the start of the layout's array, so the argument must
  // be a reference into that array; a copy of a field would give a meaningless index.
  return kHeadAttributes[static_cast<size_t>(&field - kHeadLayout.fields.data())];
}

// The attributes the DTD declares implied.
bool IsImpliedAttribute(const Field& field) {
  return field.kind == Kind::kHex || field.kind == Kind::kDate;
}

// What the fuse stores in place of a value the document gives.
struct DerivedValue {
  const char* name;
  int64_t value;
};
constexpr DerivedValue kDerivedValues[] = {
    {"checkSumAdjustment", 0},  // the framework computes it when it writes the font
    {"magicNumber", kolm::layout::kHeadMagicNumber},
};

// The values the fuse accepts; the table's malformed code for any other.
struct AllowedRange {
  const char* name;
  int64_t minimum, maximum;
};
// Equal limits allow a single value, such as 1.0 in 16.16 form for tableVersion. A field not
// listed is limited only by its attribute's format.
constexpr AllowedRange kAllowedRanges[] = {
    {"tableVersion", 0x00010000, 0x00010000},
    {"indexToLocFormat", 0, 1},
    {"glyphDataFormat", 0, 0},
};

// ---- dump ----

std::vector<std::string> HeadDTD(const HeaderKind& kind) {
  std::string root = kind.rootName;
  std::vector<std::string> lines = {"<!DOCTYPE " + root + " [\n", "<!ELEMENT " + root + " EMPTY>\n"};
  for (const Field& field : kHeadLayout.fields) {
    // The first field, recognised by its address, opens the attribute list that all the others
    // continue.
    std::string line = &field == kHeadLayout.fields.data() ? "<!ATTLIST " + root + " " : "\t";
    line += field.name;
    line += IsImpliedAttribute(field) ? " CDATA #IMPLIED\n" : " CDATA #REQUIRED\n";
    lines.push_back(line);
  }
  lines.emplace_back(">\n");
  lines.emplace_back("]>\n\n");
  return lines;
}

// The element's text; false when the table is too short for a field.
bool HeadElement(const HeaderKind& kind, kolm::ByteView table, std::string& element) {
  element = std::string("<") + kind.rootName + "\n";
  for (const Field& field : kHeadLayout.fields) {
    int64_t value = 0;
    if (!kolm::layout::Read(table, field, value)) return false;
    element += kolmxml::AttributeLine(field.name, form::ValueText(AttributeOfField(field).type, value));
  }
  element += "\t/>\n\n";
  return true;
}

void DumpHeader(const HeaderKind& kind, KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  if (!kolmxml::BeginTableDocument(HeadDTD(kind), usn)) return;
  kolmxml::FrameworkPtr table =
      kolmxml::FetchFixedSizeTable(font, kind.tag, kHeadSize, kind.malformed, usn);
  if (!table) return;
  std::string element;
  // The view may use the fixed size because FetchFixedSizeTable was asked for exactly that size.
  // The element is built in full before it is written, so a failed read leaves no partial element.
  if (!HeadElement(kind, kolm::ByteView(table.get(), kHeadSize), element)) {
    return kolmxml::FailAndReport(usn, kind.malformed, kSourceFile, __LINE__);
  }
  kolmxml::WriteDocumentText(element, usn);
}

// ---- fuse ----

// Stops with the table's malformed code unless the condition holds.
bool Require(bool condition, const HeaderKind& kind, USNBlock* usn) {
  // An earlier failure is left as it is, so a value that could not be read is not reported as out
  // of range.
  if (usn->code != 0) return false;
  if (!condition) kolmxml::FailAndReport(usn, kind.malformed, kSourceFile, __LINE__);
  return condition;
}

void TraceDate(int64_t date) {
  CivilTime time = CivilFromSeconds(date);
  // The trace puts the day before the month, unlike the document's MM/DD/YYYY.
  std::fprintf(stderr, "Converted to %u/%u/%" PRId64 " %02u:%02u:%02u\n", time.day, time.month,
               time.year, time.hour, time.minute, time.second);
}

void ParseHeadElement(const HeaderKind& kind, KmemHandle font, const xmlNode* element,
                      USNBlock* usn) {
  if (usn->code != 0) return;
  if (element == nullptr) {
    kolmxml::FailAndReport(usn, ToolCode::kXMLParse, kSourceFile, __LINE__);
    return;
  }
  std::array<uint8_t, kHeadSize> record{};
  for (const Field& field : kHeadLayout.fields) {
    const DerivedValue* derived = nullptr;
    for (const DerivedValue& entry : kDerivedValues) {
      if (std::string_view(entry.name) == field.name) derived = &entry;
    }
    // A derived field never looks at its attribute, so whatever the document gives for it is
    // ignored.
    int64_t value = derived ? derived->value : kolmxml::GetFormValue(element, AttributeOfField(field), usn);
    if (gVerbose && field.kind == Kind::kDate && usn->code == 0) TraceDate(value);
    for (const AllowedRange& range : kAllowedRanges) {
      if (std::string_view(range.name) != field.name) continue;
      if (!Require(value >= range.minimum && value <= range.maximum, kind, usn)) return;
    }
    if (usn->code != 0) return;
    kolm::layout::Store(record.data(), field, value);
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  // Reached only when every field has been read, checked and stored, so a refused document leaves
  // the font's table alone.
  KolmSetFontTable(font, 0, kind.tag, kHeadSize, record.data(), nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

void FuseHeader(const HeaderKind& kind, KmemHandle font, USNBlock* usn) {
  FuseTableDocument(
      font, kind.tag == kolm::tag::head ? kHeadForm : kBhedForm,
      [&kind](KmemHandle target, const xmlNode* element, int, USNBlock* status) {
        ParseHeadElement(kind, target, element, status);
      },
      usn);
}

const kolmxml::TableRegistration kHeadRegistration(kHead.tag, ProcessHEADDump, ProcessHEADFuse,
                                                   &kHeadForm);
const kolmxml::TableRegistration kBhedRegistration(kBhed.tag, ProcessBHEDDump, ProcessBHEDFuse,
                                                   &kBhedForm);

}  // namespace

namespace kolmxml {

std::string LongDateText(int64_t seconds) {
  CivilTime time = CivilFromSeconds(seconds);
  char text[64];
  // 64 characters are enough: the farthest 64-bit times have years of 12 digits and a sign. A
  // value of 0 gives 01/01/1904 00:00:00.
  std::snprintf(text, sizeof(text), "%02u/%02u/%04" PRId64 " %02u:%02u:%02u", time.month, time.day,
                time.year, time.hour, time.minute, time.second);
  return text;
}

bool ParseLongDate(const std::string& text, int64_t& seconds) {
  const char* p = text.c_str();
  int64_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  SkipBlanks(p);
  if (!ReadDigitRun(p, 2, month) || !Expect(p, '/') || !ReadDigitRun(p, 2, day) || !Expect(p, '/')) {
    return false;
  }
  bool negativeYear = Expect(p, '-');
  // 12 digits cover every year a 64-bit count of seconds can reach, so the text LongDateText
  // writes can be read back.
  if (!ReadDigitRun(p, 12, year)) return false;
  if (negativeYear) year = -year;
  SkipBlanks(p);
  // The time may be left out, which leaves it at 00:00:00; once begun, it needs all three parts.
  if (*p != '\0') {
    if (!ReadDigitRun(p, 2, hour) || !Expect(p, ':') || !ReadDigitRun(p, 2, minute) ||
        !Expect(p, ':') || !ReadDigitRun(p, 2, second)) {
      return false;
    }
    SkipBlanks(p);
  }
  if (*p != '\0' || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, static_cast<unsigned>(month)) || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  // 128 bits are needed because a 12-digit year can pass the 64-bit range: 999999999999 comes to
  // about 3.2 * 10^19 seconds. The result is set only after the range check, so a refused date
  // leaves the caller's value unchanged.
  __int128 days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                  kDaysFrom1904To1970;
  __int128 total = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  if (total < INT64_MIN || total > INT64_MAX) return false;
  seconds = static_cast<int64_t>(total);
  return true;
}

}  // namespace kolmxml

void ProcessHEADDump(KmemHandle font, USNBlock* usn) { DumpHeader(kHead, font, usn); }
void ProcessBHEDDump(KmemHandle font, USNBlock* usn) { DumpHeader(kBhed, font, usn); }
void ProcessHEADFuse(KmemHandle font, USNBlock* usn) { FuseHeader(kHead, font, usn); }
void ProcessBHEDFuse(KmemHandle font, USNBlock* usn) { FuseHeader(kBhed, font, usn); }
