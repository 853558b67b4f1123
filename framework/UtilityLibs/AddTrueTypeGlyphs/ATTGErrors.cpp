// The glyph adder's error domain ('erat', list 128): its 32 messages, the converters from the
// framework's, the table builder's and the tokenizer's codes, and the checked list view.
#include <cstring>

#include "ATTGInternal.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodeConversion.h"
#include "KolmCodes.h"
#include "Parser/ParserCommon.h"
#include "PlatformStrings.h"

// Turns failures of the framework, the table builder and the tokenizer into the adder's own codes,
// and checks an Add List block before its entries are used. After a call into one of those
// libraries the matching Succeeded wrapper tests the block, converts a failed code and reports it,
// while the ATTGConvert functions only convert. ListView::Open must return true before the view's
// other methods are called, since they rely on what it checked and stored.
KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/ATTGErrors");

namespace {

// Position stands for the code: -1 is the first text, -32 the last. A text inserted or dropped in
// the middle shifts those after it, and one missing at the end leaves a null pointer, since
// kATTGErrorCount fixes the array's size.
const char* const kGlyphAdderTexts[kATTGErrorCount] = {
    /* -1 */ "An internal error occurred in the glyph adder.",
    /* -2 */ "The glyph adder couldn't get some memory it needed.",
    /* -3 */ "An Add List line holds a flag the glyph adder does not know, or a component after the first is placed by no zone, link or scale flag.",
    /* -4 */ "The component count of an Add List entry is missing, 0 or more than 4.",
    /* -5 */ "A component line of the Add List lacks its x offset.",
    /* -6 */ "A component line of the Add List lacks its y offset.",
    /* -7 */ "A component line of the Add List lacks its glyph, or the glyph is neither a number nor a name.",
    /* -8 */ "An Add List entry has fewer component lines than its count announces.",
    /* -9 */ "A component of a new glyph is itself a composite of several glyphs.",
    /* -10 */ "A reference (-r) or link (-l) of a component does not name an earlier component of the same glyph.",
    /* -11 */ "A fixed-point number in the Add List is malformed or out of range.",
    /* -12 */ "A number in the Add List is malformed or out of range.",
    /* -13 */ "The font's 'glyf' or 'loca' table cannot take new glyphs (empty, damaged, or CFF outlines without 'glyf').",
    /* -14 */ "The Add List ended where another line was required (a trailing empty line starts an entry).",
    /* -15 */ "The Add List file, or a temporary file, could not be read or written.",
    /* -16 */ "The text tokenizer reported an error while reading the Add List.",
    /* -17 */ "The width glyph (-w) of an Add List entry is not a glyph of the font.",
    /* -18 */ "The framework reported an error while the glyph adder worked on the font.",
    /* -19 */ "The font has no format 2 'post' table.",
    /* -20 */ "A token of the Add List is longer than 255 characters.",
    /* -21 */ "The font was opened read-only, so no glyphs can be added.",
    /* -22 */ "The vChar flag (-v) of an Add List entry lacks its number.",
    /* -23 */ "The table-builder buffer reported an error while the glyph adder built a table.",
    /* -24 */ "The glyph adder tried to read past the end of the font data.",
    /* -25 */ "An offset or count in one of the font's tables reaches beyond the table.",
    /* -26 */ "A font table index was out of range.",
    /* -27 */ "An internal error occurred in the glyph adder (code 27).",
    /* -28 */ "An internal error occurred in the glyph adder (code 28).",
    /* -29 */ "The font already has a glyph of the name a new glyph was to take:",
    /* -30 */ "A 'Zapf' glyph-info record built for a new glyph has the wrong size.",
    /* -31 */ "An internal error occurred in the glyph adder (code 31).",
    /* -32 */ "A component glyph of the Add List was not found in the font.",
};

// The constructor of the one global object registers the list during static initialization, so no
// caller has to do it.
struct RegisterGlyphAdderList {
  RegisterGlyphAdderList() {
    kolm::platform::RegisterMessageList(
        {kATTGErrorDomain, kKolmMessageListID, kATTGErrorCount, kGlyphAdderTexts});
  }
} gRegisterGlyphAdderList;

using kolm::CodePair;

// The three tables share target codes: running out of memory becomes kATTGErrNoMemory whichever
// callee ran out.
constexpr CodePair kFromFramework[] = {
    {kErrInternal, kATTGErrInternal},
    {kErrNoMemory, kATTGErrNoMemory},
    {kErrFileSystem, kATTGErrFile},
    {kErrNonDigit, kATTGErrBadNumber},
    {kErrUnexpectedEnd, kATTGErrUnexpectedEnd},
    {kErrTokenTooLong, kATTGErrTokenTooLong},
    {kErrNonDigitInFixed, kATTGErrBadFixed},
    {kErrNoGlyphForName, kATTGErrGlyphNameNotFound},
    {kErrNotPostFormat2, kATTGErrNoPost2},
    {kErrBadLoca, kATTGErrBadLoca},
    {kErrTableBuilder, kATTGErrTableBuilder},
    {kErrReadPastEnd, kATTGErrReadPastEnd},
    {kErrTableIndex, kATTGErrTableIndex},
    {kErrTableOffset, kATTGErrOffsetBeyondTable},
    {kErrReadOnlyFont, kATTGErrReadOnly}};
constexpr CodePair kFromTableBuilder[] = {{kFTBErrReserved, kATTGErrInternal},
                                          {kFTBErrNoMemory, kATTGErrNoMemory},
                                          {kFTBErrFile, kATTGErrFile}};
constexpr CodePair kFromTokenizer[] = {
    {kPRSErrGeneral, kATTGErrInternal},     {kPRSErrNoMemory, kATTGErrNoMemory},
    {kPRSErrNotDigit, kATTGErrBadNumber},   {kPRSErrUnexpectedEnd, kATTGErrUnexpectedEnd},
    {kPRSErrTokenTooLong, kATTGErrTokenTooLong}, {kPRSErrFile, kATTGErrFile}};

bool Succeeded(USNBlock* usn, void (*convert)(USNBlock*)) {
  if (!KOLM_FAILED(usn)) return true;
  // Conversion comes first because Report is given the adder's domain and count, which do not fit
  // a callee's code.
  convert(usn);
  kolm::Report(usn, kATTGErrorDomain, kATTGErrorCount);
  return false;
}

}  // namespace

extern "C" {

// Passes kATTGErrFramework beside the table, the adder's general code for a framework failure; the
// next two pass their own.
void ATTGConvertKolmError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromFramework, kATTGErrFramework);
}
void ATTGConvertFTBError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromTableBuilder, kATTGErrTableBuilder);
}
void ATTGConvertPRSError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromTokenizer, kATTGErrTokenizer);
}

}  // extern "C"

namespace kolm::attg {

bool KolmSucceeded(USNBlock* usn) { return Succeeded(usn, ATTGConvertKolmError); }
bool FTBSucceeded(USNBlock* usn) { return Succeeded(usn, ATTGConvertFTBError); }
bool PRSSucceeded(USNBlock* usn) { return Succeeded(usn, ATTGConvertPRSError); }

bool ListView::Open(KmemPtr list, USNBlock* usn) {
  // Cleared first so that a failed Open leaves no pointer from an earlier list.
  info_ = nullptr;
  if (!list) {
    ATTG_FAIL(usn, kATTGErrInternal);
    return false;
  }
  // The size is asked with a separate block, so a failure there reaches the caller as the adder's
  // -1.
  ScratchUSN scratch;
  const uint64_t size = KmemGetPtrSize(list, &scratch);
  auto* info = reinterpret_cast<AddGlyphInfo*>(list);
  // Computed in 64 bits so that a huge count cannot wrap and pass the comparison with size. An
  // empty list gives 8, the header alone.
  const uint64_t entriesEnd = 8 + uint64_t(sizeof(AddGlyphEntry)) * (size >= 8 ? info->count : 0);
  if (KOLM_FAILED(&scratch) || size < 8 || entriesEnd > size || info->namesOffset < entriesEnd ||
      info->namesOffset > size) {
    ATTG_FAIL(usn, kATTGErrInternal);
    return false;
  }
  uint64_t used = info->count ? 0 : entriesEnd;
  for (uint32_t i = 0; i < info->count; ++i) {
    const AddGlyphEntry& e = info->entries[i];
    // GlyphAdder relies on this range: it takes component 0 without a test and indexes the
    // component arrays up to the count.
    if (e.componentCount < 1 || e.componentCount > kAddGlyphMaxComponents) {
      ATTG_FAIL(usn, kATTGErrBadCount);
      return false;
    }
    const uint64_t start = uint64_t(info->namesOffset) + e.nameOffset;
    // The search stops at the block's end. With namesOffset 100, nameOffset 5 and the name "ab",
    // start is 105 and the NUL lies at 107; an empty name passes too.
    const void* nul = start < size ? std::memchr(list + start, 0, size_t(size - start)) : nullptr;
    if (!nul) {
      ATTG_FAIL(usn, kATTGErrInternal);
      return false;
    }
    // Overwritten on each pass, so the last entry decides: 108 in that example, one past its NUL.
    used = static_cast<const uint8_t*>(nul) - list + 1;
  }
  // The view borrows the caller's block and copies nothing, so offsets GlyphAdder changes through
  // entry() change the list itself.
  info_ = info;
  usedSize_ = uint32_t(used);
  return true;
}

// The length comes from scanning to the NUL that Open found, and the result points into the block,
// so it must not outlive it.
std::string_view ListView::name(uint32_t i) const {
  return reinterpret_cast<const char*>(info_) + info_->namesOffset + info_->entries[i].nameOffset;
}

}  // namespace kolm::attg
