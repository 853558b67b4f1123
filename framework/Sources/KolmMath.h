/* Fixed-point math: highest set bit, 64-bit multiply and divide, CORDIC trigonometry in 16.16
   degrees. */
#ifndef KOLM_MATH_H
#define KOLM_MATH_H

#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* A signed 64-bit integer held as its high 32 bits followed by its low 32 bits. */
typedef struct KolmWide {
  int32_t hi;
  uint32_t lo;
} KolmWide;

/* A point, x then y, in any one unit; |x| + |y| must stay below 2^31. */
typedef struct KolmPoint {
  int32_t x;
  int32_t y;
} KolmPoint;

/* Polar form: the radius in the point's unit, then the angle in 16.16 degrees. */
typedef struct KolmPolar {
  int32_t radius;
  KolmFixed angle;
} KolmPolar;

/* floor(log2(value)); -1 for 0. */
KOLM_EXPORT int32_t KolmFirstBit(uint32_t value, USNBlock* usn);
/* (a x b) / c with a 64-bit product, truncated toward zero. A divisor of 0 or a quotient beyond
   32 bits saturates to the largest value of the quotient's sign instead of trapping. */
KOLM_EXPORT int32_t KolmMultiplyDivide(int32_t a, int32_t b, int32_t c, USNBlock* usn);
KOLM_EXPORT KolmWide* KolmWideMultiply(int32_t a, int32_t b, KolmWide* result, USNBlock* usn);
/* The quotient truncated toward zero; the remainder, when asked for, has the dividend's sign.
   Saturates as KolmMultiplyDivide does (the remainder is then 0 for a divisor of 0). */
KOLM_EXPORT int32_t KolmWideDivide(const KolmWide* dividend, int32_t divisor, int32_t* remainder,
                                   USNBlock* usn);
/* The sine of a 16.16-degree angle as a 2.30 fraction; the cosine through the out-argument. */
KOLM_EXPORT KolmFract KolmFractSineCosine(KolmFixed angle, KolmFract* cosine, USNBlock* usn);
/* Distance from the origin and angle in (-180, 180] degrees; the origin gives radius 0, angle 0. */
KOLM_EXPORT void KolmPointToPolar(const KolmPoint* point, KolmPolar* polar, USNBlock* usn);
KOLM_EXPORT void KolmPolarToPoint(const KolmPolar* polar, KolmPoint* point, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
