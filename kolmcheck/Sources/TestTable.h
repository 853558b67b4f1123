// The test table: 41 entries in a fixed order, each a table tag and its test. The command line
// switches entries on and off by name (SetTableTest); each table's test lives in its own file of
// TestCaseSources/ and registers itself under its tag. An entry nobody registered is empty: it
// writes nothing and reads nothing.
#ifndef KOLMCHECK_TEST_TABLE_H
#define KOLMCHECK_TEST_TABLE_H

#include <cstddef>
#include <cstdint>

#include "CheckSettings.h"
#include "Kolm.h"

namespace kolmcheck {

// A table test: the font of the current list entry, the number of fonts in the file's list and a
// cleared status block. It reports its own findings; its result is ignored.
using TableTest = void (*)(KmemHandle font, uint32_t fontCount, USNBlock* usn);
// The family resources test, entry 0: once per file, with the whole list.
using FamilyTest = void (*)(KolmFontList list, uint32_t fontCount, USNBlock* usn);

struct TestEntry {
  const char* name;  // what -t accepts: the tag, "cvt" without its blank
  uint32_t tag;
};

inline constexpr size_t kFamilyTestIndex = 0;
inline constexpr size_t kBhedTestIndex = 4;
inline constexpr size_t kHeadTestIndex = 20;

const TestEntry& TestEntryAt(size_t index);
// The index of the entry whose name is exactly the text; -1 when none is.
int FindTestByName(const char* name);

// The registered tests; null for an empty entry.
TableTest TableTestAt(size_t index);
FamilyTest RegisteredFamilyTest();

// Registers the test of the entry with the tag (the tag's entry must be one of 1 to 40); a later
// registration replaces the earlier.
void RegisterTableTest(uint32_t tag, TableTest test);
void RegisterFamilyTest(FamilyTest test);

// Registers at start-up: `static kolmcheck::TableTestRegistration reg(kolm::tag::cmap, TestCmap);`.
struct TableTestRegistration {
  TableTestRegistration(uint32_t tag, TableTest test) { RegisterTableTest(tag, test); }
};
struct FamilyTestRegistration {
  explicit FamilyTestRegistration(FamilyTest test) { RegisterFamilyTest(test); }
};

// Sets the enable flag of the entry named exactly so to value (1 on, 0 off); an unknown name
// changes nothing and is reported when verbose.
void SetTableTest(int value, const char* name);

}  // namespace kolmcheck

#endif
