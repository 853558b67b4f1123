// Whole transfers over file descriptors.
#include "PlatformFiles.h"

#include <unistd.h>

#include <cerrno>

namespace kolm::platform {
namespace {

// Repeats step (given the bytes moved so far; the system call's result) until count bytes moved.
template <typename Step>
IoStatus Transfer(size_t count, size_t* moved, Step step) {
  size_t done = 0;
  IoStatus status = IoStatus::kOk;
  while (done < count) {
    ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = n < 0 ? IoStatus::kError : IoStatus::kShort;
      break;
    }
    done += size_t(n);
  }
  if (moved) *moved = done;
  return status;
}

}  // namespace

IoStatus ReadFully(int fd, void* out, size_t count, size_t* done) {
  auto* bytes = static_cast<uint8_t*>(out);
  return Transfer(count, done, [&](size_t at) { return read(fd, bytes + at, count - at); });
}

IoStatus PReadFully(int fd, void* out, size_t count, uint64_t offset) {
  auto* bytes = static_cast<uint8_t*>(out);
  return Transfer(count, nullptr, [&](size_t at) {
    return pread(fd, bytes + at, count - at, off_t(offset + at));
  });
}

bool WriteExact(int fd, const void* data, size_t size) {
  auto* bytes = static_cast<const uint8_t*>(data);
  return Transfer(size, nullptr, [&](size_t at) { return write(fd, bytes + at, size - at); }) ==
         IoStatus::kOk;
}

bool PWriteExact(int fd, const void* data, size_t size, uint64_t offset) {
  auto* bytes = static_cast<const uint8_t*>(data);
  return Transfer(size, nullptr, [&](size_t at) {
           return pwrite(fd, bytes + at, size - at, off_t(offset + at));
         }) == IoStatus::kOk;
}

}  // namespace kolm::platform
