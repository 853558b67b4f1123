// Internal: the glyph-names text that font maps are built from, and its temporary file.
#ifndef GLYPHORA_FONT_MAP_INTERNAL_H
#define GLYPHORA_FONT_MAP_INTERNAL_H

#include <string>

#include "KolmMemory.h"
#include "KolmStatus.h"

namespace kolm::fontmap {

// Writes one PostScript glyph name per line (LF-terminated) from the font's 'post' table to the
// open descriptor: -17 without 'post', -15 for format 3.0, nothing for unknown versions.
void DumpPostToFile(KmemHandle font, int fd, USNBlock* usn);

// A glyph-names file of the font in the process's temporary folder, with a name of its own;
// removed when the object goes away.
class TempNameFile {
 public:
  TempNameFile() = default;
  ~TempNameFile();
  TempNameFile(const TempNameFile&) = delete;
  TempNameFile& operator=(const TempNameFile&) = delete;
  // MakeTempNameFile: -90 when the temporary folder cannot be had, -3 for file errors.
  bool Make(KmemHandle font, USNBlock* usn);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kolm::fontmap

#endif
