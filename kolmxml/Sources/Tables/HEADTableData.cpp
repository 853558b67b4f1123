// The name tables of the 'head' flags and macStyle words and the attribute lines of the 'head'
// and 'bhed' DTD.
#include "HeaderTables.h"

namespace kolmxml {
namespace {

// Bits without a name of their own in the font format are called by their number.
constexpr BitName kFlags[] = {
    {0x0001, "kBaselineIsY0"},
    {0x0002, "kXOfLeftmostBlackIsLSB"},
    {0x0004, "kUseIntegerScaling"},
    {0x0008, "kBit3"},
    {0x0010, "kVerticalBaselineIsX0"},
    {0x0020, "kBit5"},
    {0x0040, "kBit6"},
    {0x0080, "kFontRequiresLayout"},
    {0x0100, "kFontHasDefaultMorts"},
    {0x0200, "kFontCanReorder"},
    {0x0400, "kFontCanRearrange"},
    {0x0800, "kBit11"},
    {0x1000, "kBit12"},
    {0x2000, "kBit13"},
    {0x4000, "kBit14"},
    {0x8000, "kBit15"},
};

constexpr BitName kStyles[] = {
    {0x0001, "bold"},   {0x0002, "italic"},   {0x0004, "underline"}, {0x0008, "outline"},
    {0x0010, "shadow"}, {0x0020, "condense"}, {0x0040, "extend"},    {0x0080, "bit7"},
    {0x0100, "bit8"},   {0x0200, "bit9"},     {0x0400, "bit10"},     {0x0800, "bit11"},
    {0x1000, "bit12"},  {0x2000, "bit13"},    {0x4000, "bit14"},     {0x8000, "bit15"},
};

constexpr const char* kHeadAttributes[] = {
    "\tfontVersion CDATA #REQUIRED\n",
    "\tcheckSumAdjustment CDATA #IMPLIED\n",
    "\tmagicNumber CDATA #IMPLIED\n",
    "\tflags CDATA #REQUIRED\n",
    "\tunitsPerEm CDATA #REQUIRED\n",
    "\tcreated CDATA #IMPLIED\n",
    "\tmodified CDATA #IMPLIED\n",
    "\txMin CDATA #REQUIRED\n",
    "\tyMin CDATA #REQUIRED\n",
    "\txMax CDATA #REQUIRED\n",
    "\tyMax CDATA #REQUIRED\n",
    "\tmacStyle CDATA #REQUIRED\n",
    "\tlowestRecPPEM CDATA #REQUIRED\n",
    "\tfontDirectionHint CDATA #REQUIRED\n",
    "\tindexToLocFormat CDATA #REQUIRED\n",
    "\tglyphDataFormat CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
};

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

const std::span<const BitName> kHeadFlagNames(kFlags);
const std::span<const BitName> kMacStyleNames(kStyles);
const std::span<const char* const> kHeadDTDAttributes(kHeadAttributes);
const std::span<const char* const> kPostDTD(kPostLines);

}  // namespace kolmxml
