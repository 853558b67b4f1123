// The lines of the 'post' DTD.
#include "HeaderTables.h"

namespace kolmxml {
namespace {

// Holds the fixed document type text of a 'post' document, one string per line with its own tabs
// and line ends, and offers it to other code through the span kPostDTD.
constexpr const char* kPostLines[] = {
    "<!DOCTYPE postTable [\n",
    "<!ELEMENT postTable (PostScriptName+)>\n",
    "<!ELEMENT PostScriptName EMPTY>\n",
    "<!ATTLIST postTable versionMajor CDATA #REQUIRED\n",
    "\tversionMinor CDATA #REQUIRED\n",
    "\titalicAngle CDATA #REQUIRED\n",
    "\tunderlinePosition CDATA #REQUIRED\n",
    "\tunderlineThickness CDATA #REQUIRED\n",
    "\tisFixedPitch CDATA #REQUIRED\n",
    "\tminMemType42 CDATA #REQUIRED\n",
    "\tmaxMemType42 CDATA #REQUIRED\n",
    "\tminMemType1 CDATA #REQUIRED\n",
    "\tmaxMemType1 CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST PostScriptName glyphRefID CDATA #REQUIRED\n",
    "\tPostScriptIndex CDATA #IMPLIED\n",
    "\tNameString CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
};

}  // namespace

// The span only points at the array, whose static storage keeps it valid for the whole run.
const std::span<const char* const> kPostDTD(kPostLines);

}  // namespace kolmxml
