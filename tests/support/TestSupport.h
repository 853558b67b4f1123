// Shared helpers of the unit tests: test data paths, scratch folders and status blocks that
// collect what the framework reports.
#ifndef KOLM_TEST_SUPPORT_H
#define KOLM_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "Kolm.h"

namespace kolmtest {

// Path of a file in tests/data.
std::string DataPath(const std::string& relative);
// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The UTF-16 units of a text of scalar values, each followed by end (the tracer ends its text
// with 0xFFFF).
std::vector<uint16_t> UTF16Units(const std::u32string& text, uint16_t end);

// A fresh folder removed with its contents when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A cleared status block whose callbacks record every delivered text.
struct RecordingUSN {
  USNBlock usn;
  std::vector<std::string> errors;
  std::vector<std::string> progress;
  RecordingUSN();
  USNBlock* operator&() { return &usn; }
};

}  // namespace kolmtest

#endif
