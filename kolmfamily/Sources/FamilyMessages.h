// The codes and message tables of the two family tools: kolmfamilyread's nine and
// kolmfamilywrite's sixty-one. Entry k - 1 of a table is the English text of code -k and the key
// of its translation in the "Errors" string table.
#ifndef KOLMFAMILY_MESSAGES_H
#define KOLMFAMILY_MESSAGES_H

#include <cstdint>

#include "ToolErrors.h"

namespace kolmfamily {

// kolmfamilyread's codes.
enum ReadCode : int32_t {
  kReadInternal = -1,
  kReadNoMemory = -2,
  kReadFileIO = -3,
  kReadNoFamily = -4,
  kReadStartup = -5,
  kReadReported = -6,
  kReadLoadFailed = -7,
  kReadResourceError = -8,
  kReadBadTable = -9,
};

// kolmfamilywrite's codes; the dump reader fails with these.
enum FuseCode : int32_t {
  kFuseInternal = -1,
  kFuseNoMemory = -2,
  kFuseFileIO = -3,
  kFuseNoFamily = -4,
  kFuseStartup = -5,
  kFuseReported = -6,
  kFuseParser = -7,
  kFuseFlags = -8,
  kFuseFamilyID = -9,
  kFuseFirstCharacter = -10,
  kFuseLastCharacter = -11,
  kFuseAscent = -12,
  kFuseDescent = -13,
  kFuseLeading = -14,
  kFuseMaxWidth = -15,
  kFuseExtraPlain = -16,  // to kFuseExtraPlain - 7, extended
  kFuseExtraUnused = -24,
  kFuseInternational1 = -25,
  kFuseInternational2 = -26,
  kFuseVersion = -27,
  kFuseEntryMissing = -28,
  kFuseEntryBad = -29,
  kFuseEntryOrder = -30,
  kFuseEntrySize = -31,
  kFuseEntryStyle = -32,
  kFuseEntryResourceID = -33,
  kFuseStyleCode = -34,
  kFuseFontClass = -35,
  kFuseReserved = -36,
  kFuseNot48Names = -37,
  kFuseNameMissing = -38,
  kFuseNameQuotes = -39,
  kFuseDuplicateStyles = -40,
  kFuseNoCommonPrefix = -41,
  kFuseNotBasePrefix = -42,
  kFuseWidthStyle = -43,
  kFuseWidthEntry = -44,
  kFuseBoxStyle = -45,
  kFuseBoxEntry = -46,
  kFuseKerningStyle = -47,
  kFuseKerningPair = -48,
  kFuseKerningFirst = -49,
  kFuseKerningSecond = -50,
  kFuseEncodingCode = -51,
  kFuseEncodingQuotes = -52,
  kFuseNoAssociation = -53,
  kFuseEncodingWithoutStyles = -54,
  kFuseNoMatchingFamily = -55,
  kFuseWrongVersion = -56,
  kFuseBadSection = -57,
  kFuseBadTag = -58,
  kFuseLanguageCode = -59,
  kFuseItl5Offset = -60,
  kFuseFramework = -61,
};

const kolm::tools::MessageTable& ReadMessages();
const kolm::tools::MessageTable& FuseMessages();

}  // namespace kolmfamily

#endif
