// Building 'post' tables: from glyph-names files and numbered-names files, appending the names of
// new glyphs, canonical names through the 'TRAN' name-translation resource, and storing a table
// that uses only standard names in the shorter formats 1.0 and 2.5.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "GlyphoraPOSTInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmPOSTBuild.h"
#include "KolmTags.h"
#include "Parser/ParserCommon.h"
#include "ResourceFork.h"

KOLM_SOURCE_FILE("Sources/GlyphoraPOSTBuild");

namespace kolm::post {
namespace {
constexpr int16_t kTranslationID = 128;
constexpr size_t kHeader = 32;
constexpr uint32_t kStandardCount = 258;
constexpr size_t kLongestName = 255;
constexpr uint32_t kHighestGlyphNumber = 65534;
constexpr char kPost4Prefix[] = "post4_";
constexpr char kNotdef[] = ".notdef";

using Names = std::vector<std::string>;
using Header = std::array<uint8_t, kHeader>;


bool Fail(USNBlock* usn, int32_t code, std::string_view extra = {}) {
  KOLM_FAIL_EXTRA(usn, code, extra.substr(0, kLongestName));
  return false;
}

// A tokenizer failure, moved into the framework's domain.
bool TokenizerFailed(USNBlock* usn) {
  KolmConvertPRSError(usn);
  kolm::Report(usn);
  return false;
}

bool HasPost4Prefix(const std::string& name) { return name.rfind(kPost4Prefix, 0) == 0; }

// The text after the prefix as an unsigned hexadecimal number, cut to 16 bits.
uint16_t Post4Code(const std::string& name) {
  return uint16_t(std::strtoul(name.c_str() + std::strlen(kPost4Prefix), nullptr, 16) & 0xFFFF);
}

// ---- reading the names files ----

// Hands each line that holds more than blanks, tabs and '-' to use, in order.
template <typename Use>
bool ForEachLine(const KolmFSSpec* file, uint8_t filterComments, Use use, USNBlock* usn) {
  char* text = PRSReadFileIntoBuffer(file, filterComments, 0, usn);
  if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
  kolm::OwnedPtrOf<char> textOwner(text);
  char* cursor = text;
  while (true) {
    char* line = PRSGetALine(&cursor, 1, usn);
    if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
    if (!line) return true;
    kolm::OwnedPtrOf<char> lineOwner(line);
    if (!use(line)) return false;
  }
}

bool NextToken(char** cursor, std::string& token, USNBlock* usn) {
  char buffer[kPRSTokenSize];
  PRSGetToken(cursor, buffer, 0, usn);
  if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
  token = buffer;
  return true;
}

// ParsePSNames: the first token of every line.
bool ParsePSNames(const KolmFSSpec* file, Names& names, USNBlock* usn) {
  return ForEachLine(
      file, 1,
      [&](char* line) {
        std::string name;
        if (!NextToken(&line, name, usn)) return false;
        names.push_back(std::move(name));
        return true;
      },
      usn);
}

struct NumberedName {
  uint16_t number;
  std::string name;
};

// ConvertMergeFTBs: one name per glyph number from 0 to the highest, ".notdef" where no line
// gives one; of lines with the same number, the first one's name is taken.
Names MergeNumberedNames(std::vector<NumberedName> lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const NumberedName& a, const NumberedName& b) { return a.number < b.number; });
  uint32_t count = lines.empty() ? 1 : uint32_t(lines.back().number) + 1;
  Names names(count, kNotdef);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) names[it->number] = it->name;
  return names;
}

// ParseItl5Names: a name and its decimal glyph number on each line.
bool ParseItl5Names(const KolmFSSpec* file, Names& names, USNBlock* usn) {
  std::vector<NumberedName> lines;
  bool read = ForEachLine(
      file, 0,
      [&](char* line) {
        std::string name, number;
        if (!NextToken(&line, name, usn) || !NextToken(&line, number, usn)) return false;
        if (number.empty()) return Fail(usn, kErrEmptyItl5Line, name);
        int32_t value = PRSConvertNumber(number.c_str(), usn);
        if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
        // Numbers beyond the last glyph index would wrap when taken as 16-bit values.
        if (value < 0 || uint32_t(value) > kHighestGlyphNumber) return Fail(usn, kErrGlyphCodeTooLarge, number);
        lines.push_back({uint16_t(value), std::move(name)});
        return true;
      },
      usn);
  if (!read) return false;
  names = MergeNumberedNames(std::move(lines));
  return true;
}

// ---- building tables ----

// The first 32 bytes of the font's 'post' with the version replaced; the default header when the
// font has none, unless a 'post' is required. index receives the table's index (0 for none).
bool ReadHeader(KmemHandle font, uint32_t version, bool requirePost, Header& header,
                uint32_t& index, USNBlock* usn) {
  header.fill(0);
  index = 0;
  uint32_t delivered =
      KolmFindFontTableParts(font, kolm::tag::post, 0, kHeader, header.data(), &index, usn);
  if (KOLM_FAILED(usn)) return false;
  if (delivered == 0 && !requirePost) {
    StoreU16(header.data() + 8, uint16_t(int16_t(-85)));  // underlinePosition
    StoreU16(header.data() + 10, 42);                     // underlineThickness
  } else if (delivered < kHeader) {
    return Fail(usn, kErrNotPostFormat2);
  }
  StoreU32(header.data(), version);
  return true;
}

uint8_t StoreTable(KmemHandle font, uint32_t index, const std::vector<uint8_t>& table,
                   USNBlock* usn) {
  return KolmSetFontTable(font, index, kolm::tag::post, uint32_t(table.size()), table.data(),
                          nullptr, usn);
}

void AppendU16(std::vector<uint8_t>& table, uint16_t value) {
  table.push_back(uint8_t(value >> 8));
  table.push_back(uint8_t(value));
}

bool AppendString(std::vector<uint8_t>& table, const std::string& name, USNBlock* usn) {
  // The length is one byte.
  if (name.size() > kLongestName) return Fail(usn, kErrStringTooLong, name);
  table.push_back(uint8_t(name.size()));
  table.insert(table.end(), name.begin(), name.end());
  return true;
}

// Format 2.0: standard names by their index, every other name as a string of its own.
bool BuildPost2(const Header& header, const Names& names, std::vector<uint8_t>& table,
                USNBlock* usn) {
  table.assign(header.begin(), header.end());
  AppendU16(table, uint16_t(names.size()));
  std::vector<uint8_t> strings;
  uint32_t custom = 0;
  for (const std::string& name : names) {
    int16_t standard = KolmStandard258NameToIndex(name.c_str(), usn);
    if (KOLM_FAILED(usn)) return false;
    if (standard >= 0) {
      AppendU16(table, uint16_t(standard));
      continue;
    }
    if (kStandardCount + custom > 0xFFFF) return Fail(usn, kErrArrayBounds, name);
    AppendU16(table, uint16_t(kStandardCount + custom++));
    if (!AppendString(strings, name, usn)) return false;
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return true;
}

// MakePostTable: a format 2.0 table over the font's 'post', or a new one.
uint8_t MakePostTable(KmemHandle font, const Names& names, USNBlock* usn) {
  Header header;
  uint32_t index = 0;
  std::vector<uint8_t> table;
  if (names.size() > 0xFFFF) {
    Fail(usn, kErrPostGlyphCountMismatch);
    return 0;
  }
  if (!ReadHeader(font, kVersion2, false, header, index, usn) ||
      !BuildPost2(header, names, table, usn))
    return 0;
  return StoreTable(font, index, table, usn);
}

// MakePost4Table: the header and one code per name with the "post4_" prefix.
uint8_t MakePost4Table(KmemHandle font, const Names& names, USNBlock* usn) {
  Header header;
  uint32_t index = 0;
  if (!ReadHeader(font, kVersion4, false, header, index, usn)) return 0;
  std::vector<uint8_t> table(header.begin(), header.end());
  for (const std::string& name : names)
    if (HasPost4Prefix(name)) AppendU16(table, Post4Code(name));
  return StoreTable(font, index, table, usn);
}

// ---- appending names ----

// The length-prefixed strings behind the index array; false when one runs past the table.
bool CountPost2Strings(ByteView table, size_t start, uint32_t& count) {
  count = 0;
  for (size_t position = start; position < table.size(); ++count) {
    uint8_t length = table.data()[position];
    if (!table.Has(position + 1, length)) return false;
    position += 1 + size_t(length);
  }
  return true;
}

uint8_t AppendFormat2(KmemHandle font, const Names& names, ByteView table, USNBlock* usn) {
  uint16_t glyphs = 0;
  uint32_t strings = 0;
  size_t indexEnd = 0;
  if (table.U16(kHeader, glyphs)) indexEnd = kHeader + 2 + 2 * size_t(glyphs);
  if (indexEnd == 0 || !table.Has(0, indexEnd) || !CountPost2Strings(table, indexEnd, strings)) {
    Fail(usn, kErrBadPost);
    return 0;
  }
  if (size_t(glyphs) + names.size() > 0xFFFF) {
    Fail(usn, kErrBadGlyphIndex);
    return 0;
  }
  if (kStandardCount + strings + names.size() - 1 > 0xFFFF) {
    Fail(usn, kErrArrayBounds);
    return 0;
  }
  std::vector<uint8_t> out(table.data(), table.data() + indexEnd);
  StoreU16(out.data() + kHeader, uint16_t(glyphs + names.size()));
  for (size_t i = 0; i < names.size(); ++i) AppendU16(out, uint16_t(kStandardCount + strings + i));
  out.insert(out.end(), table.data() + indexEnd, table.data() + table.size());
  for (const std::string& name : names)
    if (!AppendString(out, name, usn)) return 0;
  return StoreTable(font, 0, out, usn);
}

uint8_t AppendFormat4(KmemHandle font, const Names& names, ByteView table, USNBlock* usn) {
  std::vector<uint8_t> out(table.data(), table.data() + table.size());
  for (const std::string& name : names)
    if (HasPost4Prefix(name)) AppendU16(out, Post4Code(name));
  return StoreTable(font, 0, out, usn);
}

// ---- canonical names ----

// The 'TRAN' resource: n source names and n canonical names, each w bytes and a zero byte.
class Translations {
 public:
  // False for a resource too short for its counts or with names wider than a name buffer.
  bool Read(ByteView resource) {
    if (!resource.U32(0, count_) || !resource.U32(4, width_)) return false;
    if (width_ == 0 || width_ > kLongestName) return false;
    uint64_t needed = 8 + 2 * uint64_t(count_) * (width_ + 1);
    if (needed > resource.size()) return false;
    data_ = resource;
    return true;
  }

  // CanonicalizeName: the whole name must match a source name; names wider than the field never
  // do, so that a long name is not taken for another that shares its start.
  bool Canonicalize(std::string& name) const {
    if (name.size() > width_) return false;
    std::string key = name + std::string(width_ - name.size(), ' ');
    uint32_t low = 0, high = count_;
    while (low < high) {
      uint32_t middle = low + (high - low) / 2;
      int order = key.compare(Entry(middle));
      if (order == 0) {
        std::string_view canonical = Entry(count_ + middle);
        name = std::string(canonical.substr(0, canonical.find(' ')));
        return true;
      }
      if (order < 0) high = middle;
      else low = middle + 1;
    }
    return false;
  }

 private:
  // Entry k of the 2n fields, up to its zero byte.
  std::string_view Entry(uint32_t k) const {
    const char* field =
        reinterpret_cast<const char*>(data_.data()) + 8 + size_t(k) * (size_t(width_) + 1);
    return std::string_view(field, strnlen(field, width_ + 1));
  }

  uint32_t count_ = 0, width_ = 0;
  ByteView data_;
};

bool FindTranslations(Translations& translations, USNBlock* usn) {
  platform::ResourceFile* file = platform::ResourceFile::Find(platform::CurrentResourceFile());
  const platform::Resource* resource = file ? file->Get(kolm::tag::TRAN, kTranslationID) : nullptr;
  if (!resource || !translations.Read(ByteView(resource->data.data(), resource->data.size())))
    return Fail(usn, kErrMissingResource);
  return true;
}

// NormalizePSNames: every glyph's canonical name; a new table when any name was translated.
uint8_t NormalizePSNames(KmemHandle font, PostTable post, const Translations& translations,
                         USNBlock* usn) {
  uint16_t glyphs = 0;
  if (!PostView(post).U16(kHeader, glyphs)) {
    Fail(usn, kErrBadPost);
    return 0;
  }
  Names names;
  bool translated = false;
  for (uint32_t g = 0; g < glyphs; ++g) {
    char name[kPRSTokenSize] = "";
    KolmFindPSGlyphNameFromTable(post, uint16_t(g), name, usn);
    if (KOLM_FAILED(usn)) return 0;
    std::string text = name;
    translated |= translations.Canonicalize(text);
    names.push_back(std::move(text));
  }
  return translated ? MakePostTable(font, names, usn) : 0;
}

// ---- shortening ----

// The shorter table for a 2.0 table that names only standard glyphs; empty when there is none.
std::vector<uint8_t> ShortenedTable(ByteView table, uint16_t glyphs) {
  if (glyphs > kStandardCount) return {};
  std::vector<int32_t> deltas(glyphs);
  bool identity = glyphs == kStandardCount;
  for (uint16_t g = 0; g < glyphs; ++g) {
    uint16_t index = LoadU16(table.data() + kHeader + 2 + 2 * size_t(g));
    if (index >= kStandardCount) return {};
    deltas[g] = int32_t(index) - int32_t(g);
    identity = identity && deltas[g] == 0;
  }
  std::vector<uint8_t> out(table.data(), table.data() + kHeader);
  if (identity) {
    StoreU32(out.data(), kVersion1);
    return out;
  }
  if (std::any_of(deltas.begin(), deltas.end(), [](int32_t d) { return d < -128 || d > 127; }))
    return {};
  StoreU32(out.data(), kVersion25);
  AppendU16(out, glyphs);
  for (int32_t d : deltas) out.push_back(uint8_t(int8_t(d)));
  return out;
}

}  // namespace
}  // namespace kolm::post

using namespace kolm::post;
using kolm::ByteView;

extern "C" {

uint8_t KolmMakePostTable(KmemHandle font, const KolmFSSpec* namesFile, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  Names names;
  if (KOLM_FAILED(usn) || !ParsePSNames(namesFile, names, usn)) return 0;
  if (names.size() != glyphs) {
    Fail(usn, kErrPostGlyphCountMismatch);
    return 0;
  }
  if (!names.empty() && HasPost4Prefix(names.front())) return MakePost4Table(font, names, usn);
  return MakePostTable(font, names, usn);
}

uint8_t KolmMakeItl5PostTable(KmemHandle font, const KolmFSSpec* namesFile, uint32_t* glyphCount,
                              USNBlock* usn) {
  if (glyphCount) *glyphCount = 0;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  Names names;
  if (!ParseItl5Names(namesFile, names, usn)) return 0;
  Header header;
  uint32_t index = 0;
  if (!ReadHeader(font, kVersion2, true, header, index, usn)) return 0;
  // A table naming another number of glyphs than the font has would be refused by every reader.
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (names.size() != glyphs) {
    Fail(usn, kErrPostGlyphCountMismatch);
    return 0;
  }
  std::vector<uint8_t> table;
  if (!BuildPost2(header, names, table, usn)) return 0;
  uint8_t changed = StoreTable(font, index, table, usn);
  if (changed && glyphCount) *glyphCount = uint32_t(names.size());
  return changed;
}

uint8_t KolmAppendPostNames(KmemHandle font, uint32_t nameCount, const char* names,
                            USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  Names newNames;
  for (const char* p = names; newNames.size() < nameCount; p += std::strlen(p) + 1) {
    newNames.emplace_back(p);
    // Refused before anything is stored: a longer name does not fit its length byte.
    if (newNames.back().size() > kLongestName) {
      Fail(usn, kErrStringTooLong, newNames.back());
      return 0;
    }
  }
  uint32_t length = 0;
  PostTable post = KolmGetFontTableHandle(font, kolm::tag::post, &length, usn);
  if (KOLM_FAILED(usn)) return 0;
  kolm::OwnedHandle owner(post);
  if (!post) {
    Fail(usn, kErrNoPostNoMap);
    return 0;
  }
  uint32_t version = 0;
  if (!PostView(post).U32(0, version)) return 0;  // no version, so none this call converts
  uint8_t changed = 0;
  if (version == kVersion1) changed = Convert1To2(font, post, 1, usn);
  else if (version == kVersion25) changed = Convert25To2(font, post, 1, usn);
  else if (version != kVersion2 && version != kVersion4) return 0;
  if (KOLM_FAILED(usn)) return 0;
  ByteView table = PostView(post);
  changed |= version == kVersion4 ? AppendFormat4(font, newNames, table, usn)
                                  : AppendFormat2(font, newNames, table, usn);
  return KOLM_FAILED(usn) ? 0 : changed;
}

uint8_t KolmNormalizePostTable(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t length = 0;
  PostTable post = KolmGetFontTableHandle(font, kolm::tag::post, &length, usn);
  if (KOLM_FAILED(usn)) return 0;
  kolm::OwnedHandle owner(post);
  uint32_t version = 0;
  if (!post || !PostView(post).U32(0, version)) {
    Fail(usn, kErrNotPostFormat2);
    return 0;
  }
  uint8_t changed = 0;
  if (version == kVersion1) changed = Convert1To2(font, post, 1, usn);
  else if (version == kVersion25) changed = Convert25To2(font, post, 1, usn);
  else if (version == kVersion4) return 0;
  else if (version != kVersion2) {
    Fail(usn, kErrNotPostFormat2);
    return 0;
  }
  Translations translations;
  if (KOLM_FAILED(usn) || !FindTranslations(translations, usn)) return 0;
  changed |= NormalizePSNames(font, post, translations, usn);
  return KOLM_FAILED(usn) ? 0 : changed;
}

uint8_t KolmOptimizePOSTTable(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t length = 0;
  KmemPtr post = KolmGetFontTablePtr(font, kolm::tag::post, &length, usn);
  if (KOLM_FAILED(usn)) return 0;
  kolm::OwnedPtr owner(post);
  if (!post) {
    Fail(usn, kErrNoPostNoMap);
    return 0;
  }
  ByteView table(post, length);
  uint32_t version = 0;
  if (!table.U32(0, version) || version != kVersion2) return 0;
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return 0;
  uint16_t stored = 0;
  if (length < 2 * uint64_t(glyphs) + 34 || !table.U16(kHeader, stored) || stored != glyphs) {
    Fail(usn, kErrBadPost);
    return 0;
  }
  std::vector<uint8_t> shorter = ShortenedTable(table, uint16_t(glyphs));
  if (shorter.empty()) return 0;
  return StoreTable(font, 0, shorter, usn);
}

}  // extern "C"
