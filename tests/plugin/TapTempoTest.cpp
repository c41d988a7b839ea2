/*
 * Checks the tap-tempo helpers. registerTap keeps the last five tap times and a tap count in
 * storage the caller owns. It returns a period in seconds, or -1 while no period is known.
 * tapTimestamp turns a sample offset inside a block into seconds from the block's start position
 * and the sample rate.
 */
#include "TapTempo.h"

#include <gtest/gtest.h>

using namespace orvantadelay::plugin;

namespace {

class TapSeries : public ::testing::Test {
protected:
    double tap(double t) { return registerTap(times, count, t); }
    std::array<double, 5> times {};
    std::uint64_t count = 0;
};

TEST_F(TapSeries, PeriodFromTheSecondTapThenTheMeanOfTheLastFourIntervals)
{
    // A single tap gives no period. From the second tap on, the period is the span over the stored
    // taps divided by the number of intervals, for example (2.6 - 1.0) / 3.
    EXPECT_EQ(tap(1.0), -1.0);
    EXPECT_DOUBLE_EQ(tap(1.5), 0.5);
    EXPECT_DOUBLE_EQ(tap(2.0), 0.5);
    EXPECT_DOUBLE_EQ(tap(2.6), (2.6 - 1.0) / 3);
    EXPECT_DOUBLE_EQ(tap(3.0), (3.0 - 1.0) / 4);
    // The first interval (1.0 -> 1.5) has left the window of four.
    EXPECT_DOUBLE_EQ(tap(3.4), (3.4 - 1.5) / 4);
    EXPECT_DOUBLE_EQ(tap(4.0), (4.0 - 2.0) / 4);
}

TEST_F(TapSeries, BounceIsIgnoredAndLongPausesStartANewSeries)
{
    tap(1.0);
    // A tap only 0.05 s after the last one is dropped without touching the series.
    EXPECT_EQ(tap(1.05), -1.0); // bounce: the series goes on from 1.0
    EXPECT_DOUBLE_EQ(tap(1.5), 0.5);
    // A gap of 2.5 s, like a step back in time at 3.0, keeps only the new tap, so count falls back
    // to 1.
    EXPECT_EQ(tap(4.0), -1.0); // 2.5 s: new series
    EXPECT_EQ(count, 1u);
    EXPECT_NEAR(tap(4.4), 0.4, 1e-12);
    EXPECT_EQ(tap(3.0), -1.0); // backwards in time: new series
    EXPECT_EQ(count, 1u);
}

TEST(TapTimestamp, OffsetsAreClampedIntoTheBlock)
{
    // The arguments are offset, block size, block start and rate. An offset of -1 clamps to 0,
    // giving 48000 / 48000 = 1.0, and 5000 clamps to the last frame, 511.
    EXPECT_DOUBLE_EQ(tapTimestamp(-1, 512, 48000, 48000), 1.0);
    EXPECT_DOUBLE_EQ(tapTimestamp(100, 512, 48000, 48000), (48000 + 100) / 48000.0);
    EXPECT_DOUBLE_EQ(tapTimestamp(5000, 512, 48000, 48000), (48000 + 511) / 48000.0);
    EXPECT_DOUBLE_EQ(tapTimestamp(5, 0, 0, 48000), 0.0);
}

TEST(TapTimestamp, NonPositiveRateCountsAs48k)
{
    // A rate of 0 or below is treated as 48000, so position 96000 is 2.0 s.
    EXPECT_DOUBLE_EQ(tapTimestamp(0, 64, 96000, 0), 2.0);
    EXPECT_DOUBLE_EQ(tapTimestamp(0, 64, 96000, -44100), 2.0);
}

} // namespace
