// Fixed-point math: highest set bit, 64-bit multiply and divide, and CORDIC rotation and
// vectoring in 16.16 degrees. Integer arithmetic only, so results are the same on every machine.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "KolmCheckpoint.h"
#include "KolmMath.h"

KOLM_SOURCE_FILE("Sources/GlyphoraMath");

namespace {

constexpr int64_t kDegree = 0x10000;  // one degree in 16.16
constexpr int64_t k45 = 45 * kDegree;
constexpr int64_t k90 = 90 * kDegree;
constexpr int64_t k180 = 180 * kDegree;
constexpr int64_t k360 = 360 * kDegree;

// floor(K x 2^31), K the CORDIC gain over 31 steps; as a 2.30 fraction it is 2K.
constexpr int64_t kGain = 1304065748;

// Entry i (from 1) is atan(2^-i) in degrees x 2^25, rounded to nearest (computed with Python's
// math.atan; entry 0 is unused).
constexpr int64_t kArcTangents[31] = {
    0,         891375203, 470978177, 239075877, 120001869, 60059434, 30037045, 15019439,
    7509834,   3754931,   1877468,   938734,    469367,    234684,   117342,   58671,
    29335,     14668,     7334,      3667,      1833,      917,      458,      229,
    115,       57,        29,        14,        7,         4,        2};

int32_t Saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The platform's 2.30 fraction multiply, rounded to nearest.
int64_t FractMultiply(int64_t value, int64_t fraction) {
  return (value * fraction + (int64_t(1) << 29)) >> 30;
}

int64_t WideValue(const KolmWide& w) { return int64_t((uint64_t(uint32_t(w.hi)) << 32) | w.lo); }

// Index of the highest set bit of a value below 2^63; -1 for 0.
int32_t HighBit(uint64_t value) {
  int32_t bit = -1;
  while (value) {
    ++bit;
    value >>= 1;
  }
  return bit;
}

struct Vector {
  int64_t x;
  int64_t y;
};

// Turns a vector of length s / sqrt(2) at 45 degrees to the angle; the result has length s / (2K).
// Values are held in 64 bits so that no input can overflow; within the documented ranges they
// never leave 32 bits, so the results are those of 32-bit arithmetic.
Vector Rotate(int64_t s, int64_t a) {
  if (a < -k360 || a > k360 - 1) a %= k360;
  if (a < 0) a += k360;
  const bool upper = a <= k180;
  const int64_t b = upper ? a : k360 - a;
  const int64_t c = b <= k90 ? b : k180 - b;
  int64_t z = (c - k45) * 512;  // degrees x 2^25
  int64_t x = (s + 1) >> 1;
  int64_t y = x;
  for (int i = 1; i <= 30; ++i) {
    const int64_t h = int64_t(1) << (i - 1);
    const int64_t dx = (x + h) >> i;
    const int64_t dy = (y + h) >> i;
    if (z < 0) {
      y -= dx;
      x += dy;
      z += kArcTangents[i];
    } else {
      y += dx;
      x -= dy;
      z -= kArcTangents[i];
    }
  }
  if (b > k90) x = -x;
  if (!upper) y = -y;
  return {x, y};
}

struct Polar {
  int64_t radius;  // before the gain is taken out
  int64_t angle;
};

// Turns a point other than the origin towards 45 degrees and measures how far it turned.
Polar Vectorize(int64_t x0, int64_t y0) {
  const int64_t ax = std::llabs(x0);
  const int64_t ay = std::llabs(y0);
  const int32_t n = 30 - HighBit(uint64_t(ax + ay));
  int64_t x = n >= 1 ? ax << n : ax >> -n;
  int64_t y = n >= 1 ? ay << n : ay >> -n;
  int64_t z = 0;
  for (int i = 1; i <= 30; ++i) {
    const int64_t h = int64_t(1) << (i - 1);
    const int64_t dx = (x + h) >> i;
    const int64_t dy = (y + h) >> i;
    if (x < y) {
      x += dy;
      y -= dx;
      z += kArcTangents[i];
    } else {
      x -= dy;
      y += dx;
      z -= kArcTangents[i];
    }
  }
  int64_t angle = k45 + ((z + 256) >> 9);
  if (x0 < 0) angle = k180 - angle;
  if (y0 < 0) angle = -angle;
  const int64_t radius = n < 1 ? x << -n : (x + (int64_t(1) << (n - 1))) >> n;
  return {radius, angle};
}

}  // namespace

extern "C" {

int32_t KolmFirstBit(uint32_t value, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (value == 0) return -1;
  int32_t bit = 0;
  if (value > 0xFFFF) {
    bit += 16;
    value >>= 16;
  }
  if (value > 0xFF) {
    bit += 8;
    value >>= 8;
  }
  if (value > 0xF) {
    bit += 4;
    value >>= 4;
  }
  if (value > 3) {
    bit += 2;
    value >>= 2;
  }
  if (value > 1) bit += 1;
  return bit;
}

KolmWide* KolmWideMultiply(int32_t a, int32_t b, KolmWide* result, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const uint64_t product = uint64_t(int64_t(a) * int64_t(b));
  result->hi = int32_t(uint32_t(product >> 32));
  result->lo = uint32_t(product);
  return result;
}

int32_t KolmWideDivide(const KolmWide* dividend, int32_t divisor, int32_t* remainder, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const int64_t value = WideValue(*dividend);
  if (divisor == 0) {
    // No quotient exists; the largest one of the dividend's sign stands in for it.
    if (remainder) *remainder = 0;
    return value < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  // 128 bits hold the one 64-bit quotient that overflows, -2^63 / -1.
  const __int128 quotient = __int128(value) / divisor;
  if (remainder) *remainder = int32_t(__int128(value) % divisor);
  if (quotient > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (quotient < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(quotient);
}

int32_t KolmMultiplyDivide(int32_t a, int32_t b, int32_t c, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  KolmWide product;
  KolmWideMultiply(a, b, &product, usn);
  return KolmWideDivide(&product, c, nullptr, usn);
}

KolmFract KolmFractSineCosine(KolmFixed angle, KolmFract* cosine, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const Vector v = Rotate(kGain, angle);
  if (cosine) *cosine = Saturate(v.x);
  return Saturate(v.y);
}

void KolmPointToPolar(const KolmPoint* point, KolmPolar* polar, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (point->x == 0 && point->y == 0) {
    *polar = {0, 0};  // the origin has no direction
    return;
  }
  const Polar p = Vectorize(point->x, point->y);
  polar->radius = Saturate(FractMultiply(p.radius, kGain));
  polar->angle = Saturate(p.angle);
}

void KolmPolarToPoint(const KolmPolar* polar, KolmPoint* point, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const Vector v = Rotate(FractMultiply(polar->radius, kGain), polar->angle);
  point->x = Saturate(v.x);
  point->y = Saturate(v.y);
}

}  // extern "C"
