// The English messages of kolmxml, indexed by the negated error code (entry k - 1 is code -k);
// each is also the key of its translation in the "Errors" string table.
#include "KolmXmlErrors.h"

namespace kolmxml {

const char* const kMessageTexts[kMessageCount] = {
    "An internal error occurred.",  // -1
    "Unable to allocate some needed memory.",  // -2
    "An AAT font table input/output routine failed in some way.",  // -3
    "Some file input/output operation failed.",  // -4
    "A required resource is missing.",  // -5
    "The specified font has no encodings.",  // -6
    "There is an unknown platform ID in the font's encodings.",  // -7
    "There is an unknown platform-specific ID in the font's encodings.",  // -8
    "There is an unknown language ID in the font's encodings.",  // -9
    "The font's 'cmap' table is incorrect.",  // -10
    "A problem occurred while the application was starting up.",  // -11
    "The Glyphora reported a problem.",  // -12
    "(no message)",  // -13
    "A miscellaneous FontTableBuilder error happened.",  // -14
    "The specified suitcase doesn't contain any TrueType fonts.",  // -15
    "The dump file is already open in another application; please close it and try again.",  // -16
    "This wasn't recognizable as a valid decimal or hex number:",  // -17
    "The font's 'name' table is badly formatted.",  // -18
    "The font's 'FOND' is badly formatted.",  // -19
    "The font's 'post' table is badly formatted.",  // -20
    "A glyphcode was specified which was larger than the font allows.",  // -21
    "The font's 'name' table is malformed.",  // -22
    "A Text Encoding Converter call failed.",  // -23
    "There were more than five fields on one of the lines.",  // -24
    "There were fewer than five fields on one of the lines.",  // -25
    "There were non-ASCII characters in the font name, platform, platform-specific ID, or language field of a line.",  // -26
    "There were more than 256 characters in the font name, platform, platform-specific ID, or language field of a line.",  // -27
    "Could not convert a particular name from Unicode to a requested platform/platform-specific ID combination.",  // -28
    "Could not convert a particular name to Unicode from a requested platform/platform-specific ID combination.",  // -29
    "The font doesn't have a 'post' table.",  // -30
    "The font's 'post' table is format 3, which means there are no names to dump.",  // -31
    "The font's 'post' table is format 4; dumping of this kind of 'post' table is not yet implemented.",  // -32
    "The font's 'vmtx' table is incorrect or missing.",  // -33
    "There were too few lines in the input file; there should be one for each glyph in the font.",  // -34
    "Error in parsing a 'Zapf' input file: Expected the token \"glyph\" or \"group\" and got something else.",  // -35
    "Error in parsing a 'Zapf' input file: Encountered a bad token for a feature context.",  // -36
    "A token representing a Unicode code point was invalid.",  // -37
    "A token representing a Unicode code point in UTF-16 was out of range.",  // -38
    "A token representing name type for a 'Zapf' table was out of range.",  // -39
    "A name to be represented as a Pascal string in a 'Zapf' table was too long.",  // -40
    "A number to be to be used as a KindName name a 'Zapf' table was too big.",  // -41
    "A reference was made to a name type not found in the font's 'name' table.",  // -42
    "An out-of-range AAT feature type was specified.",  // -43
    "An out-of-range AAT feature setting was specified.",  // -44
    "An OpenType tag was fewer than four characters long.",  // -45
    "An OpenType tag had a quotation mark at one end but not the other.",  // -46
    "An glyph designer string indexed a reserved value in the 'name' table.",  // -47
    "A group name was too long.",  // -48
    "A NULL pointer was found in the middle of a data structure where one ought not be.",  // -49
    "A glyph is in more than one group.",  // -50
    "The array of Unicode code points for a glyph is in an inconsistent state.",  // -51
    "The array of Unicode code points for a glyph has more than 65535 entries.",  // -52
    "The array of names for a glyph is in an inconsistent state.",  // -53
    "An invalid token was encountered while fusing a 'Zapf' table.",  // -54
    "A glyph had a bad PostScript name.",  // -55
    "The indentation level of XML output exceeded internal limits.",  // -56
    "There were too few data in the table; an internal offset exceeded the table's size limits.",  // -57
    "There was an error when fetching a file's Vandrel information.",  // -58
    "The user canceled a file operation.",  // -59
    "The font unexpectedly did not have a 'gvar' table when it should have.",  // -60
    "The specified encoding does not exist in the font.",  // -61
    "The file contains multiple fonts; insufficient information was given to determine what font should be operated on.",  // -62
    "An error occurred when parsing XML data.",  // -63
    "An error occurred when generating a 'cmap' subtable.",  // -64
    "This table cannot be dumped.",  // -65
    "This table cannot be fused.",  // -66
    "The first glyph (glyph 0) must have an advance specified.",  // -67
    "A TrueType font is required to have an 'hhea' table; this one doesn't.",  // -68
    "The font's 'hhea' table is malformed.",  // -69
    "A TrueType font with vertical metrics is required to have an 'vhea' table; this one doesn't.",  // -70
    "The font's 'vhea' table is malformed.",  // -71
    "The table's size in bytes is not a multiple of four.",  // -72
    "The table indicated in the source data and on the command line are different; cannot proceed.",  // -73
    "The specified table does not exist in the font.",  // -74
    "An error occurred when generating an XML tree from the XML data.",  // -75
    "An error occurred when reading XML data from the file.",  // -76
    "The Glyphora could not find a required folder.",  // -77
    "A bad token occurred in XML data.",  // -78
    "A non-hex digit was found in a hexadecimal number.",  // -79
    "The version field of an 'hdmx' tabe was not 0.",  // -80
    "An error occurred when extracting data from a string as UTF-8.",  // -81
    "A required table was missing.",  // -82
    "The font's 'feat' table was malformed.",  // -83
    "The font's 'maxp' table was malformed.",  // -84
    "The version for the 'feat' table was incorrect.",  // -85
    "The font's 'head' table is malformed.",  // -86
    "The system XML parser could not parse the data file.",  // -87
    "A file could not be opened for input.",  // -88
    "A file could not be opened for output.",  // -89
    "A state table within a font table could not be parsed.",  // -90
    "The font's 'bhed' table is malformed.",  // -91
    "The font's 'prop' table is missing or malformed.",  // -92
    "The indicated format for a 'post' table is 3.0 (no glyph names), but there are names for the glyphs.",  // -93
    "There are more PostScript glyph names in the source file than glyphs in the font.",  // -94
    "There are fewer PostScript glyph names in the source file than glyphs in the font.",  // -95
    "Non-default properties were in the source file ahead of the default ones.",  // -96
    "An attempt was made to use an invalid glyph ID in a 'prop' table mirror pair.",  // -97
    "The glyphs in a 'prop' table mirror pair were too far apart.",  // -98
    "The font's 'glyf' table is missing or malformed.",  // -99
    "There are more per-glyph entries in the source file than glyphs in the font.",  // -100
    "There are fewer per-glyph entries in the source file than glyphs in the font.",  // -101
    "There are two entries for the same glyph.",  // -102
    "A required tag is missing.",  // -103
    "The Tessaly framework reported an error.",  // -104
    "The data string for glyph data was malformed.",  // -105
    "There was an error attempting to look up a value in a lookup-table.",  // -106
    "A lookup handle was empty.",  // -107
    "A lookup table had an invalid format.",  // -108
    "The font's 'just' table is missing or malformed.",  // -109
    "Something has happened to corrupt memory.",  // -110
    "The value for a kind name type in a 'Zapf' table was invalid.",  // -111
    "The font's 'OS/2' table is missing or malformed.",  // -112
    "An attempt was made to find the PostScript name for a glyph without a name in the 'post' table; the 'post' table is malformed.",  // -113
    "The font's 'gvar' table is missing or malformed.",  // -114
    "Could not create an sbit-editing handler.",  // -115
    "There were too many metrics element for a bitmap size (there should be exactly two).",  // -116
    "There were too few metrics element for a bitmap size (there should be exactly two).",  // -117
    "There was bitmap data in the XML file but no indication of which glyph it is to which it belongs.",  // -118
    "A glyph in the font had two distinct bitmaps assigned to it.",  // -119
    "The bitmap data for a glyph was missing or corrupt.",  // -120
    "You cannot do a fuse operation and auto-generate bitmaps at the same time.",  // -121
    "A group in the 'Zapf' table is associated with more glyphs than there are in the font.",  // -122
    "A PostScriptName does not have a NameString attribute as it should (remember, XML is case-sensitive).",  // -123
    "The format of an 'opbd' table is invalid (i.e., neither 0 nor 1) or missing.",  // -124
    "The input for a 'cmap' table has duplicate entries.",  // -125
    "The format of an 'gasp' table is invalid (i.e., not 0) or missing.",  // -126
    "There are too many gaspRange structures inside the 'gasp' table data.",  // -127
    "An exception was thrown and not caught.",  // -128
    "The baseline table has an invalid format (i.e., not 0, 1, 2, or 3).",  // -129
    "The globalCoordCount of the 'gvar' table's header is inconsistent with the offsetToCoord and offsetToData fields.",  // -130
    "The font's 'cvar' table as missing or malformed.",  // -131
    "The format of the 'avar' table is missing or incorrect.",  // -132
    "The axis count of the 'avar' table is missing or incorrect.",  // -133
    "A correspondence pair count in the 'avar' table is missing or incorrect.",  // -134
    "The version element for an 'fvar' table is not 1.0.",  // -135
    "There are two many axis elements in an 'fvar' table.",  // -136
    "There are too few axis elements in an 'fvar' table.",  // -137
    "The flags for an 'fvar' axis element are not 0.",  // -138
    "The range of values for an 'fvar' axis is invalid.",  // -139
    "There are two many instance elements in an 'fvar' table.",  // -140
    "There are too few instance elements in an 'fvar' table.",  // -141
    "The flags for an 'fvar' instance element are not 0.",  // -142
    "The XML source for a 'gvar' table has an incorrect glyph count.",  // -143
    "A glyph index within a 'gvar' table is greater than the number of glyphs in the font.",  // -144
    "A tuple index within a 'gvar' table is greater than the number of tuples for the glyph.",  // -145
    "An axis index within a 'gvar' table is greater than the number of axes for the glyph.",  // -146
    "An intermediate tuple's axis value in a 'gvar' table is invalid.",  // -147
    "The 'gvar' table has too many global coordinates.",  // -148
    "The specified font does not exist.",  // -149
    "An attempt was made to have write access to a font in a format for which this is unsupported.",  // -150
    "A duplicate glyph was referenced.",  // -151
    "Could not get the Vandrel information on a file.",  // -152
    "The file has a bad resource fork.",  // -153
    "The file has a bad file type and cannot be used with the Glyphora framework.",  // -154
    "Could not open the file's resource fork.",  // -155
    "The file is already open for writing and cannot be opened again.",  // -156
    "The file is locked or has permissions that prevent its being written to.",  // -157
};

}  // namespace kolmxml
