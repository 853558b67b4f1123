/* The framework's compilers.

   The Morph Input File compiler: AddMorphFromMIF and AddMorphFromMIFData compile a Morph Input
   File into the font's 'morx' and 'feat' tables and the 'name' records they refer to. Failures
   are reported in the framework's domain.

   The composite-glyph adder: Add Lists (text descriptions of new composite glyphs) parsed into
   AddGlyphInfo blocks, merged, filtered by the font's 'addg' record, and appended to a font by
   AddTrueTypeGlyphs with every dependent table brought up to date. Failures are reported in the
   glyph adder's domain ('erat'); framework, table-builder and tokenizer codes are converted into
   it.

   The multiscript enabler's error domain and its converters, and the standard-feature analyses:
   generators that write Morph Input Files for standard AAT features from the framework's vChar
   lists, with the mapping of those lists to a font's glyphs. */
#ifndef KOLM_COMPILERS_H
#define KOLM_COMPILERS_H

#include <stdio.h>

#include "KolmFontMap.h"
#include "KolmMemory.h"
#include "KolmPOST.h"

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

/* ---- The 'mort' builder ----
   Builds a glyph metamorphosis table in the 'mort' format (version 1.0) incrementally through a
   builder context (a framework handle), with its 'feat' table and the 'name' records of its
   features. Failures are reported in the builder's domain ('erbm'). Every fixed capacity of the
   builder (the 65,536-byte table, the 780-byte 'feat' image, 64 settings, 4160 names, 256
   entries, 256 ligatures per table, 8 component positions, 2048 action words, the ligature area)
   is checked before it is written: a call beyond one fails with -3 and writes nothing. */
enum {
  kBMTErrInternal = -1,
  kBMTErrNoMemory = -2,
  kBMTErrTable = -3,       /* a font table not read or stored, or a capacity exceeded */
  kBMTErrNoNames = -4,     /* WriteFeatureNameTable without any name string */
  kBMTErrNoNameTable = -5  /* the font has no 'name' table */
};

KOLM_EXPORT KmemHandle InitMorphTables(uint16_t glyphCount, USNBlock* usn);
KOLM_EXPORT void DisposeMorphTables(KmemHandle context, USNBlock* usn);
/* The table buffer, owned by the context. */
KOLM_EXPORT KmemHandle GetMorphTable(KmemHandle context);

KOLM_EXPORT void NewChain(KmemHandle context, uint32_t defaultFlags, USNBlock* usn);
/* typeAndSetting: the feature type in the high half; the entry's disable flags are the
   complement of flagsToClear. */
KOLM_EXPORT void AddFeatureTableEntry(KmemHandle context, uint32_t typeAndSetting,
                                      uint32_t enableFlags, uint32_t flagsToClear, USNBlock* usn);
KOLM_EXPORT void DumpFeatureTable(KmemHandle context, USNBlock* usn);
KOLM_EXPORT void DumpChain(KmemHandle context, USNBlock* usn);
/* The name strings stay the caller's until the context is disposed of. */
KOLM_EXPORT void NewFeatureType(KmemHandle context, uint16_t featureType, uint16_t featureFlags,
                                const char* name, USNBlock* usn);
KOLM_EXPORT void AddFeatureSelector(KmemHandle context, uint16_t selector, const char* name,
                                    USNBlock* usn);
KOLM_EXPORT void DumpRunFeatures(KmemHandle context, USNBlock* usn);

/* coverage: its low byte is the subtable type (0, 1, 2, 4 or 6). spare is not read. */
KOLM_EXPORT void NewSubtable(KmemHandle context, uint16_t coverage, uint32_t subFeatureFlags,
                             uint16_t classCount, uint16_t stateCount, uint16_t spare,
                             USNBlock* usn);
KOLM_EXPORT void DumpSubtable(KmemHandle context, USNBlock* usn);
/* A new handle with a copy of the pending subtable, which stays open. */
KOLM_EXPORT KmemHandle ExtractSubtable(KmemHandle context, USNBlock* usn);

KOLM_EXPORT void ClassMapping(KmemHandle context, uint16_t glyph, uint8_t glyphClass,
                              USNBlock* usn);
KOLM_EXPORT void ClassMapping2(KmemHandle context, uint16_t firstGlyph, uint16_t lastGlyph,
                               uint8_t glyphClass, USNBlock* usn);
KOLM_EXPORT void DumpClassMapping(KmemHandle context, USNBlock* usn);

KOLM_EXPORT void SetState0(KmemHandle context, uint16_t state, uint16_t newState, uint16_t flags,
                           USNBlock* usn);
KOLM_EXPORT void SetState2(KmemHandle context, uint16_t state, uint16_t newState, uint16_t flags,
                           uint16_t markForm, uint16_t currentForm, USNBlock* usn);
KOLM_EXPORT void StateMapping0(KmemHandle context, uint16_t glyphClass, uint16_t newState,
                               uint16_t flags, USNBlock* usn);
KOLM_EXPORT void StateMapping2(KmemHandle context, uint16_t glyphClass, uint16_t newState,
                               uint16_t flags, uint16_t markForm, uint16_t currentForm,
                               USNBlock* usn);
KOLM_EXPORT void SameMap(KmemHandle context, uint16_t glyphClass, USNBlock* usn);
KOLM_EXPORT void CopyState(KmemHandle context, uint16_t fromState, uint16_t toState,
                           USNBlock* usn);
KOLM_EXPORT void DumpState(KmemHandle context, USNBlock* usn);

KOLM_EXPORT void SetFormTable(KmemHandle context, uint16_t form, USNBlock* usn);
KOLM_EXPORT void FormMapping(KmemHandle context, uint16_t glyph, uint16_t value, USNBlock* usn);
KOLM_EXPORT void DumpForm(KmemHandle context, USNBlock* usn);
KOLM_EXPORT void AssureNonEmptyForm(KmemHandle context, USNBlock* usn);

KOLM_EXPORT void SwashMapping(KmemHandle context, uint16_t glyph, uint16_t substitute,
                              USNBlock* usn);
KOLM_EXPORT void SwashMappingN(KmemHandle context, uint16_t firstGlyph, uint16_t firstSubstitute,
                               uint16_t count, USNBlock* usn);
/* pairs: a handle of 16-bit pairs {glyph, substitute} ({substitute, glyph} when reversed). */
KOLM_EXPORT void BuildSwashSubtable(KmemHandle context, uint32_t subFeatureFlags,
                                    KmemHandle pairs, uint8_t reversed, uint16_t coverage,
                                    USNBlock* usn);

KOLM_EXPORT void SetLigatureTable(KmemHandle context, uint16_t actionNumber,
                                  uint16_t componentCount, USNBlock* usn);
KOLM_EXPORT void LigatureMapping2(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                                  USNBlock* usn);
KOLM_EXPORT void LigatureMapping3(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                                  uint16_t g3, USNBlock* usn);
KOLM_EXPORT void LigatureMapping4(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                                  uint16_t g3, uint16_t g4, USNBlock* usn);
KOLM_EXPORT void LigatureMapping5(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                                  uint16_t g3, uint16_t g4, uint16_t g5, USNBlock* usn);
KOLM_EXPORT void LigatureMapping6(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                                  uint16_t g3, uint16_t g4, uint16_t g5, uint16_t g6,
                                  USNBlock* usn);
KOLM_EXPORT void LigatureMapping7(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                                  uint16_t g3, uint16_t g4, uint16_t g5, uint16_t g6, uint16_t g7,
                                  USNBlock* usn);
/* components: as many glyphs as the current ligature table's component count. */
KOLM_EXPORT void LigatureMappingArray(KmemHandle context, uint16_t ligature,
                                      const uint16_t* components, USNBlock* usn);
KOLM_EXPORT void SetLigatureActions2(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, USNBlock* usn);
KOLM_EXPORT void SetLigatureActions3(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, uint32_t w3, USNBlock* usn);
KOLM_EXPORT void SetLigatureActions4(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, uint32_t w3, uint32_t w4, USNBlock* usn);
KOLM_EXPORT void SetLigatureActions5(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                     USNBlock* usn);
KOLM_EXPORT void SetLigatureActions6(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                     uint32_t w6, USNBlock* usn);
KOLM_EXPORT void SetLigatureActions7(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                     uint32_t w6, uint32_t w7, USNBlock* usn);
KOLM_EXPORT void SetLigatureActions8(KmemHandle context, uint16_t actionNumber, uint32_t w1,
                                     uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                     uint32_t w6, uint32_t w7, uint32_t w8, USNBlock* usn);
KOLM_EXPORT void SetLigatureActionsArray(KmemHandle context, uint16_t actionNumber,
                                         uint16_t count, const uint32_t* words, USNBlock* usn);
KOLM_EXPORT void DumpLigature(KmemHandle context, USNBlock* usn);
KOLM_EXPORT void AssureNonEmptyLig(KmemHandle context, uint16_t componentCount, USNBlock* usn);

KOLM_EXPORT void DumpMorphTable(KmemHandle context, USNBlock* usn);
KOLM_EXPORT uint8_t WriteMorphTable(KmemHandle font, KmemHandle context, USNBlock* usn);
KOLM_EXPORT uint8_t WriteFeatureNameTable(KmemHandle font, KmemHandle context, USNBlock* usn);
/* 1 when no glyph is 0xFFFF. */
KOLM_EXPORT uint8_t CheckComponents(const uint16_t* glyphs, uint16_t count);

/* ---- The ligature table compiler ----
   One complete 'mort' ligature subtable from a list of ligatures, through the 'mort' builder.
   Failures are reported in its domain ('erlc'); builder codes other than -1 and -2 become -3, and
   so do more than 251 component glyphs or 255 action codes in one subtable. */
enum {
  kLTCErrInternal = -1,
  kLTCErrNoMemory = -2,
  kLTCErrBuilder = -3
};

#define kLigInputMaxComponents 8
typedef struct LigInput {
  uint16_t componentCount; /* 2 to 8 */
  uint16_t components[kLigInputMaxComponents];
  uint16_t ligature;
} LigInput;

/* Store one ligature at inputs[*count] and count it, unless a glyph is 0xFFFF. */
KOLM_EXPORT void AddTwoLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                                uint16_t c2, USNBlock* usn);
KOLM_EXPORT void AddThreeLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature,
                                  uint16_t c1, uint16_t c2, uint16_t c3, USNBlock* usn);
KOLM_EXPORT void AddFourLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature,
                                 uint16_t c1, uint16_t c2, uint16_t c3, uint16_t c4,
                                 USNBlock* usn);
KOLM_EXPORT void AddFiveLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature,
                                 uint16_t c1, uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5,
                                 USNBlock* usn);
KOLM_EXPORT void AddSixLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                                uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5, uint16_t c6,
                                USNBlock* usn);
KOLM_EXPORT void AddSevenLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature,
                                  uint16_t c1, uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5,
                                  uint16_t c6, uint16_t c7, USNBlock* usn);
KOLM_EXPORT void AddEightLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature,
                                  uint16_t c1, uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5,
                                  uint16_t c6, uint16_t c7, uint16_t c8, USNBlock* usn);

/* Adds one ligature subtable to the builder's current chain and closes it; the inputs are sorted
   in place. */
KOLM_EXPORT void CompileLigTable(KmemHandle context, uint32_t subFeatureFlags, uint16_t inputCount,
                                 LigInput* inputs, uint16_t ignoredCount,
                                 const uint16_t* ignoredGlyphs, uint16_t coverage, USNBlock* usn);
/* Rewrites a 'mort' builder code into the compiler's domain. */
KOLM_EXPORT void LTCConvertBMTError(USNBlock* usn);

/* ---- Legacy enabler utilities ----
   Small routines from an earlier, interactive enabler, in the enabler's domain: -10 stopped by
   the user, -33 a resource missing, -34 a file or resource not read or written. There is no
   event queue, keyboard, mouse or save dialog for a library here: the abort checks answer 0, the
   mouse wait returns at once and the save-file routine answers -50. The string lists 131
   (LogMessage) and 132 (AddStringToPile) are the running program's, registered as 'STR#'
   message lists. */
typedef struct KolmEventRecord {
  uint16_t what;
  uintptr_t message;
  uint32_t when;
  int16_t whereV;
  int16_t whereH;
  uint16_t modifiers;
} KolmEventRecord;

KOLM_EXPORT uint8_t AbortRequested(USNBlock* usn);
KOLM_EXPORT void AbortCheck(USNBlock* usn);
KOLM_EXPORT uint8_t IsCommandPeriod(const KolmEventRecord* event, USNBlock* usn);
KOLM_EXPORT uint8_t IsTrapAvailable(uint16_t trap);
KOLM_EXPORT void WaitForMouseClick(void);
/* Appends the second short string to the first; the result keeps at most 255 characters. */
KOLM_EXPORT void CatStr255(KolmStr255 first, const KolmStr255 second, USNBlock* usn);
KOLM_EXPORT void FillBlockWithCharConstant(void* block, uint8_t value, uint32_t count,
                                           uint32_t stride, USNBlock* usn);
KOLM_EXPORT void FillBlockWithShortConstant(void* block, int16_t value, uint32_t count,
                                            uint32_t stride, USNBlock* usn);
KOLM_EXPORT void FillBlockWithUnsignedShortConstant(void* block, uint16_t value, uint32_t count,
                                                    uint32_t stride, USNBlock* usn);
KOLM_EXPORT void FillBlockWithLongConstant(void* block, uint32_t value, uint32_t count,
                                           uint32_t stride, USNBlock* usn);
/* list: a handle of a 16-bit count, then short strings. The index (from 0) of the first string
   equal to the name (case-sensitive, diacritics ignored); -1 when none. */
KOLM_EXPORT int32_t PSNameToVirtual(const KolmStr255 name, KmemHandle list, USNBlock* usn);
/* Copies string index of the 'STR#' list 132 to pile + *usedLength with a NUL behind, advances
   *usedLength and returns where the string went. The old interface had no capacity: callers pass
   the pile's size, and a string that does not fit gives -34. A missing string gives -33. */
KOLM_EXPORT char* AddStringToPile(char* pile, uint32_t pileCapacity, uint32_t* usedLength,
                                  uint16_t index, USNBlock* usn);
/* Opens the file's resource fork for reading and writing, makes it the current resource file and
   returns its reference number; a missing file is first created as a resource file, a file
   without a resource fork is given an empty one. 0 and -34 on failure. */
KOLM_EXPORT int16_t CreateOpenResFile(const KolmFSSpec* file, USNBlock* usn);
KOLM_EXPORT void WriteItl5SpecificTable(KmemHandle font, int16_t resourceID,
                                        KolmFourCharCode tag, const KolmStr255 name,
                                        USNBlock* usn);
KOLM_EXPORT void WriteItl5Tables(KmemHandle font, const KolmFSSpec* file, int16_t resourceID,
                                 USNBlock* usn);
KOLM_EXPORT int32_t SmartPutFile(int16_t listID, int16_t index, void* unused,
                                 KolmFourCharCode fileType, KolmFSSpec* chosen);
KOLM_EXPORT void SmartPutFileEventProc(int32_t selector, void* callbackRecord, void* userData);
KOLM_EXPORT void LogMessage(int16_t number, const unsigned char* text, USNBlock* usn);

/* ---- The multiscript enabler: its error domain, the standard-feature analyses and the
   standard-feature morph generators ---- */

/* The enabler's codes, -1 to -192. The domain has no message list: the enabler delivers no
   message for its own codes (the libraries it calls deliver theirs before it converts them). */
enum {
#define EMF_CODE(code, name, key) name = code,
#include "EMFCodeList.h"
#undef EMF_CODE
  kEMFErrorCount = 192
};

/* The English keys of codes -1 to -192 (entry 0 serves -1), then "END OF LIST". */
KOLM_EXPORT extern const char* const gEMFErrorKeys[kEMFErrorCount + 1];

/* Rewrite the block's code in place from the glyph adder's, the table builder's, the framework's,
   the justification compiler's, the morph compiler's (unchanged) and the tokenizer's domain into
   the enabler's. The framework's -38 (a suitcase without TrueType fonts) becomes 0: the caller
   goes on as if nothing had failed. */
KOLM_EXPORT void EnablerConvertATTGError(USNBlock* usn);
KOLM_EXPORT void EnablerConvertFTBError(USNBlock* usn);
KOLM_EXPORT void EnablerConvertKolmError(USNBlock* usn);
KOLM_EXPORT void EnablerConvertPJFError(USNBlock* usn);
KOLM_EXPORT void EnablerConvertPMFError(USNBlock* usn);
KOLM_EXPORT void EnablerConvertPRSError(USNBlock* usn);

/* vChars (Unicode values) with a fixed role in the generators and the enabler:
   the kashida (the Kashida class of the Arabic forms);
   the kashida without side bearings, a private character that the glyph database names
   "kashidaautonosidebearingarabic", so that a glyph the enabler adds for it is found again;
   the special space (the SpecialSpace class of the Arabic forms): the no-break space, which ends
   a run of joining letters;
   and what the special space becomes (its ToSpace list): the plain space. */
#define kEMFKashidaVChar 0x0640
#define kEMFKashidaNoSideBearingsVChar 0xF0747
#define kEMFSpecialSpaceVChar 0x00A0
#define kEMFSpecialSpaceReplacementVChar 0x0020

/* The framework's vChar lists: 'vlst' resources (vChar arrays) and 'vlig' resources (ligature
   lists). Lists of one group correspond by position. */
enum {
  kEMFUppercaseList = 128,          /* paired with the lowercase letters */
  kEMFLowercaseList = 129,
  kEMFArabicVowelList = 130,
  kEMFArabicRightJoiningList = 131, /* letters that join only to the letter before them */
  kEMFArabicRightJoiningFinalList = 132,
  kEMFArabicIsolatedList = 133,     /* dual-joining letters, then their three other forms */
  kEMFArabicInitialList = 134,
  kEMFArabicMedialList = 135,
  kEMFArabicFinalList = 136,
  kEMFHebrewNarrowLetterList = 137,
  kEMFHebrewNarrowVowelList = 138,  /* the marks of 139 after a narrow letter */
  kEMFHebrewShapedVowelList = 139,  /* the marks that take a narrow and a wide form */
  kEMFHebrewWideLetterList = 140,
  kEMFHebrewWideVowelList = 141,    /* the marks of 139 after a wide letter */
  kEMFHebrewVowelList = 142,
  kEMFSmallCapsBaseList = 143,
  kEMFSmallCapsList = 144,
  kEMFMirrorList = 145,             /* mirror pairs */
  kEMFMirroredList = 146,
  kEMFDigitList = 147,
  kEMFOrdinalBaseList = 148,
  kEMFOrdinalList = 149,
  kEMFProportionalList = 150,
  kEMFFullWidthList = 151,
  kEMFHiraganaList = 152,
  kEMFKatakanaList = 153,
  kEMFSuperiorBaseList = 154,
  kEMFSuperiorList = 155,
  kEMFInferiorBaseList = 156,
  kEMFInferiorList = 157
};
enum {
  kEMFArabicCommonLigatures = 128,
  kEMFArabicRequiredLigatures = 129,
  kEMFArabicVowelLigatures = 130,
  kEMFGreekLigatures = 131,
  kEMFHebrewLigatures = 132,
  kEMFCommonLigatures = 133,
  kEMFIcelandicLigatures = 134
};

/* One generated Morph Input File: the feature type and selector it defines, and its file, a
   temporary file of the process's temporary folder. */
typedef struct EMFAnalysis {
  uint16_t type;
  uint16_t selector;
  KolmFSSpec file;
} EMFAnalysis;

/* A framework pointer block: the count, then the analyses. It owns their files. */
typedef struct EMFAnalysisList {
  uint32_t count;
  EMFAnalysis analyses[];
} EMFAnalysisList;

/* A standard-feature generator: writes its Morph Input File for the font and fills the analysis.
   1 when it did; 0 when the font lacks what it needs (status 0, no file) or on a failure (status
   set, no file). post is a copy of the font's 'post' table, or null. */
typedef uint8_t (*EMFGeneratorProc)(KolmFontMapData* fontMap, EMFAnalysis* analysis,
                                    PostTable post, USNBlock* usn);

/* An entry of a dispatch list: the generator runs when condition is kEMFRunAlways, or when the
   font map's script flag of that index is set. A null generator ends the list. */
#define kEMFRunAlways 0xFFFFFFFFu
typedef struct EMFProcEntry {
  uint32_t condition;
  EMFGeneratorProc generator;
} EMFProcEntry;

/* The framework's dispatch list holds no generator, so MakeAnalysis returns null with status 0
   for every font. Null with status 0 means no analysis; with a nonzero status a failure (every
   file made so far deleted). The caller frees a list with DisposeAnalysis, which deletes the
   files too. */
KOLM_EXPORT EMFAnalysisList* MakeAnalysis(KolmFontMapData* fontMap, PostTable post,
                                          USNBlock* usn);
KOLM_EXPORT void DisposeAnalysis(EMFAnalysisList* list, USNBlock* usn);

/* vChar lists mapped to the font's glyphs. A vChar maps when it is at least 0, below the map's
   vCharLimit and has a glyph. Results are new framework pointer blocks of machine-order 16-bit
   glyphs, freed with KmemDisposePtr; *count receives the number of elements and is 0 exactly when
   the result is null. The array forms take machine-order vChar arrays ended by -1; the arrays
   after the first are read at the positions of the first and must be at least as long. An
   element (a single glyph, a pair, triple or quadruple of glyphs in array order) is kept only
   when every one of its vChars maps. */
KOLM_EXPORT uint16_t* MapSingleArray(const KolmFontMapData* fontMap, const int32_t* vChars,
                                     uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint16_t* MapPairedArrays(const KolmFontMapData* fontMap, const int32_t* first,
                                      const int32_t* second, uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint16_t* MapTripleArrays(const KolmFontMapData* fontMap, const int32_t* first,
                                      const int32_t* second, const int32_t* third,
                                      uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint16_t* MapQuadArrays(const KolmFontMapData* fontMap, const int32_t* first,
                                    const int32_t* second, const int32_t* third,
                                    const int32_t* fourth, uint32_t* count, USNBlock* usn);
/* A ligature list as a 'vlig' resource holds it (big-endian entries: a count n, then the
   ligature and its n components, all 16-bit; a count of 0 ends the list), dataSize bytes long.
   Each result entry is a 16-bit count k (ligature and components), then k glyphs; an entry with
   a vChar that does not map is left out whole. Data that ends before its 0 count, or inside an
   entry, is refused with kEMFErrMissingResource. */
KOLM_EXPORT uint16_t* MapList(const KolmFontMapData* fontMap, const uint8_t* data,
                              uint32_t dataSize, uint32_t* count, USNBlock* usn);

/* The same over the framework's 'vlst' (vChar arrays: big-endian 32-bit vChars ended by -1) and
   'vlig' resources, looked up in the framework's vChar-list file (resources folder,
   "KolmVCharLists.rsrc") first, then in the current resource file. A missing resource, a 'vlst'
   without its -1, or one shorter than the first of its group fails with kEMFErrMissingResource. */
KOLM_EXPORT uint16_t* MapSingleResource(const KolmFontMapData* fontMap, int16_t id,
                                        uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint16_t* MapPairedResources(const KolmFontMapData* fontMap, int16_t firstID,
                                         int16_t secondID, uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint16_t* MapTripleResources(const KolmFontMapData* fontMap, int16_t firstID,
                                         int16_t secondID, int16_t thirdID, uint32_t* count,
                                         USNBlock* usn);
KOLM_EXPORT uint16_t* MapQuadResources(const KolmFontMapData* fontMap, int16_t firstID,
                                       int16_t secondID, int16_t thirdID, int16_t fourthID,
                                       uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint16_t* MapListResource(const KolmFontMapData* fontMap, int16_t id,
                                      uint32_t* count, USNBlock* usn);
/* Pairs (lowercase glyph, uppercase glyph): 'vlst' 129 with 128. */
KOLM_EXPORT uint16_t* MakeLowerUppers(const KolmFontMapData* fontMap, uint32_t* count,
                                      USNBlock* usn);

/* Appends the glyph as a Morph Input File token: its name from the 'post' copy, else (no copy, or
   an empty name) its decimal number; then one blank when addBlank is nonzero. */
KOLM_EXPORT void AppendGlyphNameOrNumber(FTBHandle ftb, uint16_t glyph, PostTable post,
                                         uint8_t addBlank, USNBlock* usn);
/* One line per entry of a mapped ligature list: a TAB, the glyphs separated by blanks, a CR. */
KOLM_EXPORT void AppendMappedList(FTBHandle ftb, const uint16_t* list, uint32_t count,
                                  PostTable post, USNBlock* usn);
/* One ligature-list line (TAB, ligature, TAB, first component, blank, second component, CR, as
   glyph numbers) when all three vChars map; nothing otherwise. */
KOLM_EXPORT void AddLig2(FTBHandle ftb, const KolmFontMapData* fontMap, int32_t ligature,
                         int32_t first, int32_t second, USNBlock* usn);

/* The standard-feature generators. */
KOLM_EXPORT uint8_t DoArabicDiacriticsHide(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoArabicLigaturesCommon(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoArabicLigaturesCommonVowels(KolmFontMapData*, EMFAnalysis*, PostTable,
                                                  USNBlock*);
KOLM_EXPORT uint8_t DoArabicLigaturesRequired(KolmFontMapData*, EMFAnalysis*, PostTable,
                                              USNBlock*);
KOLM_EXPORT uint8_t DoArabicForms(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoHiraganaKatakana(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoKatakanaHiragana(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoCJKLatinSpacingToMono(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoGreekLigaturesCommon(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoHebrewDiacriticsHide(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoHebrewDiacriticsShow(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoHebrewLigaturesCommon(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoLetterCaseInitialCaps(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoLetterCaseSmallCaps(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoLetterCaseToLower(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoLetterCaseToUpper(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoLigaturesCommon(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoLigaturesIcelandic(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*);
KOLM_EXPORT uint8_t DoVerticalPositionOrdinals(KolmFontMapData*, EMFAnalysis*, PostTable,
                                               USNBlock*);
KOLM_EXPORT uint8_t DoVerticalPositionInferiors(KolmFontMapData*, EMFAnalysis*, PostTable,
                                                USNBlock*);
KOLM_EXPORT uint8_t DoVerticalPositionSuperiors(KolmFontMapData*, EMFAnalysis*, PostTable,
                                                USNBlock*);

/* ---- The multiscript enabler and the complex justification generator ---- */

/* Script indices of the font map's script flags, and of the script-content resources 'SUFF'
   (ID 128 + index: a 32-bit count, then that many 32-bit vChars) that a font must cover for its
   flag to be set. Arabic and Hebrew are the right-to-left scripts; Devanagari, Gurmukhi and
   Gujarati the scripts with rearrangement. */
enum {
  kEMFScriptRoman = 0,
  kEMFScriptArabic = 1,
  kEMFScriptHebrew = 2,
  kEMFScriptGreek = 3,
  kEMFScriptDevanagari = 4,
  kEMFScriptGurmukhi = 5,
  kEMFScriptGujarati = 6,
  kEMFScriptCyrillic = 7,
  kEMFScriptJapanese = 8,
  kEMFScriptTraditionalChinese = 9,
  kEMFScriptKorean = 10,
  kEMFScriptSimplifiedChinese = 11,
  kEMFScriptThai = 12,
  kEMFScriptCount = 13
};
#define kEMFScriptContentsFirstID 128

/* EMFEnablerContext.flags: the steps EnableMultiscriptFont runs. */
enum {
  kEMFAddUnicodeCmap = 0x0001,     /* a Unicode 'cmap' subtable from the font map */
  kEMFAddScriptCmaps = 0x0002,     /* a Macintosh subtable per script the font covers */
  kEMFNormalizePost = 0x0004,
  kEMFRunAnalysis = 0x0008,        /* morph tables removed, the standard-feature analysis run */
  kEMFMakeJust = 0x0010,
  kEMFMakeProp = 0x0020,
  kEMFMakeFdsc = 0x0040,           /* with kEMFDoChecks */
  kEMFMakeKern = 0x0080,           /* 'kern' from the family's kerning */
  kEMFUnused = 0x0100,             /* no effect */
  kEMFVersion1Properties = 0x0200, /* 'prop' 1.0, and property bit 0x0080 dropped */
  kEMFMorphOption1 = 0x0400,       /* handed to the morph step, which ignores them */
  kEMFMorphOption2 = 0x0800,
  kEMFSmallestLookups = 0x1000,    /* every 'morx' lookup in its smallest format */
  kEMFDoChecks = 0x2000            /* 'name', 'head' flags, 'kern' form, optional 'fdsc' */
};

/* The enabler's parameter block. The caller fills every field (a file slot with an empty path
   is absent) and reads fontChanged, logRefNum, italicAngle and italicAngleKnown afterwards. */
typedef struct EMFEnablerContext {
  KmemHandle font;
  KolmFSSpec fontFile;                /* not read */
  KolmFSSpec addListFile;             /* Add List of composite glyphs to add */
  KolmFSSpec glyphNamesFile;          /* one glyph name per glyph: 'post' is rebuilt from it */
  KolmFSSpec spareFile1;              /* not read */
  KolmFSSpec spareFile2;              /* not read */
  KolmFSSpec replacingMorphInputFile; /* replaces the font's morph tables */
  KolmFSSpec morphInputFile;          /* compiled after any generated ones */
  KolmFSSpec justificationInputFile;
  KolmFSSpec analysisOutputFile;      /* only its presence counts: the analysis gets 'post' */
  KolmFSSpec logFile;                 /* appended to while the call runs */
  int32_t familyStyle;    /* style within the 'FOND' family (bit 0 bold, bit 1 italic); the low
                             16 bits pick the kerning and the PostScript-name check, the whole
                             value is the 'fdsc' option word */
  KolmFixed italicAngle;  /* in/out */
  uint32_t flags;
  int16_t familyResourceID; /* -1 for a data-fork font */
  uint8_t fontChanged;      /* out: 1 when the font changed; 0 after a failure, which leaves the
                               font as it was */
  uint8_t italicAngleKnown; /* in/out */
  int16_t logRefNum;        /* out: the open log file (0 when none); the caller closes it */
} EMFEnablerContext;

/* Runs the enabling steps on the block's font in order; the first failure ends the run with its
   code in the enabler's domain and every table the run had changed restored. The status block's
   callbacks and reference constants are the caller's again when the call returns: the log file
   receives the run's messages only while it runs. */
KOLM_EXPORT void EnableMultiscriptFont(EMFEnablerContext* context, USNBlock* usn);

/* Writes every generated Morph Input File of the font to the stream, each between a header line
   and a closing line. The framework's analysis list holds no generator: nothing is written. */
KOLM_EXPORT void KolmGenerateStandardMetamorphoses(KmemHandle font, FILE* output, USNBlock* usn);

/* Indices of the complex justification generator's nineteen glyph lists that the code names;
   1 to 13 are the initial, medial and final forms by how their strokes begin and end. */
enum {
  kEMFJustWhitespace = 0,
  kEMFJustStartJeemInitial = 1,
  kEMFJustOtherFinal = 13,
  kEMFJustVowel = 14,
  kEMFJustManualKashida = 15,
  kEMFJustCanTakeKashida = 16,
  kEMFJustNonparticipant = 17,
  kEMFJustAutomaticKashida = 18,
  kEMFJustListCount = 19
};

/* vChar arrays of the lists (ended by -1), rebuilt by every InitializeDataArrays. */
KOLM_EXPORT extern int32_t* gVCharLists[kEMFJustListCount];

/* Converts a null-ended list of glyph names into a new vChar array (KmemDisposePtr) ended by -1.
   A name the glyph-name database does not know, or knows without a vChar, fails with -176 and the
   name as extra text. */
KOLM_EXPORT void InitializeDataArray(const char* const* names, int32_t** vChars, USNBlock* usn);
/* Converts all nineteen lists, freeing the arrays of the previous call. */
KOLM_EXPORT void InitializeDataArrays(USNBlock* usn);

/* Per list, the font's glyphs of its vChars in list order (duplicates kept); a list without any
   glyph has no array and count 0. */
typedef struct EMFJustGroups {
  struct {
    uint16_t* glyphs;
    uint32_t count;
  } group[kEMFJustListCount];
} EMFJustGroups;
KOLM_EXPORT EMFJustGroups* MakeGroups(const KolmFontMapData* fontMap, USNBlock* usn);
KOLM_EXPORT void DisposeGroups(EMFJustGroups* groups, USNBlock* usn);

/* One class line: the name, a tab, the glyphs separated by blanks (their 'post' names when post
   names them, else their numbers), a line feed. An empty group gets *counter, a glyph
   number past the font's last, and the counter moves on. */
KOLM_EXPORT void EmitGroupAsClass(FTBHandle ftb, const char* className, const uint16_t* glyphs,
                                  uint32_t count, uint32_t* counter, PostTable post,
                                  USNBlock* usn);

/* Writes the Arabic Justification Input File of the font (null: glyphs as numbers) into a new
   temporary file of the process's temporary folder and names it in *file; the file belongs to
   the caller. A failure leaves no file behind. */
KOLM_EXPORT void MakeComplexJIF(KmemHandle font, const KolmFontMapData* fontMap, KolmFSSpec* file,
                                USNBlock* usn);

KOLM_EXTERN_C_END

#endif
