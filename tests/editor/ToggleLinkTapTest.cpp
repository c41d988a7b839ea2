/*
 * Checks the pill toggle, padlock link and tap button controls by attaching them to an offscreen
 * canvas at scales 1 and 2, then clicking, drawing frames and probing pixels in design units. Each
 * test shares the fixture's delegate, whose parameters the constructor sets up and whose trace
 * records what the controls send, and a manual clock that the test steps by hand. Time only moves
 * when a test advances the clock, so the gaps between clicks decide whether two clicks form a
 * double click and how long a flash lasts. Frames are written as PNGs for inspection.
 */
#include "GraphicsTestSupport.h"
#include "LinkLockControl.h"
#include "PillToggleControl.h"
#include "TapButtonControl.h"

#include <gtest/gtest.h>

using namespace graphicstest;

namespace {

const IColor kAccent(255, 70, 200, 120);
const IColor kBackground(255, 10, 10, 10);
const IText kPillText(11.5f, IColor(255, 250, 250, 250), "Roboto-Regular");

// Parameter indices into the delegate; each one is set up as a bool in the fixture constructor.
enum { kBypass = 0, kSync = 5, kLink = 6, kPingPong = 8, kTap = 14 };


class ToggleLinkTapTest : public ::testing::TestWithParam<float> {
protected:
    // Shared by every control in a test: parameter values live here and its trace records what the
    // controls send.
    TestDelegate dlg{18};
    // Nothing moves in time unless a test advances this clock, so double-click gaps and flash
    // lengths are exact.
    ManualClock clock;
    // A 200 by 120 design-unit canvas, drawn at the suite's scale parameter.
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam(), 200, 120);

    ToggleLinkTapTest()
    {
        dlg.GetParam(kBypass)->InitBool("Bypass", false);
        dlg.GetParam(kSync)->InitBool("Sync", true);
        dlg.GetParam(kLink)->InitBool("Link", true);
        dlg.GetParam(kPingPong)->InitBool("Ping Pong", false);
        dlg.GetParam(kTap)->InitBool("Tap", false);
        g->EnableMouseOver(false);
    }
    std::string Png(const std::string& name) const
    {
        // The scale goes into the file name, so the two runs do not overwrite each other:
        // "pill-active" at scale 2 becomes "pill-active-x2.png".
        return OutputPath(name + "-x" + std::to_string(static_cast<int>(GetParam())) + ".png");
    }
    // A one-second gap keeps the next click from pairing with the last one as a double click.
    // Double clicks in these tests use gaps of 100 or 120 ms.
    void Later() { clock.Advance(std::chrono::seconds(1)); }
};

} // namespace

TEST_P(ToggleLinkTapTest, BypassPillLightsWhileBypassIsOff)
{
    auto* pill = g->AttachControl(new PillToggleControl(IRECT(20, 20, 126, 50), kBypass, "ACTIVE", "BYPASSED", kPillText, 1.f, kAccent, true));
    // The pill's dark fill over the canvas background. The dot is expected to show this fill once
    // it is no longer lit.
    const IColor dotAt = Over(IColor(255, 20, 20, 20), kBackground);
    g->Frame();
    g->WritePNG(Png("pill-active"));
    // With Bypass at 0 the dot at (31.5, 35) is lit in the accent colour.
    EXPECT_TRUE(Near(g->ProbeDesign(31.5f, 35.f), kAccent)) << Describe(g->ProbeDesign(31.5f, 35.f));
    pill->SetValueFromDelegate(1.0);
    g->Frame();
    g->WritePNG(Png("pill-bypassed"));
    // Once Bypass is 1, the dot shows only the faint white outline colour over the fill.
    EXPECT_TRUE(Near(g->ProbeDesign(31.5f, 35.f), Over(IColor(56, 250, 250, 250), dotAt)));
    EXPECT_TRUE(Near(g->ProbeDesign(40.f, 24.f), dotAt)); // the pill's own fill
}

TEST_P(ToggleLinkTapTest, OneUnitOutlinesShowAtFullWeightInsideTheirRectangles)
{
    g->AttachControl(new PillToggleControl(IRECT(20, 20, 116, 44), kPingPong, "PING PONG", "PING PONG", kPillText, 1.f, kAccent, false));
    g->AttachControl(new TapButtonControl(IRECT(20, 60, 116, 84), kTap, "TAP", kPillText, kAccent));
    g->Frame();
    // The top edge's outermost unit is the whole outline over the fill (half of it
    // if the stroke straddled the edge, where the control's clip cuts it).
    const IColor outline = Over(IColor(56, 250, 250, 250), IColor(255, 20, 20, 20));
    EXPECT_TRUE(Near(g->ProbeDesign(68.f, 20.5f), outline, 4)) << Describe(g->ProbeDesign(68.f, 20.5f));
    EXPECT_TRUE(Near(g->ProbeDesign(68.f, 60.5f), outline, 4)) << Describe(g->ProbeDesign(68.f, 60.5f));
}

TEST_P(ToggleLinkTapTest, PillPressTogglesThroughTheHostAndRightPressDoesNothing)
{
    auto* pill = g->AttachControl(new PillToggleControl(IRECT(20, 20, 116, 44), kPingPong, "PING PONG", "PING PONG", kPillText, 1.f, kAccent, false));
    // A single left click gives exactly this three-entry trace for index 8 and moves the parameter
    // itself to 1.
    g->Click(60, 30);
    EXPECT_EQ(dlg.Trace(), "B8 S8=1 E8");
    EXPECT_DOUBLE_EQ(dlg.GetParam(kPingPong)->Value(), 1.0);
    g->Frame();
    g->WritePNG(Png("pill-on"));
    EXPECT_TRUE(Near(g->ProbeDesign(29.f, 32.f), kAccent));
    Later();
    // A right press leaves the value at 1 and asks the host for the parameter's menu instead.
    g->Click(60, 30, IMouseMod(false, true));
    EXPECT_DOUBLE_EQ(pill->GetValue(), 1.0);
    EXPECT_EQ(g->HostParamMenus(), std::vector<int>{kPingPong});
}

// Each pill is double clicked, with 120 ms between the two clicks, and must end at its parameter's
// default. That is 0 for Ping Pong and 1 for Sync.
TEST_P(ToggleLinkTapTest, PillDoubleClickEndsAtTheDefault)
{
    auto* pingPong = g->AttachControl(new PillToggleControl(IRECT(20, 20, 116, 44), kPingPong, "PING PONG", "PING PONG", kPillText, 1.f, kAccent, false));
    auto* sync = g->AttachControl(new PillToggleControl(IRECT(20, 60, 116, 84), kSync, "HOST SYNC", "HOST SYNC", kPillText, 1.f, kAccent, false));
    // Sync starts away from its default, so the first pass moves both pills towards their
    // defaults.
    sync->SetValue(0.0);
    for (int i = 0; i < 2; ++i) { // from either state
        g->Click(60, 30);
        clock.Advance(std::chrono::milliseconds(120));
        g->Click(60, 30);
        Later();
        g->Click(60, 70);
        clock.Advance(std::chrono::milliseconds(120));
        g->Click(60, 70);
        Later();
        EXPECT_DOUBLE_EQ(pingPong->GetValue(), 0.0);
        EXPECT_DOUBLE_EQ(sync->GetValue(), 1.0);
        // Putting Ping Pong at 1 makes the second pass start from the other state. Sync is already
        // at its default on that pass.
        pingPong->SetValue(1.0);
    }
}

TEST_P(ToggleLinkTapTest, PadlockRunsItsCallbackBeforeEveryFlip)
{
    std::vector<double> seenBefore;
    LinkLockControl* lock = nullptr;
    // The lambda captures lock by reference, so it reads the pointer assigned here, which must be
    // set before any click runs it.
    lock = static_cast<LinkLockControl*>(g->AttachControl(
        new LinkLockControl(IRECT(20, 20, 52, 48), kLink, kAccent, [&] { seenBefore.push_back(lock->GetValue()); })));
    lock->SetValue(1.0);
    g->Click(36, 34); // unlink
    EXPECT_EQ(seenBefore, std::vector<double>{1.0});
    EXPECT_EQ(dlg.Trace(), "B6 S6=0 E6");
    Later();
    // The trace is emptied so the next check sees only the double click.
    dlg.log.clear();
    g->Click(36, 34);
    clock.Advance(std::chrono::milliseconds(100));
    g->Click(36, 34); // the second click of a double click flips again
    // The double click flips 0 to 1 and then 1 to 0. The callback therefore records 0 and then 1,
    // each value as it was before its flip.
    EXPECT_EQ(seenBefore, (std::vector<double>{1.0, 0.0, 1.0}));
    EXPECT_DOUBLE_EQ(lock->GetValue(), 0.0);
    EXPECT_EQ(dlg.Trace(), "B6 S6=1 E6 B6 S6=0 E6");
    Later();
    // A right press does not flip the padlock.
    g->Click(36, 34, IMouseMod(false, true));
    EXPECT_DOUBLE_EQ(lock->GetValue(), 0.0);
}

TEST_P(ToggleLinkTapTest, PadlockDrawsLinkedAndOpen)
{
    auto* lock = g->AttachControl(new LinkLockControl(IRECT(20, 20, 52, 48), kLink, kAccent, nullptr));
    lock->SetValue(1.0);
    g->Frame();
    g->WritePNG(Png("padlock-linked"));
    // The centre of the padlock rectangle (20..52, 20..48).
    const float cx = 36, cy = 34;
    EXPECT_TRUE(Near(g->ProbeDesign(cx, cy + 4), kAccent)); // filled body
    EXPECT_TRUE(Near(g->ProbeDesign(cx, cy - 8.f), kAccent, 60)) << "closed shackle over the top";
    // x = 22 is near the left edge, where the link line is drawn at alpha 153.
    EXPECT_TRUE(Near(g->ProbeDesign(22, cy + 3.5f), Over(kAccent.WithAlpha(153), kBackground), 40)); // link line
    lock->SetValueFromDelegate(0.0);
    g->Frame();
    g->WritePNG(Png("padlock-unlinked"));
    EXPECT_TRUE(Near(g->ProbeDesign(cx, cy + 4), kBackground)); // hollow body
    EXPECT_TRUE(Near(g->ProbeDesign(22, cy + 3.5f), kBackground)); // no link lines
    // Once unlinked, the probe point above and to the right of the centre is no longer plain
    // background.
    EXPECT_FALSE(Near(g->ProbeDesign(cx + 4, cy - 11.f), kBackground, 20)) << "open shackle lifted to the right";
}

// Time trace: a click at 0 ms flashes until 90 ms. A second click at 50 ms moves the end to 140
// ms. At 130 ms the button still flashes, at 141 ms one redraw restores idle, and after that Frame
// returns false because nothing is dirty.
TEST_P(ToggleLinkTapTest, TapSendsOneAndFlashesForNinetyMilliseconds)
{
    auto* tap = static_cast<TapButtonControl*>(g->AttachControl(new TapButtonControl(IRECT(20, 20, 116, 44), kTap, "TAP", kPillText, kAccent)));
    g->Frame();
    g->WritePNG(Png("tap-idle"));
    const IColor idle = Over(IColor(255, 20, 20, 20), kBackground);
    EXPECT_TRUE(Near(g->ProbeDesign(30, 32), idle));
    g->Click(60, 32);
    EXPECT_EQ(dlg.Trace(), "B14 S14=1 E14");
    EXPECT_DOUBLE_EQ(tap->GetValue(), 0.0); // its own value stays
    // Frame returns true while the flash keeps the control dirty.
    EXPECT_TRUE(g->Frame());
    g->WritePNG(Png("tap-flashing"));
    EXPECT_TRUE(Near(g->ProbeDesign(30, 32), Over(kAccent.WithAlpha(77), kBackground)));
    clock.Advance(std::chrono::milliseconds(50));
    g->Click(60, 32); // a second press moves the end of the flash
    EXPECT_EQ(dlg.Trace(), "B14 S14=1 E14 B14 S14=1 E14");
    clock.Advance(std::chrono::milliseconds(80));
    EXPECT_TRUE(g->Frame());
    EXPECT_TRUE(Near(g->ProbeDesign(30, 32), Over(kAccent.WithAlpha(77), kBackground)));
    clock.Advance(std::chrono::milliseconds(11));
    EXPECT_TRUE(g->Frame()); // one closing redraw
    EXPECT_TRUE(Near(g->ProbeDesign(30, 32), idle));
    EXPECT_FALSE(g->Frame());
}

// Sync starts at 1, so isLocked holds for the whole test. The button is drawn at 0.4 opacity in
// both its idle and flashing states.
TEST_P(ToggleLinkTapTest, LockedTapIgnoresPressesButStillFlashesOnARisingEdge)
{
    auto* tap = static_cast<TapButtonControl*>(g->AttachControl(new TapButtonControl(IRECT(20, 20, 116, 44), kTap, "TAP", kPillText, kAccent)));
    tap->isLocked = [this] { return dlg.GetParam(kSync)->Value() >= 0.5; };
    g->Frame();
    g->WritePNG(Png("tap-locked"));
    EXPECT_TRUE(Near(g->ProbeDesign(30, 32), Over(IColor(255, 20, 20, 20), kBackground, 0.4f)));
    g->Click(60, 32);
    // A locked press sends nothing and marks nothing dirty, so the next Frame draws nothing.
    EXPECT_EQ(dlg.Trace(), ""); // nothing sent, no gesture
    EXPECT_FALSE(g->Frame());
    tap->SetValueFromDelegate(1.0); // host automation of Tap
    EXPECT_TRUE(g->Frame());
    EXPECT_TRUE(Near(g->ProbeDesign(30, 32), Over(kAccent.WithAlpha(77), kBackground, 0.4f)));
    // By 200 ms the first flash is over. Setting the same value again is not a 0 to 1 edge, so no
    // new flash starts. The first Frame may still draw the closing redraw, and only the second is
    // required to draw nothing.
    clock.Advance(std::chrono::milliseconds(200));
    tap->SetValueFromDelegate(1.0); // no edge: no flash
    g->Frame();
    EXPECT_FALSE(g->Frame());
}

// Every test runs once at scale 1 and once at scale 2.
INSTANTIATE_TEST_SUITE_P(Scales, ToggleLinkTapTest, ::testing::Values(1.f, 2.f));
