// The internal DTDs of the glyph-indexed table documents, line by line as the dumps write them.
#include "GlyphTables.h"

namespace {

// A comma ends every entry: without one, the compiler would join two neighbouring literals into a
// single entry. The second line feed of the last entry leaves a blank line after the DTD.
const char* const kLocaLines[] = {
    "<!DOCTYPE locaTable [\n",
    "<!ELEMENT locaTable (glyphLocation+)>\n",
    "<!ELEMENT glyphLocation EMPTY>\n",
    "<!ATTLIST glyphLocation glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    "\tdecimal CDATA #REQUIRED\n",
    "\thex CDATA #IMPLIED\n",
    "\tlength CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
};

// Only glyphRefID and data are required, so an element without its contour count or bounds is
// still valid.
const char* const kGlyfLines[] = {
    "<!DOCTYPE glyfTable [\n",
    "<!ELEMENT glyfTable (glyphData+)>\n",
    "<!ELEMENT glyphData EMPTY>\n",
    "<!ATTLIST glyphData glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    "\tnContours CDATA #IMPLIED\n",
    "\ttop CDATA #IMPLIED\n",
    "\tleft CDATA #IMPLIED\n",
    "\tbottom CDATA #IMPLIED\n",
    "\tright CDATA #IMPLIED\n",
    "\tdata CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
};

// Expands to nine separate array entries, so it fits only inside an initializer's braces. root
// must be a string literal, since it is joined to its neighbours: "hmtxTable" gives "<!ELEMENT
// hmtxTable (LongMetric+)>".
#define KOLMXML_METRICS_DTD(root)                       \
  "<!DOCTYPE " root " [\n",                             \
  "<!ELEMENT " root " (LongMetric+)>\n",                \
  "<!ELEMENT LongMetric EMPTY>\n",                      \
  "<!ATTLIST LongMetric glyphRefID CDATA #REQUIRED\n",  \
  "\tglyphName CDATA #IMPLIED\n",                       \
  "\tadvance CDATA #IMPLIED\n",                         \
  "\tbearing CDATA #REQUIRED\n",                        \
  ">\n",                                                \
  "]>\n\n"

const char* const kHmtxLines[] = {KOLMXML_METRICS_DTD("hmtxTable")};
const char* const kVmtxLines[] = {KOLMXML_METRICS_DTD("vmtxTable")};

#undef KOLMXML_METRICS_DTD

// Three levels deep, unlike the other documents: the root holds device records, and each record
// holds one or more glyphWidth elements.
const char* const kHdmxLines[] = {
    "<!DOCTYPE hdmxTable [\n",
    "<!ELEMENT hdmxTable (hdmxDeviceRecord+)>\n",
    "<!ELEMENT hdmxDeviceRecord (glyphWidth)+>\n",
    "<!ELEMENT glyphWidth EMPTY>\n",
    "<!ATTLIST hdmxTable formatVersion CDATA #REQUIRED\n",
    "\tdeviceRecordCount CDATA #IMPLIED\n",
    "\tdeviceRecordSize CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST hdmxDeviceRecord pixelsPerEm CDATA #REQUIRED\n",
    "\tmaxWidth CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST glyphWidth glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    "\tpixelWidth CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
};

}  // namespace

namespace kolmxml {

// A const at namespace scope is local to its file unless already declared extern, so these
// definitions need the header's declarations. Each span takes its length from its array, here 10,
// so an added line needs no count changed.
const std::span<const char* const> kLocaDTD(kLocaLines);
const std::span<const char* const> kGlyfDTD(kGlyfLines);
const std::span<const char* const> kHmtxDTD(kHmtxLines);
const std::span<const char* const> kVmtxDTD(kVmtxLines);
const std::span<const char* const> kHdmxDTD(kHdmxLines);

}  // namespace kolmxml
