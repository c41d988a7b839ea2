/*
 * Drives TapeDelay sample by sample with impulses, bursts, ramps, noise and broken samples,
 * checking echo timing, latency compensation, clamping of every setting, feedback per repeat, the
 * medium character's envelope, ping-pong routing, wobble, the cut and bandwidth filters, reset and
 * line storage. Most tests run at each rate in kRates through TapeDelayAtRate. preparedDelay
 * prepares a delay, sets its latency compensation and applies the settings, and that first set
 * takes effect at once; a later set glides. run feeds an input function to both sides, or only the
 * left, and records both outputs, and nonZeroAt finds echoes by exact comparison with 0, which
 * holds for the clean settings used.
 */
#include "SignalHelpers.h"
#include "TapeDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using orvantadelay::dsp::TapeDelay;
using namespace dsptest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plain character, no filters, no wobble: every echo is an exact copy.
TapeDelay::Settings cleanSettings(double time, double feedback)
{
    // Leaves every cut and bandwidth at their defaults, which keep the filters off, so echoes stay
    // exact.
    TapeDelay::Settings s;
    s.timeLeft = s.timeRight = time;
    s.feedback = feedback;
    s.character = TapeDelay::kPlain;
    s.wobble = 0.0;
    return s;
}

struct Echoes {
    std::vector<double> left;
    std::vector<double> right;
};

// Feeds in(n) to both sides (or only the left when leftOnly) and records the echoes.
template <typename Input>
Echoes run(TapeDelay& delay, std::size_t samples, Input in, bool leftOnly = false)
{
    // Both outputs are sized before the loop because tick writes into them through references.
    Echoes e {std::vector<double>(samples), std::vector<double>(samples)};
    for (std::size_t n = 0; n < samples; ++n) {
        const double x = in(n);
        delay.tick(x, leftOnly ? 0.0 : x, e.left[n], e.right[n]);
    }
    return e;
}

// Delays are large: keep one per test on the heap.
std::unique_ptr<TapeDelay> preparedDelay(double rate, std::uint64_t latency, const TapeDelay::Settings& s)
{
    // Delays are built and prepared on the heap; set comes last, after latencyCompensation, so
    // these settings apply at once rather than gliding.
    auto delay = std::make_unique<TapeDelay>();
    delay->prepare(rate);
    delay->latencyCompensation = latency;
    delay->set(s);
    return delay;
}

std::vector<std::size_t> nonZeroAt(const std::vector<double>& v)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            at.push_back(i);
    return at;
}

} // namespace

class TapeDelayAtRate : public ::testing::TestWithParam<double> {
protected:
    double rate = GetParam();
};

TEST_P(TapeDelayAtRate, ImpulseComesBackExactlyOnceAfterTheDelayMinusTheCompensation)
{
    for (std::uint64_t latency : {0u, 31u}) {
        for (double time : {0.01, 0.25, 2.0}) {
            auto delay = preparedDelay(rate, latency, cleanSettings(time, 0.0));
            // At 48 kHz and 0.25 s, d = 12,000; with compensation 31 the impulse at sample 40
            // returns only at 40 + 12,000 - 31 = 12,009.
            const auto d = static_cast<std::size_t>(std::lround(time * rate));
            const std::size_t at = 40;
            const auto e = run(*delay, at + d + 200, [&](std::size_t n) { return n == at ? 1.0 : 0.0; });
            const std::vector<std::size_t> expected {at + d - latency};
            EXPECT_EQ(nonZeroAt(e.left), expected) << time << " s, compensation " << latency;
            EXPECT_EQ(nonZeroAt(e.right), expected);
            EXPECT_EQ(e.left[at + d - latency], 1.0);
        }
    }
}

TEST_P(TapeDelayAtRate, InputDuringTheFirstCompensatedSamplesNeverReturns)
{
    auto delay = preparedDelay(rate, 31, cleanSettings(0.01, 0.5));
    // The impulse at sample 10 enters during the first 31 samples, and neither it nor any feedback
    // of it appears in 4,000 samples.
    const auto e = run(*delay, 4000, [](std::size_t n) { return n == 10 ? 1.0 : 0.0; });
    EXPECT_TRUE(nonZeroAt(e.left).empty());
}

TEST_P(TapeDelayAtRate, TimesAreClampedBetweenOneMillisecondAndSixSeconds)
{
    struct Case {
        double time;
        double expectedSamples;
    };
    // The lower limit is the larger of 1 ms and 35 samples: at 44.1 kHz 44.1 samples, at 96 kHz
    // 96.
    const double minimum = std::max(0.001 * rate, 35.0);
    // Non-finite times, positive infinity included, fall to the minimum rather than the maximum;
    // 10 s is cut to 6 s.
    const Case cases[] = {{0.0005, minimum}, {0.0, minimum}, {-3.0, minimum}, {kNaN, minimum},
                          {kInf, minimum},   {10.0, 6.0 * rate}, {1.5, 1.5 * rate}};
    for (const Case& c : cases) {
        auto delay = preparedDelay(rate, 31, cleanSettings(c.time, 0.0));
        EXPECT_DOUBLE_EQ(delay->left.delay, c.expectedSamples) << c.time;
        EXPECT_DOUBLE_EQ(delay->right.delay, c.expectedSamples) << c.time;
    }
    // A 10 s request really echoes after 6 s.
    auto delay = preparedDelay(rate, 0, cleanSettings(10.0, 0.0));
    const auto d = static_cast<std::size_t>(6.0 * rate);
    const auto e = run(*delay, d + 10, [](std::size_t n) { return n == 0 ? 1.0 : 0.0; });
    EXPECT_EQ(nonZeroAt(e.left), std::vector<std::size_t> {d});
}

TEST_P(TapeDelayAtRate, PlainFeedbackDropsByTheFeedbackPerRepeat)
{
    struct Case {
        double feedback;
        double used;
    };
    // Feedback above 0.95 is held at 0.95; negative and NaN feedback become 0, which leaves a
    // single echo.
    for (const Case c : {Case {0.5, 0.5}, Case {0.99, 0.95}, Case {-0.2, 0.0}, Case {kNaN, 0.0}}) {
        auto delay = preparedDelay(rate, 0, cleanSettings(0.05, c.feedback));
        const auto d = static_cast<std::size_t>(std::lround(0.05 * rate));
        const auto e = run(*delay, 6 * d + 10, [](std::size_t n) { return n == 0 ? 1.0 : 0.0; });
        double level = 1.0;
        for (std::size_t k = 1; k <= 5; ++k) {
            // Echo k lands at k·d: at 48 kHz d = 2,400, so with feedback 0.5 repeat 3 at sample
            // 7,200 has 0.25.
            EXPECT_NEAR(e.left[k * d], level, 1e-6) << c.feedback << " repeat " << k;
            level *= c.used;
        }
        if (c.used == 0.0) {
            EXPECT_EQ(nonZeroAt(e.left).size(), 1u);
        }
    }
}

TEST_P(TapeDelayAtRate, MediumCharacterDropsFasterOnceEchoesFallBelowTheInput)
{
    TapeDelay::Settings s = cleanSettings(0.1, 0.3);
    s.character = TapeDelay::kMedium;
    auto delay = preparedDelay(rate, 0, s);
    // The envelope exponent follows the feedback: 0.742 × -log10(0.3) ≈ 0.388.
    EXPECT_NEAR(delay->envelopeExponent, 0.742 * -std::log10(0.3), 1e-12);
    const auto d = static_cast<std::size_t>(std::lround(0.1 * rate));
    // 5 ms of 1 kHz sine at amplitude 0.5; each peak window is widened by 10 samples on both
    // sides.
    const auto burst = static_cast<std::size_t>(0.005 * rate);
    const auto e = run(*delay, 6 * d, [&](std::size_t n) {
        return n < burst ? 0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(n) / rate) : 0.0;
    });
    std::vector<double> peaks;
    for (std::size_t k = 1; k <= 5; ++k)
        peaks.push_back(peakIn(e.left, k * d - 10, k * d + burst + 10));
    EXPECT_NEAR(peaks[0], 0.5, 1e-3);
    // First repeat: the echo is as loud as the input envelope, so the steady gain sqrt(0.3) applies.
    EXPECT_NEAR(peaks[1] / peaks[0], std::sqrt(0.3), 0.03);
    // Then the echoes fall ever further below the slowly releasing input envelope.
    for (std::size_t k = 2; k < peaks.size(); ++k)
        EXPECT_LT(peaks[k] / peaks[k - 1], peaks[k - 1] / peaks[k - 2] - 0.01) << k;
}

TEST_P(TapeDelayAtRate, PingPongAlternatesLeftFirstAndFeedsTheMonoSum)
{
    const double g = 0.6;
    const double tL = 0.03;
    const double tR = 0.05;
    TapeDelay::Settings s = cleanSettings(tL, g);
    s.timeRight = tR;
    s.pingPong = 1;
    const auto dL = static_cast<std::size_t>(std::lround(tL * rate));
    const auto dR = static_cast<std::size_t>(std::lround(tR * rate));
    // The impulse goes into the left or the right input only; both cases must give the same
    // echoes.
    for (bool fromRight : {false, true}) {
        auto delay = preparedDelay(rate, 0, s);
        Echoes e {std::vector<double>(3 * (dL + dR) + 10), std::vector<double>(3 * (dL + dR) + 10)};
        for (std::size_t n = 0; n < e.left.size(); ++n) {
            const double x = n == 0 ? 1.0 : 0.0;
            delay->tick(fromRight ? 0.0 : x, fromRight ? x : 0.0, e.left[n], e.right[n]);
        }
        // Only the mono sum (half of the impulse) enters.
        const std::vector<std::size_t> leftAt {dL, 2 * dL + dR, 3 * dL + 2 * dR};
        // At 48 kHz, dL = 1,440 and dR = 2,400: left echoes at 1,440, 5,280 and 9,120, right at
        // 3,840, 7,680 and 11,520.
        const std::vector<std::size_t> rightAt {dL + dR, 2 * dL + 2 * dR, 3 * dL + 3 * dR};
        EXPECT_EQ(nonZeroAt(e.left), leftAt);
        EXPECT_EQ(nonZeroAt(e.right), rightAt);
        EXPECT_NEAR(e.left[leftAt[0]], 0.5, 1e-7);
        EXPECT_NEAR(e.right[rightAt[0]], 0.5, 1e-7);
        // The first right echo keeps the first left echo's 0.5, while each later echo on a side is
        // g² = 0.36 below the one before.
        EXPECT_NEAR(e.left[leftAt[1]], 0.5 * g * g, 1e-7);
        EXPECT_NEAR(e.right[rightAt[1]], 0.5 * g * g, 1e-7);
        EXPECT_NEAR(e.left[leftAt[2]], 0.5 * g * g * g * g, 1e-7);
    }
}

TEST_P(TapeDelayAtRate, WobbleSwingsLevelAndDelayInProportion)
{
    for (double wobble : {1.0, 2.0}) {
        TapeDelay::Settings s = cleanSettings(0.02, 0.0);
        s.wobble = wobble;
        const auto n = static_cast<std::size_t>(rate / 2);
        const auto d = static_cast<std::size_t>(std::lround(0.02 * rate));

        // Constant input: every read gives 1, so the echo is the level factor itself.
        auto steady = preparedDelay(rate, 0, s);
        // With constant input the line holds 1 everywhere, so the output is only the wobble's
        // level factor.
        const auto level = run(*steady, n, [](std::size_t) { return 1.0; });
        // A sawtooth: Catmull-Rom is exact on its straight parts, so the echo shows the read shift.
        auto saw = preparedDelay(rate, 0, s);
        const auto ramp = run(*saw, n, [](std::size_t i) { return static_cast<double>(i % 4096) - 2048.0; });

        double hi = 0.0, lo = 10.0, shift = 0.0;
        // Starts one sawtooth period after the first echo, so the line holds the ramp everywhere
        // the read can reach.
        for (std::size_t i = d + 4096; i < n; ++i) {
            hi = std::max(hi, level.left[i]);
            lo = std::min(lo, level.left[i]);
            const double unmodulated = static_cast<double>((i - d) % 4096) - 2048.0;
            if (std::fabs(unmodulated) > 2040.0)
                continue; // around the saw's jump
            // Dividing by the level factor from the constant run removes the level swing, leaving
            // only the read position's offset.
            shift = std::max(shift, std::fabs(unmodulated - ramp.left[i] / level.left[i]));
        }
        EXPECT_NEAR(toDb(hi), 0.52 * wobble, 0.002);
        EXPECT_NEAR(toDb(lo), -0.52 * wobble, 0.002);
        // A 19 Hz swing that moves the pitch by at most 1.1 cents per unit of wobble.
        const double swing = (std::pow(2.0, 1.1 / 1200.0) - 1.0) * rate / (2.0 * kPi * 19.0) * wobble;
        EXPECT_NEAR(shift, swing, 0.01 * swing);
    }
}

TEST_P(TapeDelayAtRate, CutFiltersFollowTheirSwitchesAndSlopes)
{
    struct Case {
        double lowCut, highCut;
        TapeDelay::Slope slope;
        bool highPassOn;
        int sections;
    };
    // A 20 Hz low cut and a 19.9 kHz, 0 or NaN high cut count as off; 6 and 12 dB use one low-pass
    // section, 24 dB two.
    const Case cases[] = {
        {20.0, 19900.0, TapeDelay::Slope::Slope12dB, false, 0},
        {20.5, 0.0, TapeDelay::Slope::Slope12dB, true, 0},
        {200.0, 1000.0, TapeDelay::Slope::Slope6dB, true, 1},
        {200.0, 1000.0, TapeDelay::Slope::Slope12dB, true, 1},
        {200.0, 1000.0, TapeDelay::Slope::Slope24dB, true, 2},
        {200.0, kNaN, TapeDelay::Slope::Slope24dB, true, 0},
    };
    for (const Case& c : cases) {
        TapeDelay::Settings s = cleanSettings(0.1, 0.3);
        s.lowCut = c.lowCut;
        s.highCut = c.highCut;
        s.slope = c.slope;
        auto delay = preparedDelay(rate, 31, s);
        const TapeDelay::Line& line = delay->left;
        EXPECT_EQ(line.highPassOn, c.highPassOn) << c.lowCut;
        EXPECT_EQ(line.lowPassSections, c.sections) << c.highCut;
        if (c.highPassOn) {
            // -3.0103 dB is the half-power point, 10·log10(0.5).
            EXPECT_NEAR(toDb(magnitudeAt(line.highPass, c.lowCut, rate)), -3.0103, 0.001);
        }
        if (c.sections == 0)
            continue;
        double atCut = 1.0, twoOctaves = 1.0;
        for (int k = 0; k < c.sections; ++k) {
            const auto& lp = k == 0 ? line.lowPass1 : line.lowPass2;
            atCut *= magnitudeAt(lp, c.highCut, rate);
            // The gain from 2 to 8 times the cut spans two octaves, so 6, 12 and 24 dB per octave
            // give -12, -24 and -48 dB.
            twoOctaves *= magnitudeAt(lp, 8.0 * c.highCut, rate) / magnitudeAt(lp, 2.0 * c.highCut, rate);
        }
        EXPECT_NEAR(toDb(atCut), -3.0103, 0.001);
        // 6, 12 or 24 dB per octave above the cut (a little steeper toward the Nyquist).
        const double expected = c.slope == TapeDelay::Slope::Slope6dB ? -12.0 : c.slope == TapeDelay::Slope::Slope12dB ? -24.0 : -48.0;
        EXPECT_LT(toDb(twoOctaves), expected + 2.0);
        EXPECT_GT(toDb(twoOctaves), expected - 8.0);
    }
}

TEST_P(TapeDelayAtRate, TapeBandwidthLowPass)
{
    TapeDelay::Settings s = cleanSettings(0.1, 0.3);
    s.bandwidth = 16000.0;
    auto delay = preparedDelay(rate, 31, s);
    ASSERT_TRUE(delay->left.bandwidthOn);
    const auto& bw = delay->left.bandwidthFilter;
    // 100 Hz must pass within 0.01 dB.
    EXPECT_NEAR(toDb(magnitudeAt(bw, 100.0, rate)), 0.0, 0.01);
    if (rate == 48000.0) {
        // The warping is matched at 8 kHz, which puts the -3 dB point near 13.1 kHz.
        EXPECT_NEAR(toDb(magnitudeAt(bw, 13100.0, rate)), -3.0, 0.1);
    }
    // An infinite bandwidth switches the filter off.
    s.bandwidth = kInf;
    delay->set(s);
    EXPECT_FALSE(delay->left.bandwidthOn);
}

TEST(TapeDelay, FiltersAreRedesignedOnlyWhenACutChangesOrAfterPrepare)
{
    auto delay = std::make_unique<TapeDelay>();
    delay->prepare(48000.0);
    TapeDelay::Settings s = cleanSettings(0.1, 0.3);
    s.lowCut = 300.0;
    delay->set(s);
    const double designed = delay->left.highPass.b0;
    // An impossible coefficient marks the current design: it survives unless set designs the
    // filters again.
    delay->left.highPass.b0 = 0.25; // marks the design
    s.timeLeft = 0.2;
    delay->set(s);
    EXPECT_EQ(delay->left.highPass.b0, 0.25);
    delay->reset();
    delay->set(s);
    // reset clears the signal but keeps the design; only a fresh prepare makes the next set
    // redesign it.
    EXPECT_EQ(delay->left.highPass.b0, 0.25);
    delay->prepare(48000.0);
    delay->set(s);
    EXPECT_EQ(delay->left.highPass.b0, designed);
}

TEST(TapeDelay, LaterSettingsGlideWithTheNewDelayAsTimeConstant)
{
    auto delay = preparedDelay(48000.0, 31, cleanSettings(0.1, 0.3));
    EXPECT_EQ(delay->left.delay, 4800.0);
    delay->set(cleanSettings(0.2, 0.6));
    // After the first set, set only moves the targets; the delay and feedback move at the next
    // tick.
    EXPECT_EQ(delay->left.delay, 4800.0);
    EXPECT_EQ(delay->feedback, 0.3);
    double l = 0.0, r = 0.0;
    delay->tick(0.0, 0.0, l, r);
    // The new delay of 9,600 samples is the time constant: the first tick moves 4,800 × (1 -
    // e^(-1/9,600)) ≈ 0.5 samples toward it.
    EXPECT_DOUBLE_EQ(delay->left.delay, 4800.0 + 4800.0 * (1.0 - std::exp(-1.0 / 9600.0)));
    // Feedback moves toward 0.6 with a 960-sample time constant.
    EXPECT_DOUBLE_EQ(delay->feedback, 0.3 + 0.3 * (1.0 - std::exp(-1.0 / 960.0)));
}

TEST_P(TapeDelayAtRate, ResetSilencesAtOnce)
{
    auto delay = preparedDelay(rate, 31, cleanSettings(0.01, 0.8));
    Noise noise;
    run(*delay, static_cast<std::size_t>(rate / 10), [&](std::size_t) { return noise.next(); });
    delay->reset();
    delay->set(cleanSettings(0.01, 0.8));
    // 0.1 s of noise at feedback 0.8 is in the line before reset, and nothing of it may come back.
    const auto e = run(*delay, static_cast<std::size_t>(rate / 10), [](std::size_t) { return 0.0; });
    EXPECT_TRUE(nonZeroAt(e.left).empty());
    EXPECT_TRUE(nonZeroAt(e.right).empty());
}

TEST_P(TapeDelayAtRate, BrokenInputSamplesAreSkippedAndTheEchoesGoOn)
{
    // Beyond float range counts as broken too (a float line would hold infinity); the medium
    // character only meets non-finite ones, as a huge finite input rightly raises its envelope.
    for (auto character : {TapeDelay::kPlain, TapeDelay::kMedium}) {
        const bool plain = character.envelopeDepth == 0.0;
        // Five bad samples from sample 100, then 0.5 at sample 105, which must keep echoing.
        const double bad[] = {kNaN, kInf, -kInf, plain ? 1e300 : kNaN, plain ? -1e39 : -kInf};
        for (std::uint32_t pingPong : {0u, 1u}) {
            TapeDelay::Settings s = cleanSettings(0.05, 0.5);
            s.character = character;
            s.pingPong = pingPong;
            s.wobble = 1.0;
            s.lowCut = 100.0;
            s.highCut = 5000.0;
            auto delay = preparedDelay(rate, 31, s);
            const auto d = static_cast<std::size_t>(std::lround(0.05 * rate));
            const std::size_t at = 100;
            const auto e = run(*delay, 6 * d, [&](std::size_t n) {
                if (n >= at && n < at + 5)
                    return bad[n - at];
                return n == at + 5 ? 0.5 : 0.0;
            });
            for (std::size_t n = 0; n < e.left.size(); ++n) {
                // No broken value may reach the output on either side, through any filter, wobble
                // or feedback.
                ASSERT_TRUE(std::isfinite(e.left[n]) && std::isfinite(e.right[n])) << n;
            }
            // The good sample keeps echoing, repeat after repeat (on alternate sides in ping-pong).
            for (std::size_t k = 2; k <= 4; ++k) {
                const double echo = std::max(peakIn(e.left, k * d, (k + 1) * d), peakIn(e.right, k * d, (k + 1) * d));
                EXPECT_GT(echo, 1e-3) << "repeat window " << k << ", ping-pong " << pingPong;
            }
        }
    }
}

TEST_P(TapeDelayAtRate, SilenceGivesExactZeros)
{
    TapeDelay::Settings s;
    s.character = TapeDelay::kMedium;
    s.wobble = 1.0;
    s.bandwidth = 16000.0;
    s.lowCut = 200.0;
    s.highCut = 3000.0;
    auto delay = preparedDelay(rate, 31, s);
    // Medium character, wobble and every filter on, and a full second of zero input must still
    // give exact zeros.
    const auto e = run(*delay, static_cast<std::size_t>(rate), [](std::size_t) { return 0.0; });
    EXPECT_TRUE(nonZeroAt(e.left).empty());
    EXPECT_TRUE(nonZeroAt(e.right).empty());
}

TEST(TapeDelay, NonFiniteWobbleAndFeedbackFallBackToZero)
{
    TapeDelay::Settings s = cleanSettings(0.1, kInf);
    s.wobble = kNaN;
    auto delay = preparedDelay(48000.0, 31, s);
    // Non-finite settings passed to the first set land at 0 at once.
    EXPECT_EQ(delay->feedback, 0.0);
    EXPECT_EQ(delay->wobble, 0.0);
    s.wobble = 5.0;
    s.feedback = 0.4;
    delay->set(s);
    // Wobble is held at 2; the later set only changes targets.
    EXPECT_EQ(delay->wobbleTarget, 2.0);
    EXPECT_EQ(delay->feedbackTarget, 0.4);
}

INSTANTIATE_TEST_SUITE_P(Rates, TapeDelayAtRate, ::testing::ValuesIn(kRates));

TEST(TapeDelay, LinesOnlyGrowAndAreWipedByPrepare)
{
    auto delay = std::make_unique<TapeDelay>();
    delay->prepare(44100.0);
    EXPECT_EQ(delay->capacity, 1161608u);
    EXPECT_EQ(delay->left.buffer.size(), 1161608u);
    // Keeps the buffer's address to show that a later prepare at a higher rate reuses the same
    // storage.
    const float* storage = delay->left.buffer.data();
    delay->set(cleanSettings(0.01, 0.5));
    double l, r;
    for (int n = 0; n < 2000; ++n)
        delay->tick(0.5, 0.5, l, r);
    delay->prepare(192000.0);
    EXPECT_EQ(delay->left.buffer.data(), storage);
    // prepare clears the line of the signal written at 44.1 kHz.
    for (float v : delay->left.buffer)
        ASSERT_EQ(v, 0.0f);
    delay->prepare(384000.0);
    EXPECT_EQ(delay->capacity, 2323208u);
    EXPECT_EQ(delay->right.buffer.size(), 2323208u);
    // A sample rate of 0 counts as 48 kHz, and the lines stay at their larger size.
    delay->prepare(0.0); // counts as 48 kHz and keeps the larger lines
    EXPECT_EQ(delay->sampleRate, 48000.0);
    EXPECT_EQ(delay->capacity, 2323208u);
}
