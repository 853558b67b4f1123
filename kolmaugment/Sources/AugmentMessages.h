// kolmaugment's failure codes, its message table, the report of a failure and the translation of
// framework codes into the tool's codes.
#ifndef KOLMAUGMENT_AUGMENT_MESSAGES_H
#define KOLMAUGMENT_AUGMENT_MESSAGES_H

#include <cstdint>
#include <string>

#include "Kolm.h"
#include "KolmCompilers.h"

namespace kolmaugment {

// Codes -1 to -191 are the multiscript enabler's own (kEMFErr..., the same texts); the tool's
// own codes follow them.
enum AugmentCode : int32_t {
  kAugmentIgnored = 0,
  kAugmentReported = -59,
  kAugmentNoXMLData = -192,
  kAugmentXMLNotParsed = -193,
  kAugmentXMLError = -194,
  kAugmentXMLUnexpectedToken = -195,
  kAugmentXMLMissingAttribute = -196,
  kAugmentLigListMissingList = -197,
  kAugmentNoGlyphDatabase = -198,
  kAugmentEmptyLookup = -199,
  kAugmentGoToNotFirst = -200,
  kAugmentContextualMarkNotSecond = -201,
  kAugmentContextualAdvanceNotThird = -202,
  kAugmentSubstMarkNotFourth = -203,
  kAugmentSubstCurrentNotFifth = -204,
  kAugmentIsKashidaLikeMissing = -205,
  kAugmentInsertBeforeMissing = -206,
  kAugmentGlyphsMissing = -207,
  kAugmentLigaturesMissing = -208,
  kAugmentMarkFirstNotSecond = -209,
  kAugmentMarkLastNotThird = -210,
  kAugmentRearrangementAdvanceNotFourth = -211,
  kAugmentDoThisNotFifth = -212,
  kAugmentInsertionMarkNotSecond = -213,
  kAugmentInsertionAdvanceNotThird = -214,
  kAugmentInsertMarkNotFourth = -215,
  kAugmentInsertCurrentNotFifth = -216,
  kAugmentEOTNotFirst = -217,
  kAugmentOOBNotSecond = -218,
  kAugmentDELNotThird = -219,
  kAugmentEOLNotFourth = -220,
  kAugmentPushNotSecond = -221,
  kAugmentLigatureAdvanceNotThird = -222,
  kAugmentLigActionNotFourth = -223,
  kAugmentStatesOutOfOrder = -224,
  kAugmentActionNumberGap = -225,
  kAugmentNewCharacterWithoutGlyph = -226,
  kAugmentOtherEnablerError = -227,
  kAugmentMorphWithoutFeat = -228,
  kAugmentLigActionNotListed = -229,
  kAugmentLigActionOutOfSequence = -230,
  kAugmentStoreNotYesOrNo = -231,
  kAugmentBadSubstitutionList = -232,
  kAugmentUnknownState = -233,
  kAugmentCompositePiece = -234,
};

inline constexpr int32_t kAugmentMessageCount = 234;
inline constexpr char kAugmentStringTable[] = "KolmAugmentErrors";
// Entry k - 1 is the English text of code -k, the key of its translation in the string table
// "KolmAugmentErrors"; the entry after the last is "END OF LIST".
extern const char* const kAugmentMessages[kAugmentMessageCount + 1];

// Which list a failure's code belongs to. The enabler's codes keep the enabler's own texts: they
// agree with the tool's for -1 to -191 (but for -61, which the enabler never raises), while its
// -192 (a duplicate glyph) means something else than the tool's -192.
enum class CodeDomain { kTool, kEnabler };

// Replaces a framework code in the block by the tool's code; 0 stays 0, and a framework code the
// tool treats as no failure (a suitcase without TrueType fonts) becomes 0.
void MapFrameworkStatus(USNBlock* usn);

// Prints the block's failure once on standard error: "##### ERROR: " and the code's text, then
// the extra text and the source location on lines of their own; the block is then marked as
// reported (-59). Codes outside -1 to -234, -59 and -60 print nothing. Where the code only says
// that some library failed ("Some other ... error occurred."), that library's own message,
// when there is one, is printed in its place.
void ReportError(USNBlock* usn, CodeDomain domain = CodeDomain::kTool,
                 const std::string& ownMessage = {});

// The text ReportError prints first for the code (empty for a code it does not print).
const char* MessageText(int32_t code, CodeDomain domain);

}  // namespace kolmaugment

#endif
