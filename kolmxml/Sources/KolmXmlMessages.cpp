// The English messages of kolmxml from the code list, indexed by the negated code (entry k - 1 is
// code -k); each is also the key of its translation in the "Errors" string table.
#include "KolmXmlErrors.h"

namespace kolmxml {

const char* const kMessageTexts[kMessageCount] = {
#define KOLMXML_CODE(code, name, text) text,
#include "KolmXmlCodeList.h"
#undef KOLMXML_CODE
};

}  // namespace kolmxml
