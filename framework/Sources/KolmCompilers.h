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

KOLM_EXTERN_C_END

#endif
