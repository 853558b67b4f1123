// Fuzz target: any bytes as the glyph-name file of kolmaugment -n, from which the multiscript
// enabler rebuilds the 'post' table of a copy of TestGLYFOne.ttf (four glyphs, one name a line).
// A failed run must leave every table as it was; after a success the new 'post' is read by every
// framework reader and dumped (a version 4 table built from names of which only some carry the
// "post4_" prefix holds fewer codes than glyphs, and its dump then fails with a message).
// fuzz/make-corpus seeds it with name lists of that font.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"

namespace {

void ReadPost(KmemHandle font) {
  hostile::ReadEveryPart(font);
  hostile::DumpToText(font, kolm::tag::post, {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SmallTestFont();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string names = fuzzing::PrivateFile("names.txt");
  const std::vector<uint8_t>* font = fuzzing::SmallTestFont();
  if (font == nullptr || !fuzzing::WriteInput(names, data, size)) return 0;
  EMFEnablerContext context{};
  context.familyResourceID = -1;
  context.flags = kEMFMorphOption2;  // kolmaugment's steps without options
  std::snprintf(context.glyphNamesFile.path, sizeof context.glyphNamesFile.path, "%s", names.c_str());
  if (!hostile::EnableFontFromBytes(*font, context, ReadPost).restored) __builtin_trap();
  return 0;
}
