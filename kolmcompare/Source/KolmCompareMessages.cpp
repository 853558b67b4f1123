// The English messages of kolmcompare from the code list, indexed by the negated code (entry
// k - 1 is code -k) and closed by "END OF LIST"; each is also the key of its translation in the
// "KolmCompareErrors" string table.
#include "KolmCompareErrors.h"

namespace kolmcompare {

const char* const kMessageTexts[kMessageCount + 1] = {
#define KOLMCOMPARE_CODE(code, name, text) text,
#include "KolmCompareCodeList.h"
#undef KOLMCOMPARE_CODE
    "END OF LIST",
};

}  // namespace kolmcompare
