// The family tools' message texts, as the tools print them.
#include "FamilyMessages.h"

namespace kolmfamily {
namespace {

// Both tables below name this one string table, so a text that stands in both arrays, such as each
// of the first four, is the same key for both tools.
constexpr char kStringTable[] = "Errors";

// Position is the only link between a text and its code: code -k reads entry k - 1, so
// kReadLoadFailed (-7) is entry 6, the text about failing to load a FOND resource. Inserting,
// removing or swapping a line gives other codes the wrong message. The last entry belongs to no
// code and is left out of the count, so a new text goes just before it, together with a new lowest
// ReadCode.
const char* const kReadTexts[] = {
    "An internal error occurred.",
    "Unable to allocate some needed memory.",
    "Some file input/output operation failed.",
    "There is no FOND resource in the specified suitcase, or there is one and it is bad.",
    "kolmfamilyread was unable to start up normally.",
    "kolmfamilyread was aborted.",
    "kolmfamilyread failed to load a FOND resource.",
    "A resource error occurred.",
    "The FAT had more entries than there was room to hold them in the FOND resource.",
    "END OF TABLE",
};

// The order follows FuseCode as strictly as the array above follows ReadCode. The eight extra
// widths rely on it twice, since their codes are reached by subtraction: kFuseExtraPlain - 2 is
// -18, entry 17, the extra italic text. Codes -41 and -42 have the same wording but need an entry
// each; merging the two lines would shift every later message by one. The two adjacent literals
// about matching versions have no comma between them and form the single entry of code -56.
const char* const kFuseTexts[] = {
    "An internal error occurred.",
    "Unable to allocate some needed memory.",
    "Some file input/output operation failed.",
    "There is no FOND resource in the specified suitcase, or there is one and it is bad.",
    "kolmfamilywrite was unable to start up normally.",
    "kolmfamilywrite was aborted.",
    "There was a parser error in the text file.",
    "The flags field in the header is missing or badly formatted.",
    "The family field in the header is missing or badly formatted.",
    "The first character field in the header is missing or badly formatted.",
    "The last character field in the header is missing or badly formatted.",
    "The ascent field in the header is missing or badly formatted.",
    "The descent field in the header is missing or badly formatted.",
    "The leading field in the header is missing or badly formatted.",
    "The max. width field in the header is missing or badly formatted.",
    "The extra plain field in the header is missing or badly formatted.",
    "The extra bold field in the header is missing or badly formatted.",
    "The extra italic field in the header is missing or badly formatted.",
    "The extra underline field in the header is missing or badly formatted.",
    "The extra outline field in the header is missing or badly formatted.",
    "The extra shadow field in the header is missing or badly formatted.",
    "The extra condensed field in the header is missing or badly formatted.",
    "The extra extended field in the header is missing or badly formatted.",
    "The extra unused field in the header is missing or badly formatted.",
    "The international #1 field in the header is missing or badly formatted.",
    "The international #2 field in the header is missing or badly formatted.",
    "The version field in the header is missing or badly formatted.",
    "An entry in the FAT is missing.",
    "This entry in the FAT is badly formatted:",
    "The entries in the FAT are out of sequence.",
    "A size field in a FAT entry is missing or badly formatted.",
    "A style field in a FAT entry is missing or badly formatted.",
    "A resource ID field in a FAT entry is missing or badly formatted.",
    "The style code in the style mapping table was missing or badly formatted.",
    "The font class in the style mapping table was missing or badly formatted.",
    "The reserved value in the style mapping table was missing or badly formatted.",
    "There should have been exactly 48 entries in the style mapping table.",
    "A string in the style mapping table was missing.",
    "A string in the style mapping table was missing quotes or was too short.",
    "There were duplicate styles in the style mapping table.",
    "PS Names in the style mapping table must share a common prefix.",
    "PS Names in the style mapping table must share a common prefix.",
    "The style indication in the width table was missing or badly formatted.",
    "An entry in the width table was out of sequence or out of range.",
    "The style indication in the bounding box table was missing or badly formatted.",
    "An entry in the bounding box table was out of sequence or out of range.",
    "The style indication in the kerning table was missing or badly formatted.",
    "A kerning pair was missing or incomplete.",
    "The first character code in a kerning pair was bad.",
    "The second character code in a kerning pair was bad.",
    "The character code in the encoding table was bad.",
    "Quotes were missing around the reencoded name in the encoding table.",
    "There was no Font Association Table for this FOND.",
    "There was an encoding table but no style mapping table.",
    "There was no FOND matching the given resource ID in the selected font file.",
    "You must use a version of kolmfamilywrite which matches the version of kolmfamilyread you "
    "used.",
    "This token was not recognized as the valid start of a section:",
    "This token was not recognized as a valid tag:",
    "The language code ID was not a valid decimal number.",
    "The offset to the embedded 'itl5' data was not a valid hexadecimal number.",
    "The Glyphora reported an error.",
    "END OF TABLE",
};

// The array's length comes from its initializer, and the 1 taken off is the closing entry: ten
// read texts give a count of 9, and sixty-two fuse texts give 61.
constexpr int32_t kReadCount = sizeof(kReadTexts) / sizeof(kReadTexts[0]) - 1;
constexpr int32_t kFuseCount = sizeof(kFuseTexts) / sizeof(kFuseTexts[0]) - 1;
// Ties the number of texts to the lowest code, so adding a text without a code, or a code without
// a text, stops the build. The constant named here must remain the lowest one. The check compares
// counts only: two texts that change places still compile and are then printed for each other's
// codes.
static_assert(kReadCount == -kReadBadTable);
// A new code below kFuseFramework has to take its place in this check as well as in the enum.
static_assert(kFuseCount == -kFuseFramework);

}  // namespace

// The table is a function-local static, so the reference handed out stays valid for the rest of
// the run and every call yields the same object.
const kolm::tools::MessageTable& ReadMessages() {
  static const kolm::tools::MessageTable kTable{kStringTable, kReadTexts, kReadCount, kReadReported};
  return kTable;
}

// Differs from ReadMessages only in the texts, the count and the reported code. The two must not
// be mixed up: below -6 the same number means different things, -7 being a failed load in one and
// a parser error in the other.
const kolm::tools::MessageTable& FuseMessages() {
  static const kolm::tools::MessageTable kTable{kStringTable, kFuseTexts, kFuseCount, kFuseReported};
  return kTable;
}

}  // namespace kolmfamily
