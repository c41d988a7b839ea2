/*
 * Tests the output meter control on an offscreen canvas at draw scales 1 and 2. Each test attaches
 * a meter with a 36 dB range, four ticks, a title and a band callback that returns the fixture's
 * band. It then advances the manual clock and feeds levels through setLevels. The checks cover the
 * level, hold and mean square the meter keeps, the frames it marks dirty and the pixels it draws.
 * ReadoutAndTickTexts checks the text formatting alone, without a canvas.
 */
#include "GraphicsTestSupport.h"
#include "OutputMeterControl.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graphicstest;
using velmorandi::controls::limiter_panel::OutputMeterControl;

namespace {

const IColor kAccent(255, 70, 200, 120);
const IColor kBackground(255, 10, 10, 10);
const IText kTitle(12.f, IColor(107, 250, 250, 250), "Roboto-Regular");
const IText kReadout(12.f, IColor(255, 250, 250, 250), "Roboto-Regular");
const IText kTick(10.f, IColor(97, 250, 250, 250), "Roboto-Regular", EAlign::Far);


class OutputMeterTest : public ::testing::TestWithParam<float> {
protected:
    TestDelegate dlg{1};
    ManualClock clock;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam(), 200, 150);
    // Returned by the band callback at each poll; tests change or reset it to see the meter
    // follow.
    std::optional<std::pair<float, float>> band = std::make_pair(-8.88f, -0.39f);

    OutputMeterControl* Meter(bool rms = true)
    {
        OutputMeterControl::Options options;
        options.title = "TAPE";
        options.rangeDb = 36.f;
        options.ticks = {0, -12, -24, -36};
        options.rms = rms;
        options.band = [this] { return band; };
        // Attached with tag 2. The first rectangle bounds the whole control, and the second is the
        // bar, 58 units tall from y 18 to 76, which the pixel checks below rely on.
        return static_cast<OutputMeterControl*>(g->AttachControl(new OutputMeterControl(IRECT(14, 10, 90, 108), IRECT(50, 18, 64, 76),
            kAccent, kTitle, kReadout, kTick, std::move(options)), 2));
    }
    void Tick(OutputMeterControl* m, int ms, float peak, float meanSquare = 0.f)
    {
        clock.Advance(std::chrono::milliseconds(ms));
        // The clock moves before the levels are set, so setLevels sees exactly the elapsed time
        // the test chose.
        m->setLevels(peak, meanSquare);
    }
    std::string Png(const std::string& name) const
    {
        return OutputPath(name + "-x" + std::to_string(static_cast<int>(GetParam())) + ".png");
    }
};

} // namespace

TEST(OutputMeterTextTest, ReadoutAndTickTexts)
{
    const std::string minus = "\xE2\x88\x92";
    EXPECT_EQ(OutputMeterControl::readout(0.f), "0.0");
    // One decimal with rounding, so -0.04 shows 0.0 with no sign while -0.06 shows a minus and
    // 0.1. Levels from -59.5 down read -inf.
    EXPECT_EQ(OutputMeterControl::readout(-0.04f), "0.0");
    EXPECT_EQ(OutputMeterControl::readout(-0.06f), minus + "0.1");
    EXPECT_EQ(OutputMeterControl::readout(-6.0206f), minus + "6.0");
    EXPECT_EQ(OutputMeterControl::readout(3.5218f), "3.5");
    EXPECT_EQ(OutputMeterControl::readout(-59.4f), minus + "59.4");
    EXPECT_EQ(OutputMeterControl::readout(-59.5f), "-inf");
    EXPECT_EQ(OutputMeterControl::tickLabel(0), "0");
    EXPECT_EQ(OutputMeterControl::tickLabel(-12), minus + "12");
}

TEST_P(OutputMeterTest, PeakRisesAtOnceAndPositiveLevelsFillTheBar)
{
    auto* m = Meter();
    Tick(m, 20, 0.5f);
    // A peak of 0.5 is 20·log10(0.5) ≈ -6.02 dB, and 1.5 gives ≈ +3.52 dB; both the level and the
    // hold jump there at once.
    EXPECT_NEAR(m->levelDb, -6.0206f, 1e-3);
    EXPECT_NEAR(m->holdDb, -6.0206f, 1e-3);
    Tick(m, 20, 1.5f);
    EXPECT_NEAR(m->holdDb, 3.5218f, 1e-3);
    EXPECT_EQ(OutputMeterControl::readout(m->holdDb), "3.5");
    Tick(m, 20, 0.f, -1.f); // a negative mean square leaves the RMS alone
    EXPECT_FLOAT_EQ(m->meanSquare, 0.f);
    Tick(m, 20, std::nanf(""));
    // A NaN peak must still leave a finite level.
    EXPECT_TRUE(std::isfinite(m->levelDb));
}

TEST_P(OutputMeterTest, FallsAtTwentyDbPerSecondAndHoldsForOneAndAHalfSeconds)
{
    auto* m = Meter();
    Tick(m, 20, 1.f);
    // 74 more ticks of 20 ms reach 1.48 s after the peak. At 20 dB per second the level falls 29.6
    // dB, while the hold stays at 0.
    for (int t = 20; t <= 1480; t += 20)
        Tick(m, 20, 0.f);
    EXPECT_NEAR(m->levelDb, -29.6f, 0.05f);
    EXPECT_FLOAT_EQ(m->holdDb, 0.f);
    Tick(m, 40, 0.f); // 1.52 s after the peak: the hold drops to the level
    EXPECT_NEAR(m->holdDb, m->levelDb, 1e-6);
    EXPECT_NEAR(m->levelDb, -30.4f, 0.05f);
    for (int t = 1520; t < 1800; t += 20)
        Tick(m, 20, 0.f);
    // At 1.8 s the level reaches -36, the bottom of the range. It goes on falling to -60, where
    // the readout shows -inf.
    EXPECT_NEAR(m->levelDb, -36.f, 0.05f);
    for (int t = 1800; t < 3000; t += 20)
        Tick(m, 20, 0.f);
    EXPECT_FLOAT_EQ(m->levelDb, -60.f);
    EXPECT_EQ(OutputMeterControl::readout(m->holdDb), "-inf");
}

TEST_P(OutputMeterTest, LongPauseCountsAsOneSecond)
{
    auto* m = Meter();
    Tick(m, 20, 1.f);
    // A 5 s gap is clamped to 1 s: the level falls 20 dB, and the 1.5 s hold has not yet run out.
    Tick(m, 5000, 0.f);
    EXPECT_NEAR(m->levelDb, -20.f, 1e-4);
    EXPECT_NEAR(m->holdDb, 0.f, 1e-6) << "one second of hold has passed, not five";
}

TEST_P(OutputMeterTest, RmsIsSmoothedOverPointThreeSecondsOnlyWhenAsked)
{
    auto* withRms = Meter(true);
    auto* without = Meter(false);
    clock.Advance(std::chrono::milliseconds(300));
    withRms->setLevels(1.f, 1.f);
    without->setLevels(1.f, 1.f);
    // One 0.3 s step with a 0.3 s time constant moves the mean square from 0 toward 1 by 1 - e^-1
    // ≈ 0.632.
    EXPECT_NEAR(withRms->meanSquare, 1.f - std::exp(-1.f), 1e-5);
    EXPECT_FLOAT_EQ(without->meanSquare, 0.f);
}

TEST_P(OutputMeterTest, SteadyStateMarksNothingDirtyAndTheBandIsPolled)
{
    auto* m = Meter();
    Tick(m, 20, 0.f); // the first poll takes the band
    EXPECT_TRUE(m->bandShown.has_value());
    g->Frame();
    Tick(m, 20, 0.f);
    // Frame returns false when no control was dirty.
    EXPECT_FALSE(g->Frame()) << "silence at the floor with the same band changes nothing";
    band.reset();
    Tick(m, 20, 0.f);
    EXPECT_FALSE(m->bandShown.has_value());
    EXPECT_TRUE(g->Frame());
    Tick(m, 20, 0.f);
    EXPECT_FALSE(g->Frame());
    Tick(m, 20, 0.25f);
    EXPECT_TRUE(g->Frame());
}

TEST_P(OutputMeterTest, DrawsPeakBehindRmsHoldLineAndBand)
{
    auto* m = Meter(true);
    clock.Advance(std::chrono::seconds(1));
    // 0.0159 ≈ 10^(-18/10), a mean square of -18 dB.
    m->setLevels(1.f, 0.0159f); // RMS at -18 dB
    g->Frame();
    g->WritePNG(Png("meter-rms"));
    // Expected colours: the bar's empty fill over the background, then the peak at alpha 81 over
    // that, then the RMS at alpha 229 over the peak.
    const IColor empty = Over(IColor(18, 250, 250, 250), kBackground);
    const IColor peak = Over(kAccent.WithAlpha(81), empty);
    const IColor rms = Over(kAccent.WithAlpha(229), peak);
    // A level's y is the bar top 18 plus 58 times its depth over the 36 dB range, so -18 dB lands
    // at y 47.
    const float yOf = 18.f + 58.f * 18.f / 36.f; // -18 dB
    EXPECT_TRUE(Near(g->ProbeDesign(57, yOf - 6), peak)) << Describe(g->ProbeDesign(57, yOf - 6));
    EXPECT_TRUE(Near(g->ProbeDesign(57, yOf + 6), rms)) << Describe(g->ProbeDesign(57, yOf + 6));
    // The band from -8.88 to -0.39 dB: its bracket stands right of the bar.
    const float yHi = 18.f + 58.f * 0.39f / 36.f, yLo = 18.f + 58.f * 8.88f / 36.f;
    // The band is probed at x 71, right of the bar's edge at 64, and the gap at x 65.5 stays
    // background.
    EXPECT_TRUE(Near(g->ProbeDesign(71, (yHi + yLo) / 2), kAccent));
    EXPECT_TRUE(Near(g->ProbeDesign(65.5f, (yHi + yLo) / 2), kBackground));

    g->RemoveAllControls();
    auto* plain = Meter(false);
    band = std::make_pair(-10.f, -9.8f); // less than one unit tall: not drawn
    plain->setLevels(0.5f, 0.f);
    g->Frame();
    g->WritePNG(Png("meter-peak"));
    EXPECT_FALSE(Near(g->ProbeDesign(57, 60), rms, 2));
    // Without RMS, the peak is drawn at the RMS alpha straight over the empty fill.
    EXPECT_TRUE(Near(g->ProbeDesign(57, 60), Over(kAccent.WithAlpha(229), empty)));
    EXPECT_TRUE(Near(g->ProbeDesign(71, 18.f + 58.f * 9.9f / 36.f), kBackground));
}

INSTANTIATE_TEST_SUITE_P(Scales, OutputMeterTest, ::testing::Values(1.f, 2.f));
