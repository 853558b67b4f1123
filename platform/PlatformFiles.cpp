// Whole transfers over file descriptors.
#include "PlatformFiles.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "SafeFiles.h"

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

bool MappedRegion::Map(int fd, uint64_t offset, size_t length) {
  Unmap();
  struct stat st;
  if (length == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || offset > uint64_t(st.st_size) ||
      length > uint64_t(st.st_size) - offset) {
    return false;
  }
  // The file may still shrink while it is mapped: a read past its new end ends the run with a
  // message naming the file rather than a crash.
  GuardMappedReads();
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t start = offset - offset % page;
  const size_t lead = size_t(offset - start);
  void* base = mmap(nullptr, lead + length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
  if (base == MAP_FAILED) return false;
  base_ = base;
  mappedLength_ = lead + length;
  data_ = static_cast<const uint8_t*>(base) + lead;
  size_ = length;
  return true;
}

void MappedRegion::Unmap() {
  if (base_ != nullptr) munmap(base_, mappedLength_);
  base_ = nullptr;
  mappedLength_ = 0;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace kolm::platform
