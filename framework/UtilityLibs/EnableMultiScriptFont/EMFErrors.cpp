// The multiscript enabler's error domain: its message keys and the converters that bring the
// codes of the libraries it calls into it.
#include <optional>

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmCompilers.h"
#include "Parser/ParserCommon.h"

// Translates the error codes of the glyph adder, table builder, framework, justification compiler
// and tokenizer into the enabler's own, and lists the message keys of those own codes. Most
// converters hand one table to Convert, which rewrites usn->code in place. Only the number is
// examined, not which library set it, so a converter has to be called on a code fresh from its own
// library; a code that has already been converted could be matched again as a foreign one. The key
// table takes its order from the code list, and a list longer than kEMFErrorCount does not
// compile.
const char* const gEMFErrorKeys[kEMFErrorCount + 1] = {
#define EMF_CODE(code, name, key) key,
#include "EMFCodeList.h"
#undef EMF_CODE
    "END OF LIST",
};

namespace {

// Codes fromFirst down to fromLast become toFirst, toFirst - 1, ... in order.
struct CodeRange {
  // Codes count downwards, so fromFirst is the higher number and both ends belong to the range.
  // With the row {-10, -12, -40}, code -11 lies one below fromFirst and becomes -41. This works
  // only while both sides number the matching codes in the same order without gaps.
  int32_t fromFirst;
  int32_t fromLast;
  int32_t toFirst;
};

// Both ends are the same code, so the row matches that code alone and the offset added to the
// target is 0.
constexpr CodeRange One(int32_t from, int32_t to) { return {from, from, to}; }

// A code no row lists becomes otherwise, or stays as it is when there is none. 0 stays 0.
template <size_t N>
void Convert(USNBlock* usn, const CodeRange (&rows)[N], std::optional<int32_t> otherwise) {
  // Without the test for 0, a success would match no row and turn into the catch-all error.
  if (!usn || usn->code == 0) return;
  for (const CodeRange& row : rows) {
    if (usn->code <= row.fromFirst && usn->code >= row.fromLast) {
      usn->code = row.toFirst - (row.fromFirst - usn->code);
      // Leaving at the first match keeps the new code from being compared with later rows, where
      // it might equal a source code and be converted twice. It also means that an earlier row
      // wins if two overlap.
      return;
    }
  }
  if (otherwise) usn->code = *otherwise;
}

// Several sources can share a target, as both the missing glyph name and the missing component end
// at kEMFErrGlyphNameNotInFont, so the original code cannot be recovered afterwards.
constexpr CodeRange kFromGlyphAdder[] = {
    One(kATTGErrInternal, kEMFErrInternal),
    One(kATTGErrNoMemory, kEMFErrNoMemory),
    One(kATTGErrBadFlag, kEMFErrAddListBadFlag),
    One(kATTGErrBadCount, kEMFErrAddListNoCount),
    One(kATTGErrNoDeltaX, kEMFErrAddListNoDeltaX),
    One(kATTGErrNoDeltaY, kEMFErrAddListNoDeltaY),
    One(kATTGErrBadComponent, kEMFErrAddListNoComponentGlyph),
    One(kATTGErrNoComponentLines, kEMFErrComponentCountMismatch),
    One(kATTGErrCompositeComponent, kEMFErrCompositeComponent),
    One(kATTGErrBadReference, kEMFErrAddListBadReference),
    One(kATTGErrBadFixed, kEMFErrBadFixed),
    One(kATTGErrBadNumber, kEMFErrBadNumber),
    One(kATTGErrBadLoca, kEMFErrBadLoca),
    One(kATTGErrUnexpectedEnd, kEMFErrUnexpectedEnd),
    One(kATTGErrFile, kEMFErrFile),
    One(kATTGErrTokenizer, kEMFErrTokenizer),
    One(kATTGErrGlyphNameNotFound, kEMFErrGlyphNameNotInFont),
    One(kATTGErrFramework, kEMFErrFramework),
    One(kATTGErrNoPost2, kEMFErrNoPostTable),
    One(kATTGErrTokenTooLong, kEMFErrStringTooLong),
    One(kATTGErrReadOnly, kEMFErrReadOnlyFont),
    One(kATTGErrNoVChar, kEMFErrAddListNoVChar),
    One(kATTGErrTableBuilder, kEMFErrTableBuilder),
    One(kATTGErrReadPastEnd, kEMFErrReadPastEnd),
    One(kATTGErrOffsetBeyondTable, kEMFErrTableOffset),
    One(kATTGErrTableIndex, kEMFErrTableIndex),
    One(kATTGErrDuplicateName, kEMFErrDuplicateGlyph),
    // A piece the font lacks is a glyph name the font does not have, not some other failure.
    One(kATTGErrComponentNotFound, kEMFErrGlyphNameNotInFont)};

// Only these three keep a meaning of their own; other table builder failures end up as
// kEMFErrTableBuilder.
constexpr CodeRange kFromTableBuilder[] = {One(kFTBErrReserved, kEMFErrInternal),
                                           One(kFTBErrNoMemory, kEMFErrNoMemory),
                                           One(kFTBErrFile, kEMFErrFile)};

// The 'post' formats 3 and 4 without a map and a table that is not format 2 all become
// kEMFErrNeedPost2. The last row differs in kind: it turns kErrNoTrueTypeInSuitcase into kErrNone,
// so that condition is dropped instead of reported.
constexpr CodeRange kFromFramework[] = {
    One(kErrInternal, kEMFErrInternal),
    One(kErrNoMemory, kEMFErrNoMemory),
    One(kErrFileSystem, kEMFErrFile),
    One(kErrBadFOND, kEMFErrNeedFOND),
    One(kErrDamagedNameTable, kEMFErrNeedFOND),
    One(kErrMissingResource, kEMFErrMissingResource),
    One(kErrNonDigit, kEMFErrBadNumber),
    One(kErrUnexpectedEnd, kEMFErrUnexpectedEnd),
    One(kErrUnexpectedToken, kEMFErrStringMismatch),
    One(kErrTokenTooLong, kEMFErrStringTooLong),
    One(kErrStringTooLong, kEMFErrLineTooLong),
    One(kErrNonDigitInFixed, kEMFErrBadFixed),
    One(kErrFixedOutOfRange, kEMFErrFixedOutOfRange),
    One(kErrPostFormat3NoMap, kEMFErrNeedPost2),
    One(kErrPostFormat4NoMap, kEMFErrNeedPost2),
    One(kErrNoPostNoMap, kEMFErrNoPostTable),
    One(kErrBadCmap, kEMFErrBadCmap),
    One(kErrNoUNCDPairs, kEMFErrNoPostTable),
    One(kErrCanonicalStandardName, kEMFErrPost2IndexCorrection),
    One(kErrEmptyItl5Line, kEMFErrItl5SingleEntry),
    One(kErrGlyphCodeTooLarge, kEMFErrGlyphIndexTooLarge),
    One(kErrGlyphNameNotAllowed, kEMFErrGlyphNameNotAllowed),
    One(kErrNoGlyphForName, kEMFErrGlyphNameNotInFont),
    One(kErrNotPostFormat2, kEMFErrNeedPost2),
    One(kErrPostGlyphCountMismatch, kEMFErrPostGlyphCountMismatch),
    One(kErrBadHead, kEMFErrBadHead),
    One(kErrBadFdsc, kEMFErrBadFdsc),
    One(kErrBadGlyf, kEMFErrBadGlyf),
    One(kErrBadLoca, kEMFErrBadLoca),
    One(kErrBadHhea, kEMFErrBadHhea),
    One(kErrBadHmtx, kEMFErrBadHmtx),
    One(kErrNoTrueTypeInSuitcase, kErrNone)};

// The justification compiler's ('erpj') codes. Its codes -6, -8 and -17 (too many classes for
// the class table, an empty lookup, a Classes part without glyphs) have keys of their own here,
// not those of the Direction and section lines around them.
constexpr CodeRange kFromJustification[] = {
    One(kPJFErrInternal, kEMFErrInternal),
    One(kPJFErrNoMemory, kEMFErrNoMemory),
    One(kPJFErrGlyphNameNotAllowed, kEMFErrGlyphNameNotAllowed),
    One(kPJFErrFile, kEMFErrFile),
    One(kPJFErrNoDirectionLine, kEMFErrJIFNoDirection),
    One(kPJFErrClassTableLimit, kEMFErrJIFClassTableTooLarge),
    One(kPJFErrBadDirection, kEMFErrJIFDirectionNotHV),
    One(kPJFErrEmptyLookup, kEMFErrJustificationFileProblem),
    {kPJFErrBadTablePart, kPJFErrActionHeaderCurrentClass, kEMFErrJIFBadTablePart},
    One(kPJFErrGlyphTooLarge, kEMFErrGlyphIndexTooLarge),
    One(kPJFErrClassesWithoutGlyphs, kEMFErrJustificationFileProblem),
    One(kPJFErrNoSuchGlyph, kEMFErrGlyphNameNotInFont),
    One(kPJFErrNotDigit, kEMFErrBadNumber),
    {kPJFErrStateHeaderEOT, kPJFErrStateHeaderClass, kEMFErrJIFEOTNotFirst},
    One(kPJFErrTokenTooLong, kEMFErrStringTooLong),
    One(kPJFErrUnexpectedEnd, kEMFErrUnexpectedEnd),
    One(kPJFErrUnexpectedKeyword, kEMFErrStringMismatch),
    One(kPJFErrLineTooLong, kEMFErrLineTooLong),
    {kPJFErrNoStateHeader, kPJFErrShortStateRow, kEMFErrJIFClassOrder},
    One(kPJFErrDuplicateFactorGroup, kEMFErrJIFDuplicateFactorGroup),
    One(kPJFErrFactorClassTooLarge, kEMFErrJIFClassValueTooLarge),
    One(kPJFErrNoFactorBlock, kEMFErrJIFNoFactors),
    One(kPJFErrNotFixed, kEMFErrBadFixed),
    One(kPJFErrFixedRange, kEMFErrFixedOutOfRange),
    {kPJFErrBadFlag, kPJFErrNoMaximum, kEMFErrJIFBadFactorFlag},
    One(kPJFErrFontAccess, kEMFErrTableIO),
    One(kPJFErrHorizontalWithoutFactors, kEMFErrJIFNoHorizontalFactors),
    One(kPJFErrVerticalWithoutFactors, kEMFErrJIFNoVerticalFactors),
    One(kPJFErrPostcompTooLarge, kEMFErrTooMuchPostcomp),
    One(kPJFErrPostcompGroupWithoutAction, kEMFErrUnusedPostcompGroups),
    One(kPJFErrOffsetTooLarge, kEMFErrJIFClassTableTooLarge),
    One(kPJFErrFramework, kEMFErrFramework),
    One(kPJFErrTableBuilder, kEMFErrTableBuilder)};

// EnablerConvertPRSError passes no catch-all with this table, so a tokenizer code without a row
// here keeps its own number.
constexpr CodeRange kFromTokenizer[] = {
    One(kPRSErrGeneral, kEMFErrInternal),
    One(kPRSErrNoMemory, kEMFErrNoMemory),
    One(kPRSErrNotDigit, kEMFErrBadNumber),
    One(kPRSErrUnexpectedEnd, kEMFErrUnexpectedEnd),
    One(kPRSErrUnexpectedToken, kEMFErrStringMismatch),
    One(kPRSErrTokenTooLong, kEMFErrStringTooLong),
    One(kPRSErrRestTooLong, kEMFErrLineTooLong),
    One(kPRSErrFile, kEMFErrFile),
    One(kPRSErrNotFixed, kEMFErrBadFixed),
    One(kPRSErrFixedTooLarge, kEMFErrFixedOutOfRange)};

}  // namespace

extern "C" {

// The last argument replaces any nonzero code that has no row, so a new glyph adder code shows up
// as the general kEMFErrGlyphAdder until it is given one.
void EnablerConvertATTGError(USNBlock* usn) { Convert(usn, kFromGlyphAdder, kEMFErrGlyphAdder); }
void EnablerConvertFTBError(USNBlock* usn) { Convert(usn, kFromTableBuilder, kEMFErrTableBuilder); }
void EnablerConvertKolmError(USNBlock* usn) { Convert(usn, kFromFramework, kEMFErrFramework); }
void EnablerConvertPJFError(USNBlock* usn) {
  // This table mixes single codes with ranges. A code inserted inside a range, on either side,
  // shifts the messages of those after it, so the ends must be checked whenever one of the two
  // code lists changes.
  Convert(usn, kFromJustification, kEMFErrJustificationCompiler);
}
// The morph compiler already reports in codes the enabler keeps.
void EnablerConvertPMFError(USNBlock*) {}
void EnablerConvertPRSError(USNBlock* usn) { Convert(usn, kFromTokenizer, std::nullopt); }

}  // extern "C"
