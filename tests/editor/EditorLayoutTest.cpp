// The whole editor as the plug-in lays it out: where every control sits, what
// it shows, and how the TIME and NOTE controls follow Sync and Link.
#include "EditorWindowFixture.h"

#include "LinkLockControl.h"
#include "RepeatsDisplayControl.h"
#include "RingKnobControl.h"
#include "TapButtonControl.h"
#include "TestFiles.h"
#include "TypedValue.h"

#include "NoteValues.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace editortest;

namespace {

const IColor kGreen(255, 21, 232, 121);
const IColor kBlue(255, 0, 184, 255);
const IColor kCard(255, 20, 20, 20);
const IColor kBackground(255, 10, 10, 10);

// The point of a knob's ring at an angle (degrees clockwise from 12 o'clock).
std::pair<float, float> ringPoint(float cx, float cy, float angle, float radius = 22.92f)
{
    const float a = angle * 3.14159265f / 180.f;
    return {cx + radius * std::sin(a), cy - radius * std::cos(a)};
}

IColor probeRing(IGraphicsOffscreen& g, float cx, float angle)
{
    const auto [x, y] = ringPoint(cx, 316.f, angle);
    return g.ProbeDesign(x, y);
}

// The brightest pixel of a row of design points, as a grey level.
int brightestInRow(IGraphicsOffscreen& g, float y, float x0, float x1)
{
    int best = 0;
    for (float x = x0; x < x1; x += 0.5f) {
        const IColor c = g.ProbeDesign(x, y);
        best = std::max(best, (c.R + c.G + c.B) / 3);
    }
    return best;
}

// Free times, unlinked: the TIME controls show on both sides, each on its own parameter.
class EditorLayoutTest : public EditorWindowTest {
protected:
    EditorLayoutTest()
    {
        plug->setValue(kSync, 0);
        plug->setValue(kLink, 0);
    }
};

class EditorAtScale : public EditorWindowTest, public ::testing::WithParamInterface<float> {};

} // namespace

TEST_P(EditorAtScale, DrawsEveryPartInPlace)
{
    const float scale = GetParam();
    plug->SetEditorSize(static_cast<int>(std::lround(1000 * scale)), static_cast<int>(std::lround(456 * scale)));
    IGraphicsOffscreen& g = open();
    tick();
    g.Frame();
    EXPECT_FLOAT_EQ(g.GetDrawScale(), scale);
    std::ostringstream name;
    name << "editor-x" << scale << ".png";
    g.WritePNG(OutputPath(name.str()));

    EXPECT_TRUE(Near(g.ProbeDesign(5, 430), kBackground, 2)) << Describe(g.ProbeDesign(5, 430));
    EXPECT_TRUE(Near(g.ProbeDesign(20, 240), kCard, 2)) << Describe(g.ProbeDesign(20, 240));
    // Feedback at 30 of 95: the arc runs from the start to about -50 degrees, the ring beyond.
    EXPECT_TRUE(Near(probeRing(g, 416, -100.f), kGreen, 40)) << Describe(probeRing(g, 416, -100.f));
    EXPECT_TRUE(Near(probeRing(g, 416, 90.f), Over(IColor(36, 250, 250, 250), kCard), 12)) << Describe(probeRing(g, 416, 90.f));
    // High Cut at its maximum is reversed: its arc is empty, only the ring shows.
    EXPECT_TRUE(Near(probeRing(g, 698, 0.f), Over(IColor(36, 250, 250, 250), kCard), 12));
    EXPECT_TRUE(Near(g.ProbeDesign(222.5f, 300), Over(IColor(18, 250, 250, 250), kCard), 3)) << Describe(g.ProbeDesign(222.5f, 300));
    // The status line is drawn right-aligned by the first tick; the word-mark at the left.
    EXPECT_GT(brightestInRow(g, 429, 700, 972), 40);
    EXPECT_LT(brightestInRow(g, 429, 310, 400), 15);
    EXPECT_GT(brightestInRow(g, 429, 30, 120), 40);
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorAtScale, ::testing::Values(1.f, 1.5f, 2.f));

TEST_F(EditorLayoutTest, ControlsSitInTheirRectangles)
{
    open();
    struct Expected {
        int param;
        IRECT knob;
        IRECT caption;
    };
    const Expected columns[] = {
        {kDrive, {88, 290, 140, 342}, {74, 368, 154, 382}},
        {kWobble, {156, 290, 208, 342}, {142, 368, 222, 382}},
        {kTimeL, {244, 290, 296, 342}, {230, 368, 310, 382}},
        {kNoteL, {244, 290, 296, 342}, {230, 368, 310, 382}},
        {kTimeR, {316, 290, 368, 342}, {302, 368, 382, 382}},
        {kNoteR, {316, 290, 368, 342}, {302, 368, 382, 382}},
        {kFeedback, {390, 290, 442, 342}, {376, 368, 456, 382}},
        {kLowCut, {596, 290, 648, 342}, {582, 368, 662, 382}},
        {kHighCut, {672, 290, 724, 342}, {658, 368, 738, 382}},
        {kWidth, {758, 290, 810, 342}, {744, 368, 824, 382}},
        {kDuck, {816, 290, 868, 342}, {802, 368, 882, 382}},
        {kDuckRelease, {879, 303, 913, 337}, {856, 369, 936, 383}},
        {kMix, {924, 290, 976, 342}, {910, 368, 990, 382}},
    };
    for (const Expected& e : columns) {
        const auto bound = controlsOn(e.param);
        ASSERT_EQ(bound.size(), 2u) << "parameter " << e.param;
        EXPECT_NE(dynamic_cast<velmorandi::controls::RingKnobControl*>(bound[0]), nullptr) << e.param;
        EXPECT_EQ(bound[0]->GetRECT(), e.knob) << "parameter " << e.param;
        EXPECT_EQ(bound[1]->GetRECT(), e.caption) << "parameter " << e.param;
        // The note captions are plain lists; every other caption takes typed values.
        const bool typed = dynamic_cast<velmorandi::controls::typed_value::TypedCaptionControl*>(bound[1]) != nullptr;
        EXPECT_EQ(typed, e.param != kNoteL && e.param != kNoteR) << e.param;
    }
    EXPECT_EQ(controlsOn(kBypass).at(0)->GetRECT(), IRECT(866, 47, 972, 77));
    EXPECT_EQ(controlsOn(kSync).at(0)->GetRECT(), IRECT(462, 288, 558, 312));
    EXPECT_EQ(controlsOn(kTap).at(0)->GetRECT(), IRECT(462, 318, 558, 342));
    EXPECT_EQ(controlsOn(kPingPong).at(0)->GetRECT(), IRECT(462, 348, 558, 372));
    EXPECT_EQ(controlsOn(kLink).at(0)->GetRECT(), IRECT(290, 302, 322, 330));

    IGraphics& g = *plug->GetUI();
    EXPECT_EQ(g.GetControlWithTag(0)->GetRECT(), IRECT(28, 48, 836, 82));
    EXPECT_EQ(g.GetControlWithTag(1)->GetRECT(), IRECT(300, 421, 972, 437));
    EXPECT_EQ(g.GetControlWithTag(2)->GetRECT(), IRECT(14, 282, 90, 380));
    EXPECT_EQ(g.GetControlWithTag(3)->GetRECT(), IRECT(28, 108, 972, 232));
    // The card first, the corner handle last and on top.
    EXPECT_EQ(g.GetControl(0)->GetRECT(), IRECT(14, 96, 986, 402));
    EXPECT_EQ(g.GetControl(g.NControls() - 1)->GetRECT(), IRECT(986, 442, 998, 454));
    EXPECT_TRUE(g.MouseOverEnabled());
    EXPECT_FALSE(g.GetLayoutOnResize());
}

TEST_F(EditorLayoutTest, TitleFallsBackToTheProductNameAndARelayoutKeepsTheLastTitle)
{
    open();
    auto* title = dynamic_cast<ITextControl*>(plug->GetUI()->GetControlWithTag(0));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->GetStr(), "ORVANTA-DELAY");

    plug->SetTrackName("Vox");
    plug->SetTrackIndex(3);
    tick();
    EXPECT_STREQ(dynamic_cast<ITextControl*>(plug->GetUI()->GetControlWithTag(0))->GetStr(), "#3: Vox");
    plug->setAccentIndex(2);
    tick();
    EXPECT_STREQ(dynamic_cast<ITextControl*>(plug->GetUI()->GetControlWithTag(0))->GetStr(), "#3: Vox");
}

TEST_F(EditorLayoutTest, WordMarkComesFromTheBundleOrFallsBackToText)
{
    IGraphicsOffscreen& g = open();
    auto* mark = findControl<ISVGControl>();
    ASSERT_NE(mark, nullptr);
    const ISVG svg = g.LoadSVG("orvanta-delay-lockup.svg");
    ASSERT_TRUE(svg.IsValid());
    EXPECT_EQ(mark->GetRECT(), IRECT(28, 418, 28 + 22 * svg.W() / svg.H(), 440));
    plug->CloseWindow();

    // A folder with the fonts and a word-mark of 4:1 aspect; then one with a broken file.
    testsupport::TempFolder resources;
    for (const char* font : {"Roboto-Regular.ttf", "RobotoCondensed-Bold.ttf"})
        std::filesystem::copy_file(std::filesystem::path(ORVANTA_BUNDLE_RESOURCES) / font, resources / font);
    std::ofstream(resources / "orvanta-delay-lockup.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100"><rect width="400" height="100" fill="#fff"/></svg>)";
    IGraphics::SetBundleResourcePath(resources.path().string());
    open();
    ASSERT_NE(findControl<ISVGControl>(), nullptr);
    EXPECT_EQ(findControl<ISVGControl>()->GetRECT(), IRECT(28, 418, 116, 440));
    plug->CloseWindow();

    std::ofstream(resources / "orvanta-delay-lockup.svg") << "<svg";
    IGraphicsOffscreen& fallback = open();
    IGraphics::SetBundleResourcePath(ORVANTA_BUNDLE_RESOURCES);
    EXPECT_EQ(findControl<ISVGControl>(), nullptr);
    ITextControl* text = nullptr;
    fallback.ForAllControls([&](IControl* c) {
        if (c->GetRECT() == IRECT(28, 420, 300, 438))
            text = dynamic_cast<ITextControl*>(c);
    });
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetStr(), "ORVANTA-DELAY");
    EXPECT_EQ(text->GetText().mSize, 15.f);
    EXPECT_EQ(text->GetText().mFGColor, IColor(107, 250, 250, 250));
}

TEST_F(EditorLayoutTest, SyncAndLinkSwitchTheTimeAndNoteControls)
{
    open();
    auto shown = [&](int param) {
        std::vector<bool> visible;
        for (IControl* c : controlsOn(param))
            visible.push_back(!c->IsHidden());
        return visible;
    };
    EXPECT_EQ(shown(kTimeL), (std::vector<bool> {true, true}));
    EXPECT_EQ(shown(kNoteL), (std::vector<bool> {false, false}));

    plug->setValue(kSync, 1);
    tick();
    EXPECT_EQ(shown(kTimeL), (std::vector<bool> {false, false}));
    EXPECT_EQ(shown(kNoteL), (std::vector<bool> {true, true}));
    EXPECT_EQ(shown(kNoteR), (std::vector<bool> {true, true}));
    EXPECT_EQ(shown(kTimeR), (std::vector<bool> {false, false}));

    // Linked: the right-hand pair shows the left parameters, greyed and deaf.
    plug->setValue(kLink, 1);
    tick();
    EXPECT_TRUE(controlsOn(kNoteR).empty());
    EXPECT_TRUE(controlsOn(kTimeR).empty());
    const auto left = controlsOn(kNoteL);
    ASSERT_EQ(left.size(), 4u);
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_FLOAT_EQ(left[i]->GetBlend().weight, 0.45f);
        EXPECT_TRUE(left[i]->GetIgnoreMouse());
    }
    EXPECT_FLOAT_EQ(left[0]->GetBlend().weight, 1.f);

    // The same state again changes nothing.
    plug->GetUI()->ForAllControls([](IControl* c) { c->ClearDirty(); });
    tick();
    EXPECT_FALSE(left[2]->IsDirty());

    // An accent change lays everything out again in the same state.
    plug->setAccentIndex(3);
    tick();
    IGraphicsOffscreen& g = *dynamic_cast<IGraphicsOffscreen*>(plug->GetUI());
    EXPECT_EQ(controlsOn(kNoteL).size(), 4u);
    EXPECT_TRUE(controlsOn(kNoteR).empty());
    EXPECT_EQ(shown(kNoteL), (std::vector<bool> {true, true, true, true}));
    g.Frame();
    g.WritePNG(OutputPath("editor-sync-link-blue.png"));
    EXPECT_TRUE(Near(probeRing(g, 270, -120.f), kBlue, 40)) << Describe(probeRing(g, 270, -120.f));
    // The greyed right knob's arc shows the accent at 0.45 weight.
    EXPECT_TRUE(Near(probeRing(g, 342, -120.f), Over(kBlue, kCard, 0.45f), 30)) << Describe(probeRing(g, 342, -120.f));
}

TEST_F(EditorLayoutTest, PadlockCopiesTheLeftTimeAndNoteBeforeEveryFlip)
{
    IGraphicsOffscreen& g = open();
    plug->setValue(kTimeL, 250);
    plug->setValue(kNoteL, 7);
    g.Click(306, 316);
    EXPECT_DOUBLE_EQ(plug->value(kTimeR), 250.0);
    EXPECT_DOUBLE_EQ(plug->value(kNoteR), 7.0);
    EXPECT_DOUBLE_EQ(plug->value(kLink), 1.0);

    plug->setValue(kTimeL, 333);
    tick();
    g.Click(306, 316, IMouseMod(true)); // the padlock is never greyed: unlinking copies too
    EXPECT_NEAR(plug->value(kTimeR), 333.0, 1e-9);
    EXPECT_DOUBLE_EQ(plug->value(kLink), 0.0);
    // Each copy and flip reached the host inside its own gesture.
    const auto& log = plug->hostLog;
    EXPECT_EQ(std::count(log.begin(), log.end(), "B2"), std::count(log.begin(), log.end(), "E2"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "B6"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "E6"), 2);
}

TEST_F(EditorLayoutTest, TapIsLockedWhileSynced)
{
    IGraphicsOffscreen& g = open();
    auto* tap = findControl<TapButtonControl>();
    ASSERT_NE(tap, nullptr);
    ASSERT_TRUE(tap->isLocked);
    EXPECT_FALSE(tap->isLocked());
    plug->setValue(kSync, 1);
    EXPECT_TRUE(tap->isLocked());
    g.Click(510, 330);
    EXPECT_DOUBLE_EQ(plug->value(kTap), 0.0);
}

TEST_F(EditorLayoutTest, RepeatsDisplayIsToldTheTimesItCanShow)
{
    open();
    auto* display = dynamic_cast<RepeatsDisplayControl*>(plug->GetUI()->GetControlWithTag(3));
    ASSERT_NE(display, nullptr);
    RepeatsDisplayControl::Now now = display->now();
    EXPECT_TRUE(now.active);
    EXPECT_FALSE(now.synced);
    EXPECT_DOUBLE_EQ(now.bpm, 120.0);
    EXPECT_DOUBLE_EQ(now.mix, 100.0);
    EXPECT_DOUBLE_EQ(now.wobble, 1.0);
    EXPECT_NEAR(now.timeLeftMs, 500.0, 1.0);

    // Synced whole notes at 30 bpm last 8 s: the display shows at most 6 s.
    const auto& notes = orvantadelay::dsp::kNoteValues;
    const int whole = static_cast<int>(std::size(notes)) - 1;
    plug->setValue(kSync, 1);
    plug->setValue(kNoteL, whole);
    plug->setValue(kNoteR, 0);
    plug->tempoInUse.store(30.0);
    now = display->now();
    EXPECT_TRUE(now.synced);
    EXPECT_DOUBLE_EQ(now.timeLeftMs, 6000.0);
    // The shortest note at 3000 bpm is under a millisecond: shown as 1 ms.
    plug->tempoInUse.store(3000.0);
    EXPECT_DOUBLE_EQ(display->now().timeRightMs, 1.0);

    plug->setValue(kBypass, 1);
    EXPECT_FALSE(display->now().active);
}
