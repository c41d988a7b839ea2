/*
 * Checks the editor delegate's window lifecycle, value pushes, gesture bookkeeping, resizing and
 * platform calls against an offscreen canvas. LifecycleDelegate supplies the two callbacks the
 * delegate runs on opening: one builds a 1.5x canvas and one attaches a panel and two captions
 * bound to parameter 0. It logs each step into steps, along with the control count seen by
 * OnUIOpen and OnUIClose. Each test opens the window with a null parent, then drives the delegate
 * or the canvas from GetUI, and compares steps, the host trace kept by TestDelegate, or canvas
 * sizes.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

using namespace graphicstest;

namespace {

class LifecycleDelegate : public TestDelegate {
public:
    LifecycleDelegate() : TestDelegate(2)
    {
        // Gain spans 0..10, so the value 2.5 sent in the second test normalises to 0.25, which
        // each bound control must then hold.
        GetParam(0)->InitDouble("Gain", 0.0, 0.0, 10.0, 0.1);
        mMakeGraphicsFunc = [this] {
            steps.push_back("make");
            // release() gives up the unique_ptr's ownership so the callback yields a raw pointer;
            // the scale 1.5 is what the first test reads back after opening.
            return MakeCanvas(*this, 1.5f).release();
        };
        mLayoutFunc = [this](IGraphics* g) {
            steps.push_back("layout");
            g->AttachControl(new IPanelControl(IRECT(0, 0, 10, 10), COLOR_WHITE));
            g->AttachControl(new ICaptionControl(IRECT(0, 0, 80, 14), 0));
            g->AttachControl(new ICaptionControl(IRECT(0, 20, 80, 34), 0));
        };
    }
    // GetUI may be null here, which is logged as -1; the first test expects 3 on close as well as
    // open, so the controls still exist when OnUIClose runs.
    void OnUIOpen() override { steps.push_back(std::string("open:") + std::to_string(GetUI() ? GetUI()->NControls() : -1)); }
    void OnUIClose() override { steps.push_back(std::string("close:") + std::to_string(GetUI() ? GetUI()->NControls() : -1)); }
    std::vector<std::string> steps;
};

} // namespace

TEST(EditorDelegateTest, OpeningMakesLaysOutThenCallsOnUIOpenAndClosingDestroysAll)
{
    LifecycleDelegate dlg;
    EXPECT_FALSE(dlg.HasWindow());
    dlg.OpenWindow(nullptr);
    ASSERT_TRUE(dlg.HasWindow());
    EXPECT_FLOAT_EQ(dlg.GetUI()->GetDrawScale(), 1.5f);
    dlg.CloseWindow();
    EXPECT_FALSE(dlg.HasWindow());
    EXPECT_EQ(dlg.GetUI(), nullptr);
    dlg.OpenWindow(nullptr);
    // The second open repeats make and layout from scratch, so closing left no canvas behind to
    // reuse.
    EXPECT_EQ(dlg.steps, (std::vector<std::string>{"make", "layout", "open:3", "close:3", "make", "layout", "open:3"}));
}

TEST(EditorDelegateTest, ValuesFromTheDelegateReachEveryBoundControl)
{
    LifecycleDelegate dlg;
    dlg.SendParameterValueFromDelegate(0, 0.5, true); // no window: nothing to do, no crash
    dlg.OpenWindow(nullptr);
    dlg.SendParameterValueFromDelegate(0, 2.5, false);
    dlg.GetUI()->ForControlWithParam(0, [](IControl* c) { EXPECT_DOUBLE_EQ(c->GetValue(), 0.25); });
    // Control 1 is the first caption, after the panel at index 0, and it shows the plain value 2.5
    // rather than the normalised 0.25.
    EXPECT_EQ(static_cast<ICaptionControl*>(dlg.GetUI()->GetControl(1))->CaptionText(), "2.5");
    EXPECT_EQ(dlg.Trace(), ""); // refreshing never talks to the host
}

TEST(EditorDelegateTest, GesturesAreCountedAndClosedWithTheWindow)
{
    LifecycleDelegate dlg;
    dlg.OpenWindow(nullptr);
    dlg.BeginInformHostOfParamChangeFromUI(1);
    dlg.BeginInformHostOfParamChangeFromUI(1);
    dlg.EndInformHostOfParamChangeFromUI(1);
    // Only the first Begin reaches the host; the second raises the count for parameter 1 to 2 and
    // the End lowers it to 1 without tracing.
    EXPECT_EQ(dlg.Trace(), "B1");
    EXPECT_EQ(dlg.OpenGestureCount(1), 1);
    dlg.CloseWindow();
    // Closing the window ends the one gesture still open, adding E1.
    EXPECT_EQ(dlg.Trace(), "B1 E1");
    dlg.EndInformHostOfParamChangeFromUI(1); // an unmatched end never reaches the host
    EXPECT_EQ(dlg.Trace(), "B1 E1");
}

TEST(EditorDelegateTest, ResizeClampsTheScaleAndStoresTheHostSizeWhenAsked)
{
    LifecycleDelegate dlg;
    dlg.OpenWindow(nullptr);
    auto* g = static_cast<IGraphicsOffscreen*>(dlg.GetUI());
    // Scale 2 doubles the design size 1000x456 to 2000x912 pixels, and the final true stores that
    // pixel size as the editor size.
    g->Resize(1000, 456, 2.f, true);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 2.f);
    EXPECT_EQ(g->PixelWidth(), 2000);
    EXPECT_EQ(dlg.GetEditorWidth(), 2000);
    EXPECT_EQ(dlg.GetEditorHeight(), 912);
    // 1.02 is used as given (1000 x 1.02 = 1020), and with false the stored editor width stays
    // 2000.
    g->Resize(1000, 456, 1.02f, false);
    EXPECT_EQ(g->WindowWidth(), 1020);
    EXPECT_EQ(dlg.GetEditorWidth(), 2000);
    // A scale of 9 is clamped to 4.
    g->Resize(1000, 456, 9.f, true);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 4.f);
    // The platform scale multiplies on top of the draw scale: 1000 x 4 x 2 = 8000 pixels.
    g->SetPlatformWindowScale(2.f);
    EXPECT_EQ(g->PixelWidth(), 8000);
    EXPECT_FLOAT_EQ(g->GetPlatformWindowScale(), 2.f);
}

TEST(EditorDelegateTest, CursorAndURLGoThroughThePlatform)
{
    LifecycleDelegate dlg;
    dlg.OpenWindow(nullptr);
    auto* g = static_cast<IGraphicsOffscreen*>(dlg.GetUI());
    // SetMouseCursor returns the cursor that was set before, starting from ARROW.
    EXPECT_EQ(g->SetMouseCursor(SIZENWSE), ARROW);
    EXPECT_EQ(g->SetMouseCursor(HAND), SIZENWSE);
    EXPECT_TRUE(g->OpenURL("https://example.invalid/notes"));
    // An empty URL is refused and not recorded, so only the first one appears in OpenedURLs.
    EXPECT_FALSE(g->OpenURL(""));
    EXPECT_EQ(g->OpenedURLs(), std::vector<std::string>{"https://example.invalid/notes"});
}
