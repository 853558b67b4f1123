// Whole transfers over file descriptors: each call goes on through interrupted calls and short
// reads or writes until every byte is moved, the file ends, or the system reports an error.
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

}  // namespace kolm::platform

#endif
