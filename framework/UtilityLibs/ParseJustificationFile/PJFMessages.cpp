// The Justification Input File compiler's message list ('erpj', list 128): one text per code,
// -1 to -71, in this project's own wording.
#include "KolmCompilers.h"
#include "PlatformStrings.h"

namespace {

// Holds the text of each failure code and registers the texts as a message list while the program
// loads. The position in the array is the only link between code and text: code -n belongs to
// element n - 1, so -6 is element 5. A new text therefore goes at the end, together with a larger
// kPJFErrorCount; one inserted in the middle would shift the meaning of those after it. Too many
// texts don't compile, but too few leave null pointers at the end without a diagnostic. Limits
// quoted in the texts, such as 252 classes and 256 entry numbers, repeat constants of the emitter
// and must change with them.
const char* const kJustificationTexts[kPJFErrorCount] = {
    /* -1 */ "An internal error occurred in the justification compiler.",
    /* -2 */ "The justification compiler couldn't get some memory it needed.",
    /* -3 */ "A glyph name stands where only glyph numbers and U+ codes are allowed.",
    /* -4 */ "The Justification Input File, or a temporary file, could not be read.",
    /* -5 */ "The first line of the Justification Input File does not begin with \"direction\".",
    /* -6 */ "Too many classes or entries for the class table (at most 252 classes and 256 entry numbers).",
    /* -7 */ "The direction word begins with neither h (horizontal) nor v (vertical).",
    /* -8 */ "A lookup table would be empty: no glyph is listed in any group of the part.",
    /* -9 */ "The word after \"tablepart\" is none of \"factors\", \"classes\" and \"postcomp\".",
    /* -10 */ "A line after a direction line or a table part begins with neither \"direction\" nor \"tablepart\".",
    /* -11 */ "The first column of the action header is not \"goto\".",
    /* -12 */ "The second column of the action header is not \"mark?\".",
    /* -13 */ "The third column of the action header is not \"advance?\".",
    /* -14 */ "The fourth column of the action header is not \"markClass\".",
    /* -15 */ "The fifth column of the action header is not \"currentClass\".",
    /* -16 */ "A glyph number is 65536 or more.",
    /* -17 */ "No class of the Classes part lists a glyph.",
    /* -18 */ "The font has no glyph of this name:",
    /* -19 */ "A number holds a character that is not a decimal digit, or is too large:",
    /* -20 */ "The first column of the state header is not \"eot\".",
    /* -21 */ "The second column of the state header is not \"oob\".",
    /* -22 */ "The third column of the state header is not \"del\".",
    /* -23 */ "The fourth column of the state header is not \"eol\".",
    /* -24 */ "A class column of the state header names another class than the one in that position:",
    /* -25 */ "A token is longer than 255 characters.",
    /* -26 */ "The Justification Input File ends where a further line is required.",
    /* -27 */ "A line begins with another keyword than the one required:",
    /* -28 */ "A line is longer than the tokenizer can take.",
    /* -29 */ "The class lines of a Classes part run to the end of the file; no state header follows.",
    /* -30 */ "Two state rows have the same name.",
    /* -31 */ "The entry numbers of the state rows are not exactly 1 to the largest of them.",
    /* -32 */ "The number of action lines differs from the largest entry number of the state rows.",
    /* -33 */ "A state row has fewer numbers than the classes and the four fixed columns need.",
    /* -34 */ "Two factor groups have the same name.",
    /* -35 */ "The justification class of a factor block is above 127.",
    /* -36 */ "A Factors part has no factor block.",
    /* -37 */ "A fixed-point value holds a character other than digits, \".\" and a leading \"-\":",
    /* -38 */ "The integer part of a fixed-point value is out of range.",
    /* -39 */ "A flags line holds an unknown flag word:",
    /* -40 */ "The \"forward\" value begins with neither y nor n.",
    /* -41 */ "An action line's number is not its position in the list.",
    /* -42 */ "An action line lacks a column.",
    /* -43 */ "An action line names a state that has no row:",
    /* -44 */ "The set-mark column of an action line begins with neither y nor n.",
    /* -45 */ "The advance column of an action line begins with neither y nor n.",
    /* -46 */ "The mark class of an action line is above 127.",
    /* -47 */ "The current class of an action line is above 127.",
    /* -48 */ "Unknown postcompensation action type:",
    /* -49 */ "A conditional add action lacks its \"threshold\" line.",
    /* -50 */ "A conditional add action lacks its \"addGlyph\" line.",
    /* -51 */ "A conditional add action lacks its \"substGlyph\" line.",
    /* -52 */ "An unconditional add action lacks its \"addGlyph\" line.",
    /* -53 */ "A decomposition action lacks its \"lowerLimit\" line.",
    /* -54 */ "A decomposition action lacks its \"upperLimit\" line.",
    /* -55 */ "A decomposition action lacks its \"order\" line.",
    /* -56 */ "A decomposition action lacks its \"decomposeInto\" line.",
    /* -57 */ "A ductility action lacks its \"variationAxis\" line.",
    /* -58 */ "The variation axis tag of a ductility action is not exactly four characters:",
    /* -59 */ "A ductility action lacks its \"minimum\" line.",
    /* -60 */ "A ductility action lacks its \"noStretch\" line.",
    /* -61 */ "A ductility action lacks its \"maximum\" line.",
    /* -62 */ "A font access failed: a read past the end of the font data, a table index or offset out of range, or a read-only font.",
    /* -63 */ "The horizontal direction has a Classes or Postcomp part but no Factors part.",
    /* -64 */ "The vertical direction has a Classes or Postcomp part but no Factors part.",
    /* -65 */ "The postcompensation action lists reach beyond 65535 bytes.",
    /* -66 */ "A postcompensation group has no action.",
    /* -67 */ "The 'just' table would need an offset of 65536 or more (a class subtable too long, or too much data before a part).",
    /* -68 */ "The font framework reported an error while the justification compiler worked on the font.",
    /* -69 */ "A table-builder buffer or lookup table builder reported an error.",
    /* -70 */ "A repeat action lacks its \"flags\" line.",
    /* -71 */ "A repeat action lacks its \"glyph\" line.",
};

// The constructor of the one object declared here does the registration, so no start-up code has
// to call it. The object is local to this source and nothing outside can name it. When the code is
// linked from a static library, the linker has to be made to keep this object file, or the
// constructor doesn't run and the codes have no texts.
struct RegisterJustificationList {
  // Runs during static initialization, whose order between source files the language leaves open.
  // Another file's static constructor therefore can't count on the list being registered yet. The
  // array itself is no concern: it holds only pointers to string literals, so it is set up before
  // any constructor runs.
  RegisterJustificationList() {
    // The domain and the count are the ones PJF_FAIL passes along with a code, so a failure and
    // its text meet under the same key. The array has static storage, which keeps the pointer
    // handed over here valid until the program ends.
    kolm::platform::RegisterMessageList(
        {kPJFErrorDomain, kKolmMessageListID, kPJFErrorCount, kJustificationTexts});
  }
} gRegisterJustificationList;

}  // namespace
