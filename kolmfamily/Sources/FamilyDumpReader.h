// The reader of the 'FOND' text dump: the dump file read whole, then parsed section by section
// into table-builder buffers and assembled into the resource's bytes.
#ifndef KOLMFAMILY_DUMP_READER_H
#define KOLMFAMILY_DUMP_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KolmReader.h"
#include "KolmStatus.h"
#include "KolmTypes.h"

namespace kolmfamily {

// A dump as the parser reads it: the text with its comments removed ("/*" to "*/", "//" to the
// line end; a lone "/" stays) and each line that starts with "+" joined to the one before it
// (the line end, the "+" and the blanks and tabs after it become one blank), and for every byte
// the line of the file it came from, so that a failure can name its line.
struct DumpText {
  std::string text;
  std::vector<uint32_t> lines;  // text.size() + 1 entries: the end of the text has a line too
};

DumpText PrepareDumpText(std::string_view written);

// The dump file read and prepared; false after a failure, whose FuseCode is in usn.
bool ReadFamilyDumpFile(const KolmFSSpec* file, DumpText& dump, USNBlock* usn);

// Parses a whole dump into the bytes of a 'FOND' resource. The first failure leaves its FuseCode
// and, as the detail, the bad token (when there is one) and the line of the dump in usn, and
// gives false.
bool ParseFamilyDump(DumpText& dump, std::vector<uint8_t>& resource, USNBlock* usn);

// The dump does not show the last word of a width entry, and ParseFamilyDump writes 0 there.
// Where the resource being replaced has an entry for the same style, its word is kept instead
// (the first entry of a style for the first, and so on).
void KeepUnshownWidthWords(std::vector<uint8_t>& resource, kolm::ByteView replaced);

// The family ID of a resource that ParseFamilyDump made.
int16_t FamilyIDOf(const std::vector<uint8_t>& resource);

}  // namespace kolmfamily

#endif
