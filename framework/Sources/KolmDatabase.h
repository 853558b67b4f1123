/* The framework's read-only databases: glyph names with the characters they stand for, and the
   glyph-piece array handed to the coverage analyser. */
#ifndef KOLM_DATABASE_H
#define KOLM_DATABASE_H

#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

typedef struct KolmGlyphLookupResult {
  uint8_t found;       /* 1 when the database had the name or value */
  uint32_t unicode;    /* Unicode value */
  int16_t properties;  /* property value; -1 when none */
  uint32_t vChar;      /* virtual character */
} KolmGlyphLookupResult;

/* Looks a glyph name, or a Unicode notation ("uniXXXX", "unicodeXXXX", "0xXXXX[XX]",
   "uXXXX[XX]"), up in the glyph-name database. A name it lacks is no error: found stays 0. */
KOLM_EXPORT void KolmDoNameLookup(const char* name, KolmGlyphLookupResult* result, USNBlock* usn);

/* Writes the preferred glyph name of a Unicode value into name (256 bytes, or null); 1 when the
   name came from the database, 0 for the made-up "uniXXXX" or "uXXXXX". */
KOLM_EXPORT uint8_t KolmStandardGlyphNameForUnicode(uint32_t value, char* name, USNBlock* usn);

/* A value of a property list, as the glyph-piece database holds it. Strings are UTF-8 and
   NUL-terminated; dates and data keep the text they were written as. */
enum {
  kKolmPlistArray = 0,
  kKolmPlistDictionary = 1,
  kKolmPlistString = 2,
  kKolmPlistInteger = 3,
  kKolmPlistReal = 4,
  kKolmPlistBoolean = 5,
  kKolmPlistDate = 6,
  kKolmPlistData = 7
};

typedef struct KolmPlistValue {
  int32_t kind;
  const char* key;    /* the value's key within its dictionary; null elsewhere */
  const char* text;   /* string, date and data values */
  int64_t integer;    /* integer values; 1 or 0 for booleans */
  double real;        /* real values */
  uint32_t count;     /* number of items of an array or dictionary */
  const struct KolmPlistValue* items;
} KolmPlistValue;

/* The glyph-piece array, loaded once and kept; the caller neither changes nor frees it. Null
   after an error. */
KOLM_EXPORT const KolmPlistValue* KolmGetGlyphPieceDatabase(USNBlock* usn);

/* Reads a property-list file whose root is an array, for the programs' own data files. Null when
   the file is missing or unreadable or its root is no array. The caller owns the result and
   frees it with KolmDisposePropertyList. */
KOLM_EXPORT const KolmPlistValue* KolmReadPropertyListArray(const char* path);
KOLM_EXPORT void KolmDisposePropertyList(const KolmPlistValue* list);

KOLM_EXTERN_C_END

#endif
