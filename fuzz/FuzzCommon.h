// What the fuzz targets share: quiet diagnostics and the test fonts a fuse writes into.
#ifndef KOLM_FUZZ_COMMON_H
#define KOLM_FUZZ_COMMON_H

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzing {

// The tool's own error lines would drown the fuzzer's output; the sanitizers write to
// descriptor 2 directly and are not affected.
inline void SilenceDiagnostics() {
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) stderr = sink;
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return bytes;
}

// The bytes of a file of tests/data; empty when it cannot be read.
inline std::vector<uint8_t> ReadTestFile(const std::string& relative) {
  return ReadFile(std::string(KOLM_TEST_DATA_DIR "/") + relative);
}

// The bytes of a file of tests/data in a block kept for the whole run (a target holds it in a
// static); null when the file cannot be read.
inline const std::vector<uint8_t>* KeepTestFile(const std::string& relative) {
  std::vector<uint8_t> bytes = ReadTestFile(relative);
  return bytes.empty() ? nullptr : new std::vector<uint8_t>(std::move(bytes));
}

// TestGLYFOne.ttf's bytes, read once for the whole run: the small font into which the compiler,
// adder and enabler targets put what they make.
inline const std::vector<uint8_t>* SmallTestFont() {
  static const std::vector<uint8_t>* font = KeepTestFile("fonts/TestGLYFOne.ttf");
  return font;
}

// The single-font test files (.ttf, .otf) in byte order of their names; fuzz/make-corpus numbers
// them the same way.
inline std::vector<std::vector<uint8_t>> LoadTestFonts() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(KOLM_TEST_DATA_DIR "/fonts")) {
    std::string ext = entry.path().extension().string();
    if (ext == ".ttf" || ext == ".otf") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::vector<uint8_t>> fonts;
  for (const std::string& path : paths) {
    std::vector<uint8_t> bytes = ReadTestFile("fonts/" + std::filesystem::path(path).filename().string());
    if (!bytes.empty()) fonts.push_back(std::move(bytes));
  }
  return fonts;
}

// A file named name in a folder of this process's own under $TMPDIR (else /tmp), made on first
// use and removed at a normal exit; targets whose code reads files write each input there. A run
// that ends on a crash or a timeout does not get that far: fuzz/run-fuzz points TMPDIR at a
// folder of the run's own and removes it however the run ends. Empty when the folder cannot be
// made.
inline std::string PrivateFile(const std::string& name) {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kolm-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    static std::string made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return made;
  }();
  return folder.empty() ? std::string() : folder + "/" + name;
}

// Writes the bytes as the whole file; false when they could not all be written.
inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Where the bytes after the first go, as the first byte says: a font file's data fork (a single
// font or a collection), a .dfont whose data fork is a resource map, or the "._NAME" double-file
// sidecar of an empty file.
enum class FontPlace : uint8_t { kDataFork = 0, kDfont = 1, kSidecar = 2 };

// Writes the input as a font file in the place its first byte picks; the path to open (for a
// sidecar, its empty file), or empty when the input is empty or could not be written. A sidecar
// left by the input before is removed first.
inline std::string WritePlacedFontFile(const uint8_t* data, size_t size, FontPlace& place) {
  if (size < 1) return std::string();
  static const std::string font = PrivateFile("input.ttf");
  static const std::string dfont = PrivateFile("input.dfont");
  static const std::string suitcase = PrivateFile("Suitcase");
  static const std::string sidecar = PrivateFile("._Suitcase");
  std::remove(sidecar.c_str());
  place = FontPlace(data[0] % 3);
  switch (place) {
    case FontPlace::kDataFork: return WriteInput(font, data + 1, size - 1) ? font : std::string();
    case FontPlace::kDfont: return WriteInput(dfont, data + 1, size - 1) ? dfont : std::string();
    default:
      return WriteInput(suitcase, data, 0) && WriteInput(sidecar, data + 1, size - 1) ? suitcase : std::string();
  }
}

}  // namespace fuzzing

#endif
