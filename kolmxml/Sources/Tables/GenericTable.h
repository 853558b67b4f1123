// The generic form of any table: its bytes as lines of hexadecimal digits, sixteen a line.
#ifndef KOLMXML_GENERIC_TABLE_H
#define KOLMXML_GENERIC_TABLE_H

#include <cstdint>

#include "Kolm.h"

namespace kolmxml {
extern const char* const kGenericTableDTD[];
}  // namespace kolmxml

void ProcessGenericDump(KmemHandle font, uint32_t tag, USNBlock* usn);
void DumpGenericTableData(KmemHandle font, uint32_t tag, USNBlock* usn);
// Reads the document of gInputFile as it streams and stores its bytes as the table.
void ProcessGenericFuse(KmemHandle font, uint32_t tag, USNBlock* usn);

#endif
