// Every editor control in its states on one canvas, at both scales, for a look
// at the PNGs; the probes check the states that only show while the mouse acts.
#include "GraphicsTestSupport.h"
#include "LinkLockControl.h"
#include "OutputMeterControl.h"
#include "PillToggleControl.h"
#include "RepeatsDisplayControl.h"
#include "RingKnobControl.h"
#include "TapButtonControl.h"
#include "TypedValue.h"

#include <gtest/gtest.h>

using namespace graphicstest;
using namespace velmorandi::controls;

namespace {

// Accent colour shared by the toggles, the meter, the repeats display and every knob's kX1 slot,
// so each accented state in the PNG uses the same green.
const IColor kAccent(255, 70, 200, 120);
const IColor kFace(255, 19, 19, 19);
// Knob face while pressed; the probe of the pressed knob must come within 3 of this colour.
const IColor kPressed(255, 34, 34, 34);
const IText kPill(11.f, IColor(255, 250, 250, 250), "Roboto-Regular");
const IText kCaption(12.5f, IColor(107, 250, 250, 250), "Roboto-Regular");
// Entry style for the typed captions: centred text with its own background and text colours, used
// when a caption is edited.
const IText kEntry(12.5f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f, IColor(255, 30, 30, 30),
    IColor(255, 250, 250, 250));

// Runs once per draw scale listed in INSTANTIATE_TEST_SUITE_P, 1 and 2, so both PNGs come from the
// same layout.
class ControlGalleryTest : public ::testing::TestWithParam<float> {
protected:
    TestDelegate dlg{18};
    ManualClock clock;
    // Members are built in declaration order, so dlg and clock exist before MakeCanvas receives
    // dlg; declaring g first would hand it an unbuilt delegate.
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam());

    ControlGalleryTest()
    {
        // Every one of the 18 parameters first gets a plain 0–100 % range, so any index a control
        // binds to is valid before the few below are redefined.
        for (int i = 0; i < 18; ++i)
            dlg.GetParam(i)->InitDouble("P", 0.0, 0.0, 100.0, 0.1, "%");
        // Low Cut spans 20–2000 Hz, and its bottom value 20 shows as "Off", which the Low Cut
        // caption set to 0 displays.
        dlg.GetParam(10)->InitDouble("Low Cut", 20.0, 20.0, 2000.0, 1.0, "Hz");
        dlg.GetParam(10)->SetDisplayText(20.0, "Off");
        // Sync is a bool switched on so the HOST SYNC pill bound to it draws lit.
        dlg.GetParam(5)->InitBool("Sync", true);
        dlg.GetParam(5)->Set(1.0);
    }
    // Strips label, value, frame and shadows and makes the background transparent, so only the
    // face, ring and arc show; the face, pressed and accent colours are the ones the probes
    // compare against.
    IVStyle KnobStyle() const
    {
        IVStyle style;
        style.hideCursor = style.showLabel = style.showValue = style.drawFrame = style.drawShadows = false;
        style.widgetFrac = 0.92f;
        style.colorSpec.SetColor(kBG, COLOR_TRANSPARENT);
        style.colorSpec.SetColor(kFG, kFace);
        style.colorSpec.SetColor(kPR, kPressed);
        style.colorSpec.SetColor(kFR, IColor(255, 250, 250, 250));
        style.colorSpec.SetColor(kX1, kAccent);
        return style;
    }
    // Each knob is 52×52 with its top at 290, so its centre sits at (cx, 316), the point the mouse
    // and probes use; anchor is passed beside the -135..135 sweep (0, -135 or 135 in the calls).
    IControl* Knob(float cx, int param, float anchor, double value)
    {
        auto* k = g->AttachControl(new RingKnobControl(IRECT(cx - 26, 290, cx + 26, 342), param, "", KnobStyle(), false, false, -135.f, 135.f,
            anchor, EDirection::Vertical, 4.0, 2.f, IColor(36, 250, 250, 250)));
        k->SetValue(value);
        return k;
    }
};

} // namespace

TEST_P(ControlGalleryTest, EveryControlInItsStates)
{
    g->AttachControl(new IPanelControl(IRECT(14, 96, 986, 402), IColor(255, 20, 20, 20)));
    g->AttachControl(new ITextControl(IRECT(28, 48, 836, 82), "ORVANTA-DELAY", IText(25.f, IColor(255, 250, 250, 250), "RobotoCondensed-Bold", EAlign::Near)));
    g->AttachControl(new PillToggleControl(IRECT(866, 47, 972, 77), 0, "ACTIVE", "BYPASSED", IText(11.5f, IColor(255, 250, 250, 250)), 1.f, kAccent, true));
    // A second bypass pill set to 1 shows the other state beside the first.
    auto* bypassed = g->AttachControl(new PillToggleControl(IRECT(740, 47, 846, 77), 0, "ACTIVE", "BYPASSED", IText(11.5f, IColor(255, 250, 250, 250)), 1.f, kAccent, true));
    bypassed->SetValue(1.0);

    // The Now callback returns fixed values, so the display draws the same at each scale without a
    // running engine.
    auto* display = static_cast<RepeatsDisplayControl*>(g->AttachControl(new RepeatsDisplayControl(IRECT(28, 108, 972, 232), kAccent,
        IText(11.5f, IColor(107, 250, 250, 250), "Roboto-Regular", EAlign::Near), IText(10.f, IColor(97, 250, 250, 250)),
        [] { return RepeatsDisplayControl::Now{true, false, 120.0, 50.0, 0.0, 375.0, 500.0}; })));
    // Six repeats per side; for i = 2 the left one is at 0.75 s, -8 dB, 4500 Hz, and the right
    // copy is on channel 1 at 1.0 s and -11 dB.
    for (int i = 1; i <= 6; ++i) {
        orvantadelay::dsp::Repeat left, right;
        left.time = 0.375 * i;
        left.index = i;
        left.levelDb = -4.0 * i;
        left.upperHz = 9000.0 / i;
        right = left;
        right.channel = 1;
        right.time = 0.5 * i;
        right.levelDb -= 3.0;
        display->repeats.push_back(left);
        display->repeats.push_back(right);
    }

    limiter_panel::OutputMeterControl::Options options{"TAPE", 36.f, {0, -12, -24, -36}, true, [] { return std::make_optional(std::make_pair(-8.88f, -0.39f)); }};
    auto* meter = static_cast<limiter_panel::OutputMeterControl*>(g->AttachControl(new limiter_panel::OutputMeterControl(IRECT(14, 282, 90, 380),
        IRECT(50, 290, 64, 348), kAccent, IText(12.f, IColor(107, 250, 250, 250)), IText(12.f, IColor(255, 250, 250, 250)),
        IText(10.f, IColor(97, 250, 250, 250), "Roboto-Regular", EAlign::Far), options)));
    clock.Advance(std::chrono::milliseconds(300));
    meter->setLevels(0.7f, 0.05f);

    auto* drive = Knob(114, 9, 0.f, 0.3);
    Knob(182, 12, -135.f, 0.6);
    // The knobs at x 270 and 342 are the targets of the press and hover below.
    auto* pressedKnob = Knob(270, 1, -135.f, 0.45);
    auto* hoverKnob = Knob(342, 2, -135.f, 0.8);
    Knob(698, 11, 135.f, 0.7);
    g->AttachControl(new LinkLockControl(IRECT(290, 302, 322, 330), 6, kAccent, nullptr))->SetValue(1.0);
    g->AttachControl(new LinkLockControl(IRECT(290, 350, 322, 378), 7, kAccent, nullptr));
    g->AttachControl(new PillToggleControl(IRECT(462, 288, 558, 312), 5, "HOST SYNC", "HOST SYNC", kPill, 1.f, kAccent, false))->SetValue(1.0);
    auto* tap = static_cast<TapButtonControl*>(g->AttachControl(new TapButtonControl(IRECT(462, 318, 558, 342), 14, "TAP", kPill, kAccent)));
    auto* lockedTap = static_cast<TapButtonControl*>(g->AttachControl(new TapButtonControl(IRECT(580, 318, 676, 342), 14, "TAP", kPill, kAccent)));
    // Always locked, to draw the locked look next to the free tap at 462.
    lockedTap->isLocked = [] { return true; };
    g->AttachControl(new PillToggleControl(IRECT(462, 348, 558, 372), 8, "PING PONG", "PING PONG", kPill, 1.f, kAccent, false));
    auto* lowCut = g->AttachControl(new typed_value::TypedCaptionControl(IRECT(74, 368, 154, 382), 10, kCaption, COLOR_TRANSPARENT, true, kEntry));
    lowCut->SetValue(0.0);
    auto* hoverCaption = g->AttachControl(new typed_value::TypedCaptionControl(IRECT(302, 368, 382, 382), 2, kCaption, COLOR_TRANSPARENT, true, kEntry));
    hoverCaption->SetValue(0.375);
    drive->SetDirty(false);

    // States that only the mouse brings: a pressed knob, a hovered knob and caption, a flashing tap.
    g->Press(270, 316);
    // The button is still down, so moving onto the knob at 342 must not take the press away from
    // the knob at 270 before its face is probed.
    g->Move(342, 316);
    g->Frame();
    const IColor facePressed = g->ProbeDesign(270, 316);
    g->Release(270, 316);
    g->Move(342, 316);
    // (510, 330) lies in the free tap's rectangle (462–558, 318–342), which starts its flash.
    g->Click(510, 330);
    g->Frame();
    const IColor faceHover = g->ProbeDesign(342, 316);
    // The drive knob is never touched, so its face gives the resting colour.
    const IColor faceRest = g->ProbeDesign(114, 316);
    // (342, 375) is inside the hover caption (302–382, 368–382) and below every knob, so at the
    // end only that caption is hovered.
    g->Move(342, 375);
    g->Frame();
    g->WritePNG(OutputPath("gallery-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));

    EXPECT_TRUE(Near(facePressed, kPressed, 3)) << Describe(facePressed);
    EXPECT_TRUE(Near(faceRest, kFace, 3)) << Describe(faceRest);
    // A hovered face is the resting face darkened by black at alpha 10.
    EXPECT_TRUE(Near(faceHover, Over(IColor(10, 0, 0, 0), kFace), 2)) << Describe(faceHover);
    EXPECT_TRUE(tap->flashing);
    EXPECT_TRUE(hoverCaption->GetMouseIsOver());
    EXPECT_FALSE(static_cast<IVKnobControl*>(pressedKnob)->GetMouseIsOver());
    EXPECT_FALSE(hoverKnob->GetMouseIsOver());
}

INSTANTIATE_TEST_SUITE_P(Scales, ControlGalleryTest, ::testing::Values(1.f, 2.f));
