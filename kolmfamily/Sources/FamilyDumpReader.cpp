// The 'FOND' dump reader. Labels are matched exactly; values are the next token. Each table is
// built in its own table-builder buffer and the buffers are joined at the end, so that a dump
// that fails anywhere leaves nothing behind.
#include "FamilyDumpReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "FamilyMessages.h"
#include "FamilyText.h"
#include "KolmOwners.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "FontTableBuilder/StringList.h"
#include "Parser/ParserCommon.h"
#include "ToolErrors.h"

namespace kolmfamily {
namespace {

// Turns the text dump of a font family into the bytes of its resource. PrepareDumpText filters the
// text and keeps a line number per byte; DumpParser then moves one cursor through it, the header
// first and the other sections in any order. Each section fills its own buffer, and
// BuildFamilyResource joins them and sets the offsets only after the whole text has parsed. The
// first error is kept in the caller's status block, while table-builder errors gather in a
// separate one that is checked at intervals. KeepUnshownWidthWords can afterwards copy in words
// that the dump does not carry.
constexpr char kSourceFile[] = "FamilyDumpReader.cpp";  // the location -v shows
constexpr uint32_t kInitialBufferSize = 256;
// Byte positions in the header, which ParseFamilyHeader reserves as three zero longs. Flags,
// family ID and the two characters take bytes 0 to 7 and the metrics 8 to 15, so a change to what
// is written before them moves these positions.
constexpr size_t kWidthOffsetField = 16, kKerningOffsetField = 20, kStyleOffsetField = 24;
constexpr size_t kFamilyIDOffset = 2;
constexpr size_t kReencodingOffsetField = 2;  // in the style mapping table
// A one-entry offset table: count field 0, and the bounding box table 6 bytes on.
constexpr uint32_t kBoxTableOffset = 6;
constexpr uint32_t kMaxEntries = 0x8000;  // entry counts are stored minus one in a signed word
constexpr uint32_t kMaxPairs = 0xFFFF;
constexpr uint8_t kBaseNameIndex = 1;
constexpr size_t kMaxDetailBytes = 254;  // what a status block's detail text holds

struct BufferFree {
  void operator()(FTBRecord** buffer) const {
    // Disposing reports into a scratch block, so cleaning up after a failure cannot overwrite the
    // error being reported.
    USNBlock scratch;
    ClearUSN(&scratch);
    DisposeFTBHandle(buffer, &scratch);
  }
};
using OwnedBuffer = std::unique_ptr<FTBRecord*, BufferFree>;

struct StringListFree {
  void operator()(FTBRecord** list) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    DisposeStringList(list, &scratch);
  }
};
using OwnedStringList = std::unique_ptr<FTBRecord*, StringListFree>;

// The tokenizer's codes as the fuse tool reports them.
int32_t MapTokenizerCode(int32_t code) {
  // Codes that are not listed, such as those for malformed tokens, count as parser errors.
  switch (code) {
    case kPRSErrFile: return kFuseFileIO;
    case kPRSErrNoMemory: return kFuseNoMemory;
    case kPRSErrGeneral: return kFuseInternal;
    default: return kFuseParser;
  }
}

enum class ValueKind { kBoolean, kUnsigned16, kSigned16, kSigned32, kHex16, kHex32, kStyle };

bool EqualsFolded(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts matter as well: tolower is undefined for negative char values, which bytes above 0x7F
  // can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

class DumpParser {
 public:
  // The parser points into the dump's text and refers to its line table, so the dump must outlive
  // the parser and must not be resized while it runs.
  DumpParser(DumpText& dump, USNBlock* usn)
      : cursor_(dump.text.data()), start_(dump.text.data()), text_(dump.text), lines_(dump.lines), usn_(usn) {
    ClearUSN(&builder_);
  }

  // Fills resource only when everything succeeded. The word at the cursor only chooses the
  // section; the section's parser then reads the full label from the same place. A second section
  // of one kind replaces the buffer of the first.
  bool Parse(std::vector<uint8_t>& resource) {
    if (!ParseFamilyHeader()) return false;
    while (true) {
      while (*cursor_ != '\0' && static_cast<unsigned char>(*cursor_) <= ' ') ++cursor_;
      if (*cursor_ == '\0') break;
      std::string token = PeekToken();
      const char* before = cursor_;
      bool parsed = false;
      if (EqualsFolded(token, "entry")) parsed = ParseAssociationTable();
      else if (EqualsFolded(token, "font")) parsed = ParseStyleMappingTable();
      else if (EqualsFolded(token, "widths")) parsed = ParseWidthTable();
      else if (EqualsFolded(token, "bounding")) parsed = ParseBoundingBoxTable();
      else if (EqualsFolded(token, "kerning")) parsed = ParseKerningTable();
      else if (EqualsFolded(token, "name")) parsed = ParseReencodingTable();
      else return Fail(kFuseBadSection, __LINE__, token);
      if (!parsed) return false;
      // A section word whose label does not follow (a bare "name" line) read nothing: seen
      // again, it would be parsed again for ever.
      if (cursor_ == before) return Fail(kFuseBadSection, __LINE__, token);
    }
    return BuildFamilyResource(resource);
  }

 private:
  // The detail names the token, when there is one, and the line of the dump the parser stood at.
  bool Fail(int32_t code, int line, std::string_view detail = {}) {
    // The first error wins: callers on the way out may call Fail again without losing the original
    // code. The constant false lets them write "return Fail(...)".
    if (usn_->code != 0) return false;
    // The line table has one entry more than the text has bytes, so a cursor at the very end still
    // finds a line; the minimum guards the index beyond that.
    const size_t at = std::min(size_t(cursor_ - start_), lines_.size() - 1);
    const std::string where = "line " + std::to_string(lines_[at]) + " of the dump";
    // The detail is cut first, leaving room for the position and the two bytes of ", ", so that a
    // long token never pushes the line number out.
    std::string text(detail.substr(0, kMaxDetailBytes - where.size() - 2));
    text += text.empty() ? where : ", " + where;
    kolm::tools::SetError(usn_, code, kSourceFile, line, text);
    return false;
  }
  // A failed table-builder or string-list call.
  bool BuilderFailed(int line) {
    // Put8, Put16 and the others leave their status in builder_, which is cleared only in the
    // constructor. One check after a run of appends therefore stands for all of them. Note the
    // sense: true means failure.
    if (builder_.code == 0) return false;
    Fail(kFuseNoMemory, line);
    return true;
  }

  // ---- text ----

  // False when the file has bytes that no text holds: a NUL, or a control character other than
  // the white space of lines.
  bool IsText() const {
    return std::none_of(text_.begin(), text_.end(), [](char c) {
      const unsigned char byte = static_cast<unsigned char>(c);
      // strchr also finds the terminator of its search string, so a zero byte has to be caught by
      // the first test. Bytes from 0x80 up pass, as UTF-8 names need them.
      return byte == 0 || (byte < 0x20 && std::strchr("\t\n\v\f\r", c) == nullptr);
    });
  }

  // A match moves the cursor past the label. A mismatch is an ordinary answer, not an error, which
  // is why the status goes to a scratch block and is dropped; the section loops end this way.
  bool Label(const char* label) {
    USNBlock scratch;
    ClearUSN(&scratch);
    return PRSCheckMatchString(&cursor_, label, &scratch) != 0;
  }

  // The next token, the cursor left where it is; a token too long to take is no section's start.
  std::string PeekToken() {
    // Reading through a copy of the pointer leaves cursor_ in place.
    char* at = cursor_;
    char buffer[kPRSTokenSize] = {};
    USNBlock scratch;
    ClearUSN(&scratch);
    PRSGetToken(&at, buffer, 0, &scratch);
    if (scratch.code == 0) return buffer;
    // The tokenizer refused the token, so the start of the raw text is returned, cut to the token
    // size. It matches no section word and serves as the detail of the error.
    const char* start = cursor_;
    while (*start != '\0' && static_cast<unsigned char>(*start) <= ' ') ++start;
    return std::string(start, strnlen(start, kPRSTokenSize - 1));
  }

  // The next token; empty at the end of the text. False after a tokenizer failure.
  bool NextToken(std::string& token) {
    char buffer[kPRSTokenSize] = {};
    USNBlock scratch;
    ClearUSN(&scratch);
    PRSGetToken(&cursor_, buffer, 0, &scratch);
    token = buffer;
    if (scratch.code != 0) return Fail(MapTokenizerCode(scratch.code), __LINE__, kolm::tools::ExtraText(&scratch));
    return true;
  }

  // The next token, which must be there: missingCode when it is not.
  bool RequiredToken(std::string& token, int32_t missingCode) {
    if (!NextToken(token)) return false;
    // An empty token means the text has ended, and the caller chooses the code for that.
    return token.empty() ? Fail(missingCode, __LINE__) : true;
  }

  // A number in the token; a token that is no number fails as a parser error.
  bool Number(const std::string& token, ValueKind kind, int32_t code, uint32_t& value) {
    USNBlock scratch;
    ClearUSN(&scratch);
    int64_t number = 0;
    switch (kind) {
      case ValueKind::kUnsigned16: number = PRSConvertNumber(token.c_str(), &scratch); break;
      case ValueKind::kSigned16:
      case ValueKind::kSigned32: number = PRSConvertSignedNumber(token.c_str(), &scratch); break;
      // Only the two hexadecimal kinds arrive here; Value deals with booleans and styles itself.
      default: number = PRSConvertHexNumber(token.c_str(), &scratch); break;
    }
    if (scratch.code != 0) return Fail(kFuseParser, __LINE__, token);
    // A signed word also accepts 0x8000 to 0xFFFF, so 65535 and -1 are both taken and both end up
    // as 0xFFFF. The 32-bit kinds get no range check here, and their callers must add one where
    // they need it.
    const bool fits = kind == ValueKind::kUnsigned16 || kind == ValueKind::kHex16 ? number <= 0xFFFF
                      : kind == ValueKind::kSigned16                             ? number >= -0x8000 && number <= 0xFFFF
                                                                                 : true;
    if (!fits) return Fail(code, __LINE__, token);
    // Negative numbers wrap to 32 bits: -1 becomes 0xFFFFFFFF, and Put16 later keeps the low
    // 0xFFFF.
    value = uint32_t(number);
    return true;
  }

  bool Value(ValueKind kind, int32_t code, uint32_t& value) {
    std::string token;
    if (!RequiredToken(token, code)) return false;
    if (kind == ValueKind::kBoolean) {
      if (EqualsFolded(token, "true")) value = 1;
      else if (EqualsFolded(token, "false")) value = 0;
      else return Fail(code, __LINE__, token);
      return true;
    }
    if (kind == ValueKind::kStyle) {
      uint16_t style = 0;
      if (!ParseStyleLetters(token, style)) return Fail(code, __LINE__, token);
      value = style;
      return true;
    }
    return Number(token, kind, code, value);
  }

  // The label and the value share one code, so a missing label and a bad value are reported as the
  // same field.
  bool Field(const char* label, ValueKind kind, int32_t code, uint32_t& value) {
    if (!Label(label)) return Fail(code, __LINE__);
    return Value(kind, code, value);
  }

  // A name between single quotes, read to the last quote of the line so that blanks and quotes
  // inside it stay; converted to Mac Roman.
  bool QuotedName(int32_t code, bool emptyAllowed, std::string& name) {
    while (*cursor_ == ' ' || *cursor_ == '\t') ++cursor_;
    if (*cursor_ != '\'') return Fail(code, __LINE__);
    char* end = cursor_ + 1;
    while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
    // Walks back from the end of the line until the character before close is a quote. For
    // 'O'Neil' it stops behind the last quote, and the name is O'Neil. If only the opening quote
    // is found, close ends at cursor_ + 1.
    char* close = end;
    while (close > cursor_ + 1 && close[-1] != '\'') --close;
    if (close == cursor_ + 1) return Fail(code, __LINE__);  // no closing quote
    // Leaves out both quotes: for 'ab', close is 4 past the cursor and the length is 4 - 1 - 1 =
    // 2.
    const std::string_view text(cursor_ + 1, size_t(close - 1 - (cursor_ + 1)));
    cursor_ = close;
    if (text.empty() && !emptyAllowed) return Fail(code, __LINE__);
    // A name the resource cannot hold is refused rather than cut or altered.
    if (!Utf8ToMacRoman(text, name) || name.size() > kMaxNameBytes) return Fail(kFuseParser, __LINE__, text);
    return true;
  }

  // ---- buffers ----

  OwnedBuffer NewBuffer() { return OwnedBuffer(NewFTBHandle(kInitialBufferSize, &builder_)); }
  void Put8(const OwnedBuffer& b, uint32_t v) { FTBAppendChar(b.get(), uint8_t(v), &builder_); }
  void Put16(const OwnedBuffer& b, uint32_t v) { FTBAppendShort(b.get(), uint16_t(v), &builder_); }
  void Put32(const OwnedBuffer& b, uint32_t v) { FTBAppendLong(b.get(), v, &builder_); }
  // Writes a length byte and then the bytes. The length has to fit in one byte; the names come
  // through QuotedName, which limits their size.
  void PutString(const OwnedBuffer& b, std::string_view s) {
    Put8(b, uint32_t(s.size()));
    FTBAppendData(b.get(), s.data(), uint32_t(s.size()), &builder_);
  }
  // The current length is also the offset of whatever is appended next, which is how the offsets
  // and the pair counts are placed.
  uint32_t Length(const OwnedBuffer& b) const { return b ? (*b.get())->currentLength : 0; }

  // ---- sections ----

  bool ParseFamilyHeader() {
    uint32_t version = 0;
    // Text without the version line counts as a dump of version 1; a file with no text at all,
    // or with bytes no text has (a font given as the data file), is no dump of any version.
    if (!Label("Dump format version:")) {
      while (*cursor_ != '\0' && static_cast<unsigned char>(*cursor_) <= ' ') ++cursor_;
      // A NUL inside the file also stops the skipping loop. Only a stop at the real end means that
      // there is no text; an earlier one falls through to the binary check.
      if (*cursor_ == '\0' && cursor_ == start_ + text_.size()) {
        return Fail(kFuseParser, __LINE__, "the data file holds no text: a family dump begins with \"Dump format version: 3\"");
      }
      if (!IsText()) return Fail(kFuseParser, __LINE__, "the data file holds binary data, not a family dump");
      return Fail(kFuseWrongVersion, __LINE__,
                  "no \"Dump format version:\" line, so a dump of version 1; this kolmfamilywrite reads version 3");
    }
    if (!Value(ValueKind::kUnsigned16, kFuseWrongVersion, version)) return false;
    if (version != uint32_t(kDumpFormatVersion)) {
      return Fail(kFuseWrongVersion, __LINE__,
                  "a dump of version " + std::to_string(version) + "; this kolmfamilywrite reads version 3");
    }

    OwnedBuffer header = NewBuffer();
    uint32_t flags = 0, value = 0;
    // Every flag must be present, true or false, and in the order of the table, since each label
    // is matched at the cursor.
    for (const FlagLabel& flag : kFamilyFlags) {
      if (!Field(flag.label, ValueKind::kBoolean, kFuseFlags, value)) return false;
      if (value) flags |= flag.mask;
    }
    Put16(header, flags);
    uint32_t first = 0, last = 0;
    if (!Field("Family ID:", ValueKind::kUnsigned16, kFuseFamilyID, value)) return false;
    Put16(header, value);
    if (!Field("First character:", ValueKind::kUnsigned16, kFuseFirstCharacter, first)) return false;
    if (!Field("Last character:", ValueKind::kUnsigned16, kFuseLastCharacter, last)) return false;
    Put16(header, first);
    Put16(header, last);
    // Kept for ParseWidthTable, which needs the range to know how many widths each style has.
    first_ = first;
    last_ = last;
    // The error codes run downwards in label order, so each label takes the next lower one.
    // Reordering the labels or the codes would report the wrong field.
    int32_t code = kFuseAscent;
    for (const char* label : kHeaderMetricLabels) {
      if (!Field(label, ValueKind::kHex16, code--, value)) return false;
      Put16(header, value);
    }
    // An offset left at zero says that the table is absent; KeepUnshownWidthWords reads it that
    // way.
    for (int k = 0; k < 3; ++k) Put32(header, 0);  // the table offsets, set when assembling
    code = kFuseExtraPlain;
    for (const char* label : kExtraWidthLabels) {
      if (!Field(label, ValueKind::kHex16, code--, value)) return false;
      Put16(header, value);
    }
    if (!ParseNinthValue(header) || !ParseInternationalData(header)) return false;
    if (!Field("Version:", ValueKind::kSigned16, kFuseVersion, value)) return false;
    Put16(header, value);
    if (BuilderFailed(__LINE__)) return false;
    // The header becomes a member only once it is complete.
    header_ = std::move(header);
    return true;
  }

  // Either form is taken whatever the version says.
  bool AtAlternative(int32_t missingCode) {
    while (*cursor_ != '\0' && static_cast<unsigned char>(*cursor_) < 0x21) ++cursor_;
    return *cursor_ == '\0' ? Fail(missingCode, __LINE__) : true;
  }
  // The text that stands where a label was expected, to the end of its line.
  bool UnknownTag(int line) {
    const size_t length = strcspn(cursor_, "\r\n");
    return Fail(kFuseBadTag, line, std::string_view(cursor_, std::min<size_t>(length, kPRSTokenSize - 1)));
  }

  // The two labels are alternatives for the same 16-bit slot, so the fields behind it keep their
  // places whichever form the dump uses.
  bool ParseNinthValue(const OwnedBuffer& header) {
    uint32_t value = 0;
    if (!AtAlternative(kFuseExtraUnused)) return false;
    if (Label("1-point unused width:")) {
      if (!Value(ValueKind::kHex16, kFuseExtraUnused, value)) return false;
    } else if (Label("Language code ID:")) {
      if (!Value(ValueKind::kUnsigned16, kFuseLanguageCode, value)) return false;
    } else {
      return UnknownTag(__LINE__);
    }
    Put16(header, value);
    return true;
  }

  // Both forms fill four bytes, as two words or as one long, so the version word that follows
  // stays at the same offset.
  bool ParseInternationalData(const OwnedBuffer& header) {
    uint32_t first = 0, second = 0;
    if (!AtAlternative(kFuseInternational1)) return false;
    if (Label("International #1:")) {
      if (!Value(ValueKind::kSigned16, kFuseInternational1, first) ||
          !Field("International #2:", ValueKind::kSigned16, kFuseInternational2, second)) {
        return false;
      }
      Put16(header, first);
      Put16(header, second);
    } else if (Label("Offset to embedded 'itl5' data:")) {
      if (!Value(ValueKind::kHex32, kFuseItl5Offset, first)) return false;
      Put32(header, first);
    } else {
      return UnknownTag(__LINE__);
    }
    return true;
  }

  bool ParseAssociationTable() {
    OwnedBuffer table = NewBuffer();
    Put16(table, 0);  // the count field, set below
    uint32_t entries = 0;
    while (Label("Entry #")) {
      std::string token;
      if (!RequiredToken(token, kFuseEntryMissing)) return false;
      // The label ends in "#", so the token is the number with its colon, such as "1:". A colon
      // alone is too short to hold a number.
      if (token.size() < 2 || token.back() != ':') return Fail(kFuseEntryBad, __LINE__, token);
      uint32_t number = 0;
      if (!Number(token.substr(0, token.size() - 1), ValueKind::kUnsigned16, kFuseEntryBad, number)) return false;
      // Entries must be numbered 1, 2, 3 without gaps or repeats, so a line lost from the dump is
      // noticed.
      if (number != entries + 1 || entries == kMaxEntries) return Fail(kFuseEntryOrder, __LINE__);
      uint32_t size = 0, style = 0, id = 0;
      if (!Field("Size:", ValueKind::kSigned16, kFuseEntrySize, size) ||
          !Field("Style:", ValueKind::kStyle, kFuseEntryStyle, style) ||
          !Field("Resource ID:", ValueKind::kSigned16, kFuseEntryResourceID, id)) {
        return false;
      }
      Put16(table, size);
      Put16(table, style);
      Put16(table, id);
      ++entries;
    }
    if (entries == 0) return Fail(kFuseEntryMissing, __LINE__);
    // The count is stored minus one: 3 entries store 2, and the limit of 0x8000 entries stores
    // 0x7FFF, the largest signed word.
    FTBSetOffsetShort(table.get(), 0, uint16_t(entries - 1), &builder_);
    if (BuilderFailed(__LINE__)) return false;
    association_ = std::move(table);
    return true;
  }

  bool ParseStyleMappingTable() {
    OwnedBuffer table = NewBuffer();
    uint32_t fontClass = 0, value = 0;
    for (size_t bit = 0; bit < std::size(kFontClassLabels); ++bit) {
      if (!Field(kFontClassLabels[bit], ValueKind::kBoolean, kFuseFontClass, value)) return false;
      // The position of a label in the list is the number of its bit, so the order of the labels
      // is part of the format.
      if (value) fontClass |= 1u << bit;
    }
    if (!Field("Reserved:", ValueKind::kSigned32, kFuseReserved, value)) return false;
    // The reserved value is read before the names but written after the reencoding offset; that
    // puts the offset at byte 2, where kReencodingOffsetField expects it.
    Put16(table, fontClass);
    Put32(table, 0);  // the reencoding table's offset, set when assembling
    Put32(table, value);

    std::array<std::optional<std::string>, kStyleIndexCount> names;
    size_t lines = 0;
    char* repeated = nullptr;  // the first line that names an index again
    while (Label("PS name for")) {
      std::string token;
      size_t index = 0;
      // Remembers the place of this line so that a repeated style can be reported there and not at
      // the end of the section.
      char* line = cursor_;
      if (!RequiredToken(token, kFuseStyleCode)) return false;
      if (!ParseStyleIndexLetters(token, index) || index >= kStyleIndexCount) {
        return Fail(kFuseStyleCode, __LINE__, token);
      }
      if (!Label("style:")) return Fail(kFuseNameMissing, __LINE__);
      std::string name;
      if (!QuotedName(kFuseNameQuotes, false, name)) return false;
      if (names[index] && !repeated) repeated = line;
      names[index] = std::move(name);
      ++lines;
    }
    // Together with the check for repeats below, exactly this many lines means that every index
    // has a name.
    if (lines != kStyleIndexCount) return Fail(kFuseNot48Names, __LINE__);
    // Another index is then missing: the report names the line that repeated one.
    if (repeated) {
      cursor_ = repeated;
      return Fail(kFuseDuplicateStyles, __LINE__);
    }
    if (!BuildStyleNameTable(table, names) || BuilderFailed(__LINE__)) return false;
    styles_ = std::move(table);
    return true;
  }

  // The 48 index bytes and the strings: the base name all names begin with, one descriptor per
  // distinct list of suffix words, then the words.
  bool BuildStyleNameTable(const OwnedBuffer& table,
                           const std::array<std::optional<std::string>, kStyleIndexCount>& slots) {
    std::array<std::string, kStyleIndexCount> names;
    for (size_t i = 0; i < kStyleIndexCount; ++i) {
      if (!slots[i]) return Fail(kFuseDuplicateStyles, __LINE__);
      names[i] = *slots[i];
    }
    // The base starts as the first name and is cut to what each further name shares with it, byte
    // by byte and not at word limits: "Foo-Bold" and "Foo-Book" give "Foo-Bo".
    std::string base = names[0];
    for (const std::string& name : names) {
      size_t n = 0;
      while (n < base.size() && n < name.size() && base[n] == name[n]) ++n;
      base.resize(n);
    }
    if (base.empty()) return Fail(kFuseNoCommonPrefix, __LINE__);
    // With one name for all styles, the string list holds just that name and every index byte
    // points at it; no suffix words or descriptors are needed.
    if (std::all_of(names.begin(), names.end(), [&](const std::string& n) { return n == names[0]; })) {
      for (size_t i = 0; i < kStyleIndexCount; ++i) Put8(table, kBaseNameIndex);
      Put16(table, 1);
      PutString(table, base);
      return true;
    }

    OwnedStringList words(NewStringList(&builder_));
    if (BuilderFailed(__LINE__)) return false;
    // A hyphen behind the base name becomes a word of its own, ahead of every other word.
    for (size_t i = kStyleIndexCount; i-- > 0;) {
      // Scanning from the last style backwards, the first name with a hyphen decides and the loop
      // ends there. A first hyphen inside the base adds no word, because the suffixes do not start
      // with it.
      const size_t hyphen = names[i].find('-');
      if (hyphen == std::string::npos) continue;
      if (hyphen >= base.size()) AppendPStringToList(words.get(), reinterpret_cast<const unsigned char*>("\001-"), 0, &builder_);
      break;
    }
    std::vector<std::vector<uint32_t>> descriptors;
    std::array<uint8_t, kStyleIndexCount> indexBytes{};
    for (size_t i = 0; i < kStyleIndexCount; ++i) {
      // A name met before takes the same index byte, so equal styles share one descriptor.
      const auto same = std::find(names.begin(), names.begin() + i, names[i]);
      if (same != names.begin() + i) {
        indexBytes[i] = indexBytes[size_t(same - names.begin())];
        continue;
      }
      if (names[i] == base) {
        indexBytes[i] = kBaseNameIndex;
        continue;
      }
      if (names[i].compare(0, base.size(), base) != 0) return Fail(kFuseNotBasePrefix, __LINE__);
      std::vector<uint32_t> wordNumbers;
      if (!SplitIntoWords(std::string_view(names[i]).substr(base.size()), words, wordNumbers)) return false;
      auto found = std::find(descriptors.begin(), descriptors.end(), wordNumbers);
      if (found == descriptors.end()) found = descriptors.insert(descriptors.end(), wordNumbers);
      // Strings count from 1 and the base is string 1, so the first descriptor is string 2. For
      // "Foo" and "Foo-Bold" the index bytes are 1 and 2.
      indexBytes[i] = uint8_t(found - descriptors.begin() + 2);
    }
    // The highest index byte is also the number of the last descriptor string, so the words are
    // numbered from last + 1.
    const uint32_t last = *std::max_element(indexBytes.begin(), indexBytes.end());
    const uint32_t wordCount = GetStringListCount(words.get(), &builder_);
    for (uint8_t b : indexBytes) Put8(table, b);
    // The base and the descriptors make up last strings, and the words follow. With "Foo" and
    // "Foo-Bold", last is 2 and the words are "-" and "Bold", so the count is 4.
    Put16(table, last + wordCount);
    PutString(table, base);
    for (const auto& descriptor : descriptors) {
      Put8(table, uint32_t(descriptor.size()));
      // A descriptor lists string numbers, not word numbers. In the same example, words 0 and 1
      // become strings 3 and 4, so the descriptor is the length 2 followed by 3 and 4.
      for (uint32_t number : descriptor) Put8(table, last + 1 + number);
    }
    for (uint32_t w = 0; w < wordCount; ++w) PutString(table, Word(words, w));
    return !BuilderFailed(__LINE__);
  }

  std::string Word(const OwnedStringList& words, uint32_t number) {
    char bytes[kMaxNameBytes + 1];
    const uint32_t length = GetIthString(words.get(), number, bytes, &builder_);
    return std::string(bytes, std::min<size_t>(length, kMaxNameBytes));
  }

  // At each point the first word of the list the rest begins with; when none, the whole rest
  // becomes a new word.
  bool SplitIntoWords(std::string_view suffix, const OwnedStringList& words, std::vector<uint32_t>& numbers) {
    // Each round removes at least one byte: words are added only from a non-empty rest, so no word
    // in the list is empty.
    while (!suffix.empty()) {
      const uint32_t count = GetStringListCount(words.get(), &builder_);
      uint32_t w = 0;
      std::string word;
      for (; w < count; ++w) {
        word = Word(words, w);
        // The first match is taken, not the longest, so the order in which words were added shapes
        // the result. This is why the hyphen is put in first.
        if (suffix.substr(0, word.size()) == word) break;
      }
      if (w == count) {
        // The list takes strings with a leading length byte. The rest is part of a name that
        // QuotedName has limited to kMaxNameBytes, so it fits in the buffer.
        unsigned char pascal[kMaxNameBytes + 1];
        pascal[0] = uint8_t(suffix.size());
        std::memcpy(pascal + 1, suffix.data(), suffix.size());
        AppendPStringToList(words.get(), pascal, 0, &builder_);
        word = std::string(suffix);
      }
      if (BuilderFailed(__LINE__)) return false;
      // For a new word, w equals the old count, which is the number the appended word now has.
      numbers.push_back(w);
      suffix.remove_prefix(word.size());
    }
    return true;
  }

  bool ParseWidthTable() {
    // The family header alone accepts such a range; it is refused only here, where the number of
    // widths depends on it.
    if (first_ > last_) {
      return Fail(kFuseLastCharacter, __LINE__,
                  "the last character, " + std::to_string(last_) + ", is below the first, " + std::to_string(first_) +
                      ": a width table needs first <= last");
    }
    OwnedBuffer table = NewBuffer();
    Put16(table, 0);
    uint32_t entries = 0, value = 0;
    while (Label("Widths for style:")) {
      if (entries == kMaxEntries) return Fail(kFuseWidthEntry, __LINE__);
      if (!Value(ValueKind::kStyle, kFuseWidthStyle, value)) return false;
      Put16(table, value);
      char label[32];
      // One width per character, both ends included: 0x20 to 0x7E gives 95 widths and an entry of
      // 2 + 190 + 4 = 196 bytes. The counter is 32 bits wide, so a last character of 0xFFFF still
      // ends the loop.
      for (uint32_t c = first_; c <= last_; ++c) {
        // The label is rebuilt for each character and must match exactly, so a missing or
        // misplaced line stops the parse at that line.
        std::snprintf(label, sizeof label, "Width of 0x%02X:", c);
        if (!Field(label, ValueKind::kHex16, kFuseWidthEntry, value)) return false;
        Put16(table, value);
      }
      if (!Field("Width of missing character:", ValueKind::kHex16, kFuseWidthEntry, value)) return false;
      Put16(table, value);
      Put16(table, 0);  // the word the dump does not show
      ++entries;
      if (BuilderFailed(__LINE__)) return false;
    }
    if (entries == 0) return Fail(kFuseWidthStyle, __LINE__);
    FTBSetOffsetShort(table.get(), 0, uint16_t(entries - 1), &builder_);
    if (BuilderFailed(__LINE__)) return false;
    widths_ = std::move(table);
    return true;
  }

  // Works like the width table, with a fixed set of box values per style. The count is written as
  // zero, then replaced by the number of entries minus one.
  bool ParseBoundingBoxTable() {
    OwnedBuffer table = NewBuffer();
    Put16(table, 0);
    uint32_t entries = 0, value = 0;
    while (Label("Bounding box for style:")) {
      if (entries == kMaxEntries) return Fail(kFuseBoxEntry, __LINE__);
      if (!Value(ValueKind::kStyle, kFuseBoxStyle, value)) return false;
      Put16(table, value);
      for (const char* label : kBoxLabels) {
        if (!Field(label, ValueKind::kHex16, kFuseBoxEntry, value)) return false;
        Put16(table, value);
      }
      ++entries;
    }
    if (entries == 0) return Fail(kFuseBoxStyle, __LINE__);
    FTBSetOffsetShort(table.get(), 0, uint16_t(entries - 1), &builder_);
    if (BuilderFailed(__LINE__)) return false;
    boxes_ = std::move(table);
    return true;
  }

  // A character code token ending in the separator: "0x41," or "0x41:".
  bool CodeWithSeparator(char separator, int32_t separatorCode, int32_t rangeCode, uint32_t& code) {
    std::string token;
    if (!RequiredToken(token, separatorCode)) return false;
    if (token.size() < 2 || token.back() != separator) return Fail(separatorCode, __LINE__, token);
    if (!Number(token.substr(0, token.size() - 1), ValueKind::kHex32, rangeCode, code)) return false;
    // Number applies no limit to this kind, so a code such as 0x141 gets through it and is refused
    // here. The result always fits the single byte in which callers store it.
    return code > 0xFF ? Fail(rangeCode, __LINE__, token) : true;
  }

  bool ParseKerningTable() {
    OwnedBuffer table = NewBuffer();
    Put16(table, 0);
    uint32_t entries = 0, value = 0;
    while (Label("Kerning data for style:")) {
      if (entries == kMaxEntries) return Fail(kFuseKerningPair, __LINE__);
      if (!Value(ValueKind::kStyle, kFuseKerningStyle, value)) return false;
      Put16(table, value);
      // The place of this style's pair count, which is known only after its pairs have been read.
      const uint32_t pairsAt = Length(table);
      Put16(table, 0);
      uint32_t pairs = 0;
      while (Label("Kerning for")) {
        uint32_t first = 0, second = 0;
        // The pair count is stored as it is, not minus one, so the limit is the largest unsigned
        // word.
        if (pairs == kMaxPairs) return Fail(kFuseKerningPair, __LINE__);
        if (!CodeWithSeparator(',', kFuseKerningFirst, kFuseKerningFirst, first)) return false;
        // Only the first code carries a separator; the second stands alone before "pair:".
        if (!Value(ValueKind::kHex32, kFuseKerningPair, second)) return false;
        if (second > 0xFF) return Fail(kFuseKerningSecond, __LINE__);
        if (!Field("pair:", ValueKind::kHex16, kFuseKerningPair, value)) return false;
        Put8(table, first);
        Put8(table, second);
        Put16(table, value);
        ++pairs;
      }
      FTBSetOffsetShort(table.get(), pairsAt, uint16_t(pairs), &builder_);
      ++entries;
      if (BuilderFailed(__LINE__)) return false;
    }
    if (entries == 0) return Fail(kFuseKerningStyle, __LINE__);
    FTBSetOffsetShort(table.get(), 0, uint16_t(entries - 1), &builder_);
    if (BuilderFailed(__LINE__)) return false;
    kerning_ = std::move(table);
    return true;
  }

  bool ParseReencodingTable() {
    OwnedBuffer table = NewBuffer();
    Put16(table, 0);
    uint32_t entries = 0;
    while (Label("Name for character code")) {
      uint32_t code = 0;
      std::string name;
      if (entries == 0xFFFF) return Fail(kFuseEncodingCode, __LINE__);
      if (!CodeWithSeparator(':', kFuseEncodingCode, kFuseKerningFirst, code) ||
          !QuotedName(kFuseEncodingQuotes, true, name)) {
        return false;
      }
      Put8(table, code);
      PutString(table, name);
      ++entries;
    }
    // This count is stored as it is, unlike the tables whose count is the number of entries minus
    // one.
    FTBSetOffsetShort(table.get(), 0, uint16_t(entries), &builder_);
    if (BuilderFailed(__LINE__)) return false;
    reencoding_ = std::move(table);
    return true;
  }

  // ---- assembling ----

  void Append(const OwnedBuffer& to, const OwnedBuffer& from) { FTBAppendFTBHandle(to.get(), from.get(), &builder_); }
  void SetLong(const OwnedBuffer& b, uint32_t offset, uint32_t v) { FTBSetOffsetLong(b.get(), offset, v, &builder_); }

  // Joins the section buffers in a fixed order, whatever order the dump had. The association table
  // is required, and the reencoding table needs the style mapping table, which holds its offset.
  bool BuildFamilyResource(std::vector<uint8_t>& resource) {
    if (!association_) return Fail(kFuseNoAssociation, __LINE__);
    if (reencoding_ && !styles_) return Fail(kFuseEncodingWithoutStyles, __LINE__);
    OwnedBuffer whole = NewBuffer();
    Append(whole, header_);
    Append(whole, association_);
    // No header field points at the boxes. They must directly follow the association table, behind
    // the small offset table written here.
    if (boxes_) {
      Put16(whole, 0);
      Put32(whole, kBoxTableOffset);
      Append(whole, boxes_);
    }
    if (styles_) {
      const uint32_t start = Length(whole);
      SetLong(whole, kStyleOffsetField, start);
      Append(whole, styles_);
      if (reencoding_) {
        // This offset counts from the start of the style mapping table, not of the resource. Since
        // that table has just been appended, the difference is its length.
        SetLong(whole, start + kReencodingOffsetField, Length(whole) - start);
        Append(whole, reencoding_);
      }
      // Strings can leave these tables with an odd length. The other sections are made of whole
      // words or byte pairs, so this is the only place where padding is needed.
      if (Length(whole) % 2 != 0) Put8(whole, 0);
    }
    if (widths_) {
      SetLong(whole, kWidthOffsetField, Length(whole));
      Append(whole, widths_);
    }
    if (kerning_) {
      SetLong(whole, kKerningOffsetField, Length(whole));
      Append(whole, kerning_);
    }
    if (BuilderFailed(__LINE__)) return false;
    USNBlock framework;
    ClearUSN(&framework);
    // release() gives up the buffer as it is passed on, so the deleter does not dispose of it
    // after the conversion.
    kolm::OwnedHandle handle(FTBConvertToHandle(whole.release(), &framework));
    if (framework.code != 0 || !handle) return Fail(kFuseFramework, __LINE__);
    const kolm::ByteView bytes = kolm::HandleBytes(handle.get());
    // The bytes are copied while the handle is still owned; the view is no longer valid once the
    // function returns.
    resource.assign(bytes.data(), bytes.data() + bytes.size());
    return true;
  }

  char* cursor_;
  const char* start_;
  const std::string& text_;
  const std::vector<uint32_t>& lines_;
  USNBlock* usn_;
  USNBlock builder_;  // the table builder's and string lists' status
  uint32_t first_ = 0, last_ = 0;
  // A null buffer means that the section did not occur in the dump, which is how
  // BuildFamilyResource decides what to leave out.
  OwnedBuffer header_, association_, styles_, reencoding_, boxes_, widths_, kerning_;
};

}  // namespace

DumpText PrepareDumpText(std::string_view written) {
  DumpText dump;
  dump.text = written;
  // Each byte's line; CR LF is one line end.
  uint32_t line = 1;
  for (size_t i = 0; i < written.size(); ++i) {
    dump.lines.push_back(line);
    const char c = written[i];
    // For "a", CR, LF, "b" the lines are 1, 1, 1, 2: the CR does not count because an LF follows.
    // A CR alone, or one at the very end, does.
    if (c == '\n' || (c == '\r' && (i + 1 == written.size() || written[i + 1] != '\n'))) ++line;
  }
  // The end of the text stands on the file's last line.
  const uint32_t last = dump.lines.empty() ? 1 : dump.lines.back();
  // The filter shortens the text in place and moves the line numbers along with it, so an error
  // still names the line of the file as it was written.
  const size_t kept = PRSFilterText(dump.text.data(), dump.text.size(), 1, 1, dump.lines.data());
  dump.text.resize(kept);
  dump.lines.resize(kept);
  // One entry for the end of the text, so that the parser can report a line when the dump stops
  // too soon.
  dump.lines.push_back(last);
  return dump;
}

bool ReadFamilyDumpFile(const KolmFSSpec* file, DumpText& dump, USNBlock* usn) {
  std::ifstream in(file->path, std::ios::binary);
  std::ostringstream written;
  if (in) written << in.rdbuf();
  // Below this size the 32-bit line counter cannot wrap. An empty file is not an error here; the
  // header parser reports that it holds no text.
  if (!in || in.bad() || written.view().size() >= UINT32_MAX) {
    kolm::tools::SetError(usn, kFuseFileIO, kSourceFile, __LINE__);
    return false;
  }
  dump = PrepareDumpText(written.view());
  return true;
}

bool ParseFamilyDump(DumpText& dump, std::vector<uint8_t>& resource, USNBlock* usn) {
  // Cleared first, so a failed parse leaves the resource empty instead of holding old bytes.
  resource.clear();
  return DumpParser(dump, usn).Parse(resource);
}

void KeepUnshownWidthWords(std::vector<uint8_t>& resource, kolm::ByteView replaced) {
  const kolm::ByteView made(resource.data(), resource.size());
  uint32_t madeOffset = 0, replacedOffset = 0;
  WidthEntries madeEntries, replacedEntries;
  // Without a readable width table on both sides there is nothing to carry over, and the resource
  // stays as it was made.
  if (!made.U32(kWidthOffsetField, madeOffset) || madeOffset == 0 ||
      !replaced.U32(kWidthOffsetField, replacedOffset) || replacedOffset == 0 ||
      !FindWidthEntries(made, madeOffset, madeEntries) ||
      !FindWidthEntries(replaced, replacedOffset, replacedEntries)) {
    return;
  }
  // The replaced entries of each style in their order, and how many of them have given their word.
  std::map<uint16_t, std::pair<std::vector<size_t>, size_t>> byStyle;
  for (const size_t start : replacedEntries.starts) {
    uint16_t style = 0;
    if (replaced.U16(start, style)) byStyle[style].first.push_back(start);
  }
  for (const size_t start : madeEntries.starts) {
    uint16_t style = 0;
    if (!made.U16(start, style)) continue;
    const auto found = byStyle.find(style);
    if (found == byStyle.end()) continue;
    // The first new entry of a style takes the word of the first old entry of that style, the
    // second takes that of the second, and so on. New entries without a partner keep their zero.
    auto& [starts, used] = found->second;
    // The word is the last two bytes of an entry. Each side uses its own entry size, as the
    // character ranges of the two resources may differ.
    const size_t word = start + madeEntries.size - 2;
    if (used < starts.size() && replaced.Bytes(starts[used] + replacedEntries.size - 2, &resource[word], 2))
      ++used;
  }
}

int16_t FamilyIDOf(const std::vector<uint8_t>& resource) {
  int16_t id = 0;
  // The ID is read as a signed word, so a dump's 65535 comes back as -1. A resource too short to
  // hold the field gives 0.
  return kolm::ByteView(resource.data(), resource.size()).S16(kFamilyIDOffset, id) ? id : 0;
}

}  // namespace kolmfamily
