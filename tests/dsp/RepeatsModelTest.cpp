/*
 * Checks the repeats model, which measures each echo of a burst at -18 dBFS RMS and reports it as
 * a Repeat with its time, channel, index, level in dB against the burst's energy, and upper and
 * lower band edges. Every fixture test uses one shared model, so a test that repeats an earlier
 * measurement also shows that nothing carries over between calls. The measure helper runs without
 * cancellation; the cancellation test passes a counting poll instead, to see when measure stops
 * and what it has written by then. The static upperHz and lowerHz are compared with the closed
 * forms of the filter chains.
 */
#include "PluginDefaultRequest.h"
#include "RepeatsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using orvantadelay::dsp::Repeat;
using orvantadelay::dsp::RepeatsModel;
using orvantadelay::dsp::TapeDelay;
using Request = RepeatsModel::Request;
using dsptest::pluginDefaultRequest;

namespace {

// Stands for "no upper edge" in upperHz, and starts the running level comparison so that the first
// repeat on each side always passes.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Plain character with every other setting at its default, so that only the times and feedback
// shape the repeats.
Request plainRequest(double timeLeft, double timeRight, double feedback)
{
    Request r;
    r.settings.timeLeft = timeLeft;
    r.settings.timeRight = timeRight;
    r.settings.feedback = feedback;
    r.settings.character = TapeDelay::kPlain;
    return r;
}

// Sum of squares of the burst, the reference that every levelDb is taken against.
double burstEnergy(int n)
{
    double energy = 0.0;
    for (double x : RepeatsModel::burst(n))
        energy += x * x;
    return energy;
}

// An empty cancel function never cancels, so measure must return true; EXPECT rather than ASSERT
// lets the caller still check whatever it wrote.
std::vector<Repeat> measure(RepeatsModel& model, const Request& r)
{
    std::vector<Repeat> out;
    EXPECT_TRUE(model.measure(r, out, {}));
    return out;
}

// Exact equality on every field: identical requests must give bit-identical repeats.
void expectSameRepeats(const std::vector<Repeat>& a, const std::vector<Repeat>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].time, b[i].time) << "repeat " << i;
        EXPECT_EQ(a[i].channel, b[i].channel) << "repeat " << i;
        EXPECT_EQ(a[i].index, b[i].index) << "repeat " << i;
        EXPECT_EQ(a[i].levelDb, b[i].levelDb) << "repeat " << i;
        EXPECT_EQ(a[i].upperHz, b[i].upperHz) << "repeat " << i;
        EXPECT_EQ(a[i].lowerHz, b[i].lowerHz) << "repeat " << i;
    }
}

// One model for the whole suite, as the worker keeps one for its whole life.
class RepeatsModelTest : public ::testing::Test {
protected:
    // One model for all fixture tests, so a test that follows others also shows that earlier
    // measurements leave no state behind.
    static void SetUpTestSuite() { model = new RepeatsModel; }
    static void TearDownTestSuite()
    {
        delete model;
        model = nullptr;
    }
    static RepeatsModel* model;
};
RepeatsModel* RepeatsModelTest::model = nullptr;

TEST_F(RepeatsModelTest, BurstIsScaledToMinus18DbfsRms)
{
    for (int n : {24, 1440}) {
        const auto burst = RepeatsModel::burst(n);
        ASSERT_EQ(burst.size(), static_cast<std::size_t>(n));
        // 10^(-18/20) = 0.125892..., for both a short burst and the 1,440-sample one.
        EXPECT_NEAR(std::sqrt(burstEnergy(n) / n), 0.12589254117941673, 1e-15);
    }
}

TEST_F(RepeatsModelTest, FeedbackZeroGivesOneEchoPerSideThenSilence)
{
    const auto repeats = measure(*model, plainRequest(0.5, 0.5, 0.0));
    ASSERT_EQ(repeats.size(), 4u);
    // The model reports silence as 1e-30 of energy; against 1,440 × 0.12589² ≈ 22.82 this gives
    // 10·log10(1e-30 / 22.82) ≈ -313.6 dB.
    const double silenceDb = 10.0 * std::log10(1e-30 / burstEnergy(1440));
    EXPECT_NEAR(silenceDb, -313.6, 0.05);

    const struct {
        double time;
        int channel;
        int index;
    } expected[] = {{0.5, 0, 1}, {0.5, 1, 1}, {1.0, 0, 2}, {1.0, 1, 2}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(repeats[i].time, expected[i].time);
        EXPECT_EQ(repeats[i].channel, expected[i].channel);
        EXPECT_EQ(repeats[i].index, expected[i].index);
    }
    // The first echo is the taped burst, stored in the line as floats, its latency hidden: the
    // 1,680-sample window from 0.5 s holds the tape output from sample 31 on.
    orvantadelay::dsp::Tape tape;
    tape.prepare(48000.0);
    tape.setMode(orvantadelay::dsp::Tape::Mode::Oversampled);
    tape.setDrive(1.0);
    const auto burst = RepeatsModel::burst(1440);
    double echoEnergy = 0.0;
    // Skips the tape's first 31 output samples, then sums the energy in a 1,680-sample window, the
    // same span the model measures from each echo time.
    for (int s = 0; s < 31 + 1680; ++s) {
        const float y = static_cast<float>(tape.tick(s < 1440 ? burst[s] : 0.0));
        if (s >= 31)
            echoEnergy += static_cast<double>(y) * y;
    }
    EXPECT_NEAR(repeats[0].levelDb, 10.0 * std::log10(echoEnergy / burstEnergy(1440)), 1e-12);
    EXPECT_EQ(repeats[0].levelDb, repeats[1].levelDb);
    EXPECT_DOUBLE_EQ(repeats[2].levelDb, silenceDb);
    EXPECT_DOUBLE_EQ(repeats[3].levelDb, silenceDb);
}

TEST_F(RepeatsModelTest, PingPongAlternatesSidesAndEndsAtFirstQuietRepeat)
{
    // Left 0.3 s, right 0.2 s: echoes come at 0.3 (L), 0.5 (R), 0.8 (L) and 1.0 s (R).
    Request r = plainRequest(0.3, 0.2, 0.3);
    r.settings.pingPong = 1;
    const auto repeats = measure(*model, r);
    ASSERT_GE(repeats.size(), 5u);

    const double times[] = {0.3, 0.5, 0.8, 1.0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(repeats[i].time, times[i], 1e-12);
        EXPECT_EQ(repeats[i].channel, i % 2);
        EXPECT_EQ(repeats[i].index, static_cast<int>(i / 2 + 1));
    }
    // Each pair is g x g below the one before; a pair's right echo repeats its left one.
    EXPECT_NEAR(repeats[2].levelDb - repeats[0].levelDb, 20.0 * std::log10(0.09), 1.5);
    EXPECT_NEAR(repeats[1].levelDb, repeats[0].levelDb, 1.0);
    // Every repeat before the last is at or above -48 dB, and the last is the first to fall below
    // it.
    for (std::size_t i = 0; i + 1 < repeats.size(); ++i)
        EXPECT_GE(repeats[i].levelDb, -48.0) << "repeat " << i;
    EXPECT_LT(repeats.back().levelDb, -48.0);
}

TEST_F(RepeatsModelTest, NormalRoutingRunsUntilBothSidesAreQuiet)
{
    // The short left side falls below the floor long before the right side does.
    const auto repeats = measure(*model, plainRequest(0.1, 0.3, 0.5));
    ASSERT_FALSE(repeats.empty());
    const Repeat& last = repeats.back();
    EXPECT_EQ(last.channel, 1);
    EXPECT_LT(last.levelDb, -48.0);
    int quietLeft = 0;
    for (const Repeat& repeat : repeats) {
        if (repeat.channel == 0 && repeat.levelDb < -48.0)
            ++quietLeft;
    }
    EXPECT_GT(quietLeft, 1);
    for (std::size_t i = 1; i < repeats.size(); ++i)
        EXPECT_GE(repeats[i].time, repeats[i - 1].time);
}

TEST_F(RepeatsModelTest, DefaultSettingFallsRepeatByRepeat)
{
    const auto repeats = measure(*model, pluginDefaultRequest());
    ASSERT_GE(repeats.size(), 6u);
    // Holds the last level seen on each channel, indexed by Repeat::channel (0 or 1).
    double previous[2] = {kInfinity, kInfinity};
    for (const Repeat& repeat : repeats) {
        EXPECT_LT(repeat.levelDb, previous[repeat.channel])
            << "channel " << int(repeat.channel) << " repeat " << repeat.index;
        previous[repeat.channel] = repeat.levelDb;
        // Bandwidth 16 kHz caps the upper edge, with a relative tolerance of 1e-6; lowCut 20 Hz
        // counts as off, so the lower edge stays 0.
        EXPECT_LT(repeat.upperHz, 16000.0 * 1.000001);
        EXPECT_EQ(repeat.lowerHz, 0.0);
    }
    EXPECT_LT(previous[0], -48.0);
    EXPECT_LT(previous[1], -48.0);
}

TEST_F(RepeatsModelTest, WobbleChangesNothing)
{
    Request r = pluginDefaultRequest();
    // Wobble 0 and 2 must give identical repeats, so the measurement ignores wobble altogether.
    r.settings.wobble = 0.0;
    const auto still = measure(*model, r);
    r.settings.wobble = 2.0;
    expectSameRepeats(measure(*model, r), still);
}

TEST_F(RepeatsModelTest, ResultDependsOnlyOnTheRequest)
{
    const Request r = pluginDefaultRequest();
    RepeatsModel fresh;
    const auto expected = measure(fresh, r);

    // A cancelled measurement of another setting leaves nothing behind.
    std::vector<Repeat> partial;
    int polls = 0;
    // Feedback 0.9 at 1 s runs far past 20 polls, so this call is cut off mid-way before the
    // default request is measured again.
    EXPECT_FALSE(model->measure(plainRequest(1.0, 1.0, 0.9), partial, [&] { return ++polls == 20; }));
    expectSameRepeats(measure(*model, r), expected);
}

TEST_F(RepeatsModelTest, CancellationIsPolledEvery4096SamplesAndStopsAtOnce)
{
    std::vector<Repeat> out;
    int polls = 0;
    // The first poll comes before any sample is simulated: cancelling there leaves out empty.
    EXPECT_FALSE(model->measure(plainRequest(0.5, 0.5, 0.5), out, [&] { return ++polls == 1; }));
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(out.empty());

    // L1 and R1 end at 24,000 + 1,680 samples, within the seventh poll interval.
    polls = 0;
    EXPECT_FALSE(model->measure(plainRequest(0.5, 0.5, 0.5), out, [&] { return ++polls == 8; }));
    EXPECT_EQ(polls, 8);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].channel, 1);

    // A complete measurement polls once per 4,096 samples it simulates.
    polls = 0;
    // Feedback 0 simulates up to the silent second echo at 48,000 samples plus its 1,680-sample
    // window: (49,680 - 1) / 4,096 + 1 = 13 polls.
    EXPECT_TRUE(model->measure(plainRequest(0.5, 0.5, 0.0), out, [&] { return ++polls < 0; }));
    EXPECT_EQ(polls, (48000 + 1680 - 1) / 4096 + 1);
}

TEST_F(RepeatsModelTest, StopsAfterSixtySecondsOfSignal)
{
    // Repeats at 6 s that lose under half a decibel each cannot reach the floor within 60 s.
    const auto repeats = measure(*model, plainRequest(6.0, 6.0, 0.95));
    ASSERT_EQ(repeats.size(), 18u);
    EXPECT_DOUBLE_EQ(repeats.back().time, 54.0);
    EXPECT_GT(repeats.back().levelDb, -48.0);
}

TEST_F(RepeatsModelTest, TimesBelowOneMillisecondAreMeasuredAtTheMinimum)
{
    // 0.2 ms and a negative time both become 1 ms, on the left and the right.
    const auto repeats = measure(*model, plainRequest(0.0002, -1.0, 0.3));
    ASSERT_GE(repeats.size(), 2u);
    EXPECT_DOUBLE_EQ(repeats[0].time, 0.001);
    EXPECT_DOUBLE_EQ(repeats[1].time, 0.001);
}

TEST_F(RepeatsModelTest, DriveIsClampedAndNotANumberCountsAsTheMinimum)
{
    // Drive is held to -18...+18 dB: -40 dB and NaN must match -18 exactly, 30 dB must match 18.
    Request r = plainRequest(0.05, 0.05, 0.3);
    r.driveDb = -18.0;
    const auto minimum = measure(*model, r);
    r.driveDb = -40.0;
    expectSameRepeats(measure(*model, r), minimum);
    r.driveDb = std::numeric_limits<double>::quiet_NaN();
    expectSameRepeats(measure(*model, r), minimum);

    r.driveDb = 18.0;
    const auto maximum = measure(*model, r);
    r.driveDb = 30.0;
    expectSameRepeats(measure(*model, r), maximum);
}

// Band edges, measured and compared with the closed forms of the filter chains.
TEST_F(RepeatsModelTest, WithoutCutsEveryRepeatKeepsTheWholeBand)
{
    // No cut set in plainRequest: edges stay at infinity and 0 for every repeat.
    for (const Repeat& repeat : measure(*model, plainRequest(0.2, 0.2, 0.5))) {
        EXPECT_EQ(repeat.upperHz, kInfinity);
        EXPECT_EQ(repeat.lowerHz, 0.0);
    }
}

TEST_F(RepeatsModelTest, BandwidthAloneNarrowsRepeatByRepeat)
{
    Request r = plainRequest(0.2, 0.2, 0.5);
    r.settings.bandwidth = 16000.0;
    const auto repeats = measure(*model, r);
    ASSERT_GE(repeats.size(), 6u);
    for (const Repeat& repeat : repeats) {
        // m first-order low-passes at fc lose 3 dB at fc sqrt(2^(1/m) - 1).
        const double m = repeat.index;
        // For index 3: 16,000 × sqrt(2^(1/3) - 1) ≈ 16,000 × 0.51 ≈ 8,160 Hz; index 1 gives 16,000
        // Hz itself.
        EXPECT_NEAR(repeat.upperHz, 16000.0 * std::sqrt(std::pow(2.0, 1.0 / m) - 1.0), 1e-6);
        EXPECT_EQ(repeat.lowerHz, 0.0);
    }
    EXPECT_NEAR(repeats[0].upperHz, 16000.0, 1e-6);
    EXPECT_LT(repeats[2].upperHz, repeats[0].upperHz);
}

TEST_F(RepeatsModelTest, LowCutAloneRisesRepeatByRepeat)
{
    Request r = plainRequest(0.2, 0.2, 0.5);
    r.settings.lowCut = 100.0;
    const auto repeats = measure(*model, r);
    ASSERT_GE(repeats.size(), 4u);
    EXPECT_DOUBLE_EQ(repeats[0].lowerHz, 100.0);
    // Matches two passes through a second-order Butterworth-shaped high-pass at 100 Hz: (1 +
    // (100/f)^4)^2 = 2 gives f = 100 / (sqrt(2) - 1)^(1/4) ≈ 124.65 Hz.
    EXPECT_NEAR(repeats[2].lowerHz, 124.65, 0.01);
    for (const Repeat& repeat : repeats)
        EXPECT_EQ(repeat.upperHz, kInfinity);
}

TEST(RepeatsModelBandEdges, HighCutAndBandwidthTogether)
{
    TapeDelay::Settings s;
    s.highCut = 5000.0;
    s.bandwidth = 16000.0;
    for (int index : {1, 3}) {
        // The returned edge must lose exactly half the power (ln 2 in natural-log power) over
        // index passes through a first-order section at 5 kHz and one at 16 kHz, which puts it
        // below 5 kHz.
        const double f = RepeatsModel::upperHz(s, index);
        const double loss = index * (std::log1p((f / 5000.0) * (f / 5000.0))
                                     + std::log1p((f / 16000.0) * (f / 16000.0)));
        EXPECT_NEAR(loss, std::log(2.0), 1e-9);
        EXPECT_LT(f, 5000.0);
    }
    // The cuts count only inside their ranges; index 0 counts as one pass.
    s.highCut = 19900.0;
    s.bandwidth = 0.0;
    s.lowCut = 20.0;
    EXPECT_EQ(RepeatsModel::upperHz(s, 1), kInfinity);
    EXPECT_EQ(RepeatsModel::lowerHz(s, 1), 0.0);
    s.lowCut = 200.0;
    EXPECT_EQ(RepeatsModel::lowerHz(s, 0), RepeatsModel::lowerHz(s, 1));
}

} // namespace
