// The Unicode character-name database: UnicodeData.txt parsed once into a name cache and a
// property cache in the user's cache folder, and the names of Unicode scalars, by rule where the
// standard gives one and from the database otherwise.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlyphoraUnicodeNameInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmDatabaseInternal.h"
#include "KolmPROP.h"
#include "KolmReader.h"
#include "KolmUnicodeName.h"
#include "PlatformPaths.h"

// The database's routines report under the source of the framework's databases.
KOLM_SOURCE_FILE("Sources/GlyphoraUnicodeName");

namespace kolm::unicodenames {
namespace {

constexpr uint32_t kScalarLimit = 0x110000;
constexpr size_t kRecordSize = 8;
constexpr size_t kPropertyCacheSize = size_t(kScalarLimit) * kRecordSize;
// A cache this short is treated as missing, as the glyph-name database treats its own.
constexpr size_t kMinimumCacheSize = 69;
constexpr char kCJKPrefix[] = "CJK UNIFIED IDEOGRAPH-";

// gUnicodeNames and gUnicodeBaseProperties: read in place from the mapped caches, or held as
// this run parsed them. The names and the kPropertyCacheSize bytes of records were checked to
// agree when they were taken.
struct UnicodeDatabase {
  database::MappedFile nameCache, propertyCache;
  std::string parsedNames;
  std::vector<uint8_t> parsedProperties;
  std::string_view names;  // empty when not loaded
  const uint8_t* properties = nullptr;
  bool loaded() const { return !names.empty(); }
};

UnicodeDatabase& Database() {
  static UnicodeDatabase database;
  return database;
}

void Progress(USNBlock* usn, const char* text) {
  if (usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text, uint32_t(std::strlen(text)), usn);
}

// The caller has checked that the records are complete.
uint32_t NameOffset(const uint8_t* properties, uint32_t scalar) {
  return LoadU32(properties + size_t(scalar) * kRecordSize + 4);
}

// ---- parsing UnicodeData.txt ----

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t semicolon = line.find(';', start);
    fields.push_back(line.substr(start, semicolon - start));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  return fields;
}

// False for anything but one to six hexadecimal digits.
bool ParseCodePoint(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
  }
  return true;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

class UnicodeDataParser {
 public:
  UnicodeDataParser() : names_(1, '\0'), properties_(kPropertyCacheSize, 0) {}

  void Parse(std::string_view text) {
    size_t position = 0;
    while (position < text.size()) {
      size_t end = text.find_first_of("\r\n", position);
      if (end == std::string_view::npos) end = text.size();
      UseLine(text.substr(position, end - position));
      position = end + 1;
    }
  }

  std::string& names() { return names_; }
  std::vector<uint8_t>& properties() { return properties_; }

 private:
  void UseLine(std::string_view line) {
    if (line.empty() || !std::isxdigit(static_cast<unsigned char>(line[0]))) return;
    std::vector<std::string_view> fields = SplitFields(line);
    uint32_t scalar = 0;
    // Lines beyond the last scalar have no record to go into.
    if (!ParseCodePoint(fields[0], scalar) || scalar >= kScalarLimit) return;
    std::string_view name = fields.size() > 1 ? fields[1] : std::string_view();
    name = name.substr(0, name.find('\0'));
    std::string_view category = fields.size() > 2 ? fields[2] : std::string_view();
    std::string bidi(fields.size() > 4 ? fields[4] : std::string_view());
    uint16_t bidiClass = KolmPropUnicodeTagToDirectionality(bidi.c_str());
    uint16_t categoryCode = uint16_t((category.size() > 0 ? uint8_t(category[0]) << 8 : 0) |
                                     (category.size() > 1 ? uint8_t(category[1]) : 0));
    uint32_t offset = 0;
    if (!name.empty() && name[0] == '<' && name != "<control>") {
      offset = RangeMarker(name, scalar, bidiClass, categoryCode);
    } else {
      offset = AppendName(name);
    }
    SetRecord(scalar, bidiClass, categoryCode, offset);
  }

  // Ideographs added after the algorithmic ranges come as "<CJK Ideograph..., First>" and
  // "<..., Last>" lines; every scalar from the first to the last points at the shared name
  // prefix, to which the lookup adds the scalar's digits. Returns the name offset of the marker
  // line itself: 0 for other range markers, which are no names.
  uint32_t RangeMarker(std::string_view name, uint32_t scalar, uint16_t bidiClass,
                       uint16_t categoryCode) {
    bool cjk = name.rfind("<CJK Ideograph", 0) == 0;
    if (cjk && EndsWith(name, ", First>")) {
      rangeFirst_ = scalar;
      return 0;
    }
    uint32_t offset = 0;
    if (cjk && EndsWith(name, ", Last>") && rangeFirst_ && *rangeFirst_ <= scalar) {
      if (cjkOffset_ == 0) cjkOffset_ = AppendName(kCJKPrefix);
      for (uint32_t s = *rangeFirst_; s < scalar; ++s)
        SetRecord(s, bidiClass, categoryCode, cjkOffset_);
      offset = cjkOffset_;
    }
    rangeFirst_.reset();
    return offset;
  }

  uint32_t AppendName(std::string_view name) {
    uint32_t offset = uint32_t(names_.size());
    names_.append(name);
    names_.push_back('\0');
    return offset;
  }

  void SetRecord(uint32_t scalar, uint16_t bidiClass, uint16_t categoryCode, uint32_t offset) {
    uint8_t* record = properties_.data() + size_t(scalar) * kRecordSize;
    StoreU16(record, bidiClass);
    StoreU16(record + 2, categoryCode);
    StoreU32(record + 4, offset);
  }

  std::string names_;
  std::vector<uint8_t> properties_;
  std::optional<uint32_t> rangeFirst_;
  uint32_t cjkOffset_ = 0;
};

// ---- the caches ----

// A name cache starts with its empty name and ends with a terminator; every record's offset
// must fall inside it.
bool CachesAgree(std::string_view names, const uint8_t* properties, size_t propertiesSize) {
  if (propertiesSize != kPropertyCacheSize || names.empty() || names.front() != '\0' ||
      names.back() != '\0')
    return false;
  for (uint32_t s = 0; s < kScalarLimit; ++s)
    if (NameOffset(properties, s) >= names.size()) return false;
  return true;
}

bool ReadCaches(const std::string& nameCache, const std::string& propertyCache,
                UnicodeDatabase& database) {
  if (!database.nameCache.Map(nameCache) || !database.propertyCache.Map(propertyCache) ||
      !CachesAgree(database.nameCache.text(), database.propertyCache.data(),
                   database.propertyCache.size())) {
    database.nameCache.Unmap();
    database.propertyCache.Unmap();
    return false;
  }
  database.names = database.nameCache.text();
  database.properties = database.propertyCache.data();
  return true;
}

bool CacheUnicodeDatabases(const std::string& source, const std::string& nameCache,
                           const std::string& propertyCache, UnicodeDatabase& database,
                           USNBlock* usn) {
  database::MappedFile text;
  if (!text.Map(source)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  UnicodeDataParser parser;
  parser.Parse(text.text());
  // Each cache is written beside and renamed into place, so no reader sees half of one.
  if (!platform::WriteFileAtomically(nameCache, parser.names().data(), parser.names().size()) ||
      !platform::WriteFileAtomically(propertyCache, parser.properties().data(),
                                     parser.properties().size())) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  database.parsedNames = std::move(parser.names());
  database.parsedProperties = std::move(parser.properties());
  database.names = database.parsedNames;
  database.properties = database.parsedProperties.data();
  return true;
}

bool LoadUnicodeDatabases(USNBlock* usn) {
  UnicodeDatabase& database = Database();
  if (database.loaded()) return true;
  KOLM_CHECKPOINT(usn);
  std::string source, nameCache, propertyCache;
  if (!database::ResourcePath("UnicodeData.txt", source, usn) ||
      !database::CachePath("CharNameDatabase", nameCache, usn) ||
      !database::CachePath("CharPropertyDatabase", propertyCache, usn))
    return false;
  struct timespec sourceTime;
  int parseNames = database::ParseAndCache(source, nameCache, kMinimumCacheSize, &sourceTime, usn);
  if (parseNames < 0) return false;
  int parseProperties =
      database::ParseAndCache(source, propertyCache, kMinimumCacheSize, &sourceTime, usn);
  if (parseProperties < 0) return false;
  // A cache that cannot be read, has the wrong length or points outside the names is stale and
  // rebuilt, rather than failing on every run.
  if (parseNames == 0 && parseProperties == 0 && ReadCaches(nameCache, propertyCache, database))
    return true;
  Progress(usn, "Loading and caching the Unicode database...");
  if (!CacheUnicodeDatabases(source, nameCache, propertyCache, database, usn)) {
    UnloadUnicodeDatabases();
    return false;
  }
  database::StampCache(nameCache, sourceTime);
  database::StampCache(propertyCache, sourceTime);
  Progress(usn, "done!");
  return true;
}

// ---- names ----

std::string Format(const char* format, uint32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, format, unsigned(value));
  return text;
}

std::string IdeographName(uint32_t scalar) {
  return Format(scalar <= 0xFFFF ? "CJK UNIFIED IDEOGRAPH-%04X" : "CJK UNIFIED IDEOGRAPH-%05X",
                scalar);
}

std::string HangulSyllableName(uint32_t scalar) {
  uint32_t index = scalar - 0xAC00;
  return std::string("HANGUL SYLLABLE ") + gJamoLShortNames[index / 588] +
         gJamoVShortNames[(index % 588) / 28] + gJamoTShortNames[index % 28];
}

// The names that need no database; false when the scalar has none.
bool AlgorithmicName(uint32_t scalar, std::string& name) {
  if (scalar >= 0xE000 && scalar <= 0xF8FF) {
    name = Format("<Private Use Character U+%04X>", scalar);
  } else if ((scalar >= 0x4E00 && scalar <= 0x9FA5) || (scalar >= 0x3400 && scalar <= 0x4DB5) ||
             (scalar >= 0x20000 && scalar <= 0x2A6D6)) {
    name = IdeographName(scalar);
  } else if (scalar >= 0xAC00 && scalar <= 0xD7A3) {
    name = HangulSyllableName(scalar);
  } else {
    return false;
  }
  return true;
}

std::string FallbackName(uint32_t scalar) {
  if (scalar <= 0xFFFF) return Format("<Unassigned U+%04X>", scalar);
  if (scalar <= 0xEFFFF) return Format("<Unassigned U+%05X>", scalar);
  return Format("<Private Use Character U+%06X>", scalar);
}

// 1 when the database names the scalar, 0 when it does not, -1 after a load failure.
int GetUnicodeScalarName(uint32_t scalar, std::string& name, USNBlock* usn) {
  if (!LoadUnicodeDatabases(usn)) return -1;
  const UnicodeDatabase& database = Database();
  uint32_t offset = NameOffset(database.properties, scalar);
  if (offset == 0) return 0;
  name = database.names.data() + offset;  // the names end in a terminator
  if (name == kCJKPrefix) name = IdeographName(scalar);
  return 1;
}

}  // namespace

void UnloadUnicodeDatabases() {
  UnicodeDatabase& database = Database();
  database.nameCache.Unmap();
  database.propertyCache.Unmap();
  database.parsedNames.clear();
  database.parsedNames.shrink_to_fit();
  database.parsedProperties = {};
  database.names = {};
  database.properties = nullptr;
}

}  // namespace kolm::unicodenames

extern "C" void KolmGetUnicodeScalarName(uint32_t scalar, char* name, USNBlock* usn) {
  using namespace kolm::unicodenames;
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (scalar >= kScalarLimit) {
    KOLM_FAIL(usn, kErrScalarTooLarge);
    return;
  }
  std::string text;
  if (!AlgorithmicName(scalar, text)) {
    int found = GetUnicodeScalarName(scalar, text, usn);
    if (found < 0) return;  // the load reported its failure
    if (found == 0) text = FallbackName(scalar);
  }
  // The caller's buffer holds 256 bytes; a longer name from the data file is cut.
  if (name) std::snprintf(name, 256, "%s", text.c_str());
}
