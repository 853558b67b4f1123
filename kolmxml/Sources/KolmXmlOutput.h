// The document frame every dump shares and the routines through which dumps write text, in UTF-8
// or (under -U) UTF-16.
#ifndef KOLMXML_OUTPUT_H
#define KOLMXML_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ToolUtilities.h"
#include "XmlWriter.h"

// Writes the XML declaration (the byte-order mark first under UTF-16) and sets the document
// encoding until the next declaration.
int32_t OutputXMLDeclaration(bool utf16);
// Each routine writes to gOutputFile and returns 0, or -4 when the stream takes fewer bytes.
int32_t OutputASCIIString(const char* text);
int32_t OutputFilteredChar(char character);
int32_t OutputFilteredString(const char* text);
// Writes the bytes unconverted, whatever the document encoding.
int32_t OutputBuffer(uint32_t byteCount, const void* bytes);
// Why the first write to the dump output failed, as the system says it ("No space left on
// device"); empty while every write has succeeded.
std::string OutputWriteFailure();
// The comment with the date and the program and framework versions.
void OutputHeaderComment(FILE* stream);
const char* GetToolVersion();

// The descriptive attributes of framework codes (the sfnt value + 1, 0 for none); nothing is
// written when the framework's text for the code is a number.
int32_t OutputPlatformNameAttribute(int32_t platformCode);
int32_t OutputScriptNameAttribute(int32_t platformCode, int32_t scriptCode);
int32_t OutputLanguageNameAttribute(int32_t platformCode, int32_t languageCode);
int32_t OutputNameTypeNameAttribute(int32_t nameCode);

namespace kolmxml {
// Macintosh Roman bytes from the font (glyph names, vendor IDs) as UTF-8; the bytes as they are
// when they cannot be converted.
std::string MacRomanToUTF8(std::string_view bytes);
// Writes one dump's DTD lines, a list ending in a null pointer, through OutputASCIIString.
int32_t OutputLines(const char* const* lines);

// Document text formatted in place, for the dumps that write a line or more per glyph: a dump
// asks for room for what it is about to write (a bound it knows), puts its characters straight
// there with the Put routines below and hands back where they end. The text goes to gOutputFile
// (in the document encoding) a block at a time, never copied into lines or strings first.
class OutputBlock {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;

  OutputBlock() = default;
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  // Where at most bound bytes may be put: the text taken so far is written out first when it
  // fills a block or leaves less room than that. Null once a write has failed.
  char* Room(size_t bound) {
    if (data_ && used_ < kBlockSize && capacity_ - used_ >= bound) return data_.get() + used_;
    return MakeRoom(bound);
  }
  // Takes the text put since the last Room, up to end.
  void Take(const char* end) { used_ = static_cast<size_t>(end - data_.get()); }
  // Writes out the text taken; false when the output failed (now or before).
  bool Flush();

 private:
  char* MakeRoom(size_t bound);

  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
};

// The Put routines write at out and return the end of what they wrote.
template <size_t N>
char* PutText(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}
inline char* PutText(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
// A decimal number right-aligned in at least width characters, as printf's "%*d" writes it.
inline char* PutDecimal(char* out, int64_t value, size_t width = 0) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  size_t length = value < 0 ? 2 : 1;
  for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++length;
  for (; width > length; --width) *out++ = ' ';
  char* end = out + length;
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return out + length;
}
}  // namespace kolmxml

#endif
