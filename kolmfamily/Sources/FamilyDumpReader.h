// The reader of the 'FOND' text dump: the dump file read whole, then parsed section by section
// into table-builder buffers and assembled into the resource's bytes.
#ifndef KOLMFAMILY_DUMP_READER_H
#define KOLMFAMILY_DUMP_READER_H

#include <cstdint>
#include <vector>

#include "KolmOwners.h"
#include "KolmTypes.h"

namespace kolmfamily {

// The dump's text with its comments removed and continuation lines joined; null after a
// failure, whose FuseCode is in usn.
kolm::OwnedPtrOf<char> ReadFamilyDumpFile(const KolmFSSpec* file, USNBlock* usn);

// Parses a whole dump into the bytes of a 'FOND' resource. The first failure leaves its FuseCode
// (and, for a bad token, the token) in usn and gives false.
bool ParseFamilyDump(char* text, std::vector<uint8_t>& resource, USNBlock* usn);

// The family ID of a resource that ParseFamilyDump made.
int16_t FamilyIDOf(const std::vector<uint8_t>& resource);

}  // namespace kolmfamily

#endif
