/* 'feat' routines: feature and setting names, the default features of a font's morph table,
   merging of duplicate feature records, the name codes a 'feat' table refers to, and removal of
   one feature type or of the whole morph suite. Name codes are the 'name' ID plus 1 (0 = none). */
#ifndef KOLM_FEAT_H
#define KOLM_FEAT_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* A new framework block of signed 16-bit name codes (machine byte order), freed with
   KmemDisposePtr; its count is handed back beside it. */
typedef KmemPtr KolmNameEntryList;

/* One default feature setting. */
typedef struct KolmFeaturePair {
  uint16_t featureType;
  uint16_t selector;
} KolmFeaturePair;

KOLM_EXPORT int16_t KolmFeatureTypeToName(KmemHandle font, uint16_t featureType, USNBlock* usn);
KOLM_EXPORT int16_t KolmFeatureTypeSettingToName(KmemHandle font, uint16_t featureType,
                                                 uint16_t selector, USNBlock* usn);
/* With pairs null nothing is written; the count is the same, so a caller can size its array. */
KOLM_EXPORT uint32_t KolmGetFontDefaultFeatures(KmemHandle font, KolmFeaturePair* pairs,
                                                USNBlock* usn);
/* The table is a framework pointer block (as KolmGetFontTablePtr hands out); its size bounds
   every read and the rewrite in place. */
KOLM_EXPORT uint32_t KolmConsolidateFeatures(KmemPtr featTable, USNBlock* usn);
KOLM_EXPORT uint8_t KolmConsolidateFEATTable(KmemHandle font, USNBlock* usn);
KOLM_EXPORT KolmNameEntryList KolmMakeFeatIndexList(KmemPtr featTable, uint32_t* count,
                                                    USNBlock* usn);
KOLM_EXPORT KolmNameEntryList KolmMakeFeatureIndexList(KmemPtr featTable, uint16_t featureType,
                                                       uint32_t* count, USNBlock* usn);
KOLM_EXPORT uint8_t KolmRemoveFeature(KmemHandle font, uint16_t featureType, USNBlock* usn);
KOLM_EXPORT uint8_t KolmRemoveMorphSuite(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
