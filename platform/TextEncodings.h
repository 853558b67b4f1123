// Text-encoding conversion: the legacy Macintosh script encodings and UTF-8 to and from UTF-16
// units in the machine's byte order. Conversions are strict: a byte or character the target
// cannot express fails the whole conversion, nothing is substituted.
#ifndef KOLM_PLATFORM_TEXT_ENCODINGS_H
#define KOLM_PLATFORM_TEXT_ENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kolm::platform {

// True when the Macintosh script (the sfnt script code, 0 = Roman) has a converter here.
bool HasMacScriptEncoding(uint32_t script);

// Bytes of the script's default encoding to UTF-16; false for an unknown script or bytes that
// do not convert (out is then unspecified).
bool MacScriptToUTF16(uint32_t script, const uint8_t* bytes, size_t length, std::u16string& out);
bool UTF16ToMacScript(uint32_t script, const char16_t* units, size_t count, std::string& out);

// The same by Macintosh text-encoding base (a script's default encoding has the script's code;
// variants such as Turkish (35), Icelandic (37) or Ukrainian (152) have bases of their own).
bool HasMacEncoding(uint32_t encoding);
bool MacEncodingToUTF16(uint32_t encoding, const uint8_t* bytes, size_t length,
                        std::u16string& out);

// Unpaired surrogates and malformed UTF-8 fail.
bool UTF16ToUTF8(const char16_t* units, size_t count, std::string& out);
bool UTF8ToUTF16(const char* bytes, size_t length, std::u16string& out);

}  // namespace kolm::platform

#endif
