// kolmcatalog's messages: entry k - 1 is the English text of code -k, the key of its translation
// in the string table "KolmCatalogErrors". -1 to -26 are the coverage analyser's texts.
#include "KolmCatalogMessages.h"

namespace kolmcatalog {

// Holds the English message texts by position: ReportError reads entry -code - 1, so code -30
// finds entry 29, "Could not convert a font name to Unicode (UTF-8)." A text inserted or removed
// in the middle moves the ones after it to other codes. The two "(no message)" entries hold the
// places of -13 and -26, for which ReportError returns before it looks up a text.
const char* const kCatalogMessages[] = {
    "An internal error occurred.",
    "Unable to allocate some needed memory.",
    "An AAT font table input/output routine failed in some way.",
    "Some file input/output operation failed.",
    "A required resource is missing.",
    "The specified font has no encodings.",
    "There is an unknown platform ID in the font's encodings.",
    "There is an unknown platform-specific ID in the font's encodings.",
    "There is an unknown language ID in the font's encodings.",
    "The font's 'cmap' table is incorrect.",
    "A problem occurred while the application was starting up.",
    "The Glyphora reported a problem.",
    "(no message)",
    "A miscellaneous FontTableBuilder error happened.",
    "The file doesn't contain any TrueType fonts.",
    "Cannot open the file's resource fork.",
    "A resource-handling routine failed in some way.",
    "The file has no 'vers' resource or version entry in a 'name' table.",
    "There is something wrong with the file's Vandrel info.",
    "Something went wrong in resetting the modification date.",
    "An error occurred when getting the file's creation date.",
    "An error occurred when renaming the file.",
    "An error occurred when resetting the font's Vandrel label.",
    "The font's 'name' table has a version string which is not of the form N[.N][.N][(abd)N[eN]] "
    "and cannot be parsed.",
    "Something went wrong when trying to switch to the file's resource fork.",
    "(no message)",
    "Can't get the count of installed fonts from Lorvane.",
    "Can't get the list of installed fonts from Lorvane.",
    "Can't get the name of a font from Lorvane.",
    "Could not convert a font name to Unicode (UTF-8).",
    "The specified Unicode character is invalid.",
    "Something went wrong when trying to set up Lorvane.",
    "Cannot get a font's FOND resource name.",
    "Cannot get a font's family and style from the font instance.",
    "Cannot get a font's container from the font instance.",
    "Cannot convert a FSSpec containing a font into an FSRef.",
    "Cannot convert a FSRef containing a font into a path for display.",
    "END OF LIST",
};

// The one extra entry is "END OF LIST", which ReportError does not reach: its lowest code, -37,
// reads entry 36. The 38 entries are checked against 37 + 1, so a text added without raising the
// count stops the build, while two texts swapped would still pass.
static_assert(sizeof(kCatalogMessages) / sizeof(kCatalogMessages[0]) == kCatalogMessageCount + 1);

}  // namespace kolmcatalog
