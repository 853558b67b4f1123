/* The Justification Input File compiler's context and its analysis: the text of a file parsed
   into one big-endian buffer holding every part, with the offsets at which each direction's
   Factors, Classes and Postcomp parts begin (0: the direction has none). Private to the
   framework; the 'just' emitter reads only the analysis. The context calls are exported for the
   damaged-input tests alone. */
#ifndef PJF_ANALYSIS_H
#define PJF_ANALYSIS_H

#include "FontTableBuilder/FontTableBuilder.h"
#include "FontTableBuilder/StringList.h"
#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* Directions, as the analysis stores them and as the part offsets are indexed. */
enum { kPJFHorizontal = 0, kPJFVertical = 1, kPJFDirectionCount = 2 };

/* Postcompensation action types. */
enum {
  kPJFDecomposition = 0,
  kPJFUnconditionalAdd = 1,
  kPJFConditionalAdd = 2,
  kPJFStretch = 3,
  kPJFDuctility = 4,
  kPJFRepeat = 5
};

/* A glyph written "(none)". */
#define kPJFNoGlyph 0xFFFFu

/* One compilation. Made zeroed; what it still holds is freed with it. */
typedef struct PJFContext {
  uint8_t namesAllowed;
  uint32_t classListOffset;   /* the class count of the Classes part being parsed */
  uint32_t classesOffset[kPJFDirectionCount];
  uint32_t postcompOffset[kPJFDirectionCount];
  uint32_t stateRowsOffset;   /* the state count of the Classes part being parsed */
  uint32_t factorsOffset[kPJFDirectionCount];
  char* text;                 /* framework pointer, NUL-terminated, comments removed */
  char* cursor;
  FTBHandle analysis;
  FTBHandle output;
  KmemHandle font;
  int32_t actionLineCount;
  uint32_t classCount;
  uint32_t factorGroupCount;  /* the catch-all included */
  int32_t stateCount;
  uint16_t entryCount;        /* the largest entry number of the state rows */
  StringListHandle factorGroupNames;
  StringListHandle postcompGroupNames;
  StringListHandle stateNames;
} PJFContext;

/* A zeroed context over the text with an empty analysis buffer. The context owns the text once
   it is made; when the call fails the text stays the caller's. */
KOLM_EXPORT PJFContext* NewPJFContext(KmemHandle font, uint8_t namesAllowed, char* text,
                                      USNBlock* usn);
/* Frees what the context still holds, then the context; a null context is ignored. */
KOLM_EXPORT void DisposePJFContext(PJFContext* context);

/* Parses the whole text from the cursor into the analysis and records the part offsets. */
KOLM_EXPORT void BuildJustAnalysis(PJFContext* context, USNBlock* usn);

/* The length of a postcompensation action record as the analysis holds it (6 for an unknown
   type). */
uint32_t SizeOfAction(uint16_t type);

KOLM_EXTERN_C_END

#endif
