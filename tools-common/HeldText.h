// Text held in memory until it is known whole, then written at once (a result that must not be
// left half written when a later part of the run fails).
#ifndef KOLM_TOOLS_HELD_TEXT_H
#define KOLM_TOOLS_HELD_TEXT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kolm::tools {

// The text is built in a string of its own, kept small, and moved from time to time into blocks
// that never move. A string grown by doubling copies everything it holds at each step into memory
// that is new each time, and every small page of memory first touched costs a fault in the
// kernel; the blocks are asked for in large pages, each of which covers 512 small ones.
class HeldText {
 public:
  HeldText() = default;
  ~HeldText();
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;

  // The text being built: append to it, and call Settle() now and then.
  std::string& text() { return text_; }
  // Moves the text built so far into the blocks once it has grown past a few pages.
  void Settle();
  // Everything held, the text being built included.
  size_t size() const;
  // Writes everything held in order; false when the stream did not take all of it.
  bool WriteTo(FILE* stream);

 private:
  struct Block {
    char* data;
    size_t used;
  };
  void Keep(const char* text, size_t length);

  std::vector<Block> blocks_;
  std::string text_;
};

}  // namespace kolm::tools

#endif
