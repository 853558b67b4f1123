// Internal: what the font object's source files share among themselves and with the font-list
// code: access to the records, the directory loaders (the seam through which installed fonts and
// collection members are made), piece reading and the rebuild.
#ifndef GLYPHORA_ACCESS_INTERNAL_H
#define GLYPHORA_ACCESS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmReadableTables.h"
#include "KolmReader.h"
#include "KolmTags.h"

namespace kolm::font {

// The mark every constructor writes into KolmFontRecord.signature.

inline KolmFontRecord& Record(KmemHandle font) { return *reinterpret_cast<KolmFontRecord*>(*font); }
inline KolmFontDirectory& Directory(KmemHandle font) {
  return *reinterpret_cast<KolmFontDirectory*>(*Record(font).directory);
}
inline KolmTableRecord& Table(KmemHandle table) {
  return *reinterpret_cast<KolmTableRecord*>(*table);
}
// Bytes of a directory handle holding count tables.
inline uint32_t DirectorySize(uint32_t count) {
  return uint32_t(offsetof(KolmFontDirectory, tables) + sizeof(KmemHandle) * count);
}
// True for a live font object made by one of our constructors.
bool IsFont(KmemHandle font);
// The guard at the start of a font call: false when usn already holds an error, or (with -41)
// when font is no font object; WritableFont also refuses a read-only font (-43).
bool ValidFont(KmemHandle font, USNBlock* usn);
bool WritableFont(KmemHandle font, USNBlock* usn);

// The offset table of a font with count tables: entrySelector is the highest set bit of count
// (0xFFFF, with searchRange and rangeShift 0, when there are no tables).
KolmSfntOffsetTable OffsetTableFor(uint32_t version, uint32_t count);

// A table's pieces and tag, as plain values.
struct TableParts {
  KolmFourCharCode tag = 0;
  std::vector<KolmTablePiece> pieces;
  uint32_t Length() const;
};
TableParts PartsOf(KmemHandle table);
// A new table-record handle; null with -2 when memory runs out.
KmemHandle NewTableRecord(const TableParts& parts, USNBlock* usn);
void DisposeTableRecord(KmemHandle table);

// Makes a font object whose directory is read from an open file, the offset table starting at
// offsetTableStart; every table is one kind-2 piece over fd. Used for data-fork fonts, collection
// members and installed fonts (kinds 4 and 5 name the located file and face here). The font takes
// ownership of fd (closed on failure too). source is stored as given.
// With outside, a directory entry whose table runs past the end of the file is left out and
// listed there (see KolmReadableTables.h) rather than failing the font.
KmemHandle NewFontFromOpenFile(int fd, uint64_t offsetTableStart, uint32_t sourceKind,
                               intptr_t source, bool readOnly, USNBlock* usn,
                               OutsideTables* outside = nullptr);

// Reads the directory of the font's source again (after a write-back) into a fresh directory
// handle, replacing the old one. Kinds 0, 1 and 2 only. savedFd, when not -1, is the file a save
// put in place of a data-fork source (the font takes it over).
bool ReloadDirectory(KmemHandle font, int savedFd, USNBlock* usn);

// The 1-based position of the first table with the tag; 0 when none.
uint32_t FindTagInDirectory(KmemHandle directory, KolmFourCharCode tag, USNBlock* usn);
// Writes the bytes of every piece in order into destination (which holds the table's length).
bool RetrievePiecesData(KmemHandle table, uint8_t* destination, USNBlock* usn);
// A new table record holding the pieces that cover [offset, offset + length) of the table.
KmemHandle FilterPieces(KmemHandle table, uint32_t offset, uint32_t length, USNBlock* usn);
// The whole table at the 1-based index, copied into out.
bool ReadTable(KmemHandle font, uint32_t index, std::vector<uint8_t>& out, USNBlock* usn);
// The table of the tag, copied into out; false (and no error) when the font has none.
bool ReadTableByTag(KmemHandle font, KolmFourCharCode tag, std::vector<uint8_t>& out,
                    USNBlock* usn);

// Stores length bytes as the whole table of the tag (index 0) or at the index, through the append
// file; the common path of KolmSetFontTable and the 'name' edits.
uint8_t StoreTable(KmemHandle font, uint32_t index, KolmFourCharCode tag, uint32_t length,
                   const void* data, uint32_t* newIndex, USNBlock* usn);

// Appends the whole font as an sfnt (offset table, directory, padded tables, checksums and the
// checksum adjustment) to an empty table-builder buffer.
bool BuildSfnt(KmemHandle font, FTBHandle out, USNBlock* usn);


}  // namespace kolm::font

#endif
