/* The Morph Input File compiler's context and its analysis: the text of a file parsed into one
   big-endian buffer that describes every subtable, with the offset at which each description
   begins. Private to the framework; the 'morx', 'feat' and 'name' emitters read the analysis.
   The four entries of the analysis are exported for the damaged-input tests alone. */
#ifndef MORPH_INPUT_FILE_H
#define MORPH_INPUT_FILE_H

#include "FontTableBuilder/FontTableBuilder.h"
#include "FontTableBuilder/StringList.h"
#include "KolmFontMap.h"
#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* The kind numbers that open each subtable's description in the analysis. */
enum {
  kMIFContextualKind = 0,
  kMIFNoncontextualKind = 1,
  kMIFRearrangementKind = 2,
  kMIFInsertionKind = 3,
  kMIFLigatureListKind = 4,
  kMIFLigatureKind = 5
};

/* Orientation values of a header. */
enum { kMIFHorizontal = 0, kMIFBothOrientations = 1, kMIFVertical = 2 };

/* A list or ligature-action index meaning "none"; also the glyph written "DEL". */
#define kMIFNone 0xFFFFu

/* One entry per subtable, made by the 'morx' emission. */
struct FeatureAnalysisEntry;

/* One compilation. Made zeroed; every pointer and handle it still holds is freed with it. */
typedef struct PMFContext {
  uint8_t* result;                  /* the caller's font-changed flag */
  uint32_t actionOffset;            /* analysis offsets of the current subtable's sections */
  uint32_t classOffset;
  uint32_t stateOffset;
  uint32_t* subtableOffsets;        /* framework pointer: subtableCount host-order offsets */
  uint32_t listOffset;
  char* text;                       /* NUL-terminated, comments removed */
  char* cursor;
  struct FeatureAnalysisEntry* featureAnalysis; /* framework pointer */
  FTBHandle analysis;
  KmemHandle featTable;
  KmemHandle morxTable;
  KolmFontMapData* fontMap;         /* the caller's; required */
  KmemHandle font;
  uint32_t actionLineCount;
  uint32_t chainCount;
  uint32_t classCount;
  uint32_t stateCount;
  uint32_t subtableCount;
  uint16_t actionCount;
  /* The four lists exist only while one subtable is parsed. */
  StringListHandle ligActionNames;  /* LigAction names in order of first use */
  StringListHandle groupNames;      /* group names in order of first use in the ligature actions */
  StringListHandle stateNames;      /* state names in matrix order */
  StringListHandle listNames;       /* substitution or insertion list names in order of first use */
  uint16_t noChangeName;
  uint16_t allFeaturesName;
  uint16_t allOnName;
  uint8_t smallestLookups;
  uint32_t lookupFormat;
} PMFContext;

/* A zeroed context for the font, its map and the text (which must outlive the context), with an
   empty analysis buffer. */
KOLM_EXPORT PMFContext* NewPMFContext(KmemHandle font, KolmFontMapData* fontMap, char* text, USNBlock* usn);
/* Frees what the context still holds, then the context; a null context is ignored. */
KOLM_EXPORT void DisposePMFContext(PMFContext* context, USNBlock* usn);

/* Rewrites the text in place: CR LF and lone LF become CR, and "//" comments are removed up to
   their line end. */
KOLM_EXPORT void ClearComments(char* text, USNBlock* usn);

/* Parses the whole text from its start into the analysis; on failure the context holds no offset
   array and a subtable count of 0. */
KOLM_EXPORT void BuildAnalysis(PMFContext* context, USNBlock* usn);

/* The compiler's converter of framework codes: the code stays; the location is recorded. */
void KolmConvertKolmError(USNBlock* usn);

KOLM_EXTERN_C_END

#endif
