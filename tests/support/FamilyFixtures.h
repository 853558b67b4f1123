// Family ('FOND') resources made in code, and suitcases (a file whose sidecar resource fork
// holds them) for the family tools' tests.
#ifndef KOLM_TEST_FAMILY_FIXTURES_H
#define KOLM_TEST_FAMILY_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kolmtest {

// A 'FOND' with every table, laid out as kolmfamilywrite lays one out (header, association
// table, a one-entry offset table, bounding boxes, style mapping and reencoding tables padded to
// even length, widths, kerning), so that reading its dump back gives the same bytes. Its values
// take the dump's unusual forms: family ID 40000, a negative "Size", "International #1" and
// "Reserved", PostScript names with blanks and a Mac Roman letter, the 4.12 word 0xDFFF as an
// ascent and as a width, and kerning pairs whose bytes are a NUL and "*/".
std::vector<uint8_t> SampleFamily(uint16_t familyID = 40000);

// A 'FOND' of a header and a one-entry association table only.
std::vector<uint8_t> MinimalFamily(uint16_t familyID);

struct FamilyResourceSpec {
  int16_t id;
  std::string name;
  std::vector<uint8_t> data;
};

// path as an empty file of type 'FFIL' whose sidecar resource fork holds the 'FOND' resources.
bool WriteFamilySuitcase(const std::string& path, const std::vector<FamilyResourceSpec>& families);

}  // namespace kolmtest

#endif
