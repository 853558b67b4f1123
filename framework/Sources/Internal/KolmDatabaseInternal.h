// Internal: the cache machinery the framework's databases share, and the reset tests use.
#ifndef KOLM_DATABASE_INTERNAL_H
#define KOLM_DATABASE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "KolmDatabase.h"
#include "PlatformFiles.h"

namespace kolm::database {

// The framework's bundle identifier; cache files are named by it followed by a suffix.
inline constexpr char kBundleIdentifier[] = "org.kolm.Kolm";

// The path of a data file in the framework's resource folder: -172 when there is no resource
// folder, -173 when the file is missing.
bool ResourcePath(const char* fileName, std::string& path, USNBlock* usn);

// The path of a cache file in the user's cache folder (made when missing); -3 on failure.
bool CachePath(const char* suffix, std::string& path, USNBlock* usn);

// 1 when source must be parsed (the cache is missing, holds fewer than minimumCacheSize bytes or
// does not carry source's modification time), 0 when the cache may be used; -1 after an error
// (-3). sourceTime receives source's modification time, for StampCache once the cache is written.
int ParseAndCache(const std::string& source, const std::string& cache, size_t minimumCacheSize,
                  struct timespec* sourceTime, USNBlock* usn);

// Gives a freshly written cache its source's modification time, which ties the cache to that one
// source: a cache made from another copy of the data (another installation sharing the user's
// cache folder) or from an older version of it no longer passes for current. A cache that cannot
// be stamped is only rebuilt on the next run.
void StampCache(const std::string& cache, const struct timespec& sourceTime);

// A file mapped read-only for the life of the object, so that a database or its cache is read
// without a copy. Caches are only ever replaced by a rename, never rewritten in place, so a
// mapping stays whole while it is read.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file (an empty one maps to nothing); false when it cannot be opened or mapped.
  bool Map(const std::string& path);
  void Unmap() { region_.reset(); }
  const uint8_t* data() const { return region_ ? region_->data() : nullptr; }
  size_t size() const { return region_ ? region_->size() : 0; }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(data()), size()};
  }

 private:
  std::optional<platform::MappedRegion> region_;
};

// Forgets the loaded glyph-name database so that the next call loads it again.
void UnloadGlyphDatabase();
// Forgets the loaded glyph-piece array likewise.
void UnloadGlyphPieceDatabase();

}  // namespace kolm::database

#endif
