// Internal: the pieces the 'cmap' readers and builders share.
#ifndef GLYPHORA_CMAP_INTERNAL_H
#define GLYPHORA_CMAP_INTERNAL_H

#include <vector>

#include "KolmCMAP.h"
#include "KolmReader.h"

namespace kolm::cmap {

using CGVector = std::vector<KolmCGEntry>;

// Each filler appends the pairs of one subtable (a view from its start to the end of the 'cmap')
// in the subtable's order; false (and -18) for a malformed subtable.
bool FillCGFormat0(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat2(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat4(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat6(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat8(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat10(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat12(ByteView subtable, CGVector& out, USNBlock* usn);
bool FillCGFormat13(ByteView subtable, CGVector& out, USNBlock* usn);

// Reads subtable number encodingIndex (1-based) of a whole 'cmap' into a sorted vector.
bool ReadSubtable(ByteView cmap, uint32_t encodingIndex, CGVector& out, uint16_t* format,
                  USNBlock* usn);

// A new framework pointer holding the entries; null (and -2) when memory runs out.
KolmCGEntry* NewCGArray(const CGVector& entries, USNBlock* usn);

void SortCG(KolmCGEntry* array, uint32_t count);

uint8_t HasTwoByteCharCodes(uint32_t count, const KolmCGEntry* array, USNBlock* usn);
// bitmap points at 8192 bytes: the is32 array of a format-8 subtable.
uint8_t IsValidFormat8Data(uint32_t count, const KolmCGEntry* array, uint8_t* bitmap,
                           USNBlock* usn);

KmemHandle MakeBestMappingTable(uint32_t count, KolmCGEntry* array, uint32_t language,
                                uint8_t twoByte, USNBlock* usn);

}  // namespace kolm::cmap

#endif
