/* The font object: a handle on one sfnt font, its table directory and the pieces each table is
   gathered from; the calls that read, replace, rebuild, save, copy and dispose of it; 'name'
   records; 'cmap' encodings, 'feat' features and 'fvar' variations. */
#ifndef KOLM_FONT_H
#define KOLM_FONT_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* Where a font's bytes come from (KolmFontRecord.sourceKind) and where a piece's bytes come from
   (KolmTablePiece.kind). */
enum {
  kKolmSourceHandle = 0,        /* a KmemHandle holding a whole sfnt */
  kKolmSourcePointer = 1,       /* memory holding a whole sfnt */
  kKolmSourceDataFork = 2,      /* a data-fork font file (pieces: an open file) */
  kKolmSourceFMFont = 4,        /* an installed font of the font manager */
  kKolmSourceFontObject = 5,    /* an installed font by its system font object ID */
  kKolmSourceCollection = 6     /* one font of a TrueType collection file */
};

/* One run of a table's bytes. For kind 2, refNum is the open file's descriptor and offset a file
   position; for kinds 0 and 1, source is the handle or the pointer and offset lies within it. */
typedef struct KolmTablePiece {
  uint32_t offset;
  uint32_t length;
  intptr_t source;
  uint16_t kind;
  int32_t refNum;
} KolmTablePiece;

/* The record a table's KmemHandle holds: the table's bytes are its pieces' bytes in order, and
   length is their sum. */
typedef struct KolmTableRecord {
  KolmFourCharCode tag;
  uint32_t length;
  uint32_t pieceCount;
  KolmTablePiece pieces[];
} KolmTableRecord;

/* The directory a font's KmemHandle holds: one KolmTableRecord handle per table. A table's index
   is its 1-based position here; the order is the source's until a table with a new tag is added,
   after which the list is sorted by tag as unsigned 32-bit numbers. */
typedef struct KolmFontDirectory {
  uint32_t count;
  KmemHandle tables[];
} KolmFontDirectory;

/* The font object, held in a KmemHandle (the font argument of every call below). */
typedef struct KolmFontRecord {
  intptr_t source;          /* the file reference (a private copy), handle, pointer or font ID */
  KmemHandle directory;     /* KolmFontDirectory */
  KolmFSSpec appendFile;    /* the append file's path; empty until one is made */
  int32_t signature;
  uint32_t capacity;        /* pointer source: bytes available for writing back */
  uint32_t sourceKind;
  uint32_t sfntVersion;
  int32_t appendRefNum;     /* open descriptor of the append file, 0 when none */
  int32_t sourceRefNum;     /* open descriptor of the source file (kinds 2, 4, 5, 6) */
  uint8_t readOnly;
  uint8_t modified;
} KolmFontRecord;

/* The sfnt offset table as KolmGetFontDirectory hands it out, in machine byte order. */
typedef struct KolmSfntOffsetTable {
  uint32_t version;
  uint16_t numTables;
  uint16_t searchRange;
  uint16_t entrySelector;
  uint16_t rangeShift;
} KolmSfntOffsetTable;

/* One setting of a 'feat' feature as copied out. */
typedef struct KolmFontFeatureSetting {
  uint16_t setting;
  int16_t nameIndex;
} KolmFontFeatureSetting;

/* One axis value of an 'fvar' named instance as copied out (value in 16.16). */
typedef struct KolmFontVariation {
  KolmFourCharCode axis;
  KolmFixed value;
} KolmFontVariation;

/* Installed fonts: a font-manager font and a system font object ID. */
typedef uint32_t KolmFMFont;
typedef uint32_t KolmFontObjectID;

/* Constructors: each returns a new font object, or null with the status set. */
KOLM_EXPORT KmemHandle KolmNewFontFromFile(const KolmFSSpec* file, uint8_t readOnly, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmNewFontFromHandle(KmemHandle data, uint8_t readOnly, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmNewFontFromPtr(void* data, uint8_t readOnly, uint32_t capacity,
                                          USNBlock* usn);
KOLM_EXPORT KmemHandle KolmNewFontFromFMFont(KolmFMFont font, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmNewFontFromFontObjectID(KolmFontObjectID fontID, uint8_t readOnly,
                                                   USNBlock* usn);
KOLM_EXPORT KmemHandle KolmNewFontFromTTC(const KolmFSRef* file, uint32_t fontIndex,
                                          uint8_t readOnly, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmNewEmptyFont(KmemHandle* fontData, USNBlock* usn);

/* Reading. */
KOLM_EXPORT uint32_t KolmCountFontTables(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint8_t KolmFontHasTable(KmemHandle font, KolmFourCharCode tag, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontTable(KmemHandle font, KolmFourCharCode tag, void* buffer,
                                       uint32_t* index, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontTable(KmemHandle font, uint32_t index, void* buffer,
                                      KolmFourCharCode* tag, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontTableParts(KmemHandle font, KolmFourCharCode tag, uint32_t offset,
                                            uint32_t length, void* buffer, uint32_t* index,
                                            USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontTableParts(KmemHandle font, uint32_t index, uint32_t offset,
                                           uint32_t length, void* buffer, KolmFourCharCode* tag,
                                           USNBlock* usn);
KOLM_EXPORT KmemPtr KolmGetFontTablePtr(KmemHandle font, KolmFourCharCode tag, uint32_t* length,
                                        USNBlock* usn);
KOLM_EXPORT KmemHandle KolmGetFontTableHandle(KmemHandle font, KolmFourCharCode tag,
                                              uint32_t* length, USNBlock* usn);
KOLM_EXPORT KmemPtr KolmGetFontTablePiecePtr(KmemHandle font, KolmFourCharCode tag, uint32_t offset,
                                             uint32_t length, uint32_t* actualLength,
                                             USNBlock* usn);
KOLM_EXPORT KmemHandle KolmGetFontTablePieceHandle(KmemHandle font, KolmFourCharCode tag,
                                                   uint32_t offset, uint32_t length,
                                                   uint32_t* actualLength, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontFormat(KmemHandle font, USNBlock* usn);
KOLM_EXPORT void KolmGetFontDirectory(KmemHandle font, KolmSfntOffsetTable* offsetTable,
                                      USNBlock* usn);
KOLM_EXPORT uint32_t KolmCountFontGlyphs(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontUnitsPerEm(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint8_t KolmIsHintedFont(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint8_t KolmUpdateChecksums(KmemHandle font, USNBlock* usn);

/* Replacement, rebuild and disposal. */
KOLM_EXPORT uint8_t KolmSetFontTable(KmemHandle font, uint32_t index, KolmFourCharCode tag,
                                     uint32_t length, const void* data, uint32_t* newIndex,
                                     USNBlock* usn);
KOLM_EXPORT uint8_t KolmSetFontTableParts(KmemHandle font, uint32_t index, KolmFourCharCode tag,
                                          uint32_t offset, uint32_t oldLength, uint32_t newLength,
                                          const void* data, uint32_t* newIndex, USNBlock* usn);
KOLM_EXPORT uint8_t KolmDeleteFontTable(KmemHandle font, uint32_t index, KolmFourCharCode tag,
                                        uint32_t* deletedIndex, USNBlock* usn);
KOLM_EXPORT uint8_t KolmFlushFontData(KmemHandle font, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmCopyFont(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint8_t KolmDisposeFont(KmemHandle font, uint8_t save, USNBlock* usn);

/* 'name' records. Codes are the sfnt value plus 1; 0 means any (never for the name code). */
KOLM_EXPORT uint32_t KolmCountFontNames(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontName(KmemHandle font, uint32_t index, uint32_t* nameCode,
                                     uint32_t* platform, uint32_t* script, uint32_t* language,
                                     void* buffer, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontName(KmemHandle font, uint32_t nameCode, uint32_t platform,
                                      uint32_t script, uint32_t language, void* buffer,
                                      uint32_t* index, USNBlock* usn);
KOLM_EXPORT uint8_t KolmSetFontName(KmemHandle font, uint32_t nameCode, uint32_t platform,
                                    uint32_t script, uint32_t language, uint32_t length,
                                    const void* bytes, uint32_t* index, USNBlock* usn);
KOLM_EXPORT uint8_t KolmDeleteFontName(KmemHandle font, uint32_t index, uint32_t nameCode,
                                       uint32_t platform, uint32_t script, uint32_t language,
                                       uint32_t* deletedIndex, USNBlock* usn);

/* 'cmap' encodings: platform and script are the value plus 1 (0 = any in a search). Text that
   a Unicode or Microsoft subtable reads as 16-bit units is an array of uint16_t in machine order. */
KOLM_EXPORT uint32_t KolmCountFontEncodings(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontEncoding(KmemHandle font, uint32_t index, uint32_t* script,
                                         uint32_t* language, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontEncoding(KmemHandle font, uint32_t platform, uint32_t script,
                                          uint32_t language, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontUnicodeEncoding(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint32_t KolmApplyFontEncoding(KmemHandle font, uint32_t index, uint32_t* byteCount,
                                           const void* text, uint32_t maxGlyphs, uint16_t* glyphs,
                                           uint8_t* twoByteFlags, USNBlock* usn);

/* 'feat' features (0-based indices). */
KOLM_EXPORT uint32_t KolmCountFontFeatureTypes(KmemHandle font, USNBlock* usn);
KOLM_EXPORT int32_t KolmGetFontFeature(KmemHandle font, uint32_t index, uint32_t* featureFlags,
                                       uint32_t* settingCount, KolmFontFeatureSetting* settings,
                                       uint32_t* featureType, USNBlock* usn);
KOLM_EXPORT int32_t KolmFindFontFeature(KmemHandle font, uint32_t featureType,
                                        uint32_t* featureFlags, uint32_t* settingCount,
                                        KolmFontFeatureSetting* settings, uint32_t* index,
                                        USNBlock* usn);

/* 'fvar' axes and named instances (0-based indices). */
KOLM_EXPORT uint32_t KolmCountFontVariations(KmemHandle font, USNBlock* usn);
KOLM_EXPORT KolmFourCharCode KolmGetFontVariation(KmemHandle font, uint32_t index,
                                                  KolmFixed* minimum, KolmFixed* defaultValue,
                                                  KolmFixed* maximum, int32_t* nameID,
                                                  USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontVariation(KmemHandle font, KolmFourCharCode axis,
                                           KolmFixed* minimum, KolmFixed* defaultValue,
                                           KolmFixed* maximum, int32_t* nameID, USNBlock* usn);
KOLM_EXPORT uint32_t KolmCountFontInstances(KmemHandle font, USNBlock* usn);
KOLM_EXPORT int32_t KolmGetFontInstance(KmemHandle font, uint32_t index, KolmFontVariation* values,
                                        USNBlock* usn);

KOLM_EXTERN_C_END

#endif
