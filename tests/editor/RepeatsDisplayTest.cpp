/*
 * Checks the repeats display, which draws each delay repeat as a bar on a time axis, with level as
 * height, treble as opacity and the right channel hanging below the baseline. The fixture builds
 * an offscreen canvas at scale 1 or 2 and attaches the control with a lambda that returns the
 * fixture's snapshot. Redraws are driven through a manual clock, so a test edits the snapshot or
 * the control's repeat list, advances time and calls Frame. Frame's result tells whether anything
 * still moves, and probes in design units are compared against colours blended over the plot
 * background.
 */
#include "GraphicsTestSupport.h"
#include "RepeatsDisplayControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graphicstest;
using orvantadelay::dsp::Repeat;

namespace {

// Accent the control is built with; a bar with no treble loss is expected in this colour at full
// strength.
const IColor kAccent(255, 70, 200, 120);
// Plot background expected wherever nothing is drawn; its red channel alone tells grid lines apart
// from empty plot.
const IColor kPlot(255, 15, 15, 15);
const IText kLabel(11.5f, IColor(107, 250, 250, 250), "Roboto-Regular", EAlign::Near);
const IText kSmall(10.f, IColor(97, 250, 250, 250), "Roboto-Regular");
// Upper frequency for a repeat with no treble loss.
constexpr double kInf = std::numeric_limits<double>::infinity();


// Builds one repeat from a time in seconds, a channel (0 above the baseline and 1 below, as the
// bar test shows), a repeat number, a level in dB and an upper frequency in Hz.
Repeat Echo(double time, int channel, int index, double levelDb, double upperHz)
{
    Repeat r;
    r.time = time;
    r.channel = static_cast<decltype(r.channel)>(channel);
    r.index = index;
    r.levelDb = levelDb;
    r.upperHz = upperHz;
    return r;
}

class RepeatsDisplayTest : public ::testing::TestWithParam<float> {
protected:
    TestDelegate dlg{1};
    ManualClock clock;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam());
    // The control reads this through the lambda, so tests edit its fields (mix, active, synced,
    // wobble, timeLeftMs) between frames; with both times at 500 ms the axis spans 540 ms.
    RepeatsDisplayControl::Now snapshot{true, false, 120.0, 100.0, 0.0, 500.0, 500.0};
    RepeatsDisplayControl* display = static_cast<RepeatsDisplayControl*>(g->AttachControl(
        new RepeatsDisplayControl(IRECT(28, 108, 972, 232), kAccent, kLabel, kSmall, [this] { return snapshot; }), 3));

    // Geometry of the layout's rectangle.
    static constexpr float y0 = 108 + 58;
    // Left edge of the plot; the baseline y0 lies 58 units below the control's top.
    static constexpr float x0 = 28 + 34;
    // Maps a time in ms to a design x using the control's current span over an 896-unit plot
    // width; with span 540, X(250) = 62 + 250/540 × 896 ≈ 476.8.
    float X(double ms) const { return x0 + static_cast<float>(ms / display->span) * (944.f - 48.f); }
    // Advances the manual clock before drawing, so the animation sees the elapsed time.
    void Step(int ms)
    {
        clock.Advance(std::chrono::milliseconds(ms));
        g->Frame();
    }
    std::string Png(const std::string& name) const
    {
        // Puts the scale into the file name so both instantiations keep their own image.
        return OutputPath(name + "-x" + std::to_string(static_cast<int>(GetParam())) + ".png");
    }
};

} // namespace

TEST(RepeatsDisplayStepTest, GridStepAndLabels)
{
    EXPECT_EQ(RepeatsDisplayControl::gridStep(540, false, 120), 100);
    EXPECT_EQ(RepeatsDisplayControl::gridStep(2000, false, 120), 250);
    // Spans of 90 and 91 ms straddle the change from a 10 ms to a 25 ms step.
    EXPECT_EQ(RepeatsDisplayControl::gridStep(90, false, 120), 10);
    EXPECT_EQ(RepeatsDisplayControl::gridStep(91, false, 120), 25);
    EXPECT_EQ(RepeatsDisplayControl::gridStep(20000, false, 120), 2000);
    // Synced steps are beat multiples: at 120 bpm a beat is 500 ms, so 125, 250, 500 and 2000 are
    // a quarter, a half, one and four beats.
    EXPECT_EQ(RepeatsDisplayControl::gridStep(1080, true, 120), 250);
    EXPECT_EQ(RepeatsDisplayControl::gridStep(3500, true, 120), 500);
    EXPECT_EQ(RepeatsDisplayControl::gridStep(8500, true, 120), 2000);
    EXPECT_EQ(RepeatsDisplayControl::gridStep(900, true, 120), 125);
    // At 1 bpm a beat lasts 60000 ms, and 15000 is its quarter.
    EXPECT_EQ(RepeatsDisplayControl::gridStep(100, true, 0), 15000); // tempo below 1 counts as 1

    // Unsynced labels switch to seconds from 1000 ms and drop trailing zeros.
    EXPECT_EQ(RepeatsDisplayControl::gridLabel(250, false, 120), "250 ms");
    EXPECT_EQ(RepeatsDisplayControl::gridLabel(1250, false, 120), "1.25 s");
    EXPECT_EQ(RepeatsDisplayControl::gridLabel(1000, false, 120), "1 s");
    // Synced labels count beats: 1000 ms at 120 bpm is 2 beats, while 750 ms is 1.5 beats and gets
    // no label.
    EXPECT_EQ(RepeatsDisplayControl::gridLabel(750, true, 120), "");
    EXPECT_EQ(RepeatsDisplayControl::gridLabel(1000, true, 120), "2");
    EXPECT_EQ(RepeatsDisplayControl::tempoLabel(120), "beats at 120 bpm");
    EXPECT_EQ(RepeatsDisplayControl::tempoLabel(97.66), "beats at 97.7 bpm");
    EXPECT_EQ(RepeatsDisplayControl::frequencyLabel(2500), "2.5k");
    EXPECT_EQ(RepeatsDisplayControl::frequencyLabel(800), "800");
}

TEST_P(RepeatsDisplayTest, EmptyListGivesTheAxisAndGridOfTheTimes)
{
    g->Frame();
    g->WritePNG(Png("repeats-empty"));
    // With no repeats the span still follows the times: 500 ms gives 540.
    EXPECT_DOUBLE_EQ(display->span, 540.0);
    const float s = GetParam();
    auto brightest = [&](float x) { // over the pixels a 1-unit line at x may touch
        int best = 0;
        // Steps by half a device pixel, so at scale 2 the scan samples in quarter-unit steps.
        for (float dx = -1.f; dx <= 1.f; dx += 0.5f / s)
            best = std::max(best, g->ProbeDesign(x + dx, y0 - 30).R);
        return best;
    };
    // Grid lines at each 100 ms step must rise above the background's red; 150 ms lies between
    // lines and must match the background exactly.
    for (int t = 100; t <= 500; t += 100)
        EXPECT_GT(brightest(X(t)), kPlot.R + 4) << t;
    EXPECT_EQ(brightest(X(150)), kPlot.R);
    EXPECT_EQ(g->ProbeDesign(X(250), y0 - 20).G, kPlot.G); // no bars
    EXPECT_FALSE(g->Frame()); // nothing moves
}

TEST_P(RepeatsDisplayTest, BarsShowLevelAsHeightAndTrebleAsOpacity)
{
    // Left at -6 dB and 2500 Hz, right at -12 dB with no treble loss, and a left repeat at -50 dB,
    // under the -48 dB floor.
    display->repeats = {Echo(0.25, 0, 1, -6.0, 2500.0), Echo(0.5, 1, 1, -12.0, kInf), Echo(0.6, 0, 2, -50.0, 800.0)};
    display->hasRepeats = true;
    display->SetDirty(false);
    g->Frame();
    g->WritePNG(Png("repeats-bars"));
    EXPECT_DOUBLE_EQ(display->span, 540.0) << "a repeat below -48 dB does not widen the axis";
    // Treble opacity is log-scaled between 300 Hz and 12 kHz: 2500 Hz gives v ≈ 0.575, so alpha =
    // 255 × (0.82v + 0.18) ≈ 166.
    const double v = std::log(2500.0 / 300.0) / std::log(40.0);
    const IColor left = Over(kAccent.WithAlpha(static_cast<int>(255 * (0.82 * v + 0.18))), kPlot);
    EXPECT_TRUE(Near(g->ProbeDesign(X(250), y0 - 20), left)) << Describe(g->ProbeDesign(X(250), y0 - 20));
    // 48 dB above the floor spans 46 units: -6 dB is 42 dB up, about 40.25 units.
    const float h = 42.f / 48.f * 46.f;
    EXPECT_TRUE(Near(g->ProbeDesign(X(250), y0 - h + 1.5f), left));
    EXPECT_TRUE(Near(g->ProbeDesign(X(250), y0 - h - 1.f), kPlot, 2)) << "nothing above the bar but its label's gap";
    EXPECT_TRUE(Near(g->ProbeDesign(X(500) + 2, y0 + 20), kAccent)) << "the right repeat hangs below the baseline";
    EXPECT_TRUE(Near(g->ProbeDesign(X(500) + 2, y0 - 20), kPlot, 2));
}

TEST_P(RepeatsDisplayTest, DryMarkerFollowsMixAndBypassHidesTheBars)
{
    display->repeats = {Echo(0.25, 0, 1, -6.0, kInf)};
    const IColor marker = IColor(255, 250, 250, 250);
    g->Frame();
    EXPECT_TRUE(Near(g->ProbeDesign(x0, y0 + 30), Over(marker.WithAlpha(38), kPlot)));
    snapshot.mix = 50.0;
    Step(20);
    EXPECT_TRUE(Near(g->ProbeDesign(x0, y0 + 30), Over(marker.WithAlpha(229), kPlot)));
    snapshot.mix = 100.0;
    snapshot.active = false;
    Step(20);
    g->WritePNG(Png("repeats-bypassed"));
    EXPECT_TRUE(Near(g->ProbeDesign(x0, y0 + 30), Over(marker.WithAlpha(229), kPlot)));
    EXPECT_TRUE(Near(g->ProbeDesign(X(250), y0 - 10), kPlot, 2));
}

TEST_P(RepeatsDisplayTest, AxisAndBarsEaseThenStopRedrawing)
{
    display->repeats = {Echo(0.25, 0, 1, -6.0, kInf)};
    g->Frame();
    EXPECT_FALSE(g->Frame());
    // Doubling the left time to 1000 ms moves the span target to 1080 and the repeat from 250 to
    // 300 ms.
    snapshot.timeLeftMs = 1000.0;
    display->repeats = {Echo(0.3, 0, 1, -6.0, kInf)};
    display->SetDirty(false);
    Step(50);
    // Exponential easing at rate 4 per second over 50 ms: e ≈ 0.181, so the span reaches about
    // 637.9.
    const double e = 1.0 - std::exp(-4.0 * 0.05);
    EXPECT_NEAR(display->span, 540.0 + (1080.0 - 540.0) * e, 1e-9);
    EXPECT_NEAR(display->shownTimes.at(1), 250.0 + 50.0 * e, 1e-9);
    EXPECT_TRUE(display->animating);
    Step(500); // a long pause counts as one 50 ms step
    EXPECT_NEAR(display->phase, 1.1, 1e-9);
    int frames = 0;
    // Runs 16 ms frames until nothing moves, capped at 200 so a display that never settles fails
    // instead of hanging.
    while (g->Frame() && frames < 200) {
        clock.Advance(std::chrono::milliseconds(16));
        ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_NEAR(display->span, 1080.0, 0.5);
    EXPECT_DOUBLE_EQ(display->shownTimes.at(1), 300.0);
    EXPECT_FALSE(g->Frame());
    snapshot.mix = 40.0; // a changed snapshot wakes it
    EXPECT_TRUE(g->Frame());
}

TEST_P(RepeatsDisplayTest, WobbleSwaysTheBarsEveryFrame)
{
    // Wobble keeps the bars moving, so every frame draws while the effect is active.
    snapshot.wobble = 1.0;
    snapshot.synced = true;
    display->repeats = {Echo(0.25, 0, 1, -6.0, 2500.0), Echo(0.5, 0, 2, -9.0, 1200.0), Echo(0.5, 1, 1, -12.0, 800.0)};
    g->Frame();
    g->WritePNG(Png("repeats-synced"));
    for (int i = 0; i < 5; ++i) {
        clock.Advance(std::chrono::milliseconds(16));
        EXPECT_TRUE(g->Frame());
    }
    snapshot.active = false; // bypassed: only the axis counts
    clock.Advance(std::chrono::milliseconds(16));
    EXPECT_TRUE(g->Frame());
    clock.Advance(std::chrono::milliseconds(16));
    EXPECT_FALSE(g->Frame());
}

INSTANTIATE_TEST_SUITE_P(Scales, RepeatsDisplayTest, ::testing::Values(1.f, 2.f));
