/* Font maps: for every glyph of a font the character it stands for (Unicode value, virtual
   character and class), with the inverse table from virtual character to glyph; and the lookup of
   an installed font's ID for a framework font. */
#ifndef KOLM_FONT_MAP_H
#define KOLM_FONT_MAP_H

#include "KolmDatabase.h"
#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* A framework pointer block; each array is a framework pointer block of its own. */
typedef struct KolmFontMapData {
  uint32_t glyphCount;
  uint32_t vCharLimit;      /* the highest vChar of any glyph plus 1 (1 when none is above 0) */
  uint32_t* unicodes;       /* glyphCount values; 0xFFFF = none */
  uint16_t* classes;        /* glyphCount values (11 until known); null in a minimal map */
  int32_t* vChars;          /* glyphCount values; -1 = none */
  uint16_t* glyphsByVChar;  /* 0x110000 glyphs, indexed by vChar; 65535 = none */
  uint8_t minimal;
  uint8_t scriptFlags[13];  /* per script index 0 to 12: the font covers that script's list; 0 in a
                               new map */
  uint16_t pseudoglyphBound; /* the highest pseudoglyph the morph compiler maps to nothing; 0 in a
                                new map */
} KolmFontMapData;

/* Builds the map from a names file (one glyph name per line), else from the glyph names of the
   font's 'post' table (formats 1.0, 2.0 and 2.5), else from its 'cmap' subtables. A nonzero
   option clears bit 0x80 of every class a name lookup or a 'fomp' resource supplies. */
KOLM_EXPORT KolmFontMapData* KolmNewFontMap(KmemHandle font, const KolmFSSpec* namesFile,
                                            uint8_t option, USNBlock* usn);
/* A map without classes, from the 'fomp' 136 names resource or the cmaps; null without an error
   when nothing could be mapped. */
KOLM_EXPORT KolmFontMapData* KolmNewMinimalFontMap(KmemHandle font, USNBlock* usn);
KOLM_EXPORT void KolmDisposeFontMap(KolmFontMapData* map, USNBlock* usn);

/* Looks a glyph name up in the glyph-name database. */
KOLM_EXPORT void KolmGlyphLookup(const char* name, KolmGlyphLookupResult* result, USNBlock* usn);

/* Gives every glyph that the 'cmap' subtable encodingIndex (1-based) maps its code as Unicode
   value and vChar, and the database's class of that value; 1 when the subtable mapped anything. */
KOLM_EXPORT uint8_t KolmDoUnicodeCMAP(KmemHandle font, KolmFontMapData* map,
                                      uint32_t encodingIndex, USNBlock* usn);

/* The ID of the installed font whose unique name equals the font's, else of the default
   (sans-serif) font; IDs are those of the installed-font layer. */
KOLM_EXPORT uint32_t KolmFontToLorvaneFontID(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
