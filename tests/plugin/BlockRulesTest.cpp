/*
 * Checks four small helpers against fixed numbers: the rule that decides from two block timestamps
 * whether the host paused playback, the dry/wet gain law of the mix control, the bypass crossfade,
 * and lock-free max and add on atomics while four threads compete.
 */
#include "AtomicMath.h"
#include "BlockGap.h"
#include "MixLaw.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

using namespace orvantadelay::plugin;

namespace {

// One millisecond in the timestamp units the gap rule takes.
constexpr std::int64_t kMs = 1'000'000;

TEST(PlaybackGap, PauseBeyond200MsClearsOnlyInRealTime)
{
    EXPECT_FALSE(isPlaybackGap(0, 10'000 * kMs, 512, 48000, false)); // first block
    // A 512-sample block at 48 kHz lasts about 10.7 ms, so a 300 ms wait is a gap; the same wait
    // while rendering offline is not, and 150 ms is too short.
    EXPECT_TRUE(isPlaybackGap(1000 * kMs, 1300 * kMs, 512, 48000, false));
    EXPECT_FALSE(isPlaybackGap(1000 * kMs, 1300 * kMs, 512, 48000, true));
    EXPECT_FALSE(isPlaybackGap(1000 * kMs, 1150 * kMs, 512, 48000, false));
}

TEST(PlaybackGap, LargeBlocksAreNotAGap)
{
    // 16,384 samples at 48 kHz last 341 ms: a host keeping pace waits about that long.
    EXPECT_FALSE(isPlaybackGap(1000 * kMs, 1000 * kMs + 340 * kMs, 16384, 48000, false));
    // 560 ms is well past this block's 341 ms; with a sample rate of 0 the 340 ms wait is not a
    // gap.
    EXPECT_TRUE(isPlaybackGap(1000 * kMs, 1000 * kMs + 560 * kMs, 16384, 48000, false));
    EXPECT_FALSE(isPlaybackGap(1000 * kMs, 1000 * kMs + 340 * kMs, 16384, 0, false));
}

struct MixCase {
    double mix, dry, wet;
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << "mix " << c.mix; }

class DryWetLaw : public ::testing::TestWithParam<MixCase> {};

TEST_P(DryWetLaw, Table)
{
    const MixGains g = mixGains(GetParam().mix);
    EXPECT_DOUBLE_EQ(g.dry, GetParam().dry);
    EXPECT_DOUBLE_EQ(g.wet, GetParam().wet);
}

// Dry stays at full up to mix 0.5 while wet rises, then wet stays at full while dry falls, so the
// midpoint plays both at unity.
INSTANTIATE_TEST_SUITE_P(Mix, DryWetLaw,
    ::testing::Values(MixCase {0.0, 1, 0}, MixCase {0.25, 1, 0.5}, MixCase {0.5, 1, 1}, MixCase {0.75, 0.5, 1},
        MixCase {1.0, 0, 1}));

TEST(BypassCrossfade, ExactAtBothEnds)
{
    EXPECT_EQ(bypassCrossfade(0.3, 0.7, 1.0), 0.7);
    EXPECT_EQ(bypassCrossfade(0.3, 0.7, 0.0), 0.3);
    EXPECT_DOUBLE_EQ(bypassCrossfade(0.0, 1.0, 0.25), 0.25);
}

// Each thread offers distinct values, the highest 3 * 10000 + 9999 = 39999, and 4 * 10000
// additions of 1.0 reach exactly 40000 only if no update is lost.
TEST(AtomicMath, ConcurrentMaxAndAddLoseNothing)
{
    std::atomic<float> peak {0.0f};
    std::atomic<double> sum {0.0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i) {
                atomicMax(peak, static_cast<float>(t * 10000 + i));
                atomicAdd(sum, 1.0);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(peak.load(), 39999.0f);
    EXPECT_EQ(sum.load(), 40000.0);
}

} // namespace
