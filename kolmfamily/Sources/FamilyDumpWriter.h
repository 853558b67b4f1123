// The writer of the 'FOND' text dump: the text of one family resource, section by section.
#ifndef KOLMFAMILY_DUMP_WRITER_H
#define KOLMFAMILY_DUMP_WRITER_H

#include <cstdint>
#include <string>

#include "KolmReader.h"
#include "KolmStatus.h"

namespace kolmfamily {

struct FamilyResource {
  int16_t id = 0;
  std::string name;  // Mac Roman bytes; empty for a resource without a name
  kolm::ByteView data;
};

// Appends the dump of one resource to text. A table that does not fit in the resource sets a
// ReadCode in usn (kReadBadTable for the header and association table, kReadFileIO for the
// others) and ends the text where it stands.
void DumpFamilyResource(const FamilyResource& resource, std::string& text, USNBlock* usn);

}  // namespace kolmfamily

#endif
