// The document frame every dump shares and the routines through which dumps write text, in UTF-8
// or (under -U) UTF-16.
#ifndef KOLMXML_OUTPUT_H
#define KOLMXML_OUTPUT_H

#include <cstdint>
#include <cstdio>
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
}  // namespace kolmxml

#endif
