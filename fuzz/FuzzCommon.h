// What the fuzz targets share: quiet diagnostics, the test fonts, and the files of a run.
#ifndef KOLM_FUZZ_COMMON_H
#define KOLM_FUZZ_COMMON_H

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fuzzing {

// The tool's own error lines would drown the fuzzer's output; the sanitizers write to
// descriptor 2 directly and are not affected. With KOLM_FUZZ_DIAGNOSTICS set in the environment
// they stay, for a look at what the programs say of one input.
inline void SilenceDiagnostics() {
  if (std::getenv("KOLM_FUZZ_DIAGNOSTICS") != nullptr) return;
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

// The single-font test files (.ttf, .otf), each with its name, in byte order of their names;
// fuzz/make-corpus numbers them the same way.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> LoadNamedTestFonts() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(KOLM_TEST_DATA_DIR "/fonts")) {
    std::string ext = entry.path().extension().string();
    if (ext == ".ttf" || ext == ".otf") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, std::vector<uint8_t>>> fonts;
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes = ReadTestFile("fonts/" + name);
    if (!bytes.empty()) fonts.emplace_back(name, std::move(bytes));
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

// A folder named name in the folder of PrivateFile, made on first use; empty when it cannot be made.
inline std::string PrivateFolder(const std::string& name) {
  const std::string path = PrivateFile(name);
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  return path.empty() || failed ? std::string() : path;
}

// Removes what the folder holds, the folder itself kept.
inline void EmptyFolder(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Writes the bytes as the whole file; false when they could not all be written.
inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// A Morph Input File of one noncontextual subtable with glyph numbers only, so that most fonts
// take it, written on first use; empty when it cannot be written.
inline const std::string& SmallMorphInputFile() {
  static const std::string path = [] {
    static constexpr char kText[] =
        "Type\tNoncontextual\nName\tCase\nNamecode\t3\nSetting\tUpper\nSettingcode\t1\n"
        "Default\tno\nOrientation\tHV\nForward\tyes\nExclusive\tyes\n1\t2\n";
    std::string file = PrivateFile("small.mif");
    return WriteInput(file, reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1) ? file : std::string();
  }();
  return path;
}

// Where the bytes after the first go, as the first byte says: a font file's data fork (a single
// font or a collection), a .dfont whose data fork is a resource map, the "._NAME" double-file
// sidecar of an empty file, or a data fork named as a collection (".ttc": the font lists read a
// data fork as a collection only under that name).
enum class FontPlace : uint8_t { kDataFork = 0, kDfont = 1, kSidecar = 2, kCollection = 3 };

// Whether the file's data fork holds the fonts (and no resource fork does).
inline bool InDataFork(FontPlace place) { return place == FontPlace::kDataFork || place == FontPlace::kCollection; }

// Writes the input as a font file in the place its first byte picks; the path to open (for a
// sidecar, its empty file), or empty when the input is empty or could not be written. A sidecar
// left by the input before is removed first.
inline std::string WritePlacedFontFile(const uint8_t* data, size_t size, FontPlace& place) {
  if (size < 1) return std::string();
  static const std::string font = PrivateFile("input.ttf");
  static const std::string collection = PrivateFile("input.ttc");
  static const std::string dfont = PrivateFile("input.dfont");
  static const std::string suitcase = PrivateFile("Suitcase");
  static const std::string sidecar = PrivateFile("._Suitcase");
  std::remove(sidecar.c_str());
  place = FontPlace(data[0] % 4);
  switch (place) {
    case FontPlace::kDataFork: return WriteInput(font, data + 1, size - 1) ? font : std::string();
    case FontPlace::kCollection: return WriteInput(collection, data + 1, size - 1) ? collection : std::string();
    case FontPlace::kDfont: return WriteInput(dfont, data + 1, size - 1) ? dfont : std::string();
    default:
      return WriteInput(suitcase, data, 0) && WriteInput(sidecar, data + 1, size - 1) ? suitcase : std::string();
  }
}

}  // namespace fuzzing

#endif
