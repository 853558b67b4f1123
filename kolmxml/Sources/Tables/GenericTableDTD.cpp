// The internal DTD of the genericSFNTTable document.
#include "GenericTable.h"

namespace kolmxml {

// ProcessGenericDump writes these strings right after the XML declaration; the header gives the
// array no bound, so nullptr marks its end. Keep the attributes in step with DataLine and
// kGenericForm.
const char* const kGenericTableDTD[] = {
    "<!DOCTYPE genericSFNTTable [\n",
    "<!ELEMENT genericSFNTTable (dataLine+)>\n",
    "<!ELEMENT dataLine EMPTY>\n",
    "<!ATTLIST genericSFNTTable tag CDATA #REQUIRED\n",
    "\tsize CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST dataLine lineNumber CDATA #REQUIRED\n",
    "\toffset CDATA #REQUIRED\n",
    "\thex CDATA #REQUIRED\n",
    "\tascii CDATA #IMPLIED\n",
    "\tunicode CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

}  // namespace kolmxml
