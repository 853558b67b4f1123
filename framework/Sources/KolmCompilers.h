/* The framework's compilers.

   The Morph Input File compiler: AddMorphFromMIF and AddMorphFromMIFData compile a Morph Input
   File into the font's 'morx' and 'feat' tables and the 'name' records they refer to. Failures
   are reported in the framework's domain.

   The composite-glyph adder: Add Lists (text descriptions of new composite glyphs) parsed into
   AddGlyphInfo blocks, merged, filtered by the font's 'addg' record, and appended to a font by
   AddTrueTypeGlyphs with every dependent table brought up to date. Failures are reported in the
   glyph adder's domain ('erat'); framework, table-builder and tokenizer codes are converted into
   it. */
#ifndef KOLM_COMPILERS_H
#define KOLM_COMPILERS_H

#include "KolmFontMap.h"
#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* Compiles the NUL-terminated text (rewritten in place: line ends and comments) into the font,
   which must be writable and have a 'name' table; the font map is required. smallestLookups
   nonzero writes every lookup table in its smallest format, zero in format 8. Nonzero when the
   font changed. A font holding only one of 'morx' and 'feat' is refused with -91 before anything
   is written. Recompiling keeps the font's feature type 0 and uses again the names its old
   'feat' refers to when their text is the same, so that 'name' does not grow. */
KOLM_EXPORT uint8_t AddMorphFromMIFData(KmemHandle font, KolmFontMapData* fontMap, char* text,
                                        uint8_t smallestLookups, USNBlock* usn);
/* The same for the Morph Input File the reference names (a single file; -3 when it cannot be
   read). */
KOLM_EXPORT uint8_t AddMorphFromMIF(KmemHandle font, KolmFontMapData* fontMap,
                                    const KolmFSSpec* file, uint8_t smallestLookups,
                                    USNBlock* usn);

/* The 'erat' codes. */
enum {
  kATTGErrInternal = -1,
  kATTGErrNoMemory = -2,
  kATTGErrBadFlag = -3,              /* unrecognized flag, or a later component placed by nothing */
  kATTGErrBadCount = -4,             /* component count missing, 0 or above 4 */
  kATTGErrNoDeltaX = -5,
  kATTGErrNoDeltaY = -6,
  kATTGErrBadComponent = -7,         /* component glyph missing or malformed */
  kATTGErrNoComponentLines = -8,     /* not raised */
  kATTGErrCompositeComponent = -9,   /* a component is a composite of several glyphs */
  kATTGErrBadReference = -10,        /* -r or -l not naming an earlier component */
  kATTGErrBadFixed = -11,
  kATTGErrBadNumber = -12,
  kATTGErrBadLoca = -13,             /* 'glyf'/'loca' unusable, or CFF outlines without 'glyf' */
  kATTGErrUnexpectedEnd = -14,
  kATTGErrFile = -15,
  kATTGErrTokenizer = -16,
  kATTGErrGlyphNameNotFound = -17,   /* the -w glyph */
  kATTGErrFramework = -18,
  kATTGErrNoPost2 = -19,
  kATTGErrTokenTooLong = -20,
  kATTGErrReadOnly = -21,
  kATTGErrNoVChar = -22,             /* -v without its number */
  kATTGErrTableBuilder = -23,
  kATTGErrReadPastEnd = -24,
  kATTGErrOffsetBeyondTable = -25,
  kATTGErrTableIndex = -26,
  kATTGErrDuplicateName = -29,       /* the name as extra text */
  kATTGErrZapfRecordSize = -30,
  kATTGErrComponentNotFound = -32
};

/* AddGlyphEntry.glyphFlags. */
enum {
  kAddGlyphWidthGlyph = 0x2000,      /* -w: metrics from widthGlyph */
  kAddGlyphCombinedAdvance = 0x4000, /* -c */
  kAddGlyphZeroSideBearing = 0x8000  /* -z */
};

/* AddGlyphEntry.componentFlags. */
enum {
  kAddComponentReferenceMask = 0x000F, /* -r1 .. -r3: the zone reference component */
  kAddComponentXYScale = 0x0800,       /* -x, -y */
  kAddComponentUniformScale = 0x1000,  /* -s */
  kAddComponentLink = 0x2000,          /* -l */
  kAddComponentZone = 0x4000,          /* -z */
  kAddComponentGap = 0x8000            /* -g */
};

#define kAddGlyphMaxComponents 4

/* One new glyph, 64 bytes, machine byte order (2-byte packing keeps the size of the block
   layout). */
#pragma pack(push, 2)
typedef struct AddGlyphEntry {
  uint32_t nameOffset; /* of the name within the name area */
  uint16_t componentCount;
  uint16_t glyphFlags;
  uint16_t widthGlyph;
  int32_t vChar; /* -1 for none */
  uint16_t addgGlyph;
  uint16_t componentGlyph[kAddGlyphMaxComponents];
  int16_t deltaX[kAddGlyphMaxComponents];
  int16_t deltaY[kAddGlyphMaxComponents];
  uint16_t componentFlags[kAddGlyphMaxComponents];
  int16_t xScale[kAddGlyphMaxComponents]; /* 2.14; 0x4000 is 1.0 */
  int16_t yScale[kAddGlyphMaxComponents];
} AddGlyphEntry;

/* The block every list call makes and takes (a framework pointer, KmemPtr): the header, count
   entries, then the name area at namesOffset holding the NUL-terminated names. */
typedef struct AddGlyphInfo {
  uint32_t count;
  uint32_t namesOffset; /* 8 + 64 * count */
  AddGlyphEntry entries[];
} AddGlyphInfo;
#pragma pack(pop)

/* Lists are framework pointers laid out as AddGlyphInfo; a call that makes one hands it to the
   caller, who frees it with KmemDisposePtr. A list given as an argument stays the caller's. */

/* The text of an Add List file (comments removed, '+' lines joined), or a NUL-terminated string
   taken as it is. Null without an error when the text holds no entry. */
KOLM_EXPORT KmemPtr MakeAddsList(const KolmFSSpec* file, KmemHandle font, USNBlock* usn);
KOLM_EXPORT KmemPtr MakeAddsListFromString(const char* text, KmemHandle font, USNBlock* usn);

/* A new Add List of one glyph with one component. */
KOLM_EXPORT KmemPtr QuickMakeAddsList(const char* glyphName, uint16_t glyphFlags,
                                      uint16_t componentGlyph, int16_t componentXOffset,
                                      int16_t componentYOffset, USNBlock* usn);

/* A new list with the entries of first, then of second. */
KOLM_EXPORT KmemPtr AppendAddsList(KmemPtr first, KmemPtr second, USNBlock* usn);

/* A new list without the entries whose names the font's 'addg' records name; it may hold no
   entry. */
KOLM_EXPORT KmemPtr FilterAddsListByADDGTable(KmemHandle font, KmemPtr list, USNBlock* usn);

/* The list's size in bytes, up to the end of its last name. */
KOLM_EXPORT uint32_t FindAddGlyphInfoSize(KmemPtr list, USNBlock* usn);

/* Appends one 'addg' record (vChar, addgGlyph) per entry, making the table when absent. */
KOLM_EXPORT void UpdateADDGTable(KmemHandle font, KmemPtr list, USNBlock* usn);

/* Appends the list's glyphs after the font's last glyph, in list order, and updates 'glyf',
   'loca' (and 'head' when 'loca' grows long), 'gvar', 'maxp', 'hhea'/'hmtx', 'hdmx',
   'vhea'/'vmtx', 'vdmx', 'post' and 'Zapf' as far as the font has them. angle (16.16 degrees)
   slants zone-placed components. Zone and link placement write the resolved offsets into the
   list's entries. Nonzero when the font changed.
   A failure part-way leaves no half-changed font: every table the call had already replaced is
   restored byte for byte (and a table it made is deleted) before it returns 0. A font with CFF
   outlines ('CFF ' or 'CFF2', with or without 'glyf') is refused with -13 before anything
   changes. */
KOLM_EXPORT uint8_t AddTrueTypeGlyphs(KmemHandle font, KmemPtr addList, KolmFixed angle,
                                      USNBlock* usn);

/* Makes the list from the file (when given), appends the extra list (when given), drops what the
   font's 'addg' records, and adds the rest with AddTrueTypeGlyphs (angle 0). *listUsed receives
   the list added, for the caller to free; it may be extraList itself. On failure *listUsed is
   null and the result 0. */
KOLM_EXPORT uint8_t DoAddGlyphsCheck(KmemHandle font, const KolmFSSpec* file, KmemPtr extraList,
                                     KmemPtr* listUsed, USNBlock* usn);

/* Rewrite the block's code from the framework's, the table builder's and the tokenizer's domains
   into the glyph adder's. */
KOLM_EXPORT void ATTGConvertKolmError(USNBlock* usn);
KOLM_EXPORT void ATTGConvertFTBError(USNBlock* usn);
KOLM_EXPORT void ATTGConvertPRSError(USNBlock* usn);

/* ---- The Justification Input File compiler ----------------------------------------------------
   AddJustificationFromFile compiles a Justification Input File into the font's 'just' table.
   Failures are reported in the compiler's domain ('erpj'); tokenizer, framework, table-builder
   and lookup-builder codes are converted into it, and each failure delivers the compiler's
   message alone. */

/* The 'erpj' codes. */
enum {
  kPJFErrInternal = -1,
  kPJFErrNoMemory = -2,
  kPJFErrGlyphNameNotAllowed = -3,
  kPJFErrFile = -4,
  kPJFErrNoDirectionLine = -5,        /* the first line does not begin with "direction" */
  kPJFErrClassTableLimit = -6,        /* more than 252 classes or 256 entry numbers */
  kPJFErrBadDirection = -7,
  kPJFErrEmptyLookup = -8,
  kPJFErrBadTablePart = -9,
  kPJFErrBadSectionLine = -10,
  kPJFErrActionHeaderGoto = -11,      /* -11 to -15: the action header's columns */
  kPJFErrActionHeaderMark = -12,
  kPJFErrActionHeaderAdvance = -13,
  kPJFErrActionHeaderMarkClass = -14,
  kPJFErrActionHeaderCurrentClass = -15,
  kPJFErrGlyphTooLarge = -16,
  kPJFErrClassesWithoutGlyphs = -17,
  kPJFErrNoSuchGlyph = -18,
  kPJFErrNotDigit = -19,
  kPJFErrStateHeaderEOT = -20,        /* -20 to -23: the state header's first four columns */
  kPJFErrStateHeaderOOB = -21,
  kPJFErrStateHeaderDEL = -22,
  kPJFErrStateHeaderEOL = -23,
  kPJFErrStateHeaderClass = -24,
  kPJFErrTokenTooLong = -25,
  kPJFErrUnexpectedEnd = -26,
  kPJFErrUnexpectedKeyword = -27,
  kPJFErrLineTooLong = -28,
  kPJFErrNoStateHeader = -29,
  kPJFErrDuplicateState = -30,
  kPJFErrEntryNumbersNotTight = -31,
  kPJFErrActionCount = -32,
  kPJFErrShortStateRow = -33,
  kPJFErrDuplicateFactorGroup = -34,
  kPJFErrFactorClassTooLarge = -35,
  kPJFErrNoFactorBlock = -36,
  kPJFErrNotFixed = -37,
  kPJFErrFixedRange = -38,
  kPJFErrBadFlag = -39,
  kPJFErrBadForward = -40,
  kPJFErrActionNumber = -41,
  kPJFErrActionColumn = -42,
  kPJFErrUnknownState = -43,
  kPJFErrBadMark = -44,
  kPJFErrBadAdvance = -45,
  kPJFErrMarkClassTooLarge = -46,
  kPJFErrCurrentClassTooLarge = -47,
  kPJFErrBadActionType = -48,
  kPJFErrNoThreshold = -49,
  kPJFErrNoConditionalAddGlyph = -50,
  kPJFErrNoSubstituteGlyph = -51,
  kPJFErrNoAddGlyph = -52,
  kPJFErrNoLowerLimit = -53,
  kPJFErrNoUpperLimit = -54,
  kPJFErrNoOrder = -55,
  kPJFErrNoDecomposeInto = -56,
  kPJFErrNoVariationAxis = -57,
  kPJFErrBadAxisTag = -58,
  kPJFErrNoMinimum = -59,
  kPJFErrNoNoStretch = -60,
  kPJFErrNoMaximum = -61,
  kPJFErrFontAccess = -62,
  kPJFErrHorizontalWithoutFactors = -63,
  kPJFErrVerticalWithoutFactors = -64,
  kPJFErrPostcompTooLarge = -65,
  kPJFErrPostcompGroupWithoutAction = -66,
  kPJFErrOffsetTooLarge = -67,        /* the class subtable, or a 16-bit table offset */
  kPJFErrFramework = -68,
  kPJFErrTableBuilder = -69,          /* also the lookup builder's other failures */
  kPJFErrNoRepeatFlags = -70,
  kPJFErrNoRepeatGlyph = -71
};

/* Compiles the file into the font's 'just' table, replacing the one it had. namesAllowed zero
   refuses glyph names (-3); numbers and "U+" codes are always taken. The file is only read.
   Nonzero when the table was stored; on any failure the font is left as it was. */
KOLM_EXPORT uint8_t AddJustificationFromFile(const KolmFSSpec* file, KmemHandle font,
                                             uint8_t namesAllowed, USNBlock* usn);

/* Rewrite the block's code from the tokenizer's, the framework's, the table builder's and the
   lookup builder's domains into the compiler's, in place. */
KOLM_EXPORT void PJFConvertPRSError(USNBlock* usn);
KOLM_EXPORT void PJFConvertKolmError(USNBlock* usn);
KOLM_EXPORT void PJFConvertFTBError(USNBlock* usn);
KOLM_EXPORT void PJFConvertLKTError(USNBlock* usn);

/* ---- end of the Justification Input File compiler -------------------------------------------- */

KOLM_EXTERN_C_END

#endif
