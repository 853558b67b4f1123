/* Building 'post' tables: from a file of glyph names or of names with glyph numbers, appending
   the names of new glyphs, canonical names through a name-translation resource, and the shorter
   formats 1.0 and 2.5. Each call returns 1 when it stored a new 'post' in the font, else 0. */
#ifndef KOLM_POST_BUILD_H
#define KOLM_POST_BUILD_H

#include "KolmMemory.h"
#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* One glyph name per line (first token; comments ignored); format 4.0 when the first name begins
   with "post4_", else 2.0. -26 when the file names more or fewer glyphs than the font has. */
KOLM_EXPORT uint8_t KolmMakePostTable(KmemHandle font, const KolmFSSpec* namesFile, USNBlock* usn);

/* Lines of a glyph name and its decimal glyph number (0 to 65534); glyphCount receives the
   highest number plus one, which must equal the font's glyph count (-26). */
KOLM_EXPORT uint8_t KolmMakeItl5PostTable(KmemHandle font, const KolmFSSpec* namesFile,
                                          uint32_t* glyphCount, USNBlock* usn);

/* names: nameCount consecutive NUL-terminated names (at most 255 bytes each) for the glyphs
   that follow the ones the 'post' table names. */
KOLM_EXPORT uint8_t KolmAppendPostNames(KmemHandle font, uint32_t nameCount, const char* names,
                                        USNBlock* usn);

/* Rewrites format 1.0 and 2.5 as 2.0 and the names in their canonical forms, as the 'TRAN'
   resource 128 of the current resource file gives them. */
KOLM_EXPORT uint8_t KolmNormalizePostTable(KmemHandle font, USNBlock* usn);

/* Stores a format 2.0 table that uses only standard names as format 1.0 or 2.5. */
KOLM_EXPORT uint8_t KolmOptimizePOSTTable(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
