// Damaged fonts and documents made deterministically from sound ones: fonts cut short, directory
// and table fields set to extremes, tables swapped; documents cut short, with attributes set to
// hostile values, elements dropped or repeated.
#ifndef KOLM_DAMAGE_H
#define KOLM_DAMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

struct DamagedFont {
  std::string what;               // how it was damaged, for failure messages
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> targets;  // the tables damaged; empty: the font as a whole
};

// One entry of an sfnt table directory.
struct DirectoryEntry {
  uint32_t tag = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  size_t recordAt = 0;  // where the entry's 16 bytes start in the file
};
// The directory of a single-font file; empty when it has none that can be read.
std::vector<DirectoryEntry> ReadDirectory(const std::vector<uint8_t>& font);

std::string TagText(uint32_t tag);

// The font cut to each length in lengths (lengths past the end are skipped). With
// fitDirectory each directory entry is then cut to what is left of its table, so that the font
// still opens and the readers meet the cut tables.
std::vector<DamagedFont> Truncations(const std::vector<uint8_t>& font,
                                     const std::vector<size_t>& lengths, bool fitDirectory = false);
// Lengths 0..dense-1, then every step bytes up to the font's size.
std::vector<size_t> TruncationLengths(size_t size, size_t dense, size_t step);
// numTables and each entry's offset and length set to extreme values.
std::vector<DamagedFont> DirectoryExtremes(const std::vector<uint8_t>& font);
// Each table's directory length cut to 0, 3, half and one short.
std::vector<DamagedFont> TableLengthCuts(const std::vector<uint8_t>& font);
// Every 16-bit field in the first headerBytes of each table set to 0x8000 and 0xFFFF
// (counts, offsets and formats alike), and every 32-bit field there to 0xFFFFFFFF.
std::vector<DamagedFont> TableFieldExtremes(const std::vector<uint8_t>& font, size_t headerBytes);
// Each pair of tables with their places in the file swapped (each tag names the other's data).
std::vector<DamagedFont> SwappedTables(const std::vector<uint8_t>& font);

struct DamagedDocument {
  std::string what;
  std::string text;
};

// The document cut at count points spread over its length (and right after the root's start).
std::vector<DamagedDocument> DocumentTruncations(const std::string& document, size_t count);
// Up to attributes attribute values, spread over the document, each replaced by every hostile
// value (empty, signs, overflowing numbers, non-digits, odd text).
std::vector<DamagedDocument> AttributeExtremes(const std::string& document, size_t attributes);
// Up to elements elements, spread over the document, each removed, and each repeated.
std::vector<DamagedDocument> ElementDropsAndRepeats(const std::string& document, size_t elements);
// Documents no table form accepts safely: entity expansion bombs, external entities, deep
// nesting, an enormous attribute, no root, binary bytes; each with the given root element name.
std::vector<DamagedDocument> HostileDocuments(const std::string& rootName);
// The name of the document's root element ("" when it has none).
std::string RootElementName(const std::string& document);

}  // namespace hostile

#endif
