// kolmaugment's messages (the texts of its string table), the report of a failure and the table
// that brings framework codes into the tool's list.
#include "AugmentMessages.h"

#include <cstdio>
#include <string>

#include "KolmCodes.h"
#include "PlatformStrings.h"
#include "ToolErrors.h"

namespace kolmaugment {

// Turns numeric failure codes into one line of text on stderr. A framework failure first passes
// through MapFrameworkStatus, which rewrites the code in the USNBlock into the tool's own
// numbering. ReportError then asks MessageText for the localized text, may swap in the caller's
// more specific wording, prints the result and marks the block as reported. That mark is kept in
// the block's code field, the state these functions share, so translation has to come before
// reporting, and a second report of the same block prints nothing.
const char* const kAugmentMessages[kAugmentMessageCount + 1] = {
    "Internal error (should never happen).",  // -1
    // -2
    "The kolmaugment was not able to allocate some needed memory. Try increasing the size.",
    "This is a non-alphabetic font, so no tables were added.",  // -3
    "This font has no encodings.",  // -4
    "This font has an unrecognized version number in the 'evrs' table.",  // -5
    "This font is not a TrueType™ font, and so the kolmaugment didn't process it.",  // -6
    "No strings are being added to the 'name' table.",  // -7
    "This font should have had a 'prop' table, but I couldn't find one.",  // -8
    "There was too much postcomp data in the Justification Input File.",  // -9
    "The kolmaugment was stopped by the user.",  // -10
    "The 'head' table in this font is bad.",  // -11
    "The 'hhea' table in this font is bad.",  // -12
    "The 'hmtx' table in this font is bad.",  // -13
    "The 'loca' table in this font is bad.",  // -14
    "The 'glyf' table in this font is bad.",  // -15
    "No matching Unicodes were found.",  // -16
    "I cannot work with a font in this script unless a format 2 'post' table is present.",  // -17
    "The 'cmap' table in this font has one or more glyphcodes that are out of range.",  // -18
    "Font's glyph count doesn't match count of names in specified list.",  // -19
    "Add List entry missing PostScript® name.",  // -20
    "Add List entry missing component count.",  // -21
    "Add List entry has unrecognized flag.",  // -22
    "Add List component entry is missing its glyph ID.",  // -23
    "Add List component entry is missing a deltaX value.",  // -24
    "Add List component entry is missing a deltaY value.",  // -25
    "Number of components didn't match the specified count.",  // -26
    "Font's glyph count doesn't match the format 2 'post' table's count.",  // -27
    "Add List -r flag not followed by digit from 1 to 3.",  // -28
    "Format 2 'post' table has 0-257 index needing correction.",  // -29
    "No morph table built, because the morph input file had a problem.",  // -30
    "There were unused groups in the postcomp data in the Justification Input File.",  // -31
    "This font has already been run through a more recent version of the kolmaugment.",  // -32
    "There is a resource missing from the kolmaugment application.",  // -33
    "An error occurred while reading or writing a file.",  // -34
    "I cannot work with a font in this script unless a format 4 'post' table is present.",  // -35
    "Some string in the name list was too large.",  // -36
    "A hexadecimal value in the name list contained an invalid character.",  // -37
    "An itl5 input file line had only one entry; it should have had two.",  // -38
    "A number contained an invalid character.",  // -39
    "A token in the add list was too large.",  // -40
    "No justification table built, because the justification input file had a problem.",  // -41
    "A glyph index was given greater than 65,535.",  // -42
    "The specified glyph name doesn't exist in the font.",  // -43
    "You cannot use a glyph name in this context; try a glyph number instead.",  // -44
    "There must be a FOND present for the kolmaugment to work with this font.",  // -45
    "An QuorlinEvent problem occurred.",  // -46
    "The font should have had a 'post' table, but did not.",  // -47
    "There was an unexpectedly early end to an input file.",  // -48
    "Some string in the input file didn't match what it should have been.",  // -49
    "Some string in the input file was too large.",  // -50
    "Some line in the input file was too large.",  // -51
    "A fixed-point number contained an invalid character.",  // -52
    "A fixed-point number was too large or too small.",  // -53
    "An add list entry referred to an input which is itself already a composite.",  // -54
    "The font was missing a vital table (e.g. 'cmap').",  // -55
    "An encoding was specified which was out of range for the selected font.",  // -56
    "The 'cmap' table in the specified font is badly formatted.",  // -57
    "The 'fdsc' table in the specified font is badly formatted.",  // -58
    "(no message)",  // -59
    "(no message)",  // -60
    "You cannot enhance a font while it is installed.",  // -61
    "Some other FontTableBuilder error occurred.",  // -62
    "Some other Glyphora error occurred.",  // -63
    "Some other ParseJustificationFile error occurred.",  // -64
    "The virtual character code was missing from the add list for one or more entries.",  // -65
    "Some other ParserCommon error occurred.",  // -66
    "Some other AddTrueTypeGlyphs error occurred.",  // -67
    "The \"Direction\" line is missing from the Justification Input File.",  // -68
    "The \"Direction\" line in the Justification Input File is badly formatted.",  // -69
    // -70
    "The \"Direction\" line in the Justification Input File has something other than H or V.",
    // -71
    "The starts of one or more sections of the Justification Input File are badly formatted.",
    "The \"TablePart\" line in the Justification Input File is badly formatted.",  // -72
    "The \"TablePart\" line in the Justification Input File has an unknown tag.",  // -73
    // -74
    "The \"GoTo\" column was not first in the action portion of the Justification Input File.",
    // -75
    "The \"Mark?\" column was not second in the action portion of the Justification Input File.",
    // -76
    "The \"Advance?\" column was not third in the action portion of the Justification Input File.",
    // -77
    "The \"MarkClass\" column was not fourth in the action portion of the Justification Input File.",
    // -78
    "The \"CurrClass\" column was not fifth in the action portion of the Justification Input File.",
    // -79
    "The \"EOT\" column was not first in the state portion of the Justification Input File.",
    // -80
    "The \"OOB\" column was not second in the state portion of the Justification Input File.",
    // -81
    "The \"DEL\" column was not third in the state portion of the Justification Input File.",
    // -82
    "The \"EOL\" column was not fourth in the state portion of the Justification Input File.",
    // -83
    "One or more columns in the state portion of the Justification Input File didn't match the list of classes.",
    // -84
    "The class names were out of order in the state header line in the Justification Input File.",
    "One or more states in the Justification Input File have the same names.",  // -85
    // -86
    "There are holes or duplications in the list of action numbers in the Justification Input File.",
    // -87
    "At least one action number was referred to in the state list of the Justification Input File but was missing from the action list.",
    "A state line in the Justification Input File didn't have enough columns.",  // -88
    "The class table in the Justification Input File was too large.",  // -89
    "One or more factor groups in the Justification Input File have the same name.",  // -90
    "A justification class value in the Justification Input File is greater than 127.",  // -91
    "No actual numeric factor information was present in the Justification Input File.",  // -92
    "A factor flag in the Justification Input File was not recognized.",  // -93
    // -94
    "Where a \"yes\" or \"no\" was expected, something else appeared in the Justification Input File.",
    "The action lines in the Justification Input File are out of sequence.",  // -95
    "An action line in the Justification Input File didn't have enough columns.",  // -96
    "A state name in the Justification Input File's action list was not recognized.",  // -97
    // -98
    "An entry in the \"Mark?\" column in the Justification Input File was neither \"yes\" nor \"no\".",
    // -99
    "An entry in the \"Advance?\" column in the Justification Input File was neither \"yes\" nor \"no\".",
    // -100
    "An entry in the \"MarkClass\" column in the Justification Input File was greater than 127.",
    // -101
    "An entry in the \"CurrClass\" column in the Justification Input File was greater than 127.",
    "The postcomp type in the Justification Input File was not recognized.",  // -102
    // -103
    "No threshhold value appeared in the conditional add postcomp action in the Justification Input File.",
    // -104
    "No add glyph appeared in the conditional add postcomp action in the Justification Input File.",
    // -105
    "No substitute glyph appeared in the conditional add postcomp action in the Justification Input File.",
    // -106
    "No add glyph appeared in the unconditional add postcomp action in the Justification Input File.",
    // -107
    "No lower limit value appeared in the ligature decomposition postcomp action in the Justification Input File.",
    // -108
    "No upper limit value appeared in the ligature decomposition postcomp action in the Justification Input File.",
    // -109
    "No order value appeared in the ligature decomposition postcomp action in the Justification Input File.",
    // -110
    "No glyph list appeared in the ligature decomposition postcomp action in the Justification Input File.",
    // -111
    "No axis value appeared in the ductility postcomp action in the Justification Input File.",
    // -112
    "A bad axis value appeared in the ductility postcomp action in the Justification Input File.",
    // -113
    "No minimum value appeared in the ductility postcomp action in the Justification Input File.",
    // -114
    "No normal value appeared in the ductility postcomp action in the Justification Input File.",
    // -115
    "No maximum value appeared in the ductility postcomp action in the Justification Input File.",
    // -116
    "The factors were missing from the horizontal component of the Justification Input File.",
    // -117
    "The factors were missing from the vertical component of the Justification Input File.",
    "An attempt was made to write to a font which was designated read-only.",  // -118
    "Tried to read past the end of the font, expecting to find more data.",  // -119
    "An offset into a font table was too large.",  // -120
    "An index for a font table was too large.",  // -121
    "An index for an entry in the 'name' table was too large.",  // -122
    "An error occurred in some font table input/output operation.",  // -123
    "A \"Type\" line in the Morph Input File was badly formatted.",  // -124
    "A \"Name\" line in the Morph Input File was badly formatted.",  // -125
    "A \"Setting\" line in the Morph Input File was badly formatted.",  // -126
    "A \"Default\" line in the Morph Input File was badly formatted.",  // -127
    "An \"Orientation\" line in the Morph Input File was badly formatted.",  // -128
    "A \"Forward\" line in the Morph Input File was badly formatted.",  // -129
    "A class list in the Morph Input File was badly formatted.",  // -130
    "One or more glyph names were specified which don't exist in this font.",  // -131
    "The \"EOT\" column was not first in a state list in the Morph Input File.",  // -132
    "The \"OOB\" column was not second in a state list in the Morph Input File.",  // -133
    "The \"DEL\" column was not third in a state list in the Morph Input File.",  // -134
    "The \"EOL\" column was not fourth in a state list in the Morph Input File.",  // -135
    // -136
    "There was a column header in a state list in the Morph Input File which doesn't correspond to a class.",
    // -137
    "One or more classes were missing from the header in a state list in the Morph Input File.",
    "A number in the Morph Input File contained a character other than a digit.",  // -138
    // -139
    "The \"GoTo\" column was not first in a contextual action list in the Morph Input File.",
    // -140
    "The \"Mark?\" column was not second in a contextual action list in the Morph Input File.",
    // -141
    "The \"Advance?\" column was not third in a contextual action list in the Morph Input File.",
    // -142
    "The \"SubstMark\" column was not fourth in a contextual action list in the Morph Input File.",
    // -143
    "The \"SubstCurrent\" column was not fifth in a contextual action list in the Morph Input File.",
    "The set of action numbers in a state list in the Morph Input File had gaps.",  // -144
    // -145
    "The set of action numbers didn't match between a state list and the corresponding action list in the Morph Input File.",
    // -146
    "The set of action numbers in an action list in the Morph Input File is out of sequence.",
    // -147
    "An entry in the \"Mark?\" column of an action list in the Morph Input File was neither \"yes\" nor \"no\".",
    // -148
    "An entry in the \"Advance?\" column of an action list in the Morph Input File was neither \"yes\" nor \"no\".",
    "A duplicate state name appeared in a state list in the Morph Input File.",  // -149
    // -150
    "An unknown state name appeared in the \"GoTo\" column of an action list in the Morph Input File.",
    // -151
    "One or more substitution list names weren't referenced in an action list in the Morph Input File.",
    "One or more substitution lists were empty in the Morph Input File.",  // -152
    "A \"Namecode\" line in the Morph Input File was badly formatted.",  // -153
    "A \"Settingcode\" line in the Morph Input File was badly formatted.",  // -154
    // -155
    "One or more columns were missing from the header of an action list in the Morph Input File.",
    // -156
    "There was more than one substitution table with the same name in the Morph Input File.",
    "There were too many features with the same featurecode in the Morph Input File.",  // -157
    "An \"Exclusive\" line in the Morph Input File was badly formatted.",  // -158
    "Exclusive features cannot be merged. Check the Morph Input File for conflicts.",  // -159
    "Tables being merged had duplicates of existing feature settings for the same type.",  // -160
    // -161
    "The \"MarkFirst?\" column was not second in a rearrangement action list in the Morph Input File.",
    // -162
    "The \"MarkLast?\" column was not third in a rearrangement action list in the Morph Input File.",
    // -163
    "The \"Advance?\" column was not fourth in a rearrangement action list in the Morph Input File.",
    // -164
    "The \"DoThis\" column was not fifth in a rearrangement action list in the Morph Input File.",
    // -165
    "There was an unrecognized \"DoThis\" entry in a rearrangement action list in the Morph Input File.",
    // -166
    "The \"Mark?\" column was not second in an insertion action list in the Morph Input File.",
    // -167
    "The \"Advance?\" column was not third in an insertion action list in the Morph Input File.",
    // -168
    "The \"InsertMark\" column was not fourth in an insertion action list in the Morph Input File.",
    // -169
    "The \"InsertCurrent\" column was not fifth in an insertion action list in the Morph Input File.",
    // -170
    "One or more glyphs in an insertion list of glyphs in the Morph Input File was not recognized.",
    // -171
    "There should have been an \"InsertBefore\" in an insertion list in the Morph Input File.",
    // -172
    "There should have been a \"Glyphs\" tag in an insertion list in the Morph Input File.",
    // -173
    "An insertion list had a name which hadn't previously appeared in the action list in the Morph Input File.",
    // -174
    "There should have been an \"IsKashidaLike\" in an insertion list in the Morph Input File.",
    "More than one insertion list had the same name in the Morph Input File.",  // -175
    "An \"InsertBefore\" value in the Morph Input File was neither \"yes\" nor \"no\".",  // -176
    "An \"IsKashidaLike\" value in the Morph Input File was neither \"yes\" nor \"no\".",  // -177
    // -178
    "There were no glyphs in the \"Glyphs\" list in an insertion list in the Morph Input File.",
    // -179
    "There were more than 31 glyphs in the \"Glyphs\" list in an insertion list in the Morph Input File.",
    "A ligature list in the Morph Input File was missing the \"List\" tag.",  // -180
    // -181
    "The \"Ignore\" list in a ligature list in the Morph Input File referred to one or more unrecognized glyph names.",
    // -182
    "There were no entries in the \"Ignore\" list of a ligature list in the Morph Input File.",
    // -183
    "There was an unrecognized glyph name specified for a ligature in the Morph Input File.",
    // -184
    "There was an unrecognized glyph name specified for a ligature input in the Morph Input File.",
    "There were too many inputs for a ligature in the Morph Input File. The limit is 8.",  // -185
    "There were no entries in a ligature list in the Morph Input File.",  // -186
    "The ligature table compiler reported an error.",  // -187
    "The build morph tables code reported an error.",  // -188
    "Some unknown error happened in the ParseMorphFiles code. Contact the author.",  // -189
    "The font had either a 'mort' or 'feat' table, and should have had both.",  // -190
    "The font already has a 'kern' table.",  // -191
    "No XML data available.",  // -192
    "The system's XML parser could not parse the XML file.",  // -193
    "There was an error in parsing the XML.",  // -194
    "An unexpected XML token was encountered.",  // -195
    "An XML element was missing a required attribute.",  // -196
    "A ligature list was missing the 'list' keyword.",  // -197
    "Could not find the glyph name database.",  // -198
    "An attempt was made to write an empty lookup table to a font table.",  // -199
    "The token 'goto?' did not occur first in an action subtable header.",  // -200
    "The token 'mark?' did not occur second in a contextual action subtable header.",  // -201
    "The token 'advance?' did not occur third in a contextual action subtable header.",  // -202
    "The token 'substmark' did not occur fourth in a contextual action subtable header.",  // -203
    "The token 'substcurrent' did not occur fifth in a contextual action subtable header.",  // -204
    // -205
    "The token 'iskashidalike' did not occur in a 'just' table action description as required.",
    // -206
    "The token 'insertbefore' did not occur in a insertion action description as required.",
    "The token 'glyphs' did not occur in a insertion action description as required.",  // -207
    "The token 'ligatures' did not occur in a ligature subtable as required.",  // -208
    // -209
    "The token 'markfirst?' did not occur second in a rearrangement action subtable header.",
    "The token 'marklast?' did not occur third in a rearrangement action subtable header.",  // -210
    "The token 'advance?' did not occur fourth in a rearrangement action subtable header.",  // -211
    "The token 'dothis' did not occur fifth in a rearrangement action subtable header.",  // -212
    "The token 'mark?' did not occur second in an insertion action subtable header.",  // -213
    "The token 'advance?' did not occur third in an insertion action subtable header.",  // -214
    "The token 'insertmark' did not occur fourth in an insertion action subtable header.",  // -215
    // -216
    "The token 'insertcurrent' did not occur fifth in an insertion action subtable header.",
    "The token 'eot' did not occur first in state matrix header.",  // -217
    "The token 'oob' did not occur second in state matrix header.",  // -218
    "The token 'del' did not occur third in state matrix header.",  // -219
    "The token 'eol' did not occur fourth in state matrix header.",  // -220
    "The token 'push?' did not occur second in a ligature action subtable header.",  // -221
    "The token 'advance?' did not occur third in a ligature action subtable header.",  // -222
    "The token 'ligaction' did not occur fourth in a ligature action subtable header.",  // -223
    "The states in the state matrix are not in numerical order.",  // -224
    "There is a gap in the numbers used to index the actions in an action subtable.",  // -225
    "A new character mapped to a non-existent glyph.",  // -226
    "Some other EnableMultiscriptFont error occurred.",  // -227
    // -228
    "The font has a 'feat' table (but no 'morx'), or a 'morx' table (but not 'feat'); it should have both, or neither.",
    "A ligature action name was not listed in the action subtable.",  // -229
    "A ligature action line was out of sequence.",  // -230
    "The 'store?' token for a ligature action was neither 'yes' nor 'no'.",  // -231
    "A contextual action's substitution list had a bad or unknown name.",  // -232
    "A state table action list referred to an unknown state.",  // -233
    // -234
    "A attempt was made to create a composite glyph one of whose pieces is itself a composite glyph.",
    "END OF LIST",
};

namespace {

// One row of the translation from a framework code to a tool code. Both sides are int32_t because
// they are compared with, and assigned to, the code field of a USNBlock. The mapping runs one way
// only: several framework codes may share a tool code, so the original can't be recovered from the
// result.
struct CodeMapping {
  // The value looked for in the block. Each one should occur in a single row, because the search
  // stops at the first match and a later row with the same value would never be reached. Otherwise
  // the order of the rows has no effect on the result.
  int32_t framework;
  // The value that replaces the framework code. Repeats are fine here: kErrPostFormat3NoMap,
  // kErrPostFormat4NoMap and kErrNotPostFormat2 all become kEMFErrNeedPost2. To be reported with
  // text, the value must lie between -1 and -kAugmentMessageCount and be neither kAugmentReported
  // nor kNoMessage, since MessageText answers anything else with an empty string.
  int32_t tool;
};

// Every framework code not listed is "Some other Glyphora error occurred.".
constexpr CodeMapping kFrameworkCodes[] = {
    {kErrInternal, kEMFErrInternal},
    {kErrNoMemory, kEMFErrNoMemory},
    {kErrFileSystem, kEMFErrFile},
    {kErrBadFOND, kEMFErrNeedFOND},
    {kErrDamagedNameTable, kEMFErrNeedFOND},
    {kErrMissingResource, kEMFErrMissingResource},
    {kErrNonDigit, kEMFErrBadNumber},
    {kErrUnexpectedEnd, kEMFErrUnexpectedEnd},
    {kErrUnexpectedToken, kEMFErrStringMismatch},
    {kErrTokenTooLong, kEMFErrStringTooLong},
    {kErrStringTooLong, kEMFErrLineTooLong},
    {kErrNonDigitInFixed, kEMFErrBadFixed},
    {kErrFixedOutOfRange, kEMFErrFixedOutOfRange},
    {kErrPostFormat3NoMap, kEMFErrNeedPost2},
    {kErrPostFormat4NoMap, kEMFErrNeedPost2},
    {kErrNoPostNoMap, kEMFErrNoPostTable},
    {kErrBadCmap, kEMFErrBadCmap},
    {kErrNoUNCDPairs, kEMFErrNoPostTable},
    {kErrCanonicalStandardName, kEMFErrPost2IndexCorrection},
    {kErrEmptyItl5Line, kEMFErrItl5SingleEntry},
    {kErrGlyphCodeTooLarge, kEMFErrGlyphIndexTooLarge},
    {kErrGlyphNameNotAllowed, kEMFErrGlyphNameNotAllowed},
    {kErrNoGlyphForName, kEMFErrGlyphNameNotInFont},
    {kErrNotPostFormat2, kEMFErrNeedPost2},
    {kErrPostGlyphCountMismatch, kEMFErrPostGlyphCountMismatch},
    {kErrBadHead, kEMFErrBadHead},
    {kErrBadFdsc, kEMFErrBadFdsc},
    {kErrBadGlyf, kEMFErrBadGlyf},
    {kErrBadLoca, kEMFErrBadLoca},
    {kErrBadHhea, kEMFErrBadHhea},
    {kErrBadHmtx, kEMFErrBadHmtx},
    {kErrNoTrueTypeInSuitcase, kAugmentIgnored},
    {kErrEditedFont, kAugmentCompositePiece},
    {kErrMorphWithoutFeat, kAugmentMorphWithoutFeat},
    {kErrUnknownState, kAugmentUnknownState},
    {kErrBadIsKashLike, kAugmentIsKashidaLikeMissing},
    {kErrBadInsertBefore, kAugmentInsertBeforeMissing},
    {kErrBadInsGlyphsTag, kAugmentGlyphsMissing},
    {kErrLigActionNameNotFound, kAugmentLigActionNotListed},
    {kErrLigActionOutOfSequence, kAugmentLigActionOutOfSequence},
    {kErrLigActionStoreNotYesOrNo, kAugmentStoreNotYesOrNo},
    {kErrLigTagMissing, kAugmentLigaturesMissing},
    {kErrLigListMissingList, kAugmentLigListMissingList},
    {kErrBadSubstListName, kAugmentBadSubstitutionList},
    {kErrActionGoToNotFirst, kAugmentGoToNotFirst},
    {kErrActionCMarkNotSecond, kAugmentContextualMarkNotSecond},
    {kErrActionCAdvanceNotThird, kAugmentContextualAdvanceNotThird},
    {kErrActionCSubMarkNotFourth, kAugmentSubstMarkNotFourth},
    {kErrActionCSubCurrNotFifth, kAugmentSubstCurrentNotFifth},
    {kErrActionRMarkFirstNotSecond, kAugmentMarkFirstNotSecond},
    {kErrActionRMarkLastNotThird, kAugmentMarkLastNotThird},
    {kErrActionRAdvanceNotFourth, kAugmentRearrangementAdvanceNotFourth},
    {kErrActionRDoThisNotFifth, kAugmentDoThisNotFifth},
    {kErrActionIMarkNotSecond, kAugmentInsertionMarkNotSecond},
    {kErrActionIAdvanceNotThird, kAugmentInsertionAdvanceNotThird},
    {kErrActionIInsMarkNotFourth, kAugmentInsertMarkNotFourth},
    {kErrActionLLigActionNotFourth, kAugmentLigActionNotFourth},
    {kErrStateEOTNotFirst, kAugmentEOTNotFirst},
    {kErrStateOOBNotSecond, kAugmentOOBNotSecond},
    {kErrActionIInsCurrNotFifth, kAugmentInsertCurrentNotFifth},
    {kErrActionLPushNotSecond, kAugmentPushNotSecond},
    {kErrActionLAdvanceNotThird, kAugmentLigatureAdvanceNotThird},
    {kErrStateDELNotThird, kAugmentDELNotThird},
    {kErrStateEOLNotFourth, kAugmentEOLNotFourth},
    {kErrStateLineClassMismatch, kAugmentStatesOutOfOrder},
    {kErrActionNumbersNotTight, kAugmentActionNumberGap},
    {kErrBadTypeLine, kEMFErrMIFBadType},
    {kErrEmptyLookup, kAugmentEmptyLookup},
};

// The code of a slot whose table entry is only the filler "(no message)": -60 gives index 59.
// MessageText tests for it by value so that the filler is never shown to the user. If that slot is
// ever given a real text, this constant and its test have to go as well, or the new text will stay
// hidden.
constexpr int32_t kNoMessage = -60;

}  // namespace

// Replaces the framework code in the block, in place, with the tool's code by a linear search of
// kFrameworkCodes. Call it once, after a framework failure and before ReportError. It can't tell
// which numbering a code is in, so a second call would treat the tool code as a framework code,
// and would turn it into kEMFErrFramework if no row happened to match.
void MapFrameworkStatus(USNBlock* usn) {
  // Zero means no failure and must leave here untouched. Without this test a successful status
  // would find no row in the table and come out of the fallback at the end as a library error. A
  // null block is accepted and ignored, as it is in ReportError.
  if (usn == nullptr || usn->code == 0) return;
  // A plain scan is enough, as the table is short and is walked only once a failure has occurred.
  // The rows are not sorted by value, so a binary search would not work on them as they stand.
  for (const CodeMapping& mapping : kFrameworkCodes) {
    // The match is on the exact value. Signs and ranges are not examined, so a code that differs
    // from every row, positive ones included, runs through to the fallback.
    if (usn->code == mapping.framework) {
      // The original framework code is overwritten and not kept in this field. A caller that needs
      // the exact framework value has to read it before calling.
      usn->code = mapping.tool;
      // Leaving at the first match matters for more than speed. The block now holds a tool code,
      // and if the scan went on, that number could equal the framework value of a later row and be
      // translated a second time. It would also fall through to the general code below, which
      // would wipe out the specific one just stored.
      return;
    }
  }
  // Reached when no row matched, so a framework code added without a row still ends as a
  // reportable failure. The price is a vague text, which is why ReportError lets the caller's own
  // message take over for kEMFErrFramework.
  usn->code = kEMFErrFramework;
}

// Finds the text in two steps: the code picks an English key from one of two arrays, then the
// platform looks up that key in the kAugmentStringTable strings. The domain decides which array is
// meant, as the same number can have a different text in each. Codes that have nothing to say give
// an empty string and not null, and ReportError relies on that to decide whether to print.
const char* MessageText(int32_t code, CodeDomain domain) {
  // This has to come before any indexing, since it is what keeps -code - 1 inside the array. Zero
  // would give index -1, and negating the smallest int32_t would overflow. The lowest code
  // allowed, -kAugmentMessageCount, gives index kAugmentMessageCount - 1, so the extra slot at the
  // end of the array, meant for "END OF LIST", is never returned. An already reported failure and
  // the filler slot are inside the range and so need their own tests.
  if (code > -1 || code < -kAugmentMessageCount || code == kAugmentReported || code == kNoMessage)
    return "";
  // The tool's own text is chosen first and serves as the default for both domains. For example,
  // -11 gives index 10, the message about a bad 'head' table. The minus one is there because codes
  // start at -1 while the array starts at 0.
  const char* key = kAugmentMessages[-code - 1];
  // In the enabler domain, codes from -1 down to -kEMFErrorCount take their key from the enabler's
  // array, with the same index rule. A code below that range keeps the key chosen above, so codes
  // that exist only in this tool's list still get a text in either domain. The upper bound was
  // settled by the range test, so only the lower one is checked here.
  if (domain == CodeDomain::kEnabler && code >= -kEMFErrorCount) key = gEMFErrorKeys[-code - 1];
  // Both arrays' keys are looked up in the same string table, so that table has to hold the
  // enabler's keys as well as the ones in kAugmentMessages. A key present in only one of the two
  // arrays still needs its entry there.
  return kolm::platform::LocalizedString(kAugmentStringTable, key);
}

namespace {

// The codes that say no more than which library failed.
bool SaysOnlyWhichLibrary(int32_t code) {
  // The domain is not consulted: a code counts as general by its number alone, whichever array its
  // text came from. Add a code here only if its text carries no detail, because listing it lets
  // the caller's message replace that text. Two case labels can't have the same value, so these
  // constants must stay distinct.
  switch (code) {
    case kEMFErrTableBuilder:
    // This is the code MapFrameworkStatus falls back to, so framework failures without a row of
    // their own come through here and can be described by the caller.
    case kEMFErrFramework:
    case kEMFErrJustificationCompiler:
    case kEMFErrTokenizer:
    case kEMFErrGlyphAdder:
    case kAugmentOtherEnablerError:
      // True only permits the replacement. If the caller has no message of its own, the general
      // text is still printed.
      return true;
    default:
      // A specific code, or one unknown to this list, keeps its table text, which says more than
      // the caller's summary is assumed to.
      return false;
  }
}

}  // namespace

// Prints at most one report for a failure and then marks the block, so callers at several levels
// can each call it on the way out and only the first one prints. The code must already be in the
// tool's or the enabler's numbering, with domain saying which; a raw framework code would be given
// whatever text has that number. The caller's ownMessage is used only where the code itself is
// uninformative.
void ReportError(USNBlock* usn, CodeDomain domain, const std::string& ownMessage) {
  if (usn == nullptr) return;
  // Fetched before the block is changed, because the lookup needs the original code. The domain
  // affects only this step.
  const char* text = MessageText(usn->code, domain);
  // Empty text covers success, codes out of range, the filler slot and failures already reported.
  // Returning here leaves the code as it was and ignores ownMessage: with code -60, even a
  // detailed message from the caller is not printed. A localized entry that is itself empty has
  // the same effect, and the failure then stays unmarked.
  if (*text == '\0') return;
  // For instance, a framework code without a row arrives as kEMFErrFramework, and a caller that
  // passes the parser's message gets that printed in place of the general sentence. With a code
  // such as kEMFErrBadCmap the same message would be ignored. The pointer borrows from ownMessage,
  // which is valid here because the caller's string outlives this call.
  if (SaysOnlyWhichLibrary(usn->code) && !ownMessage.empty()) text = ownMessage.c_str();
  // The block is passed while it still holds the original code, so this must stay ahead of the
  // assignment below. The report string is a temporary that lives until the end of the full
  // expression, long enough for fputs to write it; don't keep its c_str() in a variable for later.
  // fputs adds no newline of its own.
  std::fputs(kolm::tools::DetailedReport(usn, text).c_str(), stderr);
  // MessageText gives an empty string for this value, which is what silences later calls for the
  // same block. The specific code is lost from the field at this point, so a caller that branches
  // on the kind of failure must do so before reporting it.
  usn->code = kAugmentReported;
}

}  // namespace kolmaugment
