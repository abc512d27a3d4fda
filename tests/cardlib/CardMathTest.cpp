// Conversions between register values and rates, and the plane geometry, as tables.
#include <cmath>

#include "CardFixture.h"

namespace {

// One table row. A failed conversion returns 9, which could also be a proper result, so the last
// error is checked along with it.
struct TConversion {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t result;
    uint16_t error; // the last error afterwards
};

class ConversionTest : public ::testing::TestWithParam<TConversion> {};

TEST_P(ConversionTest, ResultAndLastError) {
    // Puts the last error at a known value, so that a 9 left by an earlier test cannot pass for
    // this one's.
    ktr4qcard_set_timeout(0); // last error 1
    EXPECT_EQ(GetParam().call(), GetParam().result);
    EXPECT_EQ(ktr4qcard_error(), GetParam().error);
}

// Expected values follow from scale = 8000000 / range with the fraction dropped: 16000 gives 500,
// 3000000 gives 2. Velocity is value * scale (8000 * 500 = 4000000), acceleration value * 125 *
// scale. For acac the division comes before the scaling: 62500000 / 101 = 618811, times 10 is
// 6188110, while scaling first would give 6188118. Value 8 at scale 500 gives 3906250000, which
// fits 32 bits; value 1 gives 31250000000, which does not. revAcac is bounded at 16 bits: 62500000
// / 1000 = 62500 passes, / 100 = 625000 fails.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ConversionTest,
    ::testing::Values(
        TConversion{"scaleTop", [] { return ktr4qcard_calc_scale(8000000); }, 1, 1},
        TConversion{"scaleBottom", [] { return ktr4qcard_calc_scale(16000); }, 500, 1},
        TConversion{"scaleDropsFraction", [] { return ktr4qcard_calc_scale(3000000); }, 2, 1},
        TConversion{"scaleBelow", [] { return ktr4qcard_calc_scale(15999); }, 9, 9},
        TConversion{"scaleAbove", [] { return ktr4qcard_calc_scale(8000001); }, 9, 9},
        TConversion{"velocity", [] { return ktr4qcard_calc_velocity(8000, 16000); }, 4000000, 1},
        TConversion{"velocityZero", [] { return ktr4qcard_calc_velocity(0, 16000); }, 9, 9},
        TConversion{"velocityAbove", [] { return ktr4qcard_calc_velocity(8001, 16000); }, 9, 9},
        TConversion{"acceleration", [] { return ktr4qcard_calc_acceleration(1, 8000000); }, 125, 1},
        TConversion{"accelerationTop", [] { return ktr4qcard_calc_acceleration(8000, 16000); }, 500000000, 1},
        TConversion{"acac", [] { return ktr4qcard_calc_acac(1, 8000000); }, 62500000, 1},
        TConversion{"acacScaled", [] { return ktr4qcard_calc_acac(101, 800000); }, 6188110, 1},
        TConversion{"acacBeyond32Bits", [] { return ktr4qcard_calc_acac(1, 16000); }, 9, 9},
        TConversion{"acacLargestThatFits", [] { return ktr4qcard_calc_acac(8, 16000); }, 3906250000u, 1},
        TConversion{"acacZero", [] { return ktr4qcard_calc_acac(0, 16000); }, 9, 9},
        TConversion{"revScale", [] { return ktr4qcard_rev_scale(500); }, 16000, 1},
        TConversion{"revScaleAbove", [] { return ktr4qcard_rev_scale(501); }, 9, 9},
        TConversion{"revScaleZero", [] { return ktr4qcard_rev_scale(0); }, 9, 9},
        TConversion{"revVelocity", [] { return ktr4qcard_rev_velocity(8000, 8000000); }, 8000, 1},
        TConversion{"revVelocity64", [] { return ktr4qcard_rev_velocity(65535, 8000000); }, 65535, 1},
        TConversion{"revVelocityRange", [] { return ktr4qcard_rev_velocity(100, 100); }, 9, 9},
        TConversion{"revAcceleration", [] { return ktr4qcard_rev_acceleration(1000, 8000000); }, 8, 1},
        TConversion{"revAcac", [] { return uint32_t(ktr4qcard_rev_acac(1000, 8000000)); }, 62500, 1},
        TConversion{"revAcacZero", [] { return uint32_t(ktr4qcard_rev_acac(0, 8000000)); }, 9, 9},
        TConversion{"revAcacBeyond16Bits", [] { return uint32_t(ktr4qcard_rev_acac(100, 8000000)); }, 9, 9}),
    [](const auto& info) { return std::string(info.param.name); });

struct TAngleCase {
    KTR4Q_POINT to;
    double degrees;
};

// The expected angles run from -90 up to 225, unlike atan2, which would give -135 degrees for (-1,
// -1).
TEST(CardGeometryTest, AngleDistanceAndPolar) {
    const KTR4Q_POINT origin{0, 0};
    for (const TAngleCase& c :
         {TAngleCase{{-1, 0}, 180}, TAngleCase{{1, 1}, 45}, TAngleCase{{-1, -1}, 225}, TAngleCase{{0, 2}, 90},
          TAngleCase{{0, -2}, -90}, TAngleCase{{1, -1}, -45}, TAngleCase{{-1, 1}, 135}})
        EXPECT_NEAR(util_math_angle(&origin, &c.to), c.degrees, 1e-9) << c.to.x << "," << c.to.y;
    const KTR4Q_POINT a{1, 2}, b{4, 6};
    EXPECT_DOUBLE_EQ(util_math_dist(&a, &b), 5);
    KTR4Q_POINT out{};
    // The angle here is in radians, unlike the degrees of util_math_angle: 3 units straight up
    // from (1, 2) reach (1, 5).
    util_math_polar(&a, M_PI / 2, 3, &out);
    EXPECT_NEAR(out.x, 1, 1e-12);
    EXPECT_NEAR(out.y, 5, 1e-12);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_OK);
    // A null point gives distance 0, which two equal points would give as well, so the last error
    // has to tell them apart.
    EXPECT_EQ(util_math_dist(nullptr, &b), 0);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_RANGE);
}

// p1 to p3 lie on the circle; centre and radius are the expected answer.
struct TCircleCase {
    KTR4Q_POINT p1, p2, p3, centre;
    double radius;
};

TEST(CardGeometryTest, CircleThroughThreePoints) {
    for (const TCircleCase& c :
         {TCircleCase{{0, 0}, {1, 1}, {2, 0}, {1, 0}, 1}, TCircleCase{{5, 0}, {0, 5}, {-5, 0}, {0, 0}, 5},
          TCircleCase{{0, 0}, {500, -500}, {1000, 0}, {500, 0}, 500}}) {
        KTR4Q_POINT centre{};
        double radius = 0;
        EXPECT_EQ(util_math_circle_3p(&c.p1, &c.p2, &c.p3, &centre, &radius), KTR4Q_OK);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-9);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-9);
        EXPECT_NEAR(radius, c.radius, 1e-9);
    }
    // Points on one line have no circle through them. The outputs start at 7 and 3, so the checks
    // show that a refused call leaves centre.x and radius alone.
    const KTR4Q_POINT p1{0, 0}, p2{1, 1}, p3{2, 2};
    KTR4Q_POINT centre{7, 7};
    double radius = 3;
    EXPECT_EQ(util_math_circle_3p(&p1, &p2, &p3, &centre, &radius), KTR4Q_ERR_RANGE) << "on one line";
    EXPECT_EQ(centre.x, 7);
    EXPECT_EQ(radius, 3);
}

} // namespace
