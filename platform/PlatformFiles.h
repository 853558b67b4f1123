// Whole transfers over file descriptors: each call goes on through interrupted calls and short
// reads or writes until every byte is moved, the file ends, or the system reports an error. And
// read-only mappings of parts of open files.
#ifndef KOLM_PLATFORM_FILES_H
#define KOLM_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>

namespace kolm::platform {

enum class IoStatus {
  kOk,     // every byte moved
  kShort,  // the file ended (or a write took nothing) first
  kError,  // the system refused; errno tells why
};

// At the file's position, which moves behind the bytes moved; done (when given) gets their count.
IoStatus ReadFully(int fd, void* out, size_t count, size_t* done = nullptr);
// At offset; the file's position stays.
IoStatus PReadFully(int fd, void* out, size_t count, uint64_t offset);

inline bool ReadExact(int fd, void* out, size_t count) {
  return ReadFully(fd, out, count) == IoStatus::kOk;
}
inline bool PReadExact(int fd, void* out, size_t count, uint64_t offset) {
  return PReadFully(fd, out, count, offset) == IoStatus::kOk;
}
bool WriteExact(int fd, const void* data, size_t size);
bool PWriteExact(int fd, const void* data, size_t size, uint64_t offset);

// A read-only view of [offset, offset + length) of an open file, mapped rather than read, and
// unmapped when the region goes. The suite never writes a file it reads in place (a save writes a
// new file and renames it over the old one); another process may still shorten it, and a read
// past its new end then ends the run with a message naming the file (GuardMappedReads).
class MappedRegion {
 public:
  MappedRegion() = default;
  ~MappedRegion() { Unmap(); }
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;

  // False, and nothing mapped, when the file does not hold the whole range now (a page past its
  // end would fault when read) or the system refuses; the caller reads the bytes instead.
  bool Map(int fd, uint64_t offset, size_t length);
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Unmap();
  void* base_ = nullptr;
  size_t mappedLength_ = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kolm::platform

#endif
