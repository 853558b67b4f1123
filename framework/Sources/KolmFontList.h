/* Font lists: every font found in a font file (data-fork font, suitcase, .dfont, collection) or
   among the installed fonts, one entry each; ending a list discards, saves, or saves and closes;
   and replacing a table with the contents of a file. */
#ifndef KOLM_FONT_LIST_H
#define KOLM_FONT_LIST_H

#include "KolmFont.h"

KOLM_EXTERN_C_BEGIN

/* KolmFontListEntry.kind */
enum {
  kKolmEntryEmpty = 0,
  kKolmEntryDataForkFont = 1,    /* a data-fork font file */
  kKolmEntrySuitcaseMemory = 2,  /* an 'sfnt' resource of a suitcase, worked on in memory */
  kKolmEntrySuitcaseFile = 3,    /* an 'sfnt' resource of a suitcase, worked on in a temporary file */
  kKolmEntryInstalled = 5,       /* an installed font */
  kKolmEntryCollection = 6       /* one font of a TrueType collection */
};

/* One font of a list. Callers read font (and kind and readOnly); the rest belongs to the
   framework and is laid out by kind. */
typedef struct KolmFontListEntry {
  KmemHandle font;
  uint16_t kind;
  int16_t readOnly;
  union {
    struct {               /* kind 1 */
      KolmFSSpec file;
      int16_t resFile;     /* the file's open resource fork, -1 when it has none */
    } dataFork;
    struct {               /* kinds 2 and 3 */
      void* resource;      /* the 'sfnt' resource in the suitcase's open resource file */
      int16_t resourceID;
      int16_t familyID;    /* the 'FOND' resource that lists the font, 0 when none does */
      int16_t style;       /* the style under which that family lists it */
      int16_t suitcaseFile;
      KmemHandle workingHandle;  /* kind 2: the resource's bytes, the font's source */
      KolmFSSpec workingFile;    /* kind 3: the temporary file holding them */
      uint8_t dataForkSuitcase;  /* 1 when the suitcase stands for a .dfont file */
      KolmFSSpec dataForkSuitcaseFile;
      KolmFSSpec tempSuitcase;
    } suitcase;
    struct {               /* kind 5 */
      uint32_t fontID;
    } installed;
    struct {               /* kind 6 */
      KolmFSRef file;
      uint32_t index;
      int16_t reserved;    /* always -1 */
    } collection;
  } u;
} KolmFontListEntry;

/* A framework pointer block holding the entries; its length travels beside it as a count. */
typedef KolmFontListEntry* KolmFontList;

KOLM_EXPORT KolmFontList KolmFSSpecToFontList(const KolmFSSpec* file, uint8_t readOnly,
                                              uint32_t* count, USNBlock* usn);
KOLM_EXPORT KolmFontList KolmFSRefToFontList(const KolmFSRef* file, uint8_t readOnly,
                                             uint32_t* count, USNBlock* usn);
KOLM_EXPORT KolmFontList KolmFontIDToFontList(uint32_t fontID, uint32_t* count, USNBlock* usn);
KOLM_EXPORT KolmFontList KolmFontNameToFontList(const char* familyName, uint32_t* count,
                                                USNBlock* usn);

/* The argument orders of the three calls that end or save a list differ, as shown. */
KOLM_EXPORT void KolmDisposeFontList(KolmFontList list, uint32_t count, USNBlock* usn);
KOLM_EXPORT void KolmDisposeAndCloseFontList(uint32_t count, KolmFontList list, USNBlock* usn);
KOLM_EXPORT void KolmSaveFontListChanges(uint32_t count, KolmFontList list, USNBlock* usn);

KOLM_EXPORT int32_t KolmGetFontFONDID(const KolmFontListEntry* entry, USNBlock* usn);
/* Makes the entry's resource file current and returns the one current before (-1, and nothing
   changed, when the entry has none); the caller restores it with the platform layer's
   kolm::platform::UseResourceFile. */
KOLM_EXPORT int16_t KolmUseFontAsCurrentResFile(const KolmFontListEntry* entry, USNBlock* usn);

/* Replaces (or adds) the table with the whole data fork of the file; returns 1 when the font
   changed. A failure stores nothing. */
KOLM_EXPORT uint8_t KolmSetFontTableFromFile(KmemHandle font, KolmFourCharCode tag,
                                             const KolmFSSpec* dataFile, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
