// The Justification Input File compiler's converters from the tokenizer's, the framework's, the
// table builder's and the lookup builder's codes into its domain ('erpj').
#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodeConversion.h"
#include "KolmCodes.h"
#include "LookupTables/LookupTables.h"
#include "Parser/ParserCommon.h"
#include "ParseJustificationFile/PJFInternal.h"

namespace {

using kolm::CodePair;

// Translates the failure codes of four lower layers into the compiler's domain. Each layer has a
// table of code pairs and a converter that runs it through kolm::ConvertCode, and a CalleeFailure
// record ties that converter to the domain and its number of codes. Callers hand the record to
// CallCallee together with the call to be made. A code without a pair is kept for the tokenizer
// and replaced by a general code for the other three.
constexpr CodePair kFromTokenizer[] = {
    {kPRSErrGeneral, kPJFErrInternal},          {kPRSErrNoMemory, kPJFErrNoMemory},
    {kPRSErrNotDigit, kPJFErrNotDigit},         {kPRSErrUnexpectedEnd, kPJFErrUnexpectedEnd},
    {kPRSErrUnexpectedToken, kPJFErrUnexpectedKeyword},
    {kPRSErrTokenTooLong, kPJFErrTokenTooLong}, {kPRSErrRestTooLong, kPJFErrLineTooLong},
    {kPRSErrFile, kPJFErrFile},                 {kPRSErrNotFixed, kPJFErrNotFixed},
    {kPRSErrFixedTooLarge, kPJFErrFixedRange}};
// Several codes share one target: a read past the end, a bad table index or offset and a read-only
// font all become kPJFErrFontAccess.
constexpr CodePair kFromFramework[] = {
    {kErrNoMemory, kPJFErrNoMemory},          {kErrNonDigit, kPJFErrNotDigit},
    {kErrGlyphCodeTooLarge, kPJFErrGlyphTooLarge},
    {kErrGlyphNameNotAllowed, kPJFErrGlyphNameNotAllowed},
    {kErrNoGlyphForName, kPJFErrNoSuchGlyph}, {kErrReadPastEnd, kPJFErrFontAccess},
    {kErrTableIndex, kPJFErrFontAccess},      {kErrTableOffset, kPJFErrFontAccess},
    {kErrReadOnlyFont, kPJFErrFontAccess}};
constexpr CodePair kFromTableBuilder[] = {{kFTBErrReserved, kPJFErrInternal},
                                          {kFTBErrNoMemory, kPJFErrNoMemory},
                                          {kFTBErrFile, kPJFErrFile}};
// The lookup builder's codes mean other things in this domain: they are never passed on as
// they are.
constexpr CodePair kFromLookupBuilder[] = {{kLKTErrNoMemory, kPJFErrNoMemory},
                                           {kLKTErrEmpty, kPJFErrEmptyLookup}};

}  // namespace

extern "C" {

// A code without a pair stays as it is, unlike in the converters below.
void PJFConvertPRSError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromTokenizer, kolm::kKeepOtherCodes);
}
void PJFConvertKolmError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromFramework, kPJFErrFramework);
}
void PJFConvertFTBError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromTableBuilder, kPJFErrTableBuilder);
}
// Shares its general code with the table builder, so that code doesn't tell which of the two
// builders failed.
void PJFConvertLKTError(USNBlock* usn) {
  kolm::ConvertCode(usn, kFromLookupBuilder, kPJFErrTableBuilder);
}

}  // extern "C"

namespace kolm::pjf {

// These objects are const at namespace scope, which alone would make them local to this source.
// The extern declarations in PJFInternal.h give them external linkage, so that header has to stay
// included here.
const kolm::prs::CalleeFailure kTokenizer = {PJFConvertPRSError, kPJFErrorDomain, kPJFErrorCount,
                                             true};
const kolm::prs::CalleeFailure kFramework = {PJFConvertKolmError, kPJFErrorDomain,
                                             kPJFErrorCount, true};
const kolm::prs::CalleeFailure kTableBuilder = {PJFConvertFTBError, kPJFErrorDomain,
                                                kPJFErrorCount, true};
const kolm::prs::CalleeFailure kLookupBuilder = {PJFConvertLKTError, kPJFErrorDomain,
                                                 kPJFErrorCount, true};

}  // namespace kolm::pjf
