/*
 * Tests the Tape stage's parts and the whole stage at every rate in kRates. The first tests cover
 * the clipper and its tabulated antiderivative, the halfband taps, the section designer, the drive
 * glide and clearing of the rings. TapeAtRate feeds prepared stages with sines, silence,
 * non-finite values and overflowing samples. It checks small-signal gain, the effect of drive,
 * antiderivative mode and recovery. Helpers build a prepared stage, run a sine through tick, and
 * measure one frequency's amplitude.
 */
#include "SignalHelpers.h"
#include "Tape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using orvantadelay::dsp::Tape;
using orvantadelay::dsp::TapeSection;
using namespace dsptest;

namespace {

// Amplitude of the f Hz component of y over [from, from + rate) (a whole number of cycles).
double amplitudeOf(const std::vector<double>& y, std::size_t from, double f, double rate)
{
    // Correlates y with a sine and a cosine at f. Over whole cycles the cross terms cancel, so for
    // y = A·sin the s sum is A·n/2 and the result is A. y must hold from + rate samples.
    double s = 0.0, c = 0.0;
    const auto n = static_cast<std::size_t>(rate);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * kPi * f * static_cast<double>(i + from) / rate;
        s += y[i + from] * std::sin(phase);
        c += y[i + from] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(n);
}

// The sine starts at phase 0 at sample 0, and each sample goes through tick in order.
std::vector<double> runSine(Tape& tape, double amplitude, double f, double rate, std::size_t samples)
{
    std::vector<double> y(samples);
    for (std::size_t i = 0; i < samples; ++i)
        y[i] = tape.tick(amplitude * std::sin(2.0 * kPi * f * static_cast<double>(i) / rate));
    return y;
}

// prepare comes first. The drive set here is the stage's first drive, so it is in force from
// sample 0 rather than gliding in.
Tape preparedTape(double rate, Tape::Mode mode, double drive = 1.0)
{
    Tape tape;
    tape.prepare(rate);
    tape.setMode(mode);
    tape.setDrive(drive);
    return tape;
}

} // namespace

TEST(TapeClipper, ShapeAndAntiderivative)
{
    EXPECT_EQ(Tape::clip(0.0), 0.0);
    // clip(64) is reused in the integral check below.
    EXPECT_DOUBLE_EQ(Tape::clip(64.0), 0.40999997901571605);
    for (double x : {1e-3, 0.1, 0.41, 2.0, 30.0}) {
        EXPECT_EQ(Tape::clip(-x), -Tape::clip(x));
        EXPECT_LT(std::fabs(Tape::clip(x)), 0.41);
        // clip is odd and its integral even, for each x tried.
        EXPECT_EQ(Tape::integral(-x), Tape::integral(x));
        // The table is the clipper's antiderivative: its slope is the clipper.
        const double h = 1e-4;
        // A central difference with h = 1e-4 must recover clip(x) to 1e-7.
        EXPECT_NEAR((Tape::integral(x + h) - Tape::integral(x - h)) / (2 * h), Tape::clip(x), 1e-7) << x;
    }
    const std::vector<double>& table = Tape::antiderivativeTable();
    ASSERT_EQ(table.size(), 16386u);
    // Past the table, integral continues in a straight line from table[16384] with slope clip(64).
    // 100 - 64 = 36 gives the factor.
    EXPECT_DOUBLE_EQ(Tape::integral(100.0), table[16384] + 36.0 * 0.40999997901571605);
    // Near zero clip(x) is about x, so the integral is about x²/2: 5e-5 at 0.01.
    EXPECT_NEAR(Tape::integral(0.01), 0.5 * 0.01 * 0.01, 1e-9);
    // NaN and -infinity give 0 rather than propagating.
    EXPECT_EQ(Tape::integral(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(Tape::integral(-std::numeric_limits<double>::infinity()), 0.0);
}

TEST(TapeClipper, ShortcutForTinyValuesMatchesTheFormula)
{
    // EXPECT_EQ, not a tolerance: over this range the shortcut must give exactly the formula's
    // bits.
    for (double x = 1e-12; x < 2e-6; x *= 1.37) {
        const double formula = x / std::pow(1.0 + std::pow(x / 0.41, 3.1), 0.3225806451612903);
        EXPECT_EQ(Tape::clip(x), formula) << x;
    }
}

TEST(TapeHalfband, KaiserHalfbandShape)
{
    const auto& taps = Tape::halfband();
    double sum = 0.0;
    // Taps are indexed n + 31, so there are 63 of them with the centre at index 31.
    for (int n = -31; n <= 31; ++n) {
        const double t = taps[static_cast<std::size_t>(n + 31)];
        sum += t;
        EXPECT_DOUBLE_EQ(t, taps[static_cast<std::size_t>(31 - n)]);
        // In a halfband filter every even offset other than the centre is zero.
        if (n != 0 && n % 2 == 0) {
            EXPECT_LT(std::fabs(t), 1e-16);
        }
    }
    EXPECT_EQ(taps[31], 0.5);
    // Taps summing to 1 give unity gain at DC.
    EXPECT_NEAR(sum, 1.0, 1e-7);
}

// The oversampler adds the two values that share a tap before multiplying: exact only if the
// taps mirror each other to the bit.
TEST(TapeHalfband, TapsMirrorToTheBit)
{
    const auto& taps = Tape::halfband();
    for (std::size_t n = 0; n < taps.size(); ++n)
        EXPECT_EQ(taps[n], taps[taps.size() - 1 - n]) << n;
}

TEST(TapeDesign, CookbookSectionsHitTheirGains)
{
    const double rate = 48000.0;
    std::array<velmorandi::dsp::Biquad, 3> b;
    const std::array<TapeSection, 3> sections {{
        {TapeSection::Type::Peak, 1000.0, 0.7, 6.0},
        {TapeSection::Type::HighShelf, 2000.0, 0.707, -9.0},
        {TapeSection::Type::HighPass, 100.0, 0.906503, 0.0},
    }};
    Tape::design(sections, b, rate);
    EXPECT_NEAR(toDb(magnitudeAt(b[0], 1000.0, rate)), 6.0, 1e-9);
    EXPECT_NEAR(toDb(magnitudeAt(b[0], 20.0, rate)), 0.0, 0.01);
    EXPECT_NEAR(toDb(magnitudeAt(b[1], 20000.0, rate)), -9.0, 0.05);
    EXPECT_NEAR(toDb(magnitudeAt(b[1], 20.0, rate)), 0.0, 0.01);
    // At its corner a cookbook high-pass has magnitude equal to its Q, here 0.906503.
    EXPECT_NEAR(magnitudeAt(b[2], 100.0, rate), 0.906503, 1e-9);
    EXPECT_NEAR(magnitudeAt(b[2], 1.0, rate), 0.0, 1e-3);
}

TEST(TapeDesign, FrequenciesAboveTheLimitAreDesignedAtFortyNinePercentOfTheRate)
{
    Tape tape;
    tape.prepare(16000.0);
    std::array<velmorandi::dsp::Biquad, 1> expected;
    // 0.49 × 16000 = 7840 Hz. A prepared stage's second pre-clipper section must equal this shelf,
    // checked through b0 and a2.
    const std::array<TapeSection, 1> shelf {{{TapeSection::Type::HighShelf, 7840.0, 0.397066, 8.282617}}};
    Tape::design(shelf, expected, 16000.0);
    EXPECT_EQ(tape.before[1].b0, expected[0].b0);
    EXPECT_EQ(tape.before[1].a2, expected[0].a2);
}

TEST(TapeDrive, FirstDriveJumpsLaterOnesGlide)
{
    Tape tape;
    tape.prepare(48000.0);
    // The first drive after prepare takes effect at once.
    tape.setDrive(2.0);
    EXPECT_EQ(tape.drive, 2.0);
    // Later drives only set a target.
    tape.setDrive(4.0);
    EXPECT_EQ(tape.drive, 2.0);
    tape.tick(0.0);
    // 0.02 × 48000 = 960 samples, so one tick closes the fraction 1 - exp(-1/960) of the 2.0 gap.
    EXPECT_DOUBLE_EQ(tape.drive, 2.0 + 2.0 * (1.0 - std::exp(-1.0 / (0.02 * 48000.0))));
    tape.reset();
    // After reset, the next drive again jumps.
    tape.setDrive(0.5);
    EXPECT_EQ(tape.drive, 0.5);
}

TEST(TapeDrive, NonFiniteDriveFallsBackToUnity)
{
    Tape tape;
    tape.prepare(48000.0);
    // A NaN first drive becomes 1.0 at once; an infinite later drive becomes a target of 1.0.
    tape.setDrive(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(tape.drive, 1.0);
    tape.setDrive(std::numeric_limits<double>::infinity());
    EXPECT_EQ(tape.driveTarget, 1.0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(std::isfinite(tape.tick(0.5 * std::sin(i * 0.1))));
}

TEST(TapeMode, OnlyAChangeClearsTheRings)
{
    Tape tape;
    tape.prepare(48000.0);
    tape.setMode(Tape::Mode::Oversampled);
    for (int i = 0; i < 40; ++i)
        tape.tick(0.3);
    const auto ring = tape.upRing;
    const auto upIndex = tape.upIndex;
    // Setting the mode already in use keeps the ring contents.
    tape.setMode(Tape::Mode::Oversampled);
    EXPECT_EQ(tape.upRing, ring);
    tape.setMode(Tape::Mode::Direct);
    // A real change zeroes both rings but keeps upIndex.
    EXPECT_EQ(tape.upIndex, upIndex);
    for (double v : tape.upRing)
        EXPECT_EQ(v, 0.0);
    for (double v : tape.downRing)
        EXPECT_EQ(v, 0.0);
}

TEST(TapeOversampler, ImpulseComesOutThirtyOneSamplesLaterWithUnityGain)
{
    Tape tape;
    // The stage is unprepared and twice is called directly. The small amplitude keeps the output a
    // scaled impulse response.
    const double a = 1e-5;
    std::vector<double> y(128);
    for (std::size_t n = 0; n < y.size(); ++n)
        y[n] = tape.twice(n == 0 ? a : 0.0);
    double sum = 0.0;
    std::size_t peakAt = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
        sum += y[n];
        if (std::fabs(y[n]) > std::fabs(y[peakAt]))
            peakAt = n;
    }
    EXPECT_EQ(peakAt, Tape::kLatency);
    EXPECT_NEAR(sum / a, 1.0, 1e-6);
    // Symmetry about sample 31 shows linear phase.
    for (std::size_t k = 1; k <= 31; ++k)
        EXPECT_NEAR(y[31 + k], y[31 - k], 1e-12 * a) << k; // linear phase
    // Past sample 62 the impulse has left all 63 taps, so output is exactly zero.
    for (std::size_t n = 63; n < y.size(); ++n)
        EXPECT_EQ(y[n], 0.0);

    Tape steady;
    double out = 0.0;
    for (int n = 0; n < 100; ++n)
        out = steady.twice(a);
    EXPECT_NEAR(out / a, 1.0, 1e-6);
}

class TapeAtRate : public ::testing::TestWithParam<double> {};

TEST_P(TapeAtRate, SilenceGivesExactZerosInEveryMode)
{
    for (auto mode : {Tape::Mode::Direct, Tape::Mode::Antiderivative, Tape::Mode::Oversampled}) {
        Tape tape = preparedTape(GetParam(), mode, 3.0);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(tape.tick(0.0), 0.0);
    }
}

TEST_P(TapeAtRate, SmallSignalGainIsThatOfTheTwoCurves)
{
    const double rate = GetParam();
    for (auto mode : {Tape::Mode::Direct, Tape::Mode::Oversampled}) {
        for (double f : {50.0, 200.0, 1000.0, 4000.0, 12000.0}) {
            Tape tape = preparedTape(rate, mode);
            // Half a second of settling, then exactly one second for amplitudeOf.
            const auto settle = static_cast<std::size_t>(rate / 2);
            const auto y = runSine(tape, 1e-3, f, rate, settle + static_cast<std::size_t>(rate));
            double expected = 1.0;
            for (const auto& b : tape.before)
                expected *= magnitudeAt(b, f, rate);
            for (const auto& b : tape.after)
                expected *= magnitudeAt(b, f, rate);
            // The expected gain is the product of the pre- and post-clipper sections at f. A 1e-3
            // sine keeps the clipper almost linear, and the tolerance is 0.01 dB.
            EXPECT_NEAR(toDb(amplitudeOf(y, settle, f, rate) / 1e-3), toDb(expected), 0.01) << f << " Hz";
        }
    }
}

TEST_P(TapeAtRate, DriveLeavesTheLevelOfQuietSignalsAlone)
{
    const double rate = GetParam();
    const std::size_t n = static_cast<std::size_t>(rate / 4);
    Tape unity = preparedTape(rate, Tape::Mode::Oversampled);
    const auto reference = runSine(unity, 1e-3, 1000.0, rate, n);
    for (double driveDb : {-18.0, 18.0}) {
        Tape driven = preparedTape(rate, Tape::Mode::Oversampled, std::pow(10.0, driveDb / 20.0));
        const auto y = runSine(driven, 1e-3, 1000.0, rate, n);
        // The tolerance is a thousandth of the amplitude, whatever the drive.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(y[i], reference[i], 1e-3 * 1e-3) << driveDb << " dB at " << i;
    }
    // Loud signals, on the other hand, saturate harder with more drive.
    Tape loudUnity = preparedTape(rate, Tape::Mode::Oversampled);
    Tape loudDriven = preparedTape(rate, Tape::Mode::Oversampled, std::pow(10.0, 18.0 / 20.0));
    const auto a = runSine(loudUnity, 0.3, 1000.0, rate, n);
    const auto b = runSine(loudDriven, 0.3, 1000.0, rate, n);
    // Peaks over the second half must differ by more than 5% at a 0.3 amplitude.
    EXPECT_GT(std::fabs(peakIn(a, n / 2, n) - peakIn(b, n / 2, n)), 0.05 * peakIn(a, n / 2, n));
}

TEST_P(TapeAtRate, AntiderivativeModeFollowsTheDirectClipper)
{
    const double rate = GetParam();
    const std::size_t n = static_cast<std::size_t>(rate / 10);
    Tape direct = preparedTape(rate, Tape::Mode::Direct, 4.0);
    Tape adaa = preparedTape(rate, Tape::Mode::Antiderivative, 4.0);
    const auto a = runSine(direct, 0.5, 100.0, rate, n);
    const auto b = runSine(adaa, 0.5, 100.0, rate, n);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR(a[i], b[i], 0.02) << i;
}

TEST_P(TapeAtRate, NonFiniteInputCountsAsSilence)
{
    const double rate = GetParam();
    Tape hit = preparedTape(rate, Tape::Mode::Oversampled);
    Tape clean = preparedTape(rate, Tape::Mode::Oversampled);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 2000; ++i) {
        const double x = 0.2 * std::sin(i * 0.05);
        // Samples 100 to 102 get NaN, +infinity and -infinity; the clean stage gets zeros there.
        const bool broken = i >= 100 && i < 103;
        const double y = hit.tick(broken ? bad[i - 100] : x);
        const double expected = clean.tick(broken ? 0.0 : x);
        // Exact equality at every sample means non-finite input leaves no trace in the state.
        ASSERT_EQ(y, expected) << i;
    }
}

TEST_P(TapeAtRate, OverflowedMemoriesRecoverInsteadOfStayingBroken)
{
    // A finite sample too large for the filters must not leave the stage silent for good.
    const double rate = GetParam();
    for (Tape::Mode mode : {Tape::Mode::Direct, Tape::Mode::Antiderivative, Tape::Mode::Oversampled}) {
        Tape tape = preparedTape(rate, mode);
        for (int i = 0; i < 100; ++i)
            tape.tick(0.2 * std::sin(i * 0.05));
        for (double huge : {1.7e308, -1.7e308, 1.7e308})
            EXPECT_TRUE(std::isfinite(tape.tick(huge)));
        double peak = 0.0;
        for (int i = 0; i < 2000; ++i) {
            const double y = tape.tick(0.2 * std::sin(i * 0.05));
            ASSERT_TRUE(std::isfinite(y)) << i;
            peak = std::max(peak, std::fabs(y));
        }
        // 0.05 is a quarter of the 0.2 input amplitude.
        EXPECT_GT(peak, 0.05) << "the stage passes signal again";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TapeAtRate, ::testing::ValuesIn(kRates));
