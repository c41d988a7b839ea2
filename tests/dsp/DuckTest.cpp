#include "Duck.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using orvantadelay::dsp::Duck;
using namespace dsptest;

namespace {

Duck preparedDuck(double rate, double depthDb, double releaseMs = 400.0)
{
    Duck d;
    d.prepare(rate);
    d.depthDb = depthDb;
    d.setRelease(releaseMs);
    return d;
}

// Ticks with silence until the gain starts to rise; returns the ticks taken (the rising one included).
std::int64_t ticksUntilRelease(Duck& d, std::int64_t limit)
{
    double previous = d.gainDb;
    for (std::int64_t n = 1; n <= limit; ++n) {
        d.tick(0.0);
        if (d.gainDb > previous)
            return n;
        previous = d.gainDb;
    }
    return -1;
}

} // namespace

class DuckAtRate : public ::testing::TestWithParam<double> {
protected:
    double rate = GetParam();
    std::int64_t hold = static_cast<std::int64_t>(0.1 * GetParam());
};

TEST_P(DuckAtRate, WithoutDepthTheGainIsExactlyOne)
{
    Duck d = preparedDuck(rate, 0.0);
    Noise noise;
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(d.tick(noise.next()), 1.0);
    EXPECT_EQ(d.peak, 0.0);
    EXPECT_EQ(d.envelope, 0.0);
    EXPECT_EQ(d.holdCount, 0);
}

TEST_P(DuckAtRate, ALoudKeyLowersTheEchoesByTheDepth)
{
    for (double depth : {3.0, 12.0, 24.0}) {
        Duck d = preparedDuck(rate, depth);
        double g = 1.0;
        for (int i = 0; i < static_cast<int>(0.2 * rate); ++i)
            g = d.tick(i % 2 ? -0.5 : 0.5); // a negative key counts by its magnitude
        EXPECT_NEAR(toDb(g), -depth, 1e-6);
    }
}

TEST_P(DuckAtRate, QuietKeysNeverTrigger)
{
    Duck d = preparedDuck(rate, 12.0);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(d.tick(0.00099 * std::sin(i * 0.01)), 1.0);
}

TEST_P(DuckAtRate, OneTriggeringSampleHoldsForAHundredMilliseconds)
{
    // A key of exactly the threshold triggers on its own sample only: the peak has decayed below
    // it by the next one. The target then stays at -depth for hold - 1 more samples.
    Duck d = preparedDuck(rate, 12.0);
    d.tick(0.001);
    EXPECT_EQ(d.holdCount, hold);
    EXPECT_EQ(ticksUntilRelease(d, hold + 10), hold);
}

TEST_P(DuckAtRate, ALoudSampleHoldsUntilAHundredMillisecondsAfterThePeakFallsAway)
{
    // The peak follower keeps triggering after a single loud sample until it falls below a tenth
    // of the envelope (or below 0.001); the hold runs from the last triggering sample.
    Duck d = preparedDuck(rate, 12.0);
    d.tick(1.0);
    std::int64_t lastTrigger = 0;
    std::int64_t n = 0;
    double previous = d.gainDb;
    std::int64_t releaseAt = -1;
    while (releaseAt < 0 && n < static_cast<std::int64_t>(2.0 * rate)) {
        d.tick(0.0);
        ++n;
        if (d.holdCount == hold)
            lastTrigger = n;
        if (d.gainDb > previous)
            releaseAt = n;
        previous = d.gainDb;
    }
    EXPECT_EQ(releaseAt, lastTrigger + hold);
    EXPECT_GT(releaseAt, static_cast<std::int64_t>(0.2 * rate));
    EXPECT_LT(releaseAt, static_cast<std::int64_t>(0.3 * rate));
}

TEST_P(DuckAtRate, ReleaseCoversNinetyFivePercentInTheReleaseTimeThenSnapsToUnity)
{
    for (double releaseMs : {50.0, 400.0, 2000.0}) {
        Duck d = preparedDuck(rate, 12.0, releaseMs);
        for (int i = 0; i < static_cast<int>(0.2 * rate); ++i)
            d.tick(0.5);
        const double ducked = d.gainDb;
        ASSERT_GT(ticksUntilRelease(d, static_cast<std::int64_t>(rate)), hold);
        const auto releaseSamples = static_cast<std::int64_t>(releaseMs / 1000.0 * rate);
        for (std::int64_t i = 1; i < releaseSamples; ++i)
            d.tick(0.0);
        EXPECT_NEAR(d.gainDb / ducked, std::exp(-3.0), 0.002) << releaseMs;
        // Within 0.01 dB of unity it snaps (12 dB x e^-9 is below that).
        double g = 0.0;
        for (std::int64_t i = 0; i < 2 * releaseSamples; ++i)
            g = d.tick(0.0);
        EXPECT_EQ(g, 1.0);
        EXPECT_EQ(d.gainDb, 0.0);
    }
}

TEST_P(DuckAtRate, DepthZeroWhileDuckedGlidesBackAndGoesIdle)
{
    Duck d = preparedDuck(rate, 12.0, 50.0);
    for (int i = 0; i < static_cast<int>(0.2 * rate); ++i)
        d.tick(0.5);
    d.depthDb = 0.0;
    double g = 0.0;
    for (int i = 0; i < static_cast<int>(0.2 * rate); ++i)
        g = d.tick(0.5);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(d.gainDb, 0.0);
    EXPECT_EQ(d.peak, 0.0); // idle: the followers rest at 0
    EXPECT_EQ(d.holdCount, 0);
}

TEST_P(DuckAtRate, NonFiniteKeysCountAsSilence)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Duck d = preparedDuck(rate, 12.0, 50.0);
        EXPECT_EQ(d.tick(bad), 1.0);
        for (int i = 0; i < 100; ++i)
            d.tick(0.5);
        d.tick(bad);
        EXPECT_TRUE(std::isfinite(d.peak) && std::isfinite(d.envelope));
        double g = 0.0;
        for (int i = 0; i < static_cast<int>(0.5 * rate); ++i)
            g = d.tick(i == 100 ? bad : 0.0);
        EXPECT_EQ(g, 1.0) << bad;
    }
}

TEST_P(DuckAtRate, SilenceGivesUnityWithDepthSet)
{
    Duck d = preparedDuck(rate, 24.0);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(d.tick(0.0), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, DuckAtRate, ::testing::ValuesIn(kRates));

TEST(Duck, ReleaseIsRecomputedOnlyOnAChangeOrAfterPrepare)
{
    Duck d;
    d.prepare(48000.0);
    d.setRelease(400.0);
    EXPECT_DOUBLE_EQ(d.upCoefficient, 1.0 - std::exp(-3.0 / 19200.0));
    d.upCoefficient = 0.5;
    d.setRelease(400.0);
    EXPECT_EQ(d.upCoefficient, 0.5);
    d.setRelease(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(d.upCoefficient, 0.5);
    d.prepare(48000.0);
    d.setRelease(400.0);
    EXPECT_DOUBLE_EQ(d.upCoefficient, 1.0 - std::exp(-3.0 / 19200.0));
    EXPECT_EQ(d.holdSamples, 4800);
}
