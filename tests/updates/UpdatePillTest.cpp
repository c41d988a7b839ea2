/*
 * Tests the update pill on an offscreen canvas. The pill takes its notice from an update check
 * whose record is written beforehand and which may never fetch. The pill lays itself out
 * right-aligned, twenty units wider than its label, reports each new rectangle through a callback,
 * and handles cursor, hover and clicks. It also adds a menu item that switches the check by
 * writing or removing the marker. The helpers that move the header title beside the pill, and the
 * settings menu wired to the pill, are exercised as well. MakeCheck builds the check only on
 * request, so a test can store the record first.
 */
#include "GraphicsTestSupport.h"
#include "SettingsMenuControl.h"
#include "TestSupport.h"
#include "UpdatePillControl.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace graphicstest;
using updatestest::feedWith;
using updatestest::kMarkerText;
using updatestest::productConfig;
using updatestest::readText;
using updatestest::recordText;
using updatestest::ScopedEnv;
using updatestest::TempFolder;
using updatestest::writeText;
using velmorandi::controls::chooseUpdateItem;
using velmorandi::controls::moveTitleBesidePill;
using velmorandi::controls::titleBesidePill;
using velmorandi::controls::UpdatePillControl;
using velmorandi::platform::HttpResult;
using velmorandi::updates::Config;
using velmorandi::updates::UpdateCheck;

namespace {

constexpr long long kNow = 1'700'000'000;
// 160 units wide and 30 high, with the right edge at 856.
const IRECT kBounds(696, 47, 856, 77);
const IRECT kTitle(28, 48, 836, 82);
const IColor kFill(255, 252, 120, 92);
const IColor kHoverFill(255, 253, 146, 124);
const IColor kTextColour(255, 10, 10, 10);
// The background has the label's colour, so the label shows only where it lies on the fill.
const IColor kBackground(255, 10, 10, 10);
const IText kPillStyle(11.5f, IColor(255, 250, 250, 250), "Roboto-Regular");

// A control that counts the presses that reach it.
class Beneath : public IControl {
public:
    using IControl::IControl;
    void Draw(IGraphics&) override {}
    // Counts presses so a test can tell whether a click went through the pill.
    void OnMouseDown(float, float, const IMouseMod&) override { ++presses; }
    int presses = 0;
};

// An update check on a temporary support folder that must never fetch, and
// the pill on an editor-sized canvas with the layout's values.
class UpdatePillTest : public ::testing::Test {
protected:
    ScopedEnv urlOverride{"VELMORANDI_UPDATES_URL", std::nullopt};
    ScopedEnv directoryOverride{"VELMORANDI_SUPPORT_DIR", std::nullopt};
    TempFolder temp;
    fs::path directory = temp.path() / "Velmorandi" / "Shared";
    fs::path marker = directory / "updates-off";
    int fetches = 0;
    std::unique_ptr<UpdateCheck> check;
    TestDelegate dlg;
    // Members initialise in declaration order, so dlg exists before the canvas is made from it.
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg);
    std::vector<IRECT> reported;

    // A record, claimed just now, whose feed offers this version.
    void StoreNotice(const std::string& version)
    {
        // Claimed at kNow while the clock reads kNow, so the check is not due.
        writeText(directory / "updates.json", recordText(kNow, feedWith(version, "/orvanta-delay")));
    }

    void MakeCheck()
    {
        Config c = productConfig(directory);
        // A fixed clock and a refused network mean the check never fetches. The fetches counter
        // would show any fetch that happened anyway.
        c.clock = [] { return kNow; };
        c.fetch = [this](const std::string&) {
            ++fetches;
            return HttpResult{};
        };
        c.networkAllowed = [] { return false; };
        check = std::make_unique<UpdateCheck>(std::move(c));
    }

    UpdatePillControl* AttachPill(std::function<void(const IRECT&)> onPillRect = nullptr)
    {
        if (!onPillRect)
            onPillRect = [this](const IRECT& r) { reported.push_back(r); };
        return static_cast<UpdatePillControl*>(g->AttachControl(
            new UpdatePillControl(kBounds, kFill, kHoverFill, kTextColour, kPillStyle, check.get(), std::move(onPillRect))));
    }

    // Where the pill must be for a label in the pill style.
    IRECT PillFor(const std::string& label)
    {
        // Label width plus 20, capped at the 160-unit bounds and right-aligned at 856. For
        // example, a label 100 wide gives a pill from 736 to 856.
        const float w = std::min(20.f + g->MeasureText(kPillStyle, label.c_str()), 160.f);
        return IRECT(856 - w, 47, 856, 77);
    }

    // Whether the label colour shows on the pill's fill along its middle row.
    bool LabelDrawn(const IRECT& pill)
    {
        // Samples every half unit, staying 6 units in from each end of the pill.
        for (float x = pill.L + 6; x < pill.R - 6; x += 0.5f)
            if (Near(g->ProbeDesign(x, pill.MH()), kTextColour, 30))
                return true;
        return false;
    }
};

void ExpectRect(const IRECT& actual, const IRECT& expected)
{
    // Layout works in floats, so edges are compared within 1e-3.
    EXPECT_NEAR(actual.L, expected.L, 1e-3);
    EXPECT_NEAR(actual.T, expected.T, 1e-3);
    EXPECT_NEAR(actual.R, expected.R, 1e-3);
    EXPECT_NEAR(actual.B, expected.B, 1e-3);
}

} // namespace

TEST_F(UpdatePillTest, NoticeShowsARightAlignedPillTwentyUnitsWiderThanItsLabel)
{
    StoreNotice("1.1.0");
    MakeCheck();
    auto* pill = AttachPill();
    EXPECT_TRUE(pill->pill.Empty()) << "nothing is laid out before the first frame";
    EXPECT_TRUE(g->Frame());

    EXPECT_EQ(pill->label, "1.1.0 AVAILABLE");
    EXPECT_EQ(pill->url, std::string(velmorandi::updates::kWebOrigin) + "/orvanta-delay");
    ExpectRect(pill->pill, PillFor("1.1.0 AVAILABLE"));
    EXPECT_GT(pill->pill.L, kBounds.L);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], pill->pill);

    // Moved in by a tenth of the height at top and bottom, filled, the label on it.
    const IRECT& p = pill->pill;
    EXPECT_TRUE(Near(g->ProbeDesign(p.L + 6, p.MH()), kFill));
    // Samples at 1.5 units from the top and bottom show background, while 3.5 units shows fill:
    // the pill is inset by a tenth of its 30-unit height, which is 3 units.
    EXPECT_TRUE(Near(g->ProbeDesign(p.MW(), p.T + 1.5f), kBackground));
    EXPECT_TRUE(Near(g->ProbeDesign(p.MW(), p.B - 1.5f), kBackground));
    EXPECT_TRUE(Near(g->ProbeDesign(p.MW(), p.T + 3.5f), kFill));
    EXPECT_TRUE(Near(g->ProbeDesign(p.L - 2, p.MH()), kBackground));
    EXPECT_TRUE(LabelDrawn(p));

    // Frame reports whether anything redrew, and the pill rectangle is not reported again.
    EXPECT_FALSE(g->Frame()) << "an unchanged check asks for no redraw";
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(fetches, 0);
}

TEST_F(UpdatePillTest, ALabelWiderThanTheBoundsGetsTheWholeBounds)
{
    StoreNotice("9999.9999.9999");
    MakeCheck();
    auto* pill = AttachPill();
    g->Frame();
    // A label wider than 140 needs more than 160 with padding, so the pill takes the whole bounds,
    // and the title ends 10 units left of it at 686.
    ASSERT_GT(g->MeasureText(kPillStyle, "9999.9999.9999 AVAILABLE"), 140.f);
    EXPECT_EQ(pill->pill, kBounds);
    EXPECT_EQ(titleBesidePill(kTitle, pill->pill), IRECT(28, 48, 686, 82));
}

TEST_F(UpdatePillTest, WithoutANoticeNothingIsDrawnAndClicksReachWhatLiesBeneath)
{
    MakeCheck();
    auto* beneath = static_cast<Beneath*>(g->AttachControl(new Beneath(kBounds)));
    auto* pill = AttachPill();
    g->Frame();
    EXPECT_TRUE(pill->pill.Empty());
    EXPECT_TRUE(pill->label.empty());
    EXPECT_TRUE(pill->url.empty());
    EXPECT_TRUE(reported.empty()) << "an empty pill stays empty: the title keeps its rectangle";
    // The grid covers the corners and the middle of the bounds. None of these points hits the
    // pill, and all of them show background.
    for (float x : {696.f, 760.f, 855.f})
        for (float y : {47.f, 62.f, 76.f}) {
            EXPECT_FALSE(pill->IsHit(x, y));
            EXPECT_TRUE(Near(g->ProbeDesign(x + 0.5f, y + 0.5f), kBackground));
        }
    g->Move(800, 62);
    // The arrow cursor stays, the click reaches the control beneath, and no URL opens.
    EXPECT_EQ(g->GetMouseCursor(), ARROW);
    g->Click(800, 62);
    EXPECT_EQ(beneath->presses, 1);
    EXPECT_TRUE(g->OpenedURLs().empty());
    EXPECT_EQ(titleBesidePill(kTitle, pill->pill), kTitle);
}

TEST_F(UpdatePillTest, RectangleIsReportedWhenItChangesAndAgainAfterResizeOrRestyle)
{
    StoreNotice("1.1.0");
    MakeCheck();
    auto* pill = AttachPill();
    g->Frame();
    ASSERT_EQ(reported.size(), 1u);
    const IRECT first = reported[0];

    // A resize reports the rectangle again even when it is unchanged.
    pill->OnResize();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], first);

    // The control's own style changes; the construction style stays.
    const IText larger(14.f, IColor(255, 250, 250, 250), "Roboto-Regular");
    pill->SetText(larger);
    ASSERT_EQ(reported.size(), 3u);
    // `text` keeps the construction style while GetText returns the new one. The new rectangle is
    // measured with the larger style, so the pill grows leftward.
    EXPECT_FLOAT_EQ(pill->text.mSize, 11.5f);
    EXPECT_FLOAT_EQ(pill->GetText().mSize, 14.f);
    EXPECT_NEAR(reported[2].L, 856 - 20 - g->MeasureText(larger, "1.1.0 AVAILABLE"), 1e-3);
    EXPECT_LT(reported[2].L, first.L);

    // Moved by the framework's setter of both rectangles: right-aligned in the new bounds.
    pill->SetTargetAndDrawRECTs(IRECT(600, 47, 760, 77));
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[3].R, 760.f);
    // The new right edge at 760 is 96 left of 856, and the width is unchanged, so the left edge
    // moves by 96 as well.
    EXPECT_NEAR(reported[3].L, reported[2].L - 96, 1e-3);
}

TEST_F(UpdatePillTest, HandCursorOverThePillAndThePreviousCursorBackOnLeaving)
{
    StoreNotice("1.1.0");
    MakeCheck();
    auto* pill = AttachPill();
    g->Frame();
    const IRECT p = pill->pill;
    const ECursor before = g->GetMouseCursor();

    g->Move(p.MW(), p.MH());
    EXPECT_EQ(g->GetMouseCursor(), HAND);
    EXPECT_TRUE(pill->hovered);
    g->Frame();
    // Hovering switches the fill to the hover colour at the next frame.
    EXPECT_TRUE(Near(g->ProbeDesign(p.L + 6, p.MH()), kHoverFill));
    g->Move(p.MW() + 3, p.MH());
    EXPECT_EQ(g->GetMouseCursor(), HAND);

    g->Move(kBounds.L + 1, p.MH()); // inside the bounds, left of the pill
    EXPECT_EQ(g->GetMouseCursor(), before);
    EXPECT_FALSE(pill->hovered);
    g->Frame();
    EXPECT_TRUE(Near(g->ProbeDesign(p.L + 6, p.MH()), kFill));

    g->Move(p.MW(), p.MH());
    // The previous cursor comes back and hover ends when the pointer leaves the window, as it does
    // when the pointer moves off the pill.
    g->OnMouseOut(); // the pointer leaves the window
    EXPECT_EQ(g->GetMouseCursor(), before);
    EXPECT_FALSE(pill->hovered);
}

TEST_F(UpdatePillTest, ClickOpensThePageUntilTheNoticeIsGone)
{
    StoreNotice("1.1.0");
    MakeCheck();
    auto* beneath = static_cast<Beneath*>(g->AttachControl(new Beneath(kBounds)));
    auto* pill = AttachPill();
    g->Frame();
    const IRECT p = pill->pill;
    g->Click(p.MW(), p.MH());
    // The click opens the page once and does not reach the control beneath.
    EXPECT_EQ(g->OpenedURLs(), std::vector<std::string>{std::string(velmorandi::updates::kWebOrigin) + "/orvanta-delay"});
    EXPECT_EQ(beneath->presses, 0);

    // Switched off by another plug-in: this instance sees it at its next reload.
    writeText(marker, "x");
    check->reload();
    g->Frame();
    EXPECT_TRUE(pill->url.empty());
    g->Click(p.MW(), p.MH());
    EXPECT_EQ(g->OpenedURLs().size(), 1u);
    EXPECT_EQ(beneath->presses, 1);
}

TEST_F(UpdatePillTest, MenuItemsShowTheCheckMarkExactlyWhileNoMarkerExists)
{
    MakeCheck();
    auto* pill = AttachPill();
    IPopupMenu menu;
    menu.AddItem("before");
    pill->addMenuItems(menu);
    ASSERT_EQ(menu.NItems(), 3);
    EXPECT_STREQ(menu.GetItemText(1), "Check for updates");
    // Appended after the existing item: the check item is checked while no marker exists, followed
    // by a separator with empty text and tag -1.
    EXPECT_EQ(menu.GetItem(1)->GetFlags(), IPopupMenu::kChecked);
    EXPECT_STREQ(menu.GetItemText(2), "");
    EXPECT_EQ(menu.GetItem(2)->GetFlags(), IPopupMenu::kSeparator);
    EXPECT_EQ(menu.GetItem(2)->GetTag(), -1);

    writeText(marker, ""); // another plug-in switched the check off
    check->reload();
    IPopupMenu off;
    pill->addMenuItems(off);
    // With the marker present, the first added item carries no check mark.
    EXPECT_EQ(off.GetItem(0)->GetFlags(), IPopupMenu::kNoFlags);
}

TEST_F(UpdatePillTest, CheckSwitchedOffAndOnThroughThePillHidesAndRestoresTheNoticeWithoutAFetch)
{
    StoreNotice("1.1.0");
    MakeCheck();
    // The title is attached with tag 0, which is how moveTitleBesidePill finds it.
    auto* title = g->AttachControl(new ITextControl(kTitle, "ORVANTA-DELAY", IText(25.f, IColor(255, 250, 250, 250), "RobotoCondensed-Bold", EAlign::Near)), 0);
    auto* pill = AttachPill([this](const IRECT& r) {
        reported.push_back(r);
        moveTitleBesidePill(g.get(), 0, kTitle, r);
    });
    g->Frame();
    g->Frame(); // the moved title redraws in the next frame
    const IRECT shown = pill->pill;
    ASSERT_FALSE(shown.Empty());
    // The title's right edge stops 10 units left of the pill.
    EXPECT_EQ(title->GetRECT(), IRECT(28, 48, shown.L - 10, 82));
    EXPECT_EQ(title->GetTargetRECT(), title->GetRECT());

    chooseUpdateItem(*pill, 1); // the separator's position: nothing
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(g->Frame());

    // Position 0 toggles the check: the marker is written, the pill empties, and the title gets
    // its full rectangle back.
    chooseUpdateItem(*pill, 0);
    EXPECT_EQ(readText(marker), kMarkerText);
    EXPECT_TRUE(g->Frame());
    EXPECT_TRUE(pill->pill.Empty());
    EXPECT_TRUE(pill->label.empty());
    EXPECT_EQ(title->GetRECT(), kTitle);
    g->Frame();
    EXPECT_TRUE(Near(g->ProbeDesign(shown.L + 6, shown.MH()), kBackground));

    chooseUpdateItem(*pill, 0);
    EXPECT_FALSE(fs::exists(marker));
    g->Frame();
    EXPECT_EQ(pill->pill, shown);
    EXPECT_EQ(pill->label, "1.1.0 AVAILABLE");
    EXPECT_EQ(title->GetRECT(), IRECT(28, 48, shown.L - 10, 82));
    // Hiding reports an empty rectangle, unlike a pill that was never shown, and the reported
    // sequence is shown, empty, shown.
    EXPECT_EQ(reported, (std::vector<IRECT>{shown, IRECT(), shown}));
    EXPECT_EQ(fetches, 0);
}

TEST_F(UpdatePillTest, TitleEdgeNeedsAGraphicsContextAndATitle)
{
    moveTitleBesidePill(nullptr, 0, kTitle, IRECT(700, 47, 856, 77)); // no window: nothing
    moveTitleBesidePill(g.get(), 0, kTitle, IRECT(700, 47, 856, 77)); // no title: nothing
    // Neither call attached or created a control.
    EXPECT_EQ(g->NControls(), 0);
    EXPECT_EQ(titleBesidePill(kTitle, IRECT()), kTitle);
    // A pill starting at 740 leaves the title ending at 730.
    EXPECT_EQ(titleBesidePill(kTitle, IRECT(740, 47, 856, 77)), IRECT(28, 48, 730, 82));
}

TEST_F(UpdatePillTest, HeaderWithThePillAndTheSettingsMenuSwitchingTheCheck)
{
    StoreNotice("1.1.0");
    MakeCheck();
    g->AttachControl(new ITextControl(kTitle, "#12: A TRACK NAME SO LONG THAT IT WOULD RUN ON UNDER THE UPDATE PILL",
                         IText(25.f, IColor(255, 250, 250, 250), "RobotoCondensed-Bold", EAlign::Near)),
        0);
    // As the layout does it: the pill is made first, the menu attached before it.
    auto* pill = new UpdatePillControl(kBounds, kFill, kHoverFill, kTextColour, kPillStyle, check.get(),
        [this](const IRECT& r) { moveTitleBesidePill(g.get(), 0, kTitle, r); });
    SettingsMenuControl::Actions actions;
    actions.addUpdateItems = [pill](IPopupMenu& m) { pill->addMenuItems(m); };
    actions.updateItemChosen = [pill](int position) { chooseUpdateItem(*pill, position); };
    // The pill is attached after the menu, while its pointer was already captured in the menu's
    // actions.
    auto* menu = static_cast<SettingsMenuControl*>(g->AttachControl(new SettingsMenuControl(actions, "1.0.0")));
    g->AttachControl(pill);
    g->Frame();
    g->Frame(); // the title moved during the first frame
    g->WritePNG(OutputPath("update-pill-header.png"));
    EXPECT_TRUE(Near(g->ProbeDesign(pill->pill.L + 6, pill->pill.MH()), kFill));
    EXPECT_EQ(g->GetControlWithTag(0)->GetRECT(), IRECT(28, 48, pill->pill.L - 10, 82));
    EXPECT_TRUE(Near(g->ProbeDesign(pill->pill.L - 5, 65), kBackground)) << "the title ends before the pill";

    menu->OpenAt(IRECT(940, 4, 992, 28));
    // Position 16 of the settings menu is the check item the pill added.
    ASSERT_STREQ(menu->menu.GetItemText(16), "Check for updates");
    EXPECT_TRUE(menu->menu.GetItem(16)->GetChecked());
    const IRECT item = g->MenuItemBounds(0, 16);
    g->Click(item.MW(), item.MH());
    // A click on the menu item goes through chooseUpdateItem and writes the marker.
    EXPECT_TRUE(fs::exists(marker));
    g->Frame();
    g->Frame();
    g->WritePNG(OutputPath("update-pill-header-off.png"));
    EXPECT_TRUE(pill->pill.Empty());
    EXPECT_EQ(g->GetControlWithTag(0)->GetRECT(), kTitle);
    // The point where the pill was no longer shows its fill, and the title is back to its full
    // rectangle.
    EXPECT_FALSE(Near(g->ProbeDesign(760, 65), kFill));

    menu->OpenAt(IRECT(940, 4, 992, 28));
    EXPECT_FALSE(menu->menu.GetItem(16)->GetChecked());
    EXPECT_EQ(fetches, 0);
}
