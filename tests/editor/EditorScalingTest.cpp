// The window's scale as the plug-in sets it: fixed sizes, host resizes, the
// stored size while no window exists, and the corner handle.
#include "EditorWindowFixture.h"

#include "CornerScaleControl.h"
#include "EditorSize.h"

using namespace editortest;

namespace {

// Reads the editor size the plug-in stores, which exists with or without a window.
class EditorScalingTest : public EditorWindowTest {
protected:
    std::pair<int, int> stored() const { return {plug->GetEditorWidth(), plug->GetEditorHeight()}; }
};

struct ScaleCase {
    float asked;
    float set;
    // Window units are design units times the draw scale, with a design size of 1000×456.
    int width, height; // window units
};

class AppliedScale : public EditorWindowTest, public ::testing::WithParamInterface<ScaleCase> {};

} // namespace

TEST_P(AppliedScale, FitsTheWindowAndAsksTheHostToFollow)
{
    const ScaleCase& c = GetParam();
    IGraphicsOffscreen& g = open();
    plug->applyEditorScale(c.asked);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), c.set);
    EXPECT_EQ(g.WindowWidth(), c.width);
    EXPECT_EQ(g.WindowHeight(), c.height);
    EXPECT_EQ(g.PixelWidth(), c.width);
    // Only a scale that ends at 1 leaves the window at its opening size and sends no request to
    // the host.
    ASSERT_EQ(plug->resizeRequests.size(), c.set == 1.f ? 0u : 1u);
    if (c.set != 1.f) {
        EXPECT_EQ(plug->resizeRequests[0], std::make_pair(c.width, c.height));
        EXPECT_EQ(std::make_pair(plug->GetEditorWidth(), plug->GetEditorHeight()), std::make_pair(c.width, c.height));
    }
    // The reported scale follows the width: 1020 gives 1.02, even though the draw scale there is
    // 465/456.
    EXPECT_FLOAT_EQ(plug->editorScale(), static_cast<float>(c.width) / 1000.f);
}

// 2.5 clamps to 2 and 0.5 to 0.75; 1.02 gives 1020 by 465.12 rounded to 465, and the draw scale
// follows that height as 465/456.
INSTANTIATE_TEST_SUITE_P(Scales, AppliedScale,
    ::testing::Values(ScaleCase {2.5f, 2.f, 2000, 912}, ScaleCase {0.5f, 0.75f, 750, 342}, ScaleCase {1.5f, 1.5f, 1500, 684},
        ScaleCase {1.02f, 465.f / 456.f, 1020, 465}, ScaleCase {1.f, 1.f, 1000, 456}));

// With no window the stored 1000×456 is unchanged; the scale is read from the stored width, 1500
// giving 1.5 and a zero size falling back to 1.
TEST_F(EditorScalingTest, WithoutAWindowNothingIsAppliedAndTheStoredSizeGivesTheScale)
{
    plug->applyEditorScale(1.5f);
    EXPECT_EQ(stored(), std::make_pair(1000, 456));
    EXPECT_FLOAT_EQ(plug->editorScale(), 1.f);
    plug->SetEditorSize(1500, 684);
    EXPECT_FLOAT_EQ(plug->editorScale(), 1.5f);
    plug->SetEditorSize(0, 0);
    EXPECT_FLOAT_EQ(plug->editorScale(), 1.f);
    // A stored size of nothing opens the window at the design size.
    EXPECT_FLOAT_EQ(open().GetDrawScale(), 1.f);
}

TEST_F(EditorScalingTest, AWindowReopensAtTheSizeItClosedAt)
{
    open();
    plug->applyEditorScale(1.5f);
    plug->CloseWindow();
    EXPECT_EQ(stored(), std::make_pair(1500, 684));
    EXPECT_FLOAT_EQ(open().GetDrawScale(), 1.5f);
}

// A resize the host started is applied and stored, but not sent back to the host as a request.
TEST_F(EditorScalingTest, HostResizesAreFittedAndStoredWithoutAskingTheHostAgain)
{
    IGraphicsOffscreen& g = open();
    plug->OnParentWindowResize(1500, 684);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
    EXPECT_EQ(stored(), std::make_pair(1500, 684));
    EXPECT_TRUE(plug->resizeRequests.empty());
    plug->OnParentWindowResize(1500, 684);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);

    // A size off the aspect is fitted; the stored size is the fitted one.
    plug->OnParentWindowResize(1023, 466);
    // 1023×466 is off the aspect: the height sets the scale 466/456, and the width becomes 1000 ×
    // 466/456 ≈ 1021.9, rounded to 1022.
    EXPECT_NEAR(g.GetDrawScale(), 466.f / 456.f, 1e-6);
    EXPECT_EQ(stored(), std::make_pair(1022, 466));
    EXPECT_EQ(g.WindowWidth(), 1022);
    EXPECT_TRUE(plug->resizeRequests.empty());

    // True means the size already fits; 700×319 is below the 0.75 minimum and is changed to
    // 750×342.
    int w = 1000, h = 456;
    EXPECT_TRUE(plug->ConstrainEditorResize(w, h));
    w = 700, h = 319;
    EXPECT_FALSE(plug->ConstrainEditorResize(w, h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(750, 342));
}

TEST_F(EditorScalingTest, AWindowSizeSurvivesSavesAndReopens)
{
    // A host resize to any size; then the project is saved and reopened twice.
    // The editor keeps the size it reopened at: nothing shrinks a unit each time.
    auto saveAndReopen = [&] {
        iplug::IByteChunk chunk;
        EXPECT_TRUE(plug->SerializeState(chunk));
        plug->CloseWindow();
        EXPECT_GE(plug->UnserializeState(chunk, 0), 0);
        IGraphicsOffscreen& g = open();
        return std::make_pair(g.WindowWidth(), g.WindowHeight());
    };
    // Widths 750, 757, … 1996 cover the whole range in uneven steps.
    for (int width = 750; width <= 2000; width += 7) {
        const auto fitted = orvantadelay::plugin::fitEditorSize(width, 456, 1.f);
        open();
        plug->OnParentWindowResize(fitted.width, fitted.height);
        const auto first = saveAndReopen();
        // The first reopen may differ from the fitted width by one unit; after that the size must
        // repeat exactly.
        EXPECT_LE(std::abs(first.first - fitted.width), 1) << width;
        EXPECT_EQ(first.second, fitted.height) << width;
        EXPECT_EQ(saveAndReopen(), first) << width;
        plug->CloseWindow();
    }
}

TEST_F(EditorScalingTest, AboveScaleOneTheLimitsGrowWithThePlatformScale)
{
    IGraphicsOffscreen& g = open();
    g.SetPlatformWindowScale(2.f);
    tick();
    EXPECT_FLOAT_EQ(plug->cachedPlatformScale.load(), 2.f);
    // At platform scale 2 a window of 750 units is 1500 pixels, and the host is asked for pixels:
    // 1500×684.
    plug->applyEditorScale(0.75f);
    EXPECT_EQ(g.WindowWidth(), 750);
    EXPECT_EQ(g.PixelWidth(), 1500);
    EXPECT_EQ(plug->resizeRequests.back(), std::make_pair(1500, 684));
    // 2.5 clamps to 2: 2000 units, 4000 pixels.
    plug->applyEditorScale(2.5f);
    EXPECT_EQ(g.PixelWidth(), 4000);

    // Limits are in pixels here: 1000×456 is below 0.75 × 2 and becomes 1500×684, and 9000 clamps
    // to 2 × 2, or 4000×1824.
    int w = 1000, h = 456;
    EXPECT_FALSE(plug->ConstrainEditorResize(w, h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1500, 684));
    w = 9000, h = 9000;
    plug->ConstrainEditorResize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4000, 1824));

    // Closed, the stored size and the noted platform scale open the same window.
    plug->CloseWindow();
    EXPECT_FLOAT_EQ(open().GetDrawScale(), 2.f);
}

TEST_F(EditorScalingTest, AContentScaleBeforeTheWindowOpensConvertsTheStoredSize)
{
    plug->SetEditorSize(1500, 684);
    // The stored size is converted into pixels at platform scale 2, yet the editor scale stays
    // 1.5, and the window opens at that scale.
    plug->OnPlatformScaleWithoutWindow(2.f);
    EXPECT_EQ(stored(), std::make_pair(3000, 1368));
    EXPECT_FLOAT_EQ(plug->editorScale(), 1.5f);
    EXPECT_FLOAT_EQ(open().GetDrawScale(), 1.5f);
}

TEST_F(EditorScalingTest, CornerHandleScalesClampsAndReturnsToTheDesignSize)
{
    IGraphicsOffscreen& g = open();
    auto* corner = findControl<CornerScaleControl>();
    ASSERT_NE(corner, nullptr);

    g.Press(992, 448);
    // Moving 20 across and 5 down, the larger movement gives (1000 + 20) / 1000 = 1.02, and the
    // host is asked for 1020×465.
    g.Drag(1012, 453); // (+20, +5): the larger movement counts
    g.Release(1012, 453);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.02f);
    EXPECT_EQ(plug->resizeRequests.back(), std::make_pair(1020, 465));

    g.Press(990, 446);
    g.Drag(-2000, -2000);
    g.Release(-2000, -2000);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.75f);
    g.Press(990, 446);
    g.Drag(5000, 5000);
    g.Release(5000, 5000);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.f);
    // Shrinking only while both movements go up-left, by the smaller one.
    g.Press(990, 446);
    // Left 100 but down 550 is not an up-left move, so it does not shrink; the larger movement
    // grows the scale, which stays clamped at 2.
    g.Drag(890, 996);
    g.Release(890, 996);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.f);

    // Two clicks in a row on the handle return to the design size.
    g.Click(992, 448);
    g.Click(992, 448);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.f);
}

TEST_F(EditorScalingTest, CornerHandlePutsBackExactlyTheCursorItReplaced)
{
    IGraphicsOffscreen& g = open();
    // A cursor other than the default is set first, so restoring the default cannot pass by
    // chance.
    g.SetMouseCursor(IBEAM);
    g.Move(992, 448);
    EXPECT_EQ(g.GetMouseCursor(), SIZENWSE);
    g.Frame();
    const IColor hover = g.ProbeDesign(996, 452);
    g.Move(992, 449);
    g.Move(500, 200);
    EXPECT_EQ(g.GetMouseCursor(), IBEAM);
    g.Frame();
    const IColor rest = g.ProbeDesign(996, 452);
    // The handle draws white at alpha 90 while hovered and at alpha 36 at rest, over the window
    // background.
    EXPECT_TRUE(Near(hover, Over(IColor(90, 250, 250, 250), IColor(255, 10, 10, 10)), 3)) << Describe(hover);
    EXPECT_TRUE(Near(rest, Over(IColor(36, 250, 250, 250), IColor(255, 10, 10, 10)), 3)) << Describe(rest);
}
