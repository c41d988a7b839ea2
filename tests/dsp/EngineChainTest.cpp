/*
 * Runs the engine chain at each test rate and checks four things. The echo of a dry burst lands
 * exactly the set delay later, compared against a non-oversampled Tape as the latency-free
 * reference. Digital silence stays exact zero with every stage engaged. NaN and infinite input
 * samples leave the output finite and the repeats running. The audio path allocates nothing after
 * prepare. Each parameterized test gets a fresh chain on the heap from its fixture.
 */
#include "AllocationCounter.h"
#include "EngineChain.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using orvantadelay::dsp::Tape;
using orvantadelay::dsp::TapeDelay;
using namespace dsptest;

namespace {

// A smooth 1 kHz burst of 10 ms, quiet enough for the clipper to stay linear.
double burst(std::size_t n, double rate)
{
    // The burst lasts 0.01 * rate samples (480 at 48 kHz), and its Hann window starts and ends at
    // zero, so there is no click.
    const double length = 0.01 * rate;
    const double t = static_cast<double>(n);
    if (t >= length)
        return 0.0;
    const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * t / length);
    return 0.01 * window * std::sin(2.0 * kPi * 1000.0 * t / rate);
}

// With feedback 0 only one echo comes back, and with wobble 0 the delay time is not modulated, so
// the echo position is exact.
TapeDelay::Settings timingSettings(double time)
{
    TapeDelay::Settings s;
    s.timeLeft = s.timeRight = time;
    s.feedback = 0.0;
    s.wobble = 0.0;
    return s;
}

} // namespace

class EngineChainAtRate : public ::testing::TestWithParam<double> {
protected:
    double rate = GetParam();
    std::unique_ptr<EngineChain> chain = std::make_unique<EngineChain>();
};

TEST_P(EngineChainAtRate, EchoOfADrySampleLandsExactlyTheSetDelayLater)
{
    struct Case {
        double time;
        double expectedSeconds;
    };
    // The shortest delay is 1 ms: whole samples at 48 and 96 kHz.
    std::vector<Case> cases {{0.25, 0.25}, {1.2, 1.2}, {10.0, 6.0}};
    // The 10 s case expects 6 s and the 0.2 ms case expects 1 ms, so out-of-range times are
    // expected to be held at the range ends.
    if (rate != 44100.0)
        cases.push_back({0.0002, 0.001});
    for (const Case& c : cases) {
        chain->prepare(rate);
        chain->setBlock(timingSettings(c.time));
        // The same stage without oversampling has no latency: the reference for "dry".
        Tape direct;
        direct.prepare(rate);
        direct.setDrive(1.0);
        // For example, 0.25 s at 48 kHz gives d = 12000 samples.
        const auto d = static_cast<std::size_t>(std::lround(c.expectedSeconds * rate));
        const std::size_t start = 100;
        const std::size_t length = static_cast<std::size_t>(0.02 * rate);
        // The echo buffers are d samples longer than dry, so the echo of every dry sample is
        // captured.
        std::vector<double> dry(start + length), echoL(d + start + length), echoR(d + start + length);
        for (std::size_t n = 0; n < echoL.size(); ++n) {
            const double x = n >= start ? burst(n - start, rate) : 0.0;
            if (n < dry.size())
                dry[n] = direct.tick(x);
            chain->tick(x, x, echoL[n], echoR[n]);
        }
        const double peak = peakIn(dry, 0, dry.size());
        double worst = 0.0;
        for (std::size_t n = 0; n < dry.size(); ++n) {
            worst = std::max(worst, std::fabs(echoL[n + d] - dry[n]));
            ASSERT_EQ(echoL[n + d], echoR[n + d]);
        }
        // One sample early or late would miss by about 13 % of the peak at 1 kHz.
        EXPECT_LT(worst, 1e-3 * peak) << c.time << " s";
        EXPECT_EQ(peakIn(echoL, 0, d), 0.0) << "nothing before the echo";
    }
}

TEST_P(EngineChainAtRate, DigitalSilenceGivesExactZeros)
{
    chain->prepare(rate);
    // Drive 6 dB, width 0.5 and ducking 6 dB are all engaged, and the output must still stay
    // exactly zero.
    chain->setBlock(EngineChain::pluginDefaults(), 6.0, 0.5f, 6.0, 400.0);
    for (int n = 0; n < static_cast<int>(rate); ++n) {
        double l, r;
        chain->tick(0.0, 0.0, l, r);
        ASSERT_EQ(l, 0.0);
        ASSERT_EQ(r, 0.0);
    }
}

TEST_P(EngineChainAtRate, BrokenInputSamplesLeaveTheEchoesRunning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    chain->prepare(rate);
    chain->setBlock(EngineChain::pluginDefaults(), 0.0, 0.5f, 6.0, 100.0);
    // d is the default delay time of 0.5 s, so the repeats land at k * d.
    const auto d = static_cast<std::size_t>(0.5 * rate);
    std::vector<double> outL(4 * d), outR(4 * d);
    Noise noise;
    for (std::size_t n = 0; n < outL.size(); ++n) {
        double xL = n < d / 5 ? 0.3 * noise.next() : 0.0;
        double xR = xL;
        // The broken samples arrive right after the burst and in the silent gaps between repeats.
        if (n == d / 5 + 10 || n == d + d / 2) {
            xL = nan;
            xR = inf;
        }
        if (n == d / 5 + 11 || n == 2 * d + d / 2) {
            xL = -inf;
            xR = nan;
        }
        chain->tick(xL, xR, outL[n], outR[n]);
        ASSERT_TRUE(std::isfinite(outL[n]) && std::isfinite(outR[n])) << n;
    }
    // The burst keeps repeating, each repeat a little quieter.
    for (std::size_t k = 1; k < 4; ++k) {
        // Each window covers the first d/5 samples after k * d, where the burst's k-th repeat
        // lands.
        const double echo = peakIn(outL, k * d, k * d + d / 5);
        EXPECT_GT(echo, 0.005) << "repeat " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineChainAtRate, ::testing::ValuesIn(kRates));

TEST(EngineChain, AudioPathAllocatesNothingAfterPrepare)
{
    auto chain = std::make_unique<EngineChain>();
    chain->prepare(48000.0);
    TapeDelay::Settings s = EngineChain::pluginDefaults();
    Noise noise;
    std::size_t allocations = 0;
    {
        // The scope counts allocations made over the whole block loop, including setBlock and
        // clear.
        testsupport::AllocationScope scope;
        for (int block = 0; block < 8; ++block) {
            // Every block changes something: times, cuts, slope, ping-pong, width, ducking.
            s.timeLeft = 0.1 + 0.05 * block;
            s.lowCut = 20.0 + 50.0 * block;
            s.highCut = 20000.0 - 2000.0 * block;
            s.slope = static_cast<TapeDelay::Slope>(block % 3);
            s.pingPong = static_cast<std::uint32_t>(block % 2);
            // Across the blocks, drive runs from -18 to +17 dB, width from -1 to 1.1, ducking from
            // 0 to 21 dB and release from 50 to 750 ms.
            chain->setBlock(s, -18.0 + 5.0 * block, -1.0f + 0.3f * static_cast<float>(block), 3.0 * block,
                            50.0 + 100.0 * block);
            if (block == 4)
                chain->clear();
            for (int n = 0; n < 512; ++n) {
                double l, r;
                const double x = 0.5 * noise.next();
                // The input is anti-phase stereo: the right channel is the negated left.
                chain->tick(x, -x, l, r);
            }
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
}
