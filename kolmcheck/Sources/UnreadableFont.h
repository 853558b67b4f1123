// Why a font file could not be opened, told from its own bytes: what is wrong and where (the
// version tag, the directory or a table against the file's size, tables that overlap), for the
// findings of an operand that cannot be checked.
#ifndef KOLMCHECK_UNREADABLE_FONT_H
#define KOLMCHECK_UNREADABLE_FONT_H

#include <cstdint>
#include <string>
#include <vector>

namespace kolmcheck {

// The faults that keep the file at path from being read as a font file, one text each (at least
// one); frameworkCode is the framework's answer to the open, for a file whose bytes show none.
std::vector<std::string> UnreadableFontCauses(const char* path, int32_t frameworkCode);

}  // namespace kolmcheck

#endif
