/*
 * Drives TestDelay directly without a host, covering its start-up fields, reset, free and synced
 * echo timing, the dry/wet law, bypass fades, channel layouts and input modes. It also covers tap
 * tempo, metering, the floating-point mode and allocation-free processing. Most tests build an
 * instance with makeDelay and feed whole signals through run. The bypass, tap and timing tests
 * call ProcessBlock block by block, so they can change parameters between blocks or move
 * lastBlockEnd back to fake a pause. Sample positions take 48 kHz, so 1 ms is 48 samples.
 */
#include "TestDelay.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include <cmath>
#include <ostream>

namespace {

using Signal = std::vector<std::vector<double>>;

// Returns the index of the first largest magnitude at or after from, or from itself when nothing
// later is louder.
int loudestSample(const std::vector<double>& x, int from = 0)
{
    int best = from;
    for (int i = from; i < static_cast<int>(x.size()); ++i)
        if (std::fabs(x[static_cast<size_t>(i)]) > std::fabs(x[static_cast<size_t>(best)]))
            best = i;
    return best;
}

// Largest magnitude over [from, to), or 0 when the range is empty.
double peakIn(const std::vector<double>& x, int from, int to)
{
    double peak = 0.0;
    for (int i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[static_cast<size_t>(i)]));
    return peak;
}

Signal sine(int frames, int channels = 2, double freq = 440.0)
{
    Signal in(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    // Channel c runs 7·c samples ahead, so the channels differ unless a test copies one over the
    // other.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            in[static_cast<size_t>(c)][static_cast<size_t>(i)] = 0.3 * std::sin(2 * M_PI * freq * (i + 7 * c) / 48000.0);
    return in;
}

// Steady-clock nanoseconds, used to backdate lastBlockEnd.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(AudioBlock, NewInstanceState)
{
    TestDelay delay;
    EXPECT_EQ(delay.accentIndex.load(), 5);
    EXPECT_EQ(delay.tempoInUse.load(), 120.0);
    EXPECT_EQ(delay.tapPeriod.load(), -1.0);
    EXPECT_EQ(delay.inputMode.load(), 0);
    EXPECT_TRUE(delay.currentPresetName.empty());
    EXPECT_FALSE(delay.editorOpen.load());
    EXPECT_EQ(delay.preparedRate, 0.0);
    // 1 - exp(-1/960) is a one-pole coefficient with a 960-sample time constant, 20 ms at 48 kHz.
    EXPECT_DOUBLE_EQ(delay.mixCoefficient, 1.0 - std::exp(-1.0 / 960.0));
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(delay.value(i), delay.GetParam(i)->GetDefault()) << i;
}

TEST(AudioBlock, ResetPreparesTheLinesOnlyWhenTheRateChanges)
{
    TestDelay delay;
    delay.SetSampleRate(48000);
    delay.OnReset();
    EXPECT_EQ(delay.preparedRate, 48000.0);
    delay.SetSampleRate(96000);
    delay.OnReset();
    EXPECT_EQ(delay.preparedRate, 96000.0);
    // At 96 kHz the 20 ms bypass ramp takes 1920 samples, so each step is 1/1920.
    EXPECT_DOUBLE_EQ(delay.bypassRampStep, 1.0 / 1920.0);
    delay.SetSampleRate(0);
    delay.OnReset();
    EXPECT_DOUBLE_EQ(delay.bypassRampStep, 1.0 / 960.0); // a rate of 0 counts as 48 kHz
}

TEST(AudioBlock, FreeTimeEchoComesBackExactlyAtTheSetTime)
{
    auto delay = makeDelay();
    delay->setPlainEcho(250.0);
    // 250 ms is 12,000 samples after the impulse at 1000. The quiet window below stops 32 samples
    // short of that echo.
    const Signal out = delay->run(impulse(24000, 1000));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(loudestSample(out[static_cast<size_t>(c)]), 1000 + 12000);
        EXPECT_LT(peakIn(out[static_cast<size_t>(c)], 0, 1000 + 12000 - 32), 1e-9); // nothing early, no dry
    }
}

TEST(AudioBlock, SyncedEchoFollowsTheHostTempo)
{
    auto delay = makeDelay();
    delay->setPlainEcho(250.0);
    delay->setValue(kSync, 1);
    delay->setValue(kNoteL, 10); // 1/8
    delay->SetTempo(100.0);      // an eighth note is 0.3 s
    const Signal out = delay->run(impulse(24000, 500));
    // 0.3 s at 48 kHz is 14,400 samples after the impulse at 500.
    EXPECT_EQ(loudestSample(out[0]), 500 + 14400);
    EXPECT_EQ(delay->tempoInUse.load(), 100.0);
    EXPECT_DOUBLE_EQ(delay->delaySettings(100.0).timeLeft, 0.3);
    // A tempo of 0.5 bpm counts as unusable, and an eighth at 120 bpm lasts 0.25 s.
    EXPECT_DOUBLE_EQ(delay->delaySettings(0.5).timeLeft, 0.25); // no usable tempo: 120 bpm
}

TEST(AudioBlock, DelaySettingsFromTheParameters)
{
    TestDelay delay;
    delay.setValue(kSync, 0);
    delay.setValue(kLink, 0);
    delay.setValue(kTimeL, 300);
    delay.setValue(kTimeR, 450);
    delay.setValue(kFeedback, 40);
    delay.setValue(kPingPong, 1);
    delay.setValue(kWobble, 150);
    // Times come out in seconds (300 ms gives 0.3). Feedback and wobble come out as fractions of
    // their percent values (40 gives 0.4, 150 gives 1.5).
    const auto s = delay.delaySettings(120);
    EXPECT_DOUBLE_EQ(s.timeLeft, 0.3);
    EXPECT_DOUBLE_EQ(s.timeRight, 0.45);
    EXPECT_DOUBLE_EQ(s.feedback, 0.4);
    EXPECT_EQ(s.pingPong, 1u);
    EXPECT_EQ(s.character.gainPower, orvantadelay::dsp::TapeDelay::kMedium.gainPower);
    EXPECT_EQ(s.bandwidth, 16000.0);
    EXPECT_EQ(s.slope, orvantadelay::dsp::TapeDelay::Slope::Slope6dB);
    EXPECT_DOUBLE_EQ(s.wobble, 1.5);
    EXPECT_EQ(s.highCut, 20000.0);
    EXPECT_EQ(s.lowCut, 20.0);
}

struct MixRow {
    double mix, dry, wet;
};

void PrintTo(const MixRow& r, std::ostream* os) { *os << "mix " << r.mix; }

class DryWet : public ::testing::TestWithParam<MixRow> {};

TEST_P(DryWet, DryAndEchoLevelsFollowTheLaw)
{
    const Signal in = sine(20000);
    auto reference = makeDelay();
    reference->setPlainEcho(100.0);
    const Signal full = reference->run(in);

    auto delay = makeDelay();
    delay->setPlainEcho(100.0);
    delay->setValue(kMix, GetParam().mix);
    const Signal out = delay->run(in);
    // Both runs share input and time, so their echoes line up sample for sample. Every 97th frame
    // is checked.
    for (size_t i = 0; i < in[0].size(); i += 97) {
        const double x = in[0][i];
        // Full mix carries the echoes alone; this mix adds the dry part and scales them.
        EXPECT_NEAR(out[0][i], GetParam().dry * x + GetParam().wet * full[0][i], 1e-12) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DryWet,
    ::testing::Values(MixRow {0, 1, 0}, MixRow {25, 1, 0.5}, MixRow {50, 1, 1}, MixRow {75, 0.5, 1}, MixRow {100, 0, 1}));

TEST(AudioBlock, BypassFadesOverTwentyMillisecondsThenPassesThroughBitExact)
{
    auto delay = makeDelay();
    delay->setPlainEcho(50.0);
    const Signal in = sine(4800 * 3);
    std::vector<std::vector<double>> out(2, std::vector<double>(in[0].size()));
    // Blocks are fed by hand so Bypass turns on exactly at frame 4800. The fade spans 960 samples:
    // 4800 + 958 is still mixed, and from 4800 + 959 on the output equals the input.
    auto block = [&](int start, int n) {
        double* inputs[2] = {const_cast<double*>(in[0].data()) + start, const_cast<double*>(in[1].data()) + start};
        double* outputs[2] = {out[0].data() + start, out[1].data() + start};
        delay->ProcessBlock(inputs, outputs, n);
    };
    block(0, 4800); // echoes running
    delay->setValue(kBypass, 1);
    block(4800, 2400); // fade out, then the rest of the block at the input
    EXPECT_NE(out[0][4800 + 958], in[0][4800 + 958]);
    for (int i = 4800 + 959; i < 7200; ++i)
        ASSERT_EQ(out[0][static_cast<size_t>(i)], in[0][static_cast<size_t>(i)]) << i;
    block(7200, 2400); // pass-through
    // After one whole block of pass-through the effect path is marked inactive.
    EXPECT_FALSE(delay->effectWasActive);
    for (int c = 0; c < 2; ++c)
        for (int i = 7200; i < 9600; ++i)
            ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], in[static_cast<size_t>(c)][static_cast<size_t>(i)]);
}

TEST(AudioBlock, LeavingBypassStartsFromAClearedEngine)
{
    auto delay = makeDelay();
    delay->setPlainEcho(250.0);
    Signal in = impulse(24000, 100);
    std::vector<std::vector<double>> out(2, std::vector<double>(in[0].size()));
    auto block = [&](int start, int n) {
        double* inputs[2] = {in[0].data() + start, in[1].data() + start};
        double* outputs[2] = {out[0].data() + start, out[1].data() + start};
        delay->ProcessBlock(inputs, outputs, n);
    };
    block(0, 2000);
    delay->setValue(kBypass, 1);
    block(2000, 2000);
    block(4000, 1000);
    delay->setValue(kBypass, 0);
    // The input is silent after frame 100, so any nonzero output from 5000 on could only be a held
    // echo.
    for (int start = 5000; start < 24000; start += 1000)
        block(start, 1000);
    // The impulse's echo was due at 12,100: the engine was cleared on the way back.
    EXPECT_EQ(peakIn(out[0], 5000, 24000), 0.0);
}

TEST(AudioBlock, MonoInStereoOutCarriesTheLeftInputOnBothSides)
{
    auto delay = makeDelay();
    delay->setPlainEcho(50.0);
    delay->setValue(kMix, 50);
    delay->setValue(kWidth, 0);
    // One input and two outputs. With width 0 both sides match, and at mix 50 the dry part is the
    // whole left input until the first echo at 2400.
    delay->SetChannelsConnected(1, 2);
    const Signal in = sine(9600, 1);
    const Signal out = delay->run(in);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[0][100], in[0][100]); // before the first echo: the dry left input
    EXPECT_GT(peakIn(out[0], 2400, 9600), 0.3); // echoes added
    EXPECT_TRUE(delay->monoInput.load());
}

TEST(AudioBlock, MonoOutSumsBothLinesOnlyInPingPong)
{
    for (bool pingPong : {false, true}) {
        auto delay = makeDelay();
        delay->setPlainEcho(100.0);
        delay->setValue(kPingPong, pingPong ? 1 : 0);
        delay->SetChannelsConnected(1, 1);
        const Signal out = delay->run(impulse(20000, 200, 1));
        // 100 ms is 4800 samples, so echoes are looked for within 50 samples of 5000 and 9800 on
        // the single output.
        const double first = peakIn(out[0], 200 + 4800 - 50, 200 + 4800 + 50);
        const double second = peakIn(out[0], 200 + 9600 - 50, 200 + 9600 + 50);
        EXPECT_GT(first, 0.1) << pingPong;
        if (pingPong)
            EXPECT_NEAR(second, first, 0.2 * first); // the same echo again from the right line
        else
            EXPECT_LT(second, 1e-4 * first); // feedback 0: the left line echoes once
    }
}

TEST(AudioBlock, LeftOnlyFeedsBothLinesFromTheLeftInput)
{
    auto delay = makeDelay();
    delay->setPlainEcho(50.0);
    delay->setValue(kMix, 50);
    delay->inputMode.store(static_cast<int>(InputMode::LeftOnly));
    Signal in = impulse(9600, 100);
    in[0][100] = 0.0; // right input only: no echoes at all
    // In Left only mode the right input feeds neither line, so the right-only impulse gives no
    // echo anywhere. The right output keeps its dry 0.5 at mix 50.
    Signal out = delay->run(in);
    EXPECT_EQ(out[1][100], 0.5); // the right output keeps its dry part
    EXPECT_EQ(peakIn(out[0], 0, 9600), 0.0);
    EXPECT_LT(peakIn(out[1], 200, 9600), 1e-12);

    auto left = makeDelay();
    left->setPlainEcho(50.0);
    left->inputMode.store(static_cast<int>(InputMode::LeftOnly));
    // With the impulse on the left, both lines echo 2400 samples (50 ms) later.
    out = left->run(impulse(9600, 100));
    EXPECT_EQ(loudestSample(out[0]), 100 + 2400);
    EXPECT_EQ(loudestSample(out[1]), 100 + 2400);
    EXPECT_TRUE(left->monoInput.load());
}

TEST(AudioBlock, IdenticalInputsAreJudgedMonoInAutoMode)
{
    auto delay = makeDelay();
    Signal in = sine(48000);
    in[1] = in[0];
    delay->run(in);
    // With equal channels, auto mode reports mono and sets the echo width to Mono. Forcing Stereo
    // keeps reporting stereo for the same input.
    EXPECT_TRUE(delay->monoInput.load());
    EXPECT_EQ(delay->echoWidth.mode, velmorandi::dsp::Width::Mode::Mono);

    auto stereo = makeDelay();
    stereo->inputMode.store(static_cast<int>(InputMode::Stereo));
    stereo->run(in);
    EXPECT_FALSE(stereo->monoInput.load());
}

// Taps arrive as host automation at a block's offset, or from the editor (-1).
class TapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh instance with Sync off, because taps are dropped while Sync is on. The gap test
        // calls SetUp again to start over.
        delay = makeDelay();
        delay->setValue(kSync, 0);
    }
    void tap(int offset)
    {
        // A tap is a press to 1 followed by a release to 0. A negative offset sends the press from
        // the UI; otherwise it comes from the host at that sample offset. The release always comes
        // from the host at offset 0.
        delay->setValue(kTap, 1);
        delay->OnParamChange(kTap, offset < 0 ? iplug::kUI : iplug::kHost, offset);
        delay->setValue(kTap, 0);
        delay->OnParamChange(kTap, iplug::kHost, 0);
    }
    void blocks(int count, int n = 480)
    {
        // count blocks of n silent frames, 480 by default (10 ms at 48 kHz). Both inputs share one
        // buffer.
        std::vector<double> in(static_cast<size_t>(n)), out0(static_cast<size_t>(n)), out1(static_cast<size_t>(n));
        double* inputs[2] = {in.data(), in.data()};
        double* outputs[2] = {out0.data(), out1.data()};
        for (int i = 0; i < count; ++i)
            delay->ProcessBlock(inputs, outputs, n);
    }
    std::unique_ptr<TestDelay> delay;
};

TEST_F(TapFixture, SeriesPublishesTheMeanPeriod)
{
    // Tap one starts a series. Tap two comes 50 blocks, 0.5 s, later. Tap three at offset 240
    // comes 0.505 s after tap two, so the mean is 0.5025. exchange(-1) reads the period and clears
    // it, so each check sees only the new value.
    tap(0);
    blocks(50); // 0.5 s
    EXPECT_EQ(delay->tapPeriod.load(), -1.0);
    tap(0);
    blocks(50);
    EXPECT_DOUBLE_EQ(delay->tapPeriod.exchange(-1.0), 0.5);
    tap(240);
    blocks(50);
    EXPECT_DOUBLE_EQ(delay->tapPeriod.exchange(-1.0), (1.0 + 0.005) / 2);
}

TEST_F(TapFixture, OffsetsBeforeAndPastTheBlock)
{
    // A UI tap counts from the start of the next block. Offset 5000 is clamped to sample 479 of a
    // 480-frame block, so the gap is 40 × 480 + 479 = 19,679 samples, about 0.41 s.
    tap(-1);
    blocks(40);
    tap(5000); // past the block: its last sample
    blocks(1);
    EXPECT_DOUBLE_EQ(delay->tapPeriod.load(), (40 * 480 + 479) / 48000.0);
}

TEST_F(TapFixture, DroppedWhileSyncIsOn)
{
    delay->setValue(kSync, 1);
    tap(0);
    blocks(40);
    delay->setValue(kSync, 0);
    tap(0);
    blocks(40);
    EXPECT_EQ(delay->tapPeriod.load(), -1.0); // the first tap never started a series
    // The tap made after Sync went off starts a series of its own, so the count is 1.
    EXPECT_EQ(delay->tapCount, 1u);
}

TEST_F(TapFixture, RealTimeGapRestartsTheSeriesAndClearsTheEngine)
{
    for (bool offline : {false, true}) {
        SetUp();
        delay->SetRenderingOffline(offline);
        delay->setPlainEcho(250.0);
        delay->setValue(kSync, 0);
        tap(0);
        blocks(20);
        // Feed an impulse, then pause 0.3 s before the next block.
        std::vector<double> in(480), out0(480), out1(480);
        in[0] = 0.5;
        double* inputs[2] = {in.data(), in.data()};
        double* outputs[2] = {out0.data(), out1.data()};
        delay->ProcessBlock(inputs, outputs, 480);
        // Backdating by 0.3 s makes the next block look late. In real time the gap restarts the
        // series (count 1) and clears the engine, so the impulse's 250 ms echo never sounds.
        // Offline the gap is ignored: the second tap joins the series (count 2), and the echo
        // falls within the 40 blocks, since 12,000 samples is 25 blocks.
        delay->lastBlockEnd = nowNs() - 300'000'000;
        in[0] = 0.0;
        tap(0);
        double echo = 0.0;
        for (int b = 0; b < 40; ++b) {
            delay->ProcessBlock(inputs, outputs, 480);
            echo = std::max({echo, peakIn(out0, 0, 480)});
        }
        EXPECT_EQ(delay->tapCount, offline ? 2u : 1u) << offline;
        if (offline)
            EXPECT_GT(echo, 0.1);
        else
            EXPECT_EQ(echo, 0.0);
    }
}

TEST(AudioBlock, LargeRealTimeBlocksKeepTheirEchoes)
{
    auto delay = makeDelay();
    delay->SetRenderingOffline(false);
    delay->setPlainEcho(500.0);
    const int n = 16384;
    std::vector<double> in(n), out0(n), out1(n);
    double* inputs[2] = {in.data(), in.data()};
    double* outputs[2] = {out0.data(), out1.data()};
    in[100] = 0.5;
    delay->ProcessBlock(inputs, outputs, n);
    in[100] = 0.0;
    // A host keeping real time calls again about one block (341 ms) later.
    delay->lastBlockEnd = nowNs() - 330'000'000;
    delay->ProcessBlock(inputs, outputs, n);
    EXPECT_EQ(loudestSample(out0), 100 + 24000 - n);
    EXPECT_GT(peakIn(out0, 0, n), 0.1);
}

TEST(AudioBlock, MeterSumsOnlyWhileTheEditorIsOpen)
{
    auto delay = makeDelay();
    const Signal in = sine(2048);
    delay->run(in, 512);
    // With the editor closed nothing accumulates. Once it is open, one 512-frame block adds 512
    // samples.
    EXPECT_EQ(delay->meterCount.load(), 0);
    EXPECT_EQ(delay->meterPeak.load(), 0.0f);

    delay->editorOpen.store(true);
    delay->run(sine(512), 512);
    EXPECT_EQ(delay->meterCount.load(), 512);
    EXPECT_GT(delay->meterPeak.load(), 0.1f);
    EXPECT_GT(delay->meterSumSquares.load(), 0.0);
}

#if defined(__x86_64__)
TEST(AudioBlock, FloatingPointModeIsRestoredOnEveryPath)
{
    auto delay = makeDelay();
    const Signal in = sine(256);
    const unsigned before = _mm_getcsr();
    // 0x8040 masks the MXCSR flush-to-zero (bit 15) and denormals-are-zero (bit 6) flags. The
    // register must come back unchanged after a normal block, after the fade-out and after
    // pass-through.
    ASSERT_EQ(before & 0x8040u, 0u); // the test runs without flush-to-zero
    delay->run(in, 256);
    EXPECT_EQ(_mm_getcsr(), before);
    delay->setValue(kBypass, 1);
    delay->run(sine(1024), 1024); // fade out
    delay->run(in, 256);          // pass-through
    EXPECT_FALSE(delay->effectWasActive);
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

TEST(AudioBlock, ProcessingAllocatesNothing)
{
    auto delay = makeDelay();
    delay->SetRenderingOffline(false);
    delay->editorOpen.store(true);
    delay->setValue(kSync, 0);
    const Signal in = sine(512);
    std::vector<double> out0(512), out1(512);
    double* inputs[2] = {const_cast<double*>(in[0].data()), const_cast<double*>(in[1].data())};
    double* outputs[2] = {out0.data(), out1.data()};
    // This warm-up block runs before the scope opens. The 20 counted blocks then cover taps at
    // blocks 3 and 12, bypass on at 8 and off at 14, and a reset request at 16, with the editor
    // open so metering runs too.
    delay->ProcessBlock(inputs, outputs, 512);

    testsupport::AllocationScope scope;
    for (int b = 0; b < 20; ++b) {
        if (b == 3 || b == 12) {
            delay->setValue(kTap, 1);
            delay->OnParamChange(kTap, iplug::kHost, 10);
            delay->setValue(kTap, 0);
            delay->OnParamChange(kTap, iplug::kHost, 10);
        }
        if (b == 8)
            delay->setValue(kBypass, 1);
        if (b == 14)
            delay->setValue(kBypass, 0);
        if (b == 16)
            delay->resetRequest.store(true);
        delay->ProcessBlock(inputs, outputs, 512);
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
