// The glyph-name database: KolmDatabase.xml parsed once per process (or read from its cache in the
// user's cache folder), name and Unicode-notation lookups, and preferred glyph names.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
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

struct DatabaseEntry {
  char name[kNameField];
  uint32_t properties, vChar, baseChar, flags;
};

// gMainDatabase: sorted by name; empty when not loaded.
std::vector<DatabaseEntry>& MainDatabase() {
  static std::vector<DatabaseEntry> database;
  return database;
}

bool CompareDatabaseEntries(const DatabaseEntry& a, const DatabaseEntry& b) {
  return std::strcmp(a.name, b.name) < 0;
}

// The database's entries by Unicode value: (value, position) pairs in that order, so that the
// entries of one value come in name order. Lookups by value halve it instead of walking the
// whole database once per glyph; emptied whenever the database is loaded or unloaded.
std::vector<std::pair<uint32_t, uint32_t>>& ValueIndex() {
  static std::vector<std::pair<uint32_t, uint32_t>> index;
  return index;
}

// The positions of the entries of that value, in name order, as a range of ValueIndex().
std::pair<std::vector<std::pair<uint32_t, uint32_t>>::const_iterator,
          std::vector<std::pair<uint32_t, uint32_t>>::const_iterator>
EntriesOfValue(uint32_t value) {
  std::vector<std::pair<uint32_t, uint32_t>>& index = ValueIndex();
  const std::vector<DatabaseEntry>& database = MainDatabase();
  if (index.size() != database.size()) {
    index.clear();
    index.reserve(database.size());
    for (size_t i = 0; i < database.size(); ++i) index.emplace_back(database[i].vChar, uint32_t(i));
    std::sort(index.begin(), index.end());
  }
  auto first = std::lower_bound(index.cbegin(), index.cend(), std::make_pair(value, uint32_t(0)));
  auto last = first;
  while (last != index.cend() && last->first == value) ++last;
  return {first, last};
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

// A cache that is not a whole number of entries, or whose names are not terminated, is stale.
bool ReadDatabaseCache(const std::string& cache, std::vector<DatabaseEntry>& entries,
                       USNBlock* usn) {
  std::string data;
  if (!ReadWholeFile(cache, data, usn)) return false;
  if (data.empty() || data.size() % kEntrySize) return false;
  ByteView view(data.data(), data.size());
  entries.resize(data.size() / kEntrySize);
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t at = i * kEntrySize;
    view.Bytes(at, entries[i].name, kNameField);
    if (!std::memchr(entries[i].name, 0, kStoredNameLength + 1)) return false;
    view.U32(at + 52, entries[i].properties);
    view.U32(at + 56, entries[i].vChar);
    view.U32(at + 60, entries[i].baseChar);
    view.U32(at + 64, entries[i].flags);
  }
  return std::is_sorted(entries.begin(), entries.end(), CompareDatabaseEntries);
}

bool CacheGlyphDatabase(const std::string& cache, const std::vector<DatabaseEntry>& entries,
                        USNBlock* usn) {
  std::vector<uint8_t> bytes = SerializeEntries(entries);
  // Written beside and renamed into place, so that no reader ever sees half a cache.
  if (!platform::WriteFileAtomically(cache, bytes.data(), bytes.size())) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  return true;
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
  std::string data;
  kolm::ScratchUSN scratch;
  if (!ReadWholeFile(source, data, &scratch)) {
    KOLM_FAIL(usn, kErrDatabaseLoad);
    return false;
  }
  // No network, no external entities; blank text is dropped.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(data.data(), int(data.size()), source.c_str(), nullptr,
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
  std::vector<DatabaseEntry>& database = MainDatabase();
  if (!database.empty()) return true;
  std::string source, cache;
  if (!ResourcePath("KolmDatabase.xml", source, usn) || !CachePath("Database", cache, usn))
    return false;
  struct timespec sourceTime;
  int parse = ParseAndCache(source, cache, kEntrySize + 1, &sourceTime, usn);
  if (parse < 0) return false;
  std::vector<DatabaseEntry> entries;
  kolm::ScratchUSN scratch;
  // A cache that cannot be read or is malformed is stale: it is rebuilt, not a lasting failure.
  if (parse == 0 && ReadDatabaseCache(cache, entries, &scratch)) {
    database = std::move(entries);
    ValueIndex().clear();
    return true;
  }
  Progress(usn, "Loading and caching the glyph name database...");
  if (!ParseDatabase(source, entries, usn) || !CacheGlyphDatabase(cache, entries, usn))
    return false;
  StampCache(cache, sourceTime);
  Progress(usn, "done!");
  database = std::move(entries);
  ValueIndex().clear();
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
  const auto [first, last] = EntriesOfValue(value);
  if (first != last) {
    const DatabaseEntry& e = MainDatabase()[first->second];
    result->found = 1;
    result->properties = int16_t(e.properties & 0xFFFF);
    result->vChar = e.vChar;
  }
  return true;
}

void FindName(const char* name, KolmGlyphLookupResult* result, USNBlock* usn) {
  const std::vector<DatabaseEntry>& database = MainDatabase();
  DatabaseEntry key{};
  std::strncpy(key.name, name, kNameField - 1);
  auto it = std::lower_bound(database.begin(), database.end(), key, CompareDatabaseEntries);
  if (std::strlen(name) > kStoredNameLength || it == database.end() ||
      std::strcmp(it->name, name) != 0) {
    Progress(usn, "\t###TOKEN NOT FOUND");
    return;
  }
  result->found = 1;
  result->unicode = result->vChar = it->vChar;
  result->properties = int16_t(it->properties & 0xFFFF);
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

bool ReadWholeFile(const std::string& path, std::string& data, USNBlock* usn) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  if (!in || in.bad()) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  data = content.str();
  return true;
}

void UnloadGlyphDatabase() {
  MainDatabase().clear();
  ValueIndex().clear();
}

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
  const auto [first, last] = EntriesOfValue(value);
  for (auto it = first; it != last; ++it) {
    const DatabaseEntry& e = MainDatabase()[it->second];
    uint32_t rank = e.flags & 0x2F;
    if (rank <= best) continue;
    best = rank;
    std::memcpy(chosen, e.name, kNameField);
  }
  if (name) std::snprintf(name, 256, "%s", chosen);
  return best > 0;
}

}  // extern "C"
