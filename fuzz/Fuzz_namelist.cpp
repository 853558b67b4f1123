// Fuzz target: the bytes after the first as the glyph-name file of kolmaugment -n (one name a
// line), from which the multiscript enabler rebuilds the 'post' table of a copy of the font the
// first byte numbers among AllFonts.
// A failed run must leave every table as it was; after a success the new 'post' is read by every
// framework reader and dumped (a version 4 table built from names of which only some carry the
// "post4_" prefix holds fewer codes than glyphs, and its dump then fails with a message).
// fuzz/make-corpus seeds it with name lists of TestGLYFOne.ttf (four glyphs) and of several other
// fonts, each behind the number of its font.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFonts.h"
#include "HostileInput.h"

namespace {

void ReadPost(KmemHandle font) {
  hostile::ReadEveryPart(font);
  hostile::DumpToText(font, kolm::tag::post, {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string names = fuzzing::PrivateFile("names.txt");
  if (size < 1 || !fuzzing::WriteInput(names, data + 1, size - 1)) return 0;
  EMFEnablerContext context{};
  context.familyResourceID = -1;
  context.flags = kEMFMorphOption2;  // kolmaugment's steps without options
  std::snprintf(context.glyphNamesFile.path, sizeof context.glyphNamesFile.path, "%s", names.c_str());
  if (!hostile::EnableFontFromBytes(fuzzing::ChosenFont(data[0]), context, ReadPost).restored) __builtin_trap();
  return 0;
}
