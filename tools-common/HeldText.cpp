// Text held in large blocks until it is written whole.
#include "HeldText.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kolm::tools {

namespace {

// The large page of x86-64 and of most 64-bit systems; where pages of this size cannot be had
// the blocks are made of small pages as any memory is.
constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kBlockSize = 2 * kLargePage;
// Text below this stays in the string being built, which keeps it in the processor's cache.
constexpr size_t kSettleAt = 64 * 1024;

}  // namespace

HeldText::~HeldText() {
  for (Block& block : blocks_) std::free(block.data);
}

void HeldText::Keep(const char* text, size_t length) {
  while (length > 0) {
    if (blocks_.empty() || blocks_.back().used == kBlockSize) {
      void* memory = std::aligned_alloc(kLargePage, kBlockSize);
      if (memory == nullptr) throw std::bad_alloc();
      // Only a hint: refused, the block is made of small pages.
      ::madvise(memory, kBlockSize, MADV_HUGEPAGE);
      blocks_.push_back({static_cast<char*>(memory), 0});
    }
    Block& block = blocks_.back();
    const size_t part = std::min(length, kBlockSize - block.used);
    std::memcpy(block.data + block.used, text, part);
    block.used += part;
    text += part;
    length -= part;
  }
}

void HeldText::Settle() {
  if (text_.size() < kSettleAt) return;
  Keep(text_.data(), text_.size());
  text_.clear();
}

size_t HeldText::size() const {
  size_t total = text_.size();
  for (const Block& block : blocks_) total += block.used;
  return total;
}

bool HeldText::WriteTo(FILE* stream) {
  for (const Block& block : blocks_) {
    if (std::fwrite(block.data, 1, block.used, stream) != block.used) return false;
  }
  return std::fwrite(text_.data(), 1, text_.size(), stream) == text_.size();
}

}  // namespace kolm::tools
