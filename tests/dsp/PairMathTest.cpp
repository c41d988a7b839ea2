#include "PairMath.h"
#include "Tape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using orvantadelay::dsp::Tape;
namespace pairmath = orvantadelay::dsp::pairmath;

namespace {

constexpr double kUlp = 0x1p-52; // relative spacing of doubles at 1

double relativeError(double value, double reference)
{
    return reference == 0.0 ? std::fabs(value) : std::fabs((value - reference) / reference);
}

std::int64_t ulpsApart(double a, double b)
{
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return ia > ib ? ia - ib : ib - ia;
}

// The clipper exactly as written down: x / (1 + (|x| / 0.41)^3.1)^(1/3.1).
double clipFormula(double x)
{
    return x / std::pow(1.0 + std::pow(std::fabs(x) / 0.41, 3.1), 0.3225806451612903);
}

double pairLog(double x) { return pairmath::log(pairmath::Pair {x, x})[0]; }
double pairExp(double x) { return pairmath::exp(pairmath::Pair {x, x})[0]; }

} // namespace

TEST(PairMath, LogIsWithinTwoToTheMinus52OfLibm)
{
    // Absolute error in the result (relative above e): what an exponent applied to it sees.
    double worst = 0.0;
    for (double x = 0x1p-1022; x < 0x1p1023; x *= 1.0007)
        worst = std::fmax(worst, std::fabs(pairLog(x) - std::log(x)) / std::fmax(1.0, std::fabs(std::log(x))));
    for (double x = 0.5; x < 2.0; x += 3e-6)
        worst = std::fmax(worst, std::fabs(pairLog(x) - std::log(x)));
    EXPECT_LE(worst, 2.0 * kUlp);
    EXPECT_LE(std::fabs(pairLog(1.0)), 0x1p-58);
    // Both lanes are independent.
    const pairmath::Pair both = pairmath::log(pairmath::Pair {0.25, 1e300});
    EXPECT_EQ(both[0], pairLog(0.25));
    EXPECT_EQ(both[1], pairLog(1e300));
}

TEST(PairMath, ExpIsWithinOneUlpOfLibm)
{
    std::int64_t worst = 0;
    for (double x = -708.0; x <= 708.0; x += 7.3e-4)
        worst = std::max(worst, ulpsApart(pairExp(x), std::exp(x)));
    for (double x = -1e-3; x <= 1e-3; x += 1.7e-8)
        worst = std::max(worst, ulpsApart(pairExp(x), std::exp(x)));
    EXPECT_LE(worst, 1);
    EXPECT_EQ(pairExp(0.0), 1.0);
}

TEST(PairMath, SinIsWithinTwoUlpsOfLibm)
{
    std::int64_t worst = 0;
    for (double x = -7.0; x <= 7.0; x += 1.3e-6)
        worst = std::max(worst, ulpsApart(pairmath::sines(x, -x)[0], std::sin(x)));
    for (double x = -pairmath::kSinLimit; x <= pairmath::kSinLimit; x += 0.0137)
        worst = std::max(worst, ulpsApart(pairmath::sines(x, 0.0)[0], std::sin(x)));
    // Next to the zeros, where the reduction by pi/2 cancels.
    const double pi = 3.141592653589793;
    for (double x : {pi, 2.0 * pi, std::nextafter(pi, 0.0), std::nextafter(2.0 * pi, 7.0), 1e-300, 1e-10})
        worst = std::max(worst, ulpsApart(pairmath::sines(x, x)[1], std::sin(x)));
    EXPECT_LE(worst, 2);
    // Beyond the kernel's range libm answers.
    EXPECT_EQ(pairmath::sines(1e6, 0.5)[0], std::sin(1e6));
    EXPECT_EQ(pairmath::sines(1e6, 0.5)[1], std::sin(0.5));
}

TEST(PairMath, ExponentialAndPowerFollowLibm)
{
    for (double x = -0.2; x <= 0.2; x += 1e-7)
        ASSERT_LE(ulpsApart(pairmath::exponential(x), std::exp(x)), 1) << x;
    EXPECT_EQ(pairmath::exponential(800.0), std::exp(800.0));
    EXPECT_TRUE(std::isnan(pairmath::exponential(std::numeric_limits<double>::quiet_NaN())));

    // The error of exp(e log b) grows with |e log b|; the feedback law stays near |e log b| < 1.
    double worstNear = 0.0;
    double worstScaled = 0.0;
    for (double b = 1e-300; b < 1.0; b *= 1.0007) {
        for (double e : {0.05, 0.3881, 1.0, 2.5, 4.45}) {
            const double reference = std::pow(b, e);
            const double err = relativeError(pairmath::power(b, e), reference);
            const double t = std::fabs(e * std::log(b));
            if (t <= 1.0)
                worstNear = std::fmax(worstNear, err);
            worstScaled = std::fmax(worstScaled, err / (2.0 * t + 4.0));
        }
    }
    EXPECT_LE(worstNear, 4.0 * kUlp);
    EXPECT_LE(worstScaled, kUlp);
    // Outside the fast range (zero, subnormal, huge exponents, special values) it is pow.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double b : {0.0, 1e-310, 1e-200, 0.5, 2.0})
        for (double e : {0.0, 0.4, 300.0, -2.0, nan})
            if (std::fabs(e * std::log(b)) > 64.0 || b < 0x1p-1022 || std::isnan(e)) {
                const double reference = std::pow(b, e);
                const double value = pairmath::power(b, e);
                EXPECT_TRUE(value == reference || (std::isnan(value) && std::isnan(reference))) << b << "^" << e;
            }
    EXPECT_EQ(pairmath::power(0.3, 0.0), 1.0);
}

TEST(PairMath, ClipperStaysWithinAFewUlpOfItsFormula)
{
    struct Band {
        double from;
        double to;
        double bound; // relative
    };
    // Dense sweeps over the audio range, the knee around 0.41 and far beyond, both signs.
    const Band bands[] = {
        {1e-6, 1.0, 8.0 * kUlp},
        {1.0, 64.0, 16.0 * kUlp},
        {64.0, 1e6, 48.0 * kUlp},
    };
    for (const Band& band : bands) {
        double worst = 0.0;
        double at = 0.0;
        for (double x = band.from; x <= band.to; x *= 1.000013) {
            for (double s : {x, -x}) {
                const double err = relativeError(Tape::clip(s), clipFormula(s));
                if (err > worst) {
                    worst = err;
                    at = s;
                }
            }
        }
        EXPECT_LE(worst, band.bound) << "worst at " << at;
    }
    double knee = 0.0;
    for (double x = 0.3; x <= 0.6; x += 1e-7)
        knee = std::fmax(knee, relativeError(Tape::clip(x), clipFormula(x)));
    EXPECT_LE(knee, 4.0 * kUlp);

    // Identity below 1e-6, the formula itself above the fast range, and the formula's special values.
    for (double x : {0.0, -0.0, 1e-300, 5e-324, 9.99e-7, -9.99e-7})
        EXPECT_EQ(Tape::clip(x), x);
    for (double x : {1e6 * 1.0000001, 3e8, -1e15, 1e200, std::numeric_limits<double>::max()})
        EXPECT_EQ(Tape::clip(x), clipFormula(x)) << x;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(Tape::clip(inf)));
    EXPECT_TRUE(std::isnan(Tape::clip(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PairMath, OversamplerClipsBothPhasesLikeTheScalarClipper)
{
    // Loud enough for the knee, with zero crossings that take the scalar path for one lane.
    Tape tape;
    std::uint64_t j = 0;
    for (int n = 0; n < 4000; ++n) {
        const double v = n % 97 == 0 ? 0.0 : 1.5 * std::sin(0.013 * n) * std::sin(0.0007 * n);
        j = tape.downIndex;
        tape.twice(v);
        const double older = tape.upRing[(tape.upIndex + 16) & 31]; // 15 before this tick's input
        ASSERT_EQ(tape.downRing[(j + 1) & 63], Tape::clip(older)) << n;
    }
}
