// Shared helpers of the unit tests.
#include "TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kolmtest {

std::string DataPath(const std::string& relative) { return std::string(KOLM_TEST_DATA_DIR) + "/" + relative; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  // A failed open makes the first iterator equal the end one, so a missing file reads like an
  // empty one.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolmtest-XXXXXX").string();
  // mkdtemp fills in the X's in place, hence the writable string. On failure path_ stays empty,
  // which the destructor checks.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

static int32_t RecordError(intptr_t refCon, const unsigned char* text, uint32_t length) {
  // The text comes with a length, so no closing zero is relied on.
  reinterpret_cast<RecordingUSN*>(refCon)->errors.emplace_back(reinterpret_cast<const char*>(text), length);
  return 0;
}

static int32_t RecordProgress(intptr_t refCon, const unsigned char* text, uint32_t length) {
  reinterpret_cast<RecordingUSN*>(refCon)->progress.emplace_back(reinterpret_cast<const char*>(text), length);
  return 0;
}

RecordingUSN::RecordingUSN() {
  ClearUSN(&usn);
  usn.errorProc = RecordError;
  // The callbacks find the object by its address, so it must stay in place while the block is in
  // use; a copy's block would still record into the original.
  usn.errorRefCon = reinterpret_cast<intptr_t>(this);
  usn.progressProc = RecordProgress;
  usn.progressRefCon = reinterpret_cast<intptr_t>(this);
}

std::vector<uint16_t> UTF16Units(const std::u32string& text, uint16_t end) {
  std::vector<uint16_t> units;
  for (char32_t c : text) {
    if (c > 0xFFFF) {
      // A surrogate pair: U+1F600 gives 0xD83D, then 0xDE00.
      units.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(uint16_t(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(uint16_t(c));
    }
  }
  // Added once after the whole text, so an empty text gives end alone.
  units.push_back(end);
  return units;
}

}  // namespace kolmtest
