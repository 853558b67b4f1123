// A test's own fontconfig font folder.
#include "FontFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kolmtest {

// The temporary stream closes at the end of its statement, so the configuration is complete on
// disk before the variable names it. An earlier value of the variable is replaced.
FontFolder::FontFolder() {
  std::filesystem::create_directories(fonts());
  const std::string config = dir_.path() + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts()
                        << "</dir>\n  <cachedir>" << dir_.path() << "/cache</cachedir>\n"
                        << "</fontconfig>\n";
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
}

// Clears the variable without restoring an earlier value, so lifetimes of two folders must not
// overlap.
FontFolder::~FontFolder() { unsetenv("FONTCONFIG_FILE"); }

std::string FontFolder::Add(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = fonts() + "/" + name;
  WriteFile(path, bytes);
  return path;
}

std::string FontFolder::Copy(const std::string& from) {
  return Add(std::filesystem::path(from).filename(), ReadFile(from));
}

}  // namespace kolmtest
