// A font folder of a test's own: a fontconfig configuration whose only font folder it is, in
// force (through FONTCONFIG_FILE, which the programs a test starts inherit) while the object
// lives. The programs themselves read no environment; fontconfig does.
#ifndef KOLM_TEST_FONT_FOLDER_H
#define KOLM_TEST_FONT_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace kolmtest {

class FontFolder {
 public:
  FontFolder();
  ~FontFolder();
  FontFolder(const FontFolder&) = delete;
  FontFolder& operator=(const FontFolder&) = delete;

  std::string fonts() const { return dir_.path() + "/fonts"; }
  // Writes the font into the folder; its path.
  std::string Add(const std::string& name, const std::vector<uint8_t>& bytes);
  // Copies a font file into the folder under its own name; its path.
  std::string Copy(const std::string& from);

 private:
  ScratchDir dir_;
};

}  // namespace kolmtest

#endif
