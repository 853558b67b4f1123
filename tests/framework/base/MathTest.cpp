// Fixed-point math: highest bit, 64-bit multiply and divide with saturation, CORDIC sine and
// cosine, and conversions between points and polar form.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "TestSupport.h"

namespace {

constexpr int32_t kOne = 0x10000;        // 1.0 in 16.16
constexpr int32_t kFractOne = 0x40000000;  // 1.0 in 2.30
// Whole degrees in 16.16; d must stay within -32768 to 32767 or the product overflows int32_t.
constexpr int32_t Degrees(int32_t d) { return d * kOne; }

// Zero has no set bit and gives -1, so a caller that shifts by the result must handle that case
// first.
TEST(KolmFirstBit, IndexOfTheHighestSetBit) {
  const struct {
    uint32_t value;
    int32_t bit;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {0xFFFF, 15}, {0x10000, 16}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
  for (const auto& c : cases) EXPECT_EQ(KolmFirstBit(c.value, nullptr), c.bit) << c.value;
}

// The product is formed before the division: 65536 * 3 = 196608, and 196608 / 10 = 19660.8 is cut
// to 19660. The INT32_MAX case has a product near 2^62, which would be lost in 32 bits.
TEST(KolmMultiplyDivide, HoldsTheProductInSixtyFourBits) {
  EXPECT_EQ(KolmMultiplyDivide(65536, 3, 10, nullptr), 19660);
  EXPECT_EQ(KolmMultiplyDivide(INT32_MAX, INT32_MAX, INT32_MAX, nullptr), INT32_MAX);
  EXPECT_EQ(KolmMultiplyDivide(-7, 3, 2, nullptr), -10);  // truncated toward zero
}

// A zero divisor gives the limit with the sign of the product. Quotients out of range are clamped
// in the same way: INT32_MIN * 1 / -1 is 2^31, one more than INT32_MAX.
TEST(KolmMultiplyDivide, SaturatesInsteadOfTrapping) {
  EXPECT_EQ(KolmMultiplyDivide(5, 1, 0, nullptr), INT32_MAX);
  EXPECT_EQ(KolmMultiplyDivide(-5, 1, 0, nullptr), INT32_MIN);
  EXPECT_EQ(KolmMultiplyDivide(INT32_MAX, INT32_MAX, 1, nullptr), INT32_MAX);
  EXPECT_EQ(KolmMultiplyDivide(INT32_MIN, 1, -1, nullptr), INT32_MAX);
  EXPECT_EQ(KolmMultiplyDivide(INT32_MIN, INT32_MAX, 1, nullptr), INT32_MIN);
}

TEST(KolmWide, MultiplyAndDivideWithRemainder) {
  KolmWide w;
  // -3 * 2^30 is -3221225472. In two's complement that is hi = -1 and lo = 2^32 - 3221225472 =
  // 0x40000000, so lo must be read as unsigned.
  EXPECT_EQ(KolmWideMultiply(-3, 0x40000000, &w, nullptr), &w);
  EXPECT_EQ(w.hi, -1);
  EXPECT_EQ(w.lo, 0x40000000u);
  int32_t remainder = 0;
  // 7 * -460175067 = -3221225469, which leaves -3: the quotient is truncated toward zero and the
  // remainder makes up the difference.
  EXPECT_EQ(KolmWideDivide(&w, 7, &remainder, nullptr), -460175067);
  EXPECT_EQ(remainder, -3);  // the dividend's sign

  // Dividing this value by -1 gives 2^63, which even a signed 64-bit integer can't hold, so the
  // limit has to be found without a plain 64-bit division.
  const KolmWide most = {INT32_MIN, 0};  // -2^63
  EXPECT_EQ(KolmWideDivide(&most, -1, &remainder, nullptr), INT32_MAX);
  EXPECT_EQ(remainder, 0);
  EXPECT_EQ(KolmWideDivide(&most, 0, &remainder, nullptr), INT32_MIN);
  // The remainder pointer may be null, also when the divisor is zero.
  EXPECT_EQ(KolmWideDivide(&most, 0, nullptr, nullptr), INT32_MIN);
}

// Quarter turns must be exact, with no rounding left over from the iteration. 270 degrees has to
// match -90.
TEST(KolmFractSineCosine, QuarterTurns) {
  const struct {
    int32_t angle;
    int32_t sine;
    int32_t cosine;
  } cases[] = {
      {0, 0, kFractOne},
      {Degrees(90), kFractOne, 0},
      {Degrees(180), 0, -kFractOne},
      {Degrees(-90), -kFractOne, 0},
      {Degrees(270), -kFractOne, 0},
  };
  for (const auto& c : cases) {
    // Preset to a value that no case expects, so a cosine of 0 must really have been written.
    int32_t cosine = 12345;
    const int32_t sine = KolmFractSineCosine(c.angle, &cosine, nullptr);
    EXPECT_EQ(sine, c.sine) << c.angle;
    EXPECT_EQ(cosine, c.cosine) << c.angle;
  }
}

TEST(KolmFractSineCosine, ReducesAnglesAndMatchesTheReal) {
  int32_t c400 = 0, c40 = 0;
  // 400 - 360 = 40, and whole turns must drop out exactly, so both results are compared for
  // equality and not within a tolerance.
  EXPECT_EQ(KolmFractSineCosine(Degrees(400), &c400, nullptr), KolmFractSineCosine(Degrees(40), &c40, nullptr));
  EXPECT_EQ(c400, c40);
  for (int d = -720; d <= 720; d += 15) {
    int32_t cosine = 0;
    const int32_t sine = KolmFractSineCosine(Degrees(d), &cosine, nullptr);
    const double r = d * M_PI / 180.0;
    // In 2.30 a tolerance of 1e-8 is about 10 units.
    EXPECT_NEAR(sine / double(kFractOne), std::sin(r), 1e-8) << d;
    EXPECT_NEAR(cosine / double(kFractOne), std::cos(r), 1e-8) << d;
  }
}

// The negative x axis gives +180 and the negative y axis -90, which fixes the ends of the angle
// range. The radius of {100, 100} is 141.42 and comes out as 141.
TEST(KolmPointToPolar, AxesAndDiagonals) {
  const struct {
    KolmPoint point;
    int32_t radius;
    int32_t angle;
  } cases[] = {
      {{kOne, 0}, kOne, 0},
      {{0, kOne}, kOne, Degrees(90)},
      {{-kOne, 0}, kOne, Degrees(180)},
      {{0, -kOne}, kOne, Degrees(-90)},
      {{100, 100}, 141, Degrees(45)},
      {{3 * kOne, 4 * kOne}, 5 * kOne, int32_t(std::lround(53.13010235415598 * kOne))},
  };
  for (const auto& c : cases) {
    KolmPolar polar{};
    KolmPointToPolar(&c.point, &polar, nullptr);
    EXPECT_EQ(polar.radius, c.radius) << c.point.x << "," << c.point.y;
    EXPECT_EQ(polar.angle, c.angle) << c.point.x << "," << c.point.y;
  }
}

TEST(KolmPointToPolar, OriginGivesZero) {
  const KolmPoint origin{0, 0};
  // Both fields start at 7, so the zeros below prove that the origin writes them and isn't merely
  // skipped.
  KolmPolar polar{7, 7};
  KolmPointToPolar(&origin, &polar, nullptr);
  EXPECT_EQ(polar.radius, 0);
  EXPECT_EQ(polar.angle, 0);
}

TEST(KolmPolarToPoint, InvertsPointToPolar) {
  const KolmPolar up{kOne, Degrees(90)};
  KolmPoint point{};
  KolmPolarToPoint(&up, &point, nullptr);
  EXPECT_NEAR(point.x, 0, 1);
  EXPECT_NEAR(point.y, kOne, 1);

  // The loop leaves out -180 because that direction comes back as +180, which would fail the angle
  // comparison although the point is the same.
  for (int d = -170; d <= 180; d += 10) {
    const KolmPolar polar{1000 * kOne, Degrees(d)};
    KolmPolarToPoint(&polar, &point, nullptr);
    KolmPolar back{};
    KolmPointToPolar(&point, &back, nullptr);
    // Each way rounds at every one of its 30 steps: a few units of 65,536,000.
    EXPECT_NEAR(back.radius, polar.radius, 8) << d;
    EXPECT_NEAR(back.angle, polar.angle, 2) << d;
  }
}

// Division by zero saturates without raising an error: the code stays 0 while the block still
// names the source file last entered.
TEST(KolmMath, RecordsOnlyItsLocation) {
  USNBlock usn;
  ClearUSN(&usn);
  KolmMultiplyDivide(1, 1, 0, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_STREQ(usn.sourceFile, "Sources/GlyphoraMath");
}

}  // namespace
