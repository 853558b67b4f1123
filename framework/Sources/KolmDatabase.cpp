// The glyph-name database: KolmDatabase.xml parsed once per process (or read from its cache in the
// user's cache folder), name and Unicode-notation lookups, and preferred glyph names.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmDatabaseInternal.h"
#include "KolmReader.h"
#include "Parser/ParserCommon.h"
#include "TextEncodings.h"
#include "PlatformPaths.h"

KOLM_SOURCE_FILE("Sources/KolmDatabase");

namespace kolm::database {
namespace {

constexpr size_t kNameField = 52, kStoredNameLength = 47, kEntrySize = 68;

// An entry as the XML gives it, before the entries are sorted and laid out as the cache holds
// them.
struct DatabaseEntry {
  char name[kNameField];
  uint32_t properties, vChar, baseChar, flags;
};

bool CompareDatabaseEntries(const DatabaseEntry& a, const DatabaseEntry& b) {
  return std::strcmp(a.name, b.name) < 0;
}

// gMainDatabase: the entries sorted by name, 68 bytes each as the cache holds them (the name,
// NUL-terminated, then the properties, vChar, baseChar and flags, big-endian), read in place
// from the mapped cache or from the entries built from the XML in this run. Every name was
// checked to end inside its field and the names to be in order when the entries were taken.
class GlyphDatabase {
 public:
  size_t count() const { return count_; }
  const char* Name(size_t i) const { return reinterpret_cast<const char*>(Entry(i)); }
  uint32_t Properties(size_t i) const { return LoadU32(Entry(i) + 52); }
  uint32_t VChar(size_t i) const { return LoadU32(Entry(i) + 56); }
  uint32_t Flags(size_t i) const { return LoadU32(Entry(i) + 64); }

  // Takes the cache's entries in place; false (nothing taken) for a cache that is not a whole
  // number of sorted entries with terminated names, which is stale.
  bool TakeCache(const std::string& path) {
    Clear();
    if (!cache_.Map(path) || !Acceptable(cache_.data(), cache_.size())) {
      Clear();
      return false;
    }
    entries_ = cache_.data();
    count_ = cache_.size() / kEntrySize;
    return true;
  }
  // Takes entries laid out as the cache holds them.
  void TakeBuilt(std::vector<uint8_t> bytes) {
    Clear();
    built_ = std::move(bytes);
    entries_ = built_.data();
    count_ = built_.size() / kEntrySize;
  }
  void Clear() {
    cache_.Unmap();
    built_.clear();
    entries_ = nullptr;
    count_ = 0;
    byValue_.clear();
  }

  // The positions of the entries of that value, in name order: a range of an index by value,
  // made when first asked, so that lookups by value halve it instead of walking the whole
  // database once per glyph.
  std::pair<std::vector<std::pair<uint32_t, uint32_t>>::const_iterator,
            std::vector<std::pair<uint32_t, uint32_t>>::const_iterator>
  EntriesOfValue(uint32_t value) {
    if (byValue_.size() != count_) {
      byValue_.clear();
      byValue_.reserve(count_);
      for (size_t i = 0; i < count_; ++i) byValue_.emplace_back(VChar(i), uint32_t(i));
      std::sort(byValue_.begin(), byValue_.end());
    }
    auto first =
        std::lower_bound(byValue_.cbegin(), byValue_.cend(), std::make_pair(value, uint32_t(0)));
    auto last = first;
    while (last != byValue_.cend() && last->first == value) ++last;
    return {first, last};
  }

 private:
  const uint8_t* Entry(size_t i) const { return entries_ + i * kEntrySize; }

  static bool Acceptable(const uint8_t* data, size_t size) {
    if (size == 0 || size % kEntrySize) return false;
    const char* previous = nullptr;
    for (size_t at = 0; at < size; at += kEntrySize) {
      const char* name = reinterpret_cast<const char*>(data + at);
      if (!std::memchr(name, 0, kStoredNameLength + 1)) return false;
      if (previous && std::strcmp(name, previous) < 0) return false;
      previous = name;
    }
    return true;
  }

  MappedFile cache_;
  std::vector<uint8_t> built_;
  const uint8_t* entries_ = nullptr;
  size_t count_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> byValue_;
};

GlyphDatabase& MainDatabase() {
  static GlyphDatabase database;
  return database;
}

void Progress(USNBlock* usn, const std::string& text) {
  if (usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text.c_str(), uint32_t(text.size()), usn);
}

bool Fail175(USNBlock* usn, std::string_view extra = {}) {
  KOLM_FAIL_EXTRA(usn, kErrXMLParse, extra.substr(0, 255));
  return false;
}

// ---- the cache file: the sorted entries, 68 bytes each, integers big-endian ----

std::vector<uint8_t> SerializeEntries(const std::vector<DatabaseEntry>& entries) {
  std::vector<uint8_t> out(entries.size() * kEntrySize, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* p = out.data() + i * kEntrySize;
    std::memcpy(p, entries[i].name, kNameField);
    StoreU32(p + 52, entries[i].properties);
    StoreU32(p + 56, entries[i].vChar);
    StoreU32(p + 60, entries[i].baseChar);
    StoreU32(p + 64, entries[i].flags);
  }
  return out;
}

// ---- parsing KolmDatabase.xml ----

bool ToMacRoman(const char* utf8, std::string& out) {
  std::u16string units;
  if (!platform::UTF8ToUTF16(utf8, std::strlen(utf8), units) ||
      !platform::UTF16ToMacScript(0, units.data(), units.size(), out)) {
    return false;
  }
  return out.size() <= 255;
}

bool ReadNumber(const xmlNode* node, const char* attribute, int base, uint32_t& value) {
  xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute));
  if (!text) return false;
  const char* start = reinterpret_cast<const char*>(text);
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(start, &end, base);
  bool ok = end != start && errno == 0 && v <= 0xFFFFFFFFul;
  xmlFree(text);
  value = uint32_t(v);
  return ok;
}

bool Significant(const xmlNode* node) {
  if (node->type == XML_COMMENT_NODE || node->type == XML_DTD_NODE) return false;
  return !(node->type == XML_TEXT_NODE && xmlIsBlankNode(node));
}

bool NameIs(const xmlNode* node, const char* name) {
  return node->name && strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

struct Loader {
  USNBlock* usn;
  std::vector<DatabaseEntry> entries;
  bool sawDatabase = false;

  bool FillEntry(const xmlNode* node, DatabaseEntry& entry) {
    xmlChar* name = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
    if (!name) return Fail175(usn);
    std::string roman;
    bool converted = ToMacRoman(reinterpret_cast<const char*>(name), roman);
    xmlFree(name);
    if (!converted) return Fail175(usn);
    std::memset(entry.name, 0, kNameField);
    std::memcpy(entry.name, roman.data(), std::min(roman.size(), kStoredNameLength));
    Progress(usn, "\t");
    Progress(usn, entry.name);
    Progress(usn, "\n");
    if (!ReadNumber(node, "properties", 10, entry.properties) ||
        !ReadNumber(node, "vChar", 0, entry.vChar) ||
        !ReadNumber(node, "baseChar", 0, entry.baseChar) ||
        !ReadNumber(node, "flags", 16, entry.flags))
      return Fail175(usn);
    return true;
  }

  // LoadDatabaseNode: one "characterDatabase" at the top holding only "charData" elements.
  bool Walk(const xmlNode* parent, bool insideDatabase) {
    size_t entry = 0;
    for (const xmlNode* node = parent->children; node; node = node->next) {
      if (!Significant(node)) continue;
      if (!node->name) return Fail175(usn);
      const char* name = reinterpret_cast<const char*>(node->name);
      if (node->type == XML_PI_NODE && strcasecmp(name, "xml") == 0) continue;
      bool element = node->type == XML_ELEMENT_NODE;
      if (element && !insideDatabase && !sawDatabase && NameIs(node, "characterDatabase")) {
        sawDatabase = true;
        size_t count = 0;
        for (const xmlNode* c = node->children; c; c = c->next) count += Significant(c);
        entries.assign(count, DatabaseEntry{});
        if (!Walk(node, true)) return false;
        continue;
      }
      if (element && insideDatabase && NameIs(node, "charData") && entry < entries.size()) {
        if (!FillEntry(node, entries[entry++])) return false;
        continue;
      }
      return Fail175(usn, name);
    }
    return true;
  }
};

bool ParseDatabase(const std::string& source, std::vector<DatabaseEntry>& entries, USNBlock* usn) {
  MappedFile data;
  if (!data.Map(source) || data.size() > size_t(INT_MAX)) {
    KOLM_FAIL(usn, kErrDatabaseLoad);
    return false;
  }
  // No network, no external entities; blank text is dropped.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(data.text().data(), int(data.size()), source.c_str(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  Loader loader{usn, {}, false};
  if (!loader.Walk(reinterpret_cast<const xmlNode*>(doc.get()), false)) return false;
  std::sort(loader.entries.begin(), loader.entries.end(), CompareDatabaseEntries);
  entries = std::move(loader.entries);
  return true;
}

bool LoadDatabase(USNBlock* usn) {
  GlyphDatabase& database = MainDatabase();
  if (database.count() > 0) return true;
  std::string source, cache;
  if (!ResourcePath("KolmDatabase.xml", source, usn) || !CachePath("Database", cache, usn))
    return false;
  struct timespec sourceTime;
  int parse = ParseAndCache(source, cache, kEntrySize + 1, &sourceTime, usn);
  if (parse < 0) return false;
  // A cache that cannot be read or is malformed is stale: it is rebuilt, not a lasting failure.
  if (parse == 0 && database.TakeCache(cache)) return true;
  Progress(usn, "Loading and caching the glyph name database...");
  std::vector<DatabaseEntry> entries;
  if (!ParseDatabase(source, entries, usn)) return false;
  std::vector<uint8_t> bytes = SerializeEntries(entries);
  // Written beside and renamed into place, so that no reader ever sees half a cache.
  if (!platform::WriteFileAtomically(cache, bytes.data(), bytes.size())) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  StampCache(cache, sourceTime);
  Progress(usn, "done!");
  database.TakeBuilt(std::move(bytes));
  return true;
}

bool IsHexDigits(const char* text, size_t minimum, size_t maximum) {
  size_t n = std::strlen(text);
  if (n < minimum || n > maximum) return false;
  for (size_t i = 0; i < n; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The hexadecimal digits of a Unicode notation, or null when the name is none.
const char* NotationDigits(const char* name) {
  struct Form {
    const char* prefix;
    size_t minimum, maximum;
  };
  static const Form kForms[] = {{"unicode", 4, 4}, {"uni", 4, 4}, {"0x", 4, 6}, {"u", 4, 6}};
  for (const Form& f : kForms) {
    size_t n = std::strlen(f.prefix);
    if (std::strncmp(name, f.prefix, n) == 0) {
      if (IsHexDigits(name + n, f.minimum, f.maximum)) return name + n;
      // "uni004G" is no "uni" notation, but the shorter prefixes still get their turn.
    }
  }
  return nullptr;
}

bool DoUnicodeLookup(const char* digits, KolmGlyphLookupResult* result, USNBlock* usn) {
  uint32_t value = PRSConvertHexNumber(digits, usn);
  if (KOLM_FAILED(usn)) {
    KolmConvertPRSError(usn);
    kolm::Report(usn);
    return false;
  }
  result->found = 0;
  result->unicode = result->vChar = value;
  if (!LoadDatabase(usn)) return false;
  // The first entry of the value in name order.
  GlyphDatabase& database = MainDatabase();
  const auto [first, last] = database.EntriesOfValue(value);
  if (first != last) {
    result->found = 1;
    result->properties = int16_t(database.Properties(first->second) & 0xFFFF);
    result->vChar = database.VChar(first->second);
  }
  return true;
}

void FindName(const char* name, KolmGlyphLookupResult* result, USNBlock* usn) {
  const GlyphDatabase& database = MainDatabase();
  // The first entry not before the name, as the stored names are cut to their field.
  char key[kNameField] = {};
  std::strncpy(key, name, kNameField - 1);
  size_t low = 0, high = database.count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (std::strcmp(database.Name(middle), key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (std::strlen(name) > kStoredNameLength || low == database.count() ||
      std::strcmp(database.Name(low), name) != 0) {
    Progress(usn, "\t###TOKEN NOT FOUND");
    return;
  }
  result->found = 1;
  result->unicode = result->vChar = database.VChar(low);
  result->properties = int16_t(database.Properties(low) & 0xFFFF);
  char text[80];
  std::snprintf(text, sizeof text, "\tMapped to U+%04lX, vChar == %d",
                static_cast<unsigned long>(result->unicode), int(result->vChar));
  Progress(usn, text);
}

}  // namespace

bool ResourcePath(const char* fileName, std::string& path, USNBlock* usn) {
  std::string folder = platform::ResourceFolder();
  if (folder.empty()) {
    KOLM_FAIL(usn, kErrLoadBundle);
    return false;
  }
  path = folder + "/" + fileName;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    KOLM_FAIL(usn, kErrNoDatabaseFile);
    return false;
  }
  return true;
}

bool CachePath(const char* suffix, std::string& path, USNBlock* usn) {
  std::string folder = platform::CacheFolder();
  if (folder.empty()) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  path = folder + "/" + kBundleIdentifier + suffix;
  return true;
}

int ParseAndCache(const std::string& source, const std::string& cache, size_t minimumCacheSize,
                  struct timespec* sourceTime, USNBlock* usn) {
  struct stat src, dst;
  if (stat(source.c_str(), &src) != 0 || S_ISDIR(src.st_mode)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return -1;
  }
  *sourceTime = src.st_mtim;
  if (stat(cache.c_str(), &dst) != 0) {
    if (errno == ENOENT) return 1;
    KOLM_FAIL(usn, kErrFileSystem);
    return -1;
  }
  if (S_ISDIR(dst.st_mode)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return -1;
  }
  if (size_t(dst.st_size) < minimumCacheSize) return 1;
  bool same = dst.st_mtim.tv_sec == src.st_mtim.tv_sec && dst.st_mtim.tv_nsec == src.st_mtim.tv_nsec;
  return same ? 0 : 1;
}

void StampCache(const std::string& cache, const struct timespec& sourceTime) {
  const struct timespec times[2] = {sourceTime, sourceTime};
  (void)utimensat(AT_FDCWD, cache.c_str(), times, 0);
}

bool MappedFile::Map(const std::string& path) {
  Unmap();
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat st;
  bool mapped = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode);
  if (mapped && st.st_size > 0) {
    mapped = region_.emplace().Map(file, 0, size_t(st.st_size));
    if (!mapped) region_.reset();
  }
  ::close(file);
  return mapped;
}

void UnloadGlyphDatabase() { MainDatabase().Clear(); }

}  // namespace kolm::database

using namespace kolm::database;

extern "C" {

void KolmDoNameLookup(const char* name, KolmGlyphLookupResult* result, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!LoadDatabase(usn)) return;
  *result = KolmGlyphLookupResult{0, 0xFFFF, -1, 0xFFFF};
  char text[300];
  std::snprintf(text, sizeof text, "\tLooking up glyph name token: \"%.255s\"", name);
  Progress(usn, text);
  if (const char* digits = NotationDigits(name)) {
    if (!DoUnicodeLookup(digits, result, usn)) {
      Progress(usn, "\t###ERROR!  Bailing out from function!\n");
      return;
    }
  } else {
    FindName(name, result, usn);
  }
  Progress(usn, "\n");
}

uint8_t KolmStandardGlyphNameForUnicode(uint32_t value, char* name, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!LoadDatabase(usn)) return 0;
  char chosen[kNameField];
  std::snprintf(chosen, sizeof chosen, value <= 0xFFFF ? "uni%04X" : "u%X", unsigned(value));
  uint32_t best = 0;
  GlyphDatabase& database = MainDatabase();
  const auto [first, last] = database.EntriesOfValue(value);
  for (auto it = first; it != last; ++it) {
    uint32_t rank = database.Flags(it->second) & 0x2F;
    if (rank <= best) continue;
    best = rank;
    std::memcpy(chosen, database.Name(it->second), kNameField);
  }
  if (name) std::snprintf(name, 256, "%s", chosen);
  return best > 0;
}

}  // extern "C"
