/*
 * Checks the offscreen graphics layer. PaintControl runs whatever drawing lambda a test supplies,
 * and the fixture attaches one and draws a frame on a 200 by 100 canvas at scales 1 and 2. Tests
 * then probe pixels in design units, so each expectation must hold at both scales. Further tests
 * check IRECT hit testing, text measuring and UTF-8 decoding, SVG loading, when Frame redraws, and
 * loading fonts by id.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace graphicstest;

namespace {

// A control that draws whatever the test hands it.
class PaintControl : public IControl {
public:
    // Draw passes the control's own rectangle to the lambda, and drawing is clipped to that
    // rectangle.
    PaintControl(const IRECT& r, std::function<void(IGraphics&, const IRECT&)> paint) : IControl(r), paint(std::move(paint)) {}
    void Draw(IGraphics& g) override { paint(g, mRECT); }
    std::function<void(IGraphics&, const IRECT&)> paint;
};

const IColor kBackground(255, 10, 10, 10);
const IColor kWhite(255, 250, 250, 250);

class DrawingTest : public ::testing::TestWithParam<float> {
protected:
    TestDelegate dlg;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam(), 200, 100);

    // The default rectangle covers the whole canvas. The frame is drawn at once, so pixels can be
    // probed as soon as Paint returns.
    void Paint(std::function<void(IGraphics&, const IRECT&)> paint, const IRECT& r = IRECT(0, 0, 200, 100))
    {
        g->AttachControl(new PaintControl(r, std::move(paint)));
        g->Frame();
    }
};

} // namespace

TEST(IRECTTest, ContainsIsHalfOpen)
{
    const IRECT r(10, 20, 30, 40);
    // The left and top edges count as inside and the right and bottom edges do not. A default
    // IRECT contains no point at all.
    EXPECT_TRUE(r.Contains(10, 20));
    EXPECT_TRUE(r.Contains(29.99f, 39.99f));
    EXPECT_FALSE(r.Contains(30, 25));
    EXPECT_FALSE(r.Contains(15, 40));
    EXPECT_FALSE(IRECT().Contains(0, 0));
}

TEST_P(DrawingTest, CanvasHasTheScaledPixelSize)
{
    // Pixel size is design size times scale: 400 by 200 at scale 2.
    EXPECT_EQ(g->PixelWidth(), static_cast<int>(200 * GetParam()));
    EXPECT_EQ(g->PixelHeight(), static_cast<int>(100 * GetParam()));
}

TEST_P(DrawingTest, BlendWeightScalesAlpha)
{
    Paint([](IGraphics& gr, const IRECT&) {
        IBlend half(EBlend::Default, 0.5f);
        gr.FillRect(IColor(255, 255, 255, 255), IRECT(0, 0, 50, 50), &half);
        gr.FillRect(IColor(255, 255, 255, 255), IRECT(50, 0, 100, 50));
    });
    const IColor halfProbe = g->ProbeDesign(25, 25);
    // White at weight 0.5 over a background of 10 gives a red of (255 + 10) / 2 = 132, within 3.
    EXPECT_NEAR(halfProbe.R, (255 + 10) / 2, 3) << Describe(halfProbe);
    EXPECT_TRUE(Near(g->ProbeDesign(75, 25), COLOR_WHITE));
}

TEST_P(DrawingTest, RoundRectRadiusIsClampedToTheShape)
{
    // A radius of 1000 is cut to half the 20-unit height, 10, which turns the rectangle into a
    // pill.
    Paint([](IGraphics& gr, const IRECT&) { gr.FillRoundRect(kWhite, IRECT(20, 20, 80, 40), 1000.f); });
    EXPECT_TRUE(Near(g->ProbeDesign(50, 30), kWhite)); // centre
    EXPECT_TRUE(Near(g->ProbeDesign(31, 30), kWhite)); // inside the left end cap
    EXPECT_TRUE(Near(g->ProbeDesign(21, 21), kBackground)); // corner cut off by a radius of 10
}

TEST_P(DrawingTest, ArcAnglesRunClockwiseFromTwelve)
{
    Paint([](IGraphics& gr, const IRECT&) { gr.DrawArc(kWhite, 50, 50, 30, 0, 90, nullptr, 4); });
    // d = 30 × cos 45° ≈ 21.2. So (71.2, 28.8) is at 1:30 on the circle, inside the 0 to 90 span,
    // and (28.8, 28.8) is at 10:30, outside it.
    const float d = 30.f * 0.7071f;
    EXPECT_TRUE(Near(g->ProbeDesign(50 + d, 50 - d), kWhite, 40)) << "1:30 lies on the arc";
    EXPECT_TRUE(Near(g->ProbeDesign(50 - d, 50 - d), kBackground)) << "10:30 does not";
    EXPECT_TRUE(Near(g->ProbeDesign(50, 50 + 30), kBackground)) << "6 o'clock does not";
}

TEST_P(DrawingTest, ReversedArcCoversTheSameSpan)
{
    // Going from 0 to -90 runs anticlockwise from twelve to nine, so the lit quarter is the upper
    // left.
    Paint([](IGraphics& gr, const IRECT&) { gr.DrawArc(kWhite, 50, 50, 30, 0, -90, nullptr, 4); });
    const float d = 30.f * 0.7071f;
    EXPECT_TRUE(Near(g->ProbeDesign(50 - d, 50 - d), kWhite, 40));
    EXPECT_TRUE(Near(g->ProbeDesign(50 + d, 50 - d), kBackground));
}

TEST_P(DrawingTest, RadialLineAndTrianglePointWhereAsked)
{
    Paint([](IGraphics& gr, const IRECT&) {
        // Angle 90 points to 3 o'clock, so the line runs from x = 60 to x = 90 at y = 50. The
        // triangle covers the half of its box above the diagonal from (150, 10) to (190, 50).
        gr.DrawRadialLine(kWhite, 50, 50, 90, 10, 40, nullptr, 3); // towards 3 o'clock
        gr.FillTriangle(kWhite, 150, 10, 190, 10, 190, 50);
    });
    EXPECT_TRUE(Near(g->ProbeDesign(80, 50), kWhite, 20));
    EXPECT_TRUE(Near(g->ProbeDesign(50, 80), kBackground));
    EXPECT_TRUE(Near(g->ProbeDesign(185, 15), kWhite));
    EXPECT_TRUE(Near(g->ProbeDesign(155, 45), kBackground));
}

TEST_P(DrawingTest, ControlDrawingIsClippedToItsRectangle)
{
    // The control is 40..60 square, and a fill of the whole canvas inside it stays within that
    // square. y = 60.5 is just past its bottom edge.
    Paint([](IGraphics& gr, const IRECT&) { gr.FillRect(kWhite, IRECT(0, 0, 200, 100)); }, IRECT(40, 40, 60, 60));
    EXPECT_TRUE(Near(g->ProbeDesign(50, 50), kWhite));
    EXPECT_TRUE(Near(g->ProbeDesign(39, 50), kBackground));
    EXPECT_TRUE(Near(g->ProbeDesign(50, 60.5f), kBackground));
}

TEST_P(DrawingTest, TextIsAlignedAndMeasuredInDesignUnits)
{
    const IText left(20.f, kWhite, "Roboto-Regular", EAlign::Near);
    const IText right = left.WithAlign(EAlign::Far);
    Paint([&](IGraphics& gr, const IRECT&) {
        gr.DrawText(left, "HHHH", IRECT(0, 0, 200, 50));
        gr.DrawText(right, "HHHH", IRECT(0, 50, 200, 100));
    });
    const float w = g->MeasureText(left, "HHHH");
    // Widths come back in design units, so they are the same at both scales.
    EXPECT_NEAR(w, 4 * 20.f * 0.71f, 6.f); // Roboto's H advances about 0.71 em
    // Scans one row in half-unit steps for any pixel whose red exceeds 120, which is taken to mean
    // text ink.
    auto litBetween = [&](float x0, float x1, float y) {
        for (float x = x0; x < x1; x += 0.5f)
            if (g->ProbeDesign(x, y).R > 120)
                return true;
        return false;
    };
    EXPECT_TRUE(litBetween(0, 10, 25));
    EXPECT_FALSE(litBetween(w + 4, 200, 25));
    EXPECT_TRUE(litBetween(190, 200, 75));
    // Text aligned far ends at the right edge, so nothing is lit before 200 - w - 4.
    EXPECT_FALSE(litBetween(0, 200 - w - 4, 75));
}

INSTANTIATE_TEST_SUITE_P(Scales, DrawingTest, ::testing::Values(1.f, 2.f));

TEST(TextTest, MeasureDoesNotDependOnTheScale)
{
    TestDelegate dlg;
    auto g1 = MakeCanvas(dlg, 1.f);
    auto g2 = MakeCanvas(dlg, 2.f);
    const IText text(12.5f, kWhite, "Roboto-Regular");
    for (const char* s : {"250 ms", "\xE2\x88\x92" "6.0", "ORVANTA-DELAY"}) {
        EXPECT_GT(g1->MeasureText(text, s), 0.f);
        // Measuring twice at each scale must give equal widths; it is not enough for both to be
        // non-zero.
        EXPECT_FLOAT_EQ(g1->MeasureText(text, s), g2->MeasureText(text, s)) << s;
    }
    // The minus sign is one glyph, not three bytes of junk.
    EXPECT_LT(g1->MeasureText(text, "\xE2\x88\x92"), g1->MeasureText(text, "MMM") / 2);
    // Measuring with a rectangle resizes it to the text width. Far alignment keeps its right edge
    // at 100.
    IRECT box(0, 0, 100, 20);
    const float w = g1->MeasureText(text.WithAlign(EAlign::Far), "abc", box);
    EXPECT_FLOAT_EQ(box.R, 100.f);
    EXPECT_FLOAT_EQ(box.W(), w);
}

TEST(TextTest, UTF8DecodingAndLength)
{
    // The three-byte sequence counts as one code point, 0x2212. A lone 0xFF becomes U+FFFD.
    // UTF8Length counts code points, so a 2-byte, a 1-byte and a 3-byte sequence give 3.
    EXPECT_EQ(DecodeUTF8("a\xE2\x88\x92" "b").size(), 3u);
    EXPECT_EQ(DecodeUTF8("\xE2\x88\x92")[0], 0x2212u);
    EXPECT_EQ(DecodeUTF8("\xFF")[0], 0xFFFDu);
    EXPECT_EQ(UTF8Length("\xC2\xB7x\xE2\x80\xA6"), 3);
}

TEST(SVGTest, LoadsAndDrawsScaledIntoTheRectangle)
{
    TestDelegate dlg;
    auto g = MakeCanvas(dlg, 2.f, 200, 100);
    const std::string path = OutputPath("square.svg");
    std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='10'>"
                           "<rect x='0' y='0' width='20' height='10' fill='#ff0000'/></svg>";
    // The file is written just before this load, so it exists on disk when LoadSVG reads it.
    const ISVG svg = g->LoadSVG(path.c_str(), "px", 72.f);
    ASSERT_TRUE(svg.IsValid());
    EXPECT_FLOAT_EQ(svg.W(), 40.f);
    EXPECT_FLOAT_EQ(svg.H(), 10.f);
    // The 40 by 10 image is drawn into an 80 by 20 rectangle, a factor of 2. Its red left half
    // therefore covers x 0..40, and x = 60 is background.
    g->AttachControl(new ISVGControl(IRECT(0, 0, 80, 20), svg));
    g->Frame();
    EXPECT_TRUE(Near(g->ProbeDesign(20, 10), IColor(255, 255, 0, 0)));
    EXPECT_TRUE(Near(g->ProbeDesign(60, 10), kBackground));
    EXPECT_FALSE(g->LoadSVG("no-such-file.svg").IsValid());
}

TEST(FrameTest, ADrawnFrameIsSkippedUntilSomethingIsDirty)
{
    TestDelegate dlg;
    auto g = MakeCanvas(dlg, 1.f, 100, 100);
    auto* c = g->AttachControl(new IPanelControl(IRECT(10, 10, 20, 20), kWhite));
    // Frame returns whether it drew anything. A second frame with nothing dirty draws nothing.
    EXPECT_TRUE(g->Frame());
    EXPECT_FALSE(g->Frame());
    c->SetDirty(false);
    EXPECT_TRUE(g->Frame());
    c->Hide(true);
    // Hiding a control marks the canvas for a redraw that clears the control's old area.
    EXPECT_TRUE(g->Frame());
    EXPECT_TRUE(Near(g->ProbeDesign(15, 15), kBackground));
    EXPECT_FALSE(g->Frame());
    c->Hide(false);
    g->Frame();
    // Moving a control redraws both places: the old area shows background and the new one shows
    // the panel.
    c->SetTargetAndDrawRECTs(IRECT(50, 50, 60, 60)); // a moved control leaves no trace
    EXPECT_TRUE(g->Frame());
    EXPECT_TRUE(Near(g->ProbeDesign(15, 15), kBackground));
    EXPECT_TRUE(Near(g->ProbeDesign(55, 55), kWhite));
}

TEST(ResourceTest, FontsLoadByIdFromTheBundleFolderOrAPath)
{
    TestDelegate dlg;
    // The bundle path is set only while the canvas is built and reset right after. Even so, a bare
    // file name is expected to be found in that folder later.
    IGraphics::SetBundleResourcePath("/usr/share/fonts/truetype/roboto/unhinted");
    IGraphicsOffscreen g(dlg, 100, 50);
    IGraphics::SetBundleResourcePath("");
    EXPECT_TRUE(g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"));
    // Roboto-Regular.ttf is not directly in that folder, so the bare name fails, while its full
    // path under RobotoTTF loads.
    EXPECT_FALSE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf")) << "not in that folder";
    EXPECT_TRUE(g.LoadFont("Roboto-Regular", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"));
    const IText condensed(20.f, COLOR_WHITE, "RobotoCondensed-Bold");
    const IText regular(20.f, COLOR_WHITE, "Roboto-Regular");
    // The condensed face must measure narrower than the regular one for the same text, which shows
    // each id picked its own font.
    EXPECT_LT(g.MeasureText(condensed, "ORVANTA"), g.MeasureText(regular, "ORVANTA"));
    // An unknown id draws with a loaded font rather than nothing.
    EXPECT_GT(g.MeasureText(IText(20.f, COLOR_WHITE, "Nope"), "ORVANTA"), 0.f);
}
