// Internal: the 'post' reading pieces that the 'post' builders share with the name readers.
#ifndef GLYPHORA_POST_INTERNAL_H
#define GLYPHORA_POST_INTERNAL_H

#include <string>
#include <vector>

#include "KolmPOST.h"
#include "KolmReader.h"

namespace kolm::post {

constexpr uint32_t kVersion1 = 0x00010000, kVersion2 = 0x00020000, kVersion25 = 0x00028000,
                   kVersion3 = 0x00030000, kVersion4 = 0x00040000;
constexpr uint16_t kNoGlyph = 0xFFFF;

// The bytes of a 'post' copy held in a framework handle (empty for null).
ByteView PostView(PostTable post);

// Every glyph's name of a format 2.0 table, in glyph order; -58 when an index or string lies
// beyond the table.
bool CollectPost2Names(ByteView post, std::vector<std::string>& names, USNBlock* usn);

// Lowest glyph of a 2.0 table whose name index is standardIndex, or 65535.
uint16_t FindIndexInPost2Subtable(ByteView post, uint16_t standardIndex, USNBlock* usn);
// Lowest glyph of a 2.0 table whose name equals name byte for byte, or 65535.
uint16_t FindNameInPost2Subtable(ByteView post, const char* name, USNBlock* usn);

// Rewrite a 1.0 or 2.5 copy as 2.0; with store, also write it to the font as its 'post'.
uint8_t Convert1To2(KmemHandle font, PostTable post, uint8_t store, USNBlock* usn);
uint8_t Convert25To2(KmemHandle font, PostTable post, uint8_t store, USNBlock* usn);

}  // namespace kolm::post

#endif
