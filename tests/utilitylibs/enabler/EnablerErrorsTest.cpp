// The enabler's error domain: its keys and the converters from its callees' domains.
#include <gtest/gtest.h>

#include <string>

#include "EnablerFixture.h"

namespace {

// One row per conversion: the code as the callee reports it, and the code expected in the same
// status block afterwards.
struct Conversion {
  const char* library;
  void (*convert)(USNBlock*);
  int32_t from;
  int32_t to;
};

TEST(EnablerErrors, ConvertersMapIntoTheEnablersDomain) {
  // The same number means different things in different domains: -5 becomes -45 from the framework
  // but -68 from the justification compiler. So each callee's status needs its own converter, and
  // only once. Several codes may share one result, as -8 and -17 both give -41, so a conversion
  // cannot be undone. A code of 0 stays 0.
  const Conversion cases[] = {
      {"adder", EnablerConvertATTGError, -29, -192},
      {"adder", EnablerConvertATTGError, -27, -67},  // not listed
      {"adder", EnablerConvertATTGError, -13, -14},
      {"adder", EnablerConvertATTGError, 0, 0},
      {"framework", EnablerConvertKolmError, -38, 0},  // a suitcase without TrueType fonts
      {"framework", EnablerConvertKolmError, -24, -43},
      {"framework", EnablerConvertKolmError, -5, -45},
      {"framework", EnablerConvertKolmError, -6, -45},
      {"framework", EnablerConvertKolmError, -33, -63},
      {"table builder", EnablerConvertFTBError, -3, -62},
      {"table builder", EnablerConvertFTBError, -4, -34},
      {"justification", EnablerConvertPJFError, -5, -68},
      {"justification", EnablerConvertPJFError, -7, -70},
      {"justification", EnablerConvertPJFError, -15, -78},
      // The compiler's own -6, -8 and -17: class table too large, an empty lookup, a Classes
      // part without glyphs; not the Direction or section lines' keys.
      {"justification", EnablerConvertPJFError, -6, -89},
      {"justification", EnablerConvertPJFError, -8, -41},
      {"justification", EnablerConvertPJFError, -17, -41},
      {"justification", EnablerConvertPJFError, -39, -93},
      {"justification", EnablerConvertPJFError, -61, -115},
      {"justification", EnablerConvertPJFError, -62, -123},
      {"justification", EnablerConvertPJFError, -70, -64},
      {"morph compiler", EnablerConvertPMFError, -168, -168},
      {"tokenizer", EnablerConvertPRSError, -7, -51},
      {"tokenizer", EnablerConvertPRSError, -11, -11},  // unchanged
  };
  for (const Conversion& c : cases) {
    USNBlock usn = enablerfixture::Clear();
    usn.code = c.from;
    // The converter works in place: it reads the code in the block and overwrites it.
    c.convert(&usn);
    EXPECT_EQ(usn.code, c.to) << c.library << " " << c.from;
  }
}

// The keys are found by position, so an entry put in or taken out in the middle shifts all that
// follow. The samples are spread from the first to the last part of the table to show such a
// shift.
TEST(EnablerErrors, KeysAgreeWithTheAugmentingToolsTable) {
  EXPECT_STREQ(gEMFErrorKeys[0], "Internal error (should never happen).");
  EXPECT_STREQ(gEMFErrorKeys[32],
               "There is a resource missing from the kolmaugment application.");
  EXPECT_STREQ(gEMFErrorKeys[70], "The starts of one or more sections of the Justification "
                                  "Input File are badly formatted.");
  EXPECT_STREQ(gEMFErrorKeys[129], "A class list in the Morph Input File was badly formatted.");
  EXPECT_STREQ(gEMFErrorKeys[130],
               "One or more glyph names were specified which don't exist in this font.");
  EXPECT_STREQ(gEMFErrorKeys[191], "An attempt was made to add a duplicate glyph.");
  // The closing entry stands at the index equal to the count, so the array has one element more
  // than there are errors.
  EXPECT_STREQ(gEMFErrorKeys[kEMFErrorCount], "END OF LIST");
  // Stops before the closing entry; an empty key would leave an error without a text.
  for (int i = 0; i < kEMFErrorCount; ++i) EXPECT_NE(std::string(gEMFErrorKeys[i]), "") << i;
}

}  // namespace
