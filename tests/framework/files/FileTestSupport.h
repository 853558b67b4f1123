// What the file-system utility tests share: length-prefixed names, records, and a fixture with a
// scratch folder of its own.
#ifndef KOLM_TESTS_FILE_TEST_SUPPORT_H
#define KOLM_TESTS_FILE_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Kolm.h"
#include "ResourceFork.h"
#include "TestSupport.h"

namespace filetest {

using kolmtest::ReadFile;
using kolmtest::WriteFile;
namespace platform = kolm::platform;

// Converts between C++ strings and the records and length-prefixed names the file calls take, and
// gives each test a fresh folder to work in. SetUp fixes root_ first; Path, MakeFile and MakeDir
// build on it, and Locate turns a folder's path into the numbers that the ID-based calls expect.
struct PStr {
  unsigned char bytes[256] = {};
  PStr(std::string_view text) {
    // One byte holds the length, so text may have at most 255 bytes.
    bytes[0] = uint8_t(text.size());
    std::memcpy(bytes + 1, text.data(), text.size());
  }
  operator const unsigned char*() const { return bytes; }
};

inline std::string Text(const unsigned char* name) { return std::string((const char*)name + 1, name[0]); }

inline KolmFSSpec Spec(const std::string& path) {
  KolmFSSpec spec;
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return spec;
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

inline std::string HandleText(KmemHandle handle, int16_t length) {
  return std::string(reinterpret_cast<const char*>(*handle), size_t(length));
}

class FileUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    // Links in the scratch path are resolved so that tests can compare paths as text. realpath
    // allocates the result, hence the free.
    char* real = realpath(scratch_.path().c_str(), nullptr);
    root_ = real;
    free(real);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string MakeFile(const std::string& name, std::string_view data) {
    EXPECT_TRUE(WriteFile(Path(name), Bytes(data)));
    return Path(name);
  }
  std::string MakeDir(const std::string& name) {
    EXPECT_EQ(mkdir(Path(name).c_str(), 0755), 0);
    return Path(name);
  }
  // The (vRefNum, dirID) of a directory.
  void Locate(const std::string& dir, int16_t& vRefNum, int32_t& dirID) {
    KolmFSSpec spec = Spec(dir);
    KolmBoolean isDirectory = false;
    // A failed ASSERT here leaves only Locate, not the calling test.
    ASSERT_EQ(FSpGetDirectoryID(&spec, &dirID, &isDirectory), kFSNoError);
    ASSERT_TRUE(isDirectory);
    ASSERT_EQ(DetermineVRefNum(PStr(dir), 0, &vRefNum), kFSNoError);
  }
  std::string FullPath(const std::string& path, int16_t expected = kFSNoError) {
    KolmFSSpec spec = Spec(path);
    int16_t length = 0;
    KmemHandle handle = nullptr;
    EXPECT_EQ(FSpGetFullPath(&spec, &length, &handle), expected);
    // Shows the caller that no handle was made, which differs from an empty path.
    if (!handle) return "<none>";
    std::string text = HandleText(handle, length);
    USNBlock usn;
    ClearUSN(&usn);
    KmemDisposeHandle(handle, &usn);
    return text;
  }

  kolmtest::ScratchDir scratch_;
  std::string root_;
};

}  // namespace filetest

#endif
