// File names made from untrusted text (a font's or a keyboard's name).
#ifndef KOLM_PLATFORM_SAFE_FILE_NAMES_H
#define KOLM_PLATFORM_SAFE_FILE_NAMES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kolm::platform {

// A file name made from untrusted text: no '/', no NUL or other control character, no leading
// '.', at most maxBytes bytes and never cut inside a UTF-8 sequence. Every refused byte becomes
// '_'. An empty text gives "_".
std::string SafeFileName(std::string_view name, size_t maxBytes = 255);

}  // namespace kolm::platform

#endif
