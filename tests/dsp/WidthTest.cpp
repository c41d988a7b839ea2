/*
 * Tests the Width stereo processor: neutral and full narrowing, the gain glides, targets for mono
 * and stereo sources, the Auto mode's mono detector, diffuser lengths and filters, and the
 * setters' sanitising and clearing. preparedWidth sets amount and mode before prepare. frame
 * pushes one frame through process in place, and feed repeats frame with values from a source.
 * Most tests run at each rate in kRates with a fresh noise generator per test.
 */
#include "SignalHelpers.h"
#include "Width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using velmorandi::dsp::Width;
using namespace dsptest;

namespace {

// Tests read sideGain and synthAmount right after this and expect them already at their targets.
std::unique_ptr<Width> preparedWidth(double rate, float amount, Width::Mode mode)
{
    auto w = std::make_unique<Width>();
    w->setAmount(amount);
    w->setMode(mode);
    w->prepare(rate);
    return w;
}

// One frame through the processor, as the plug-in calls it.
void frame(Width& w, double& l, double& r)
{
    // The same two pointers serve as input and output, so the frame is processed in place.
    double* io[2] = {&l, &r};
    w.process<double>(io, io, 1);
}

// Feeds frames until the detector's verdict changes or count frames have run; returns the frames run.
template <typename Source>
std::int64_t feed(Width& w, std::int64_t count, Source source)
{
    // Runs exactly count frames, whatever the detector does, and returns count.
    for (std::int64_t i = 0; i < count; ++i) {
        double l, r;
        source(l, r);
        frame(w, l, r);
    }
    return count;
}

} // namespace

class WidthAtRate : public ::testing::TestWithParam<double> {
protected:
    double rate = GetParam();
    Noise noise;
};

TEST_P(WidthAtRate, NeutralAmountPassesTheInputUnchanged)
{
    for (auto mode : {Width::Mode::Auto, Width::Mode::Stereo}) {
        auto w = preparedWidth(rate, 0.0f, mode);
        for (int i = 0; i < 20000; ++i) {
            const double inL = noise.next(), inR = noise.next();
            double l = inL, r = inR;
            frame(*w, l, r);
            ASSERT_EQ(l, inL);
            ASSERT_EQ(r, inR);
        }
    }
}

TEST_P(WidthAtRate, FullNarrowingGivesIdenticalChannels)
{
    auto w = preparedWidth(rate, -1.0f, Width::Mode::Stereo);
    // Amount -1 removes the side completely.
    EXPECT_EQ(w->sideGain, 0.0f);
    for (int i = 0; i < 20000; ++i) {
        const double inL = noise.next(), inR = noise.next();
        double l = inL, r = inR;
        frame(*w, l, r);
        // L - S and R + S: the same mid up to the rounding of S.
        ASSERT_NEAR(l, r, 1e-15);
        // The output equals the mid, (inL + inR)/2.
        ASSERT_NEAR(l, 0.5 * (inL + inR), 1e-15);
    }
}

TEST_P(WidthAtRate, GainsGlideWithFiftyMillisecondsAndLandExactlyOnTheirTargets)
{
    auto w = preparedWidth(rate, 1.0f, Width::Mode::Stereo);
    EXPECT_EQ(w->sideGain, 2.0f);
    EXPECT_EQ(w->synthAmount, 0.375f);
    w->setAmount(0.0f);
    // At 48 kHz tau is 2400 frames. After tau frames 1/e of each glide remains: sideGain ≈ 1.368
    // and synthAmount ≈ 0.138.
    const auto tau = static_cast<std::int64_t>(std::lround(0.05 * rate));
    double l = 0.3, r = -0.2;
    for (std::int64_t i = 0; i < tau; ++i) {
        l = 0.3, r = -0.2;
        frame(*w, l, r);
    }
    EXPECT_NEAR(w->sideGain - 1.0f, std::exp(-1.0), 0.01);
    EXPECT_NEAR(w->synthAmount / 0.375f, std::exp(-1.0), 0.01);
    // A single-precision glide would stall near 1.000143; it must become exactly neutral.
    std::int64_t frames = tau;
    // Allows up to two seconds to reach the targets exactly.
    while ((w->sideGain != 1.0f || w->synthAmount != 0.0f) && frames < static_cast<std::int64_t>(2 * rate)) {
        l = 0.3, r = -0.2;
        frame(*w, l, r);
        ++frames;
    }
    EXPECT_EQ(w->sideGain, 1.0f);
    EXPECT_EQ(w->synthAmount, 0.0f);
    l = 0.3, r = -0.2;
    frame(*w, l, r);
    // Once neutral, the frame passes through with its exact bits.
    EXPECT_EQ(l, 0.3);
    EXPECT_EQ(r, -0.2);
}

TEST_P(WidthAtRate, WideningTargetsDependOnTheSource)
{
    // Stereo doubles the side and synthesises 0.375.
    auto stereo = preparedWidth(rate, 1.0f, Width::Mode::Stereo);
    EXPECT_EQ(stereo->sideGain, 2.0f);
    EXPECT_EQ(stereo->synthAmount, 0.375f);
    // Mono keeps the side gain at 1 and synthesises 0.75.
    auto mono = preparedWidth(rate, 1.0f, Width::Mode::Mono);
    EXPECT_EQ(mono->sideGain, 1.0f);
    EXPECT_EQ(mono->synthAmount, 0.75f);
    // A mono source gains an artificial side without touching the mid.
    double sideEnergy = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double x = noise.next();
        double l = x, r = x;
        frame(*mono, l, r);
        // The mid stays the input while the side is added.
        ASSERT_NEAR(0.5 * (l + r), x, 1e-12);
        // The side is (l - r)/2, so its energy is a quarter of (l - r)².
        sideEnergy += 0.25 * (l - r) * (l - r);
    }
    EXPECT_GT(sideEnergy, 100.0);
}

TEST_P(WidthAtRate, SilenceGivesExactZerosWhileWidening)
{
    auto w = preparedWidth(rate, 1.0f, Width::Mode::Mono);
    for (int i = 0; i < 20000; ++i) {
        double l = 0.0, r = 0.0;
        frame(*w, l, r);
        ASSERT_EQ(l, 0.0);
        ASSERT_EQ(r, 0.0);
    }
}

TEST_P(WidthAtRate, IdenticalChannelsAreJudgedMonoAfterHalfASecond)
{
    auto w = preparedWidth(rate, 0.0f, Width::Mode::Auto);
    // At 48 kHz half is 24000. The verdict must still be Undecided one frame short and Mono on
    // that frame.
    const std::int64_t half = std::lround(0.5 * rate);
    auto same = [this](double& l, double& r) { l = r = 0.5 * noise.next(); };
    feed(*w, half - 1, same);
    EXPECT_EQ(w->verdict, Width::Verdict::Undecided);
    EXPECT_FALSE(w->sourceIsMono());
    feed(*w, 1, same);
    EXPECT_EQ(w->verdict, Width::Verdict::Mono);
    EXPECT_TRUE(w->sourceIsMono());
}

TEST_P(WidthAtRate, IndependentChannelsAreJudgedStereo)
{
    auto w = preparedWidth(rate, 0.0f, Width::Mode::Auto);
    feed(*w, std::lround(0.5 * rate), [this](double& l, double& r) {
        l = 0.5 * noise.next();
        r = 0.5 * noise.next();
    });
    EXPECT_EQ(w->verdict, Width::Verdict::Stereo);
    EXPECT_FALSE(w->sourceIsMono());
}

TEST_P(WidthAtRate, AmbiguousSideFallsBackOnTheVerdictBeforeTheSilence)
{
    const std::int64_t half = std::lround(0.5 * rate);
    // The side sits 25 dB below the mid.
    const double sideScale = std::pow(10.0, -25.0 / 20.0);
    auto ambiguous = [&](double& l, double& r) {
        const double m = 0.5 * noise.next();
        const double s = sideScale * 0.5 * noise.next();
        l = m + s;
        r = m - s;
    };
    auto silence = [](double& l, double& r) { l = r = 0.0; };

    auto fresh = preparedWidth(rate, 0.0f, Width::Mode::Auto);
    // Heard fresh, this mix is judged Stereo.
    feed(*fresh, half, ambiguous);
    EXPECT_EQ(fresh->verdict, Width::Verdict::Stereo);

    auto w = preparedWidth(rate, 0.0f, Width::Mode::Auto);
    feed(*w, half, [this](double& l, double& r) { l = r = 0.5 * noise.next(); });
    ASSERT_EQ(w->verdict, Width::Verdict::Mono);
    // Two seconds of silence set listening again, yet the earlier Mono verdict stays in force.
    feed(*w, std::lround(2.0 * rate), silence);
    EXPECT_TRUE(w->listening);
    EXPECT_EQ(w->verdict, Width::Verdict::Mono); // still in force while listening again
    // The same ambiguous mix now keeps Mono, and listening ends.
    feed(*w, half, ambiguous);
    EXPECT_EQ(w->verdict, Width::Verdict::Mono);
    EXPECT_FALSE(w->listening);
}

TEST_P(WidthAtRate, SilenceAloneNeverDecides)
{
    auto w = preparedWidth(rate, 0.0f, Width::Mode::Auto);
    feed(*w, std::lround(3.0 * rate), [](double& l, double& r) { l = r = 0.0; });
    EXPECT_EQ(w->verdict, Width::Verdict::Undecided);
}

TEST_P(WidthAtRate, KnownMonoSkipsTheDetector)
{
    auto w = preparedWidth(rate, 0.0f, Width::Mode::Auto);
    // Set directly, it makes sourceIsMono true while the detector stays Undecided.
    w->knownMono = true;
    EXPECT_TRUE(w->sourceIsMono());
    feed(*w, std::lround(0.5 * rate), [this](double& l, double& r) {
        l = noise.next();
        r = noise.next();
    });
    EXPECT_EQ(w->verdict, Width::Verdict::Undecided);
}

INSTANTIATE_TEST_SUITE_P(Rates, WidthAtRate, ::testing::ValuesIn(kRates));

TEST(Width, DiffuserLengthsAndFiltersFollowTheRate)
{
    struct Case {
        double rate;
        std::array<std::uint64_t, 4> delays;
    };
    // The lengths scale with the rate and are rounded, e.g. 53 × 8000/48000 = 8.83 → 9. At 400 kHz
    // the largest (1091.7) is held at 1023, and a zero or negative rate falls back to the 48 kHz
    // lengths.
    for (const Case& c : {Case {48000.0, {23, 53, 89, 131}}, Case {8000.0, {4, 9, 15, 22}},
                          Case {400000.0, {192, 442, 742, 1023}}, Case {0.0, {23, 53, 89, 131}},
                          Case {-5.0, {23, 53, 89, 131}}}) {
        Width w;
        w.prepare(c.rate);
        EXPECT_EQ(w.delays, c.delays) << c.rate;
    }
    Width low;
    low.prepare(200.0);
    // sqrt(0.5) is the -3 dB corner: 0.49 × rate at 200 Hz and 120 Hz at 48 kHz.
    EXPECT_NEAR(magnitudeAt(low.highPass, 0.49 * 200.0, 200.0), std::sqrt(0.5), 1e-9);
    Width normal;
    normal.prepare(48000.0);
    EXPECT_NEAR(magnitudeAt(normal.highPass, 120.0, 48000.0), std::sqrt(0.5), 1e-9);
    for (const auto& ap : normal.allpasses)
        EXPECT_NEAR(magnitudeAt(ap, 1234.0, 48000.0), 1.0, 1e-9);
}

TEST(Width, AmountIsSanitised)
{
    Width w;
    // A non-finite amount becomes 0, and finite amounts are clamped to [-1, 1].
    w.setAmount(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(w.amount, 0.0f);
    w.setAmount(std::numeric_limits<float>::infinity());
    EXPECT_EQ(w.amount, 0.0f);
    w.setAmount(1.5f);
    EXPECT_EQ(w.amount, 1.0f);
    w.setAmount(-3.0f);
    EXPECT_EQ(w.amount, -1.0f);
}

TEST(Width, ModeAndStyleChangesClearOnlyWhenTheyChange)
{
    Width w;
    w.prepare(48000.0);
    w.setMode(Width::Mode::Auto);
    w.verdict = Width::Verdict::Mono;
    // Setting the same mode keeps a verdict; a different mode clears it.
    w.setMode(Width::Mode::Auto);
    EXPECT_EQ(w.verdict, Width::Verdict::Mono);
    w.setMode(Width::Mode::Stereo);
    EXPECT_EQ(w.verdict, Width::Verdict::Undecided);

    w.setAmount(1.0f);
    Noise noise;
    // 500 frames of independent noise at amount 1 turn decorrelating on.
    for (int i = 0; i < 500; ++i) {
        double l = noise.next(), r = noise.next();
        frame(w, l, r);
    }
    ASSERT_TRUE(w.decorrelating);
    // Setting the style already in use keeps it on.
    w.setStyle(Width::Style::DelayDiffuser);
    EXPECT_TRUE(w.decorrelating);
    w.setStyle(Width::Style::AllpassChain);
    // Switching style turns decorrelating off and rewinds writePos.
    EXPECT_FALSE(w.decorrelating);
    EXPECT_EQ(w.writePos, 0u);
    // The allpass chain widens as well.
    double diff = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const double x = noise.next();
        // Identical channels must still come out different under the allpass chain.
        double l = x, r = x;
        frame(w, l, r);
        diff += std::fabs(l - r);
    }
    EXPECT_GT(diff, 1.0);
}
