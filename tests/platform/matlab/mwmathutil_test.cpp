// mwmathutil: plain libm semantics, linked without libmx.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mwmathutil.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MwMathUtil, UnaryFunctionsAreLibm)
{
    // Each row pairs a function with its libm counterpart. The pointer type selects the double
    // overload of the std functions.
    struct Case {
        double (*mu)(double);
        double (*libm)(double);
    } cases[] = {
        {muDoubleScalarExp, std::exp},     {muDoubleScalarLog, std::log},   {muDoubleScalarSqrt, std::sqrt},
        {muDoubleScalarSin, std::sin},     {muDoubleScalarCos, std::cos},   {muDoubleScalarAbs, std::fabs},
        {muDoubleScalarFloor, std::floor}, {muDoubleScalarCeil, std::ceil}, {muDoubleScalarRound, std::round},
    };
    for (const Case& c : cases) {
        // The inputs reach the special results too: log and sqrt of a negative and sin of an
        // infinity are NaN, and exp(1e300) overflows to infinity.
        for (double x : {-2.5, -0.5, 0.0, 0.3, 1.0, 2.5, 1e300, -inf, inf}) {
            const double want = c.libm(x);
            const double got = c.mu(x);
            // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct result.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << x;
            else
                EXPECT_EQ(got, want) << x;
        }
    }
    // Halves round away from zero; rounding to even would give -2 and 0.
    EXPECT_EQ(muDoubleScalarRound(-2.5), -3.0);
    EXPECT_EQ(muDoubleScalarRound(0.5), 1.0);
}

TEST(MwMathUtil, BinaryFunctionsAndPredicates)
{
    EXPECT_EQ(muDoubleScalarPower(2.0, 10.0), 1024.0);
    EXPECT_EQ(muDoubleScalarPower(1.7, 0.3), std::pow(1.7, 0.3));
    // A negative base with a fractional exponent gives NaN, not the real cube root -2.
    EXPECT_TRUE(std::isnan(muDoubleScalarPower(-8.0, 1.0 / 3.0)));
    EXPECT_EQ(muDoubleScalarAtan2(1.0, -1.0), std::atan2(1.0, -1.0));
    // A NaN operand is ignored in either position when the other is a number.
    EXPECT_EQ(muDoubleScalarMax(1.0, nan), 1.0);
    EXPECT_EQ(muDoubleScalarMin(nan, -1.0), -1.0);
    EXPECT_EQ(muDoubleScalarMax(-3.0, 2.0), 2.0);
    EXPECT_EQ(muDoubleScalarMin(-3.0, 2.0), -3.0);

    // mod takes the sign of y and rem the sign of x. For -5 and 3, mod is -5 + 2*3 = 1 and rem is
    // -5 + 1*3 = -2. With y = 0, mod returns x and rem is NaN.
    struct Case {
        double x, y, mod, rem;
    } cases[] = {
        {5, 3, 2, 2}, {-5, 3, 1, -2}, {5, -3, -1, 2}, {-5, -3, -2, -2}, {6, 3, 0, 0}, {5, 0, 5, nan}, {5.5, 2, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(muDoubleScalarMod(c.x, c.y), c.mod) << c.x << " " << c.y;
        if (std::isnan(c.rem))
            EXPECT_TRUE(std::isnan(muDoubleScalarRem(c.x, c.y)));
        else
            EXPECT_EQ(muDoubleScalarRem(c.x, c.y), c.rem) << c.x << " " << c.y;
    }

    EXPECT_EQ(muDoubleScalarSign(-0.1), -1.0);
    EXPECT_EQ(muDoubleScalarSign(0.0), 0.0);
    EXPECT_EQ(muDoubleScalarSign(7.0), 1.0);
    EXPECT_TRUE(std::isnan(muDoubleScalarSign(nan)));
    EXPECT_TRUE(muDoubleScalarIsNaN(nan));
    EXPECT_FALSE(muDoubleScalarIsNaN(inf));
    EXPECT_TRUE(muDoubleScalarIsInf(-inf));
    EXPECT_FALSE(muDoubleScalarIsInf(1.0));
}

}  // namespace
