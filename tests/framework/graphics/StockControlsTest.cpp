/*
 * Checks the stock caption and vector knob controls against four parameters: a low cut in Hz whose
 * minimum displays as Off, a mix with an empty unit, a note list with five values, and a feedback
 * in percent. The fixture builds a 300x120 canvas at scale 1 with mouse-over off. Later advances
 * the manual clock by a second, so that successive presses are not joined into a double click. The
 * tests check caption texts, the arithmetic of knob drags and wheel steps, the host trace of
 * gestures, and colours probed from a drawn knob.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

using namespace graphicstest;

namespace {

class StockControlsTest : public ::testing::Test {
protected:
    TestDelegate dlg{4};
    ManualClock clock;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, 1.f, 300, 120);

    StockControlsTest()
    {
        dlg.GetParam(0)->InitDouble("Low Cut", 20.0, 20.0, 2000.0, 1.0, "Hz");
        dlg.GetParam(0)->SetDisplayText(20.0, "Off");
        dlg.GetParam(1)->InitDouble("Mix", 50.0, 0.0, 100.0, 0.1, "");
        dlg.GetParam(2)->InitEnum("Note", 2, 5);
        dlg.GetParam(3)->InitDouble("Feedback", 40.0, 0.0, 100.0, 0.1, "%");
        g->EnableMouseOver(false);
    }
    void Later() { clock.Advance(std::chrono::seconds(1)); }
};

} // namespace

TEST_F(StockControlsTest, CaptionShowsDisplayTextsWithoutUnitAndNoTrailingBlank)
{
    auto* lowCut = static_cast<ICaptionControl*>(g->AttachControl(new ICaptionControl(IRECT(0, 0, 80, 14), 0)));
    auto* mix = static_cast<ICaptionControl*>(g->AttachControl(new ICaptionControl(IRECT(0, 20, 80, 34), 1)));
    // The final false turns off the unit, so Feedback shows 40.0 without %.
    auto* noUnit = static_cast<ICaptionControl*>(g->AttachControl(new ICaptionControl(IRECT(0, 40, 80, 54), 3, IText(), DEFAULT_BGCOLOR, false)));
    lowCut->SetValue(dlg.GetParam(0)->ToNormalized(20.0));
    EXPECT_EQ(lowCut->CaptionText(), "Off");
    lowCut->SetValue(dlg.GetParam(0)->ToNormalized(440.0));
    // Low Cut shows its unit, while Mix shows just 25.0 because its unit is empty.
    EXPECT_EQ(lowCut->CaptionText(), "440 Hz");
    mix->SetValue(dlg.GetParam(1)->ToNormalized(25.0));
    EXPECT_EQ(mix->CaptionText(), "25.0");
    noUnit->SetValue(dlg.GetParam(3)->ToNormalized(40.0));
    EXPECT_EQ(noUnit->CaptionText(), "40.0");
}

TEST_F(StockControlsTest, ClickOnAListCaptionOpensItsValuesAndSetsTheChoice)
{
    auto* note = g->AttachControl(new ICaptionControl(IRECT(100, 50, 180, 64), 2, IText(12.5f, COLOR_WHITE), DEFAULT_BGCOLOR, false));
    note->SetValue(dlg.GetParam(2)->ToNormalized(2.0));
    g->Click(140, 57);
    ASSERT_TRUE(g->IsPopupMenuOpen());
    EXPECT_EQ(dlg.Trace(), ""); // opening the menu sends nothing
    const IRECT item = g->MenuItemBounds(0, 4);
    ASSERT_FALSE(item.Empty());
    g->Click(item.MW(), item.MH());
    // Item 4 is value 4 of 0..4, normalised to 1, and it arrives in a single begin, send and end.
    EXPECT_EQ(dlg.Trace(), "B2 S2=1 E2");
    EXPECT_DOUBLE_EQ(dlg.GetParam(2)->Value(), 4.0);
}

TEST_F(StockControlsTest, KnobDragsRelativelyWithGearingAndSnapsSteppedValues)
{
    // Only vertical movement counts, and at these settings the full range takes 200 units of drag,
    // so 10 units add 0.05.
    auto* knob = static_cast<IVKnobControl*>(g->AttachControl(new IVKnobControl(IRECT(0, 0, 52, 52), 1, "", DEFAULT_STYLE, false, false,
        -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 2.f)));
    knob->SetValue(0.5);
    g->Press(26, 26);
    g->Drag(26, 16); // 10 units up of 200 for the whole travel
    EXPECT_NEAR(knob->GetValue(), 0.55, 1e-9);
    g->Drag(126, 16); // sideways does nothing on a vertical knob
    EXPECT_NEAR(knob->GetValue(), 0.55, 1e-9);
    // Dragging far past the top clamps the value at 1.
    g->Drag(126, -1000);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
    g->Release(126, -1000);
    // Only the first and last entries are checked, since the number of sends in between depends on
    // the drags.
    EXPECT_EQ(dlg.log.front(), "B1");
    EXPECT_EQ(dlg.log.back(), "E1");

    auto* stepped = g->AttachControl(new IVKnobControl(IRECT(100, 0, 152, 52), 2, "", DEFAULT_STYLE, false, false, -135.f, 135.f,
        -135.f, EDirection::Vertical, 4.0, 2.f));
    stepped->SetValue(0.5); // 2 of 0..4
    Later();
    g->Press(126, 26);
    g->Drag(126, 20); // 6 units: less than half a step, stays
    EXPECT_DOUBLE_EQ(stepped->GetValue(), 0.5);
    g->Drag(126, 10); // 16 units in all: past half a step of 50 units
    EXPECT_DOUBLE_EQ(stepped->GetValue(), 0.5);
    g->Drag(126, -4); // 30 units: 0.6 of a step rounds to the next step
    // 30 of the 50 units in a step is 0.6 of a step, which rounds up to step 3 of 0..4, normalised
    // to 0.75.
    EXPECT_DOUBLE_EQ(stepped->GetValue(), 0.75);
    g->Release(126, -4);
}

TEST_F(StockControlsTest, KnobReturnsToItsDefaultOnDoubleClickAndStepsWithTheWheel)
{
    auto* knob = g->AttachControl(new IVKnobControl(IRECT(0, 0, 52, 52), 3));
    knob->SetValue(0.9);
    g->Click(26, 26);
    clock.Advance(std::chrono::milliseconds(150));
    g->Click(26, 26);
    // The double click resets Feedback to its default 40 of 0..100, normalised to 0.4.
    EXPECT_NEAR(knob->GetValue(), 0.4, 1e-9);
    dlg.log.clear();
    g->OnMouseWheel(26, 26, IMouseMod(), 1.f);
    // A wheel notch moves one parameter step, 0.1 of 0..100, which is 0.01 normalised.
    EXPECT_NEAR(knob->GetValue(), 0.41, 1e-9);
    EXPECT_EQ(dlg.log.size(), 3u); // its own gesture: begin, send, end
    // The third IMouseMod flag makes the step ten times finer: 0.41 - 0.001 = 0.409.
    g->OnMouseWheel(26, 26, IMouseMod(false, false, true), -1.f);
    EXPECT_NEAR(knob->GetValue(), 0.409, 1e-9);

    auto* list = g->AttachControl(new IVKnobControl(IRECT(100, 0, 152, 52), 2));
    list->SetValue(0.5);
    g->OnMouseWheel(126, 26, IMouseMod(), 1.f);
    // On the note list, a notch moves one whole value: 2 to 3 of 0..4, so 0.5 becomes 0.75.
    EXPECT_DOUBLE_EQ(list->GetValue(), 0.75);
}

TEST_F(StockControlsTest, DragAfterADoubleClickResetContinuesFromTheDefaultInOneGesture)
{
    auto* knob = g->AttachControl(new IVKnobControl(IRECT(0, 0, 52, 52), 3)); // default 40 of 0..100
    knob->SetValue(0.9);
    g->Click(26, 26);
    clock.Advance(std::chrono::milliseconds(150));
    g->Press(26, 26);
    g->Drag(26, 24); // 2 units up: 0.01 at gearing 4
    g->Drag(26, 22);
    g->Release(26, 22);
    EXPECT_NEAR(knob->GetValue(), 0.42, 1e-9);
    EXPECT_NEAR(dlg.GetParam(3)->Value(), 42.0, 1e-6);
    // The reset to 0.4 is sent in the same gesture as the two drag sends, and a single E3 closes
    // it.
    EXPECT_EQ(dlg.Trace(), "B3 S3=0.4 S3=0.41 S3=0.42 E3");
}

TEST_F(StockControlsTest, KnobDrawsItsArcFromTheAnchor)
{
    IVStyle style;
    style.showLabel = style.showValue = style.drawFrame = style.drawShadows = false;
    style.widgetFrac = 0.92f;
    style.colorSpec.SetColor(kX1, IColor(255, 255, 0, 0));
    auto* knob = g->AttachControl(new IVKnobControl(IRECT(0, 0, 100, 100), 1, "", style, false, false, -135.f, 135.f, 0.f,
        EDirection::Vertical, 4.0, 4.f));
    // Starting at -135, 0.75 of the 270-degree sweep is 67.5 degrees. With the anchor at 0 the arc
    // covers 0..67.5, so 30 lies on it, while -30 and 100 show the background (10,10,10).
    knob->SetValue(0.75); // 67.5 degrees
    g->Frame();
    const float r = 46.f - 2.f;
    auto at = [&](float deg) {
        // Subtracting 90 makes 0 degrees point straight up, with angles growing clockwise because
        // screen y grows downward.
        const float a = (deg - 90.f) * 3.14159265f / 180.f;
        return g->ProbeDesign(50 + r * std::cos(a), 50 + r * std::sin(a));
    };
    EXPECT_TRUE(Near(at(30.f), IColor(255, 255, 0, 0), 30)) << Describe(at(30.f));
    EXPECT_TRUE(Near(at(-30.f), IColor(255, 10, 10, 10))) << Describe(at(-30.f));
    EXPECT_TRUE(Near(at(100.f), IColor(255, 10, 10, 10)));
}
