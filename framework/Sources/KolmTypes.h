/* Basic types shared by every part of the Kolm framework's C interface. */
#ifndef KOLM_TYPES_H
#define KOLM_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KOLM_EXTERN_C_BEGIN extern "C" {
#define KOLM_EXTERN_C_END }
#else
#define KOLM_EXTERN_C_BEGIN
#define KOLM_EXTERN_C_END
#endif

#define KOLM_EXPORT __attribute__((visibility("default")))

KOLM_EXTERN_C_BEGIN

/* A four-character code (table tags, resource types, error domains), most significant byte first. */
typedef uint32_t KolmFourCharCode;

#define KOLM_FOUR_CHAR(a, b, c, d) \
  ((KolmFourCharCode)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
                      ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

/* A length byte followed by up to 255 bytes of text; the framework writes a NUL after the text
   whenever there is room, so str + 1 can also be read as a C string. */
typedef unsigned char KolmStr255[256];

/* 16.16 fixed-point value and 2.30 fraction. */
typedef int32_t KolmFixed;
typedef int32_t KolmFract;

/* The file reference that stands for the old platform's file specifications: an absolute POSIX
   path. Every constructor and call that takes a file reference takes one of these. */
#define KOLM_PATH_CAPACITY 4096
typedef struct KolmFileRef {
  char path[KOLM_PATH_CAPACITY];
} KolmFileRef;
typedef KolmFileRef KolmFSSpec;
typedef KolmFileRef KolmFSRef;

KOLM_EXTERN_C_END

#endif
