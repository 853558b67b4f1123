// The checks every damaged case must pass: a clear error or a sound result, within its time bound.
#ifndef KOLM_ROBUSTNESS_CHECKS_H
#define KOLM_ROBUSTNESS_CHECKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Damage.h"
#include "HostileInput.h"

namespace hostile {

// Opens the damaged font, runs every framework reader over it and dumps every table it names or
// the sound font named (alternating the dump options by case number). Each failed dump must have
// said why; each successful one must be well-formed XML. Failures are reported through
// GoogleTest with the case's description.
void CheckDamagedFont(const std::string& source, const DamagedFont& damaged,
                      const std::vector<uint32_t>& soundTags, size_t caseNumber);

// Fuses the document into a fresh copy of the font. A failed fuse must have said why; after a
// successful one the table must dump again.
void CheckDamagedDocument(const std::string& source, const std::vector<uint8_t>& font,
                          uint32_t tag, const FuseOptions& options, const DamagedDocument& document);

// True when the text parses as well-formed XML (nothing loaded from outside).
bool IsWellFormedXML(const std::string& text);

// The named test font's bytes (tests/data/fonts).
std::vector<uint8_t> TestFont(const std::string& name);

}  // namespace hostile

#endif
