/*
 * Tests how the offscreen canvas routes mouse input to controls and how presses turn into host
 * gestures. Recorder controls append name:event(x,y) strings to a vector owned by the fixture, and
 * Events joins them with single spaces for comparison. The fixture builds a 200x100 canvas at draw
 * scale 2 around a TestDelegate whose trace shows what reaches the host. It installs a
 * ManualClock, so tests decide double-click timing by advancing it. Mouse-over is off by default
 * and switched on only by the tests that need it.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace graphicstest;

namespace {

// Records every event it gets, in order.
class Recorder : public IControl {
public:
    // events is held by reference, so the vector must outlive the control; param -1 leaves the
    // control unbound.
    Recorder(const IRECT& r, int param, std::vector<std::string>& events, const char* name)
        : IControl(r, param), events(events), name(name)
    {
    }
    void Draw(IGraphics&) override {}
    void OnMouseDown(float x, float y, const IMouseMod&) override { add("down", x, y); }
    void OnMouseUp(float x, float y, const IMouseMod&) override { add("up", x, y); }
    // Drag logs the deltas from the press rather than the pointer position.
    void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override { add("drag", dX, dY); }
    void OnMouseDblClick(float x, float y, const IMouseMod&) override { add("dbl", x, y); }
    void OnMouseOver(float x, float y, const IMouseMod& mod) override
    {
        // Only the first over since the last out is logged: once the base call below has run,
        // GetMouseIsOver is true, so further moves inside the control add nothing.
        if (!GetMouseIsOver())
            add("over", x, y);
        IControl::OnMouseOver(x, y, mod);
    }
    void OnMouseOut() override
    {
        events.push_back(name + ":out");
        // The base call clears the over state, so the next entry logs over again.
        IControl::OnMouseOut();
    }
    void add(const char* what, float a, float b)
    {
        // Coordinates are cast to int, so fractional positions are truncated in the log.
        events.push_back(name + ":" + what + "(" + std::to_string(static_cast<int>(a)) + "," + std::to_string(static_cast<int>(b)) + ")");
    }
    std::vector<std::string>& events;
    std::string name;
};

class MouseDispatchTest : public ::testing::Test {
protected:
    TestDelegate dlg;
    ManualClock clock;
    // Draw scale 2 doubles the pixels, yet the positions passed to Click, Press and Drag and those
    // reported to controls stay in design units.
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, 2.f, 200, 100);
    std::vector<std::string> events;

    // MakeCanvas turns mouse-over on; turning it off keeps Click and Press from adding over and
    // out events to the log.
    MouseDispatchTest() { g->EnableMouseOver(false); }

    std::string Events() const
    {
        std::string out;
        for (const auto& e : events)
            out += (out.empty() ? "" : " ") + e;
        return out;
    }
};

} // namespace

TEST_F(MouseDispatchTest, HitTestRunsFromTheTopAndSkipsHiddenAndIgnoringControls)
{
    g->AttachControl(new Recorder(IRECT(0, 0, 100, 100), -1, events, "below"));
    auto* top = g->AttachControl(new Recorder(IRECT(50, 0, 100, 100), -1, events, "top"));
    // The click lands on top, the later-attached control covering x 50..100 over below.
    g->Click(60, 10);
    top->SetIgnoreMouse(true);
    // Advancing the clock between clicks keeps two clicks at nearly the same spot from being read
    // as a double click.
    clock.Advance(std::chrono::seconds(1));
    g->Click(61, 10);
    top->SetIgnoreMouse(false);
    top->Hide(true);
    clock.Advance(std::chrono::seconds(1));
    g->Click(62, 10);
    EXPECT_EQ(Events(), "top:down(60,10) top:up(60,10) below:down(61,10) below:up(61,10) below:down(62,10) below:up(62,10)");
}

TEST_F(MouseDispatchTest, PressCapturesAndDragDeltasAreInDesignUnits)
{
    g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), -1, events, "c"));
    g->Press(10, 10);
    // The deltas are taken from the press at (10,10): 150-10 = 140 and 4-10 = -6, and they go to
    // the captured control.
    g->Drag(150, 4); // far outside the control, still captured
    g->Release(150, 4);
    EXPECT_EQ(Events(), "c:down(10,10) c:drag(140,-6) c:up(150,4)");
}

TEST_F(MouseDispatchTest, BoundPressIsWrappedInOneHostGestureEvenWhenNested)
{
    struct Nested : Recorder {
        using Recorder::Recorder;
        void OnMouseDown(float x, float y, const IMouseMod& mod) override
        {
            Recorder::OnMouseDown(x, y, mod);
            // This inner Begin/End nests inside the gesture the press opened, so the host sees a
            // single B2, and E2 waits for the release.
            GetDelegate()->BeginInformHostOfParamChangeFromUI(2); // a control's own gesture inside the press
            SetValue(0.25);
            SetDirty(true);
            GetDelegate()->EndInformHostOfParamChangeFromUI(2);
        }
    };
    g->AttachControl(new Nested(IRECT(0, 0, 20, 20), 2, events, "c"));
    g->Press(5, 5);
    EXPECT_EQ(dlg.Trace(), "B2 S2=0.25");
    g->Release(5, 5);
    EXPECT_EQ(dlg.Trace(), "B2 S2=0.25 E2");
    EXPECT_EQ(dlg.OpenGestureCount(2), 0);
}

TEST_F(MouseDispatchTest, APressWithoutTheLastReleaseEndsTheOpenCaptureFirst)
{
    auto* a = g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), 1, events, "a"));
    g->AttachControl(new Recorder(IRECT(20, 0, 40, 20), 2, events, "b"));
    g->Press(5, 5);
    a->SetValue(0.5);
    a->SetDirty(true); // the press sends a value: its gesture opens
    clock.Advance(std::chrono::seconds(1));
    g->Press(25, 5); // the release of the first press was lost
    g->Release(25, 5);
    // a gets its up at the new press position before b gets its down, and the gesture on parameter
    // 1 ends along with a's capture.
    EXPECT_EQ(Events(), "a:down(5,5) a:up(25,5) b:down(25,5) b:up(25,5)");
    EXPECT_EQ(dlg.Trace(), "B1 S1=0.5 E1");
    EXPECT_EQ(dlg.OpenGestureCount(1), 0);
}

TEST_F(MouseDispatchTest, SecondClickOfADoubleClickGoesToOnMouseDblClickOnly)
{
    g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), 1, events, "c"));
    g->Click(5, 5);
    clock.Advance(std::chrono::milliseconds(200));
    // The second click 200 ms after the first goes to OnMouseDblClick instead of OnMouseDown; its
    // release is still an ordinary up.
    g->Click(6, 5);
    clock.Advance(std::chrono::milliseconds(200));
    g->Click(6, 5); // a third click starts over as a single press
    // 600 ms is outside the double-click window, so this is again a plain press.
    clock.Advance(std::chrono::milliseconds(600));
    g->Click(6, 5);
    EXPECT_EQ(Events(), "c:down(5,5) c:up(5,5) c:dbl(6,5) c:up(6,5) c:down(6,5) c:up(6,5) c:down(6,5) c:up(6,5)");
    EXPECT_EQ(dlg.Trace(), ""); // presses that send nothing open no gesture
}

// A busy host hands over input late, in bunches: the presses' own event times
// decide, whatever the clock says when they are handled.
TEST_F(MouseDispatchTest, EventTimesDecideWhatIsADoubleClick)
{
    g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), 1, events, "c"));
    const IMouseMod left(true);
    // OnMouseDown is given an explicit event time in milliseconds, and the double-click check uses
    // that time instead of the clock.
    auto clickAt = [&](std::uint32_t eventTimeMs) {
        g->OnMouseDown(5, 5, left, eventTimeMs);
        g->Release(5, 5);
    };
    clickAt(1000);
    clickAt(1500); // half a second later, handled at the same moment
    clock.Advance(std::chrono::milliseconds(900));
    clickAt(1600); // handled much later, but 100 ms after the last press
    clickAt(0xFFFFFF00u);
    clickAt(0x00000010u); // the 32-bit times wrapped between the two presses
    // 1000 to 1500 is 500 ms, not a double; 1600 is 100 ms after 1500, a double; 0xFFFFFF00 is far
    // from 1600, a plain press; 0x10 comes 0x110 = 272 ms after it across the wrap, a double.
    EXPECT_EQ(Events(), "c:down(5,5) c:up(5,5) c:down(5,5) c:up(5,5) c:dbl(5,5) c:up(5,5) c:down(5,5) c:up(5,5) c:dbl(5,5) c:up(5,5)");
}

TEST_F(MouseDispatchTest, DefaultDoubleClickResetsTheParameterInThePressGesture)
{
    struct Plain : IControl {
        using IControl::IControl;
        void Draw(IGraphics&) override {}
    };
    dlg.GetParam(0)->InitDouble("Gain", 0.5, 0.0, 1.0, 0.01);
    // Set stores 0.9 in the parameter, and the control gets the same value separately below; the
    // double click brings both back to the default 0.5.
    dlg.GetParam(0)->Set(0.9);
    auto* c = g->AttachControl(new Plain(IRECT(0, 0, 20, 20), 0));
    c->SetValue(0.9);
    g->Click(5, 5);
    clock.Advance(std::chrono::milliseconds(100));
    // This press within 100 ms is the double click: the reset to the default is sent inside the
    // gesture the press opens, and E0 follows only on release.
    g->Press(5, 5);
    EXPECT_EQ(dlg.Trace(), "B0 S0=0.5");
    g->Release(5, 5);
    EXPECT_EQ(dlg.Trace(), "B0 S0=0.5 E0");
    EXPECT_DOUBLE_EQ(c->GetValue(), 0.5);
}

TEST_F(MouseDispatchTest, RightPressOnABoundControlGoesToTheHostMenuOnly)
{
    g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), 3, events, "bound"));
    g->AttachControl(new Recorder(IRECT(20, 0, 40, 20), -1, events, "free"));
    // IMouseMod(false, true) gives a right press.
    g->Click(5, 5, IMouseMod(false, true));
    g->Click(25, 5, IMouseMod(false, true));
    // The bound control gets no events, and its parameter 3 goes to the host menu list instead;
    // the unbound control gets an ordinary click.
    EXPECT_EQ(Events(), "free:down(25,5) free:up(25,5)");
    EXPECT_EQ(g->HostParamMenus(), std::vector<int>{3});
    EXPECT_EQ(dlg.Trace(), "");
}

TEST_F(MouseDispatchTest, MouseOverAndOutFollowThePointer)
{
    g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), -1, events, "a"));
    g->AttachControl(new Recorder(IRECT(20, 0, 40, 20), -1, events, "b"));
    g->EnableMouseOver(true);
    g->Move(5, 5);
    g->Move(6, 5);
    g->Move(25, 5);
    // Moving to empty space sends out to b, and moving back logs over again.
    g->Move(100, 50);
    g->Move(25, 5);
    // OnMouseOut without a position ends the over state of whichever control holds it.
    g->OnMouseOut();
    EXPECT_EQ(Events(), "a:over(5,5) a:out b:over(25,5) b:out b:over(25,5) b:out");
}

TEST_F(MouseDispatchTest, PeersOfAParameterFollowAControlsChange)
{
    struct Plain : IControl {
        using IControl::IControl;
        void Draw(IGraphics&) override {}
    };
    auto* a = g->AttachControl(new Plain(IRECT(0, 0, 10, 10), 1));
    auto* b = g->AttachControl(new Plain(IRECT(10, 0, 20, 10), 1));
    auto* other = g->AttachControl(new Plain(IRECT(20, 0, 30, 10), 2));
    a->SetValue(0.75);
    // Marking a dirty sends its value to the host and copies it to b, which shares parameter 1;
    // other, on parameter 2, keeps 0.
    a->SetDirty(true);
    EXPECT_DOUBLE_EQ(b->GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(other->GetValue(), 0.0);
    EXPECT_EQ(dlg.Trace(), "S1=0.75");
}

TEST_F(MouseDispatchTest, RemoveAllControlsDropsCaptureAndEndsTheOpenGesture)
{
    auto* c = g->AttachControl(new Recorder(IRECT(0, 0, 20, 20), 1, events, "c"));
    g->Press(5, 5);
    c->SetValue(0.5);
    c->SetDirty(true);
    // The press still holds capture here, so removal must end the open gesture itself, and E1
    // follows without any release.
    g->RemoveAllControls();
    EXPECT_EQ(dlg.Trace(), "B1 S1=0.5 E1");
    EXPECT_EQ(g->NControls(), 0);
    EXPECT_EQ(g->GetCapturedControl(), nullptr);
    g->Drag(10, 10); // nothing is left to receive these
    g->Release(10, 10);
    EXPECT_EQ(dlg.Trace(), "B1 S1=0.5 E1");
}

TEST_F(MouseDispatchTest, ControlsAreFoundByTagAndParameter)
{
    struct Plain : IControl {
        using IControl::IControl;
        void Draw(IGraphics&) override {}
    };
    // The second argument of AttachControl is the tag; the second control has none and can only be
    // found through its parameter.
    auto* a = g->AttachControl(new Plain(IRECT(0, 0, 10, 10), 4), 7);
    g->AttachControl(new Plain(IRECT(0, 0, 10, 10), 4));
    EXPECT_EQ(g->GetControlWithTag(7), a);
    EXPECT_EQ(g->GetControlWithTag(8), nullptr);
    int found = 0;
    g->ForControlWithParam(4, [&](IControl*) { ++found; });
    EXPECT_EQ(found, 2);
}

TEST_F(MouseDispatchTest, MovingAControlClearsItsMouseOverAndTellsItOnceBothRectanglesAreSet)
{
    struct Moved : IControl {
        using IControl::IControl;
        void Draw(IGraphics&) override {}
        void OnResize() override
        {
            ++resized;
            drawnAt = GetRECT();
            hitAt = GetTargetRECT();
        }
        int resized = 0;
        IRECT drawnAt, hitAt;
    };
    auto* c = static_cast<Moved*>(g->AttachControl(new Moved(IRECT(0, 0, 20, 20))));
    g->EnableMouseOver(true);
    g->Move(5, 5);
    ASSERT_TRUE(c->GetMouseIsOver());
    EXPECT_EQ(c->resized, 0);

    // One call sets both rectangles, so OnResize runs once and sees the new rectangle for both
    // drawing and hit testing; the moved control also loses its mouse-over.
    c->SetTargetAndDrawRECTs(IRECT(40, 0, 60, 20));
    EXPECT_FALSE(c->GetMouseIsOver());
    EXPECT_EQ(c->resized, 1);
    EXPECT_EQ(c->drawnAt, IRECT(40, 0, 60, 20));
    EXPECT_EQ(c->hitAt, IRECT(40, 0, 60, 20));
}

TEST_F(MouseDispatchTest, SetTextThroughTheBaseReachesAControlsOwnHandling)
{
    struct Styled : IControl {
        using IControl::IControl;
        void Draw(IGraphics&) override {}
        void SetText(const IText& t) override
        {
            IControl::SetText(t);
            ++restyled;
        }
        int restyled = 0;
    };
    auto* c = static_cast<Styled*>(g->AttachControl(new Styled(IRECT(0, 0, 20, 20))));
    // Calling through an IControl reference shows that SetText is dispatched virtually to the
    // override.
    IControl& base = *c;
    base.SetText(IText(21.f));
    EXPECT_EQ(c->restyled, 1);
    EXPECT_FLOAT_EQ(c->GetText().mSize, 21.f);
}
