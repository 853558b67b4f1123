// The generic form of any table: its bytes as lines of hexadecimal digits, sixteen a line.
#ifndef KOLMXML_GENERIC_TABLE_H
#define KOLMXML_GENERIC_TABLE_H

#include <libxml/tree.h>

#include <cstdint>

#include "Kolm.h"

namespace kolmxml {
extern const char* const kGenericTableDTD[];
}  // namespace kolmxml

void ProcessGenericDump(KmemHandle font, uint32_t tag, USNBlock* usn);
void DumpGenericTableData(KmemHandle font, uint32_t tag, USNBlock* usn);
void ProcessGenericFuse(KmemHandle font, uint32_t tag, USNBlock* usn);
void WalkGenericDocument(KmemHandle font, uint32_t tag, const xmlNode* node, int depth,
                         USNBlock* usn);
void FuseGenericTable(KmemHandle font, uint32_t tag, const xmlNode* element, int depth,
                      USNBlock* usn);
// Reads every dataLine of element into buffer (capacity bytes); without a buffer only counts.
// Returns the byte count read before the first failure.
uint32_t ParseGenericDataLines(uint8_t* buffer, uint32_t capacity, const xmlNode* element,
                               int depth, USNBlock* usn);
// 0..15 for a hexadecimal digit; -79, reported, and 0 for any other character.
int HexDigitValue(char character, USNBlock* usn);

#endif
