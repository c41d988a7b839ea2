// The editor's header as the plug-in binds it: the settings menu's choices
// reaching the instance, and the update pill beside the title.
#include "EditorWindowFixture.h"

#include "SettingsMenuControl.h"
#include "TestSupport.h"
#include "UpdatePillControl.h"

#include <chrono>
#include <filesystem>

using namespace editortest;
using velmorandi::controls::UpdatePillControl;

namespace {

// An instance whose update check reads a support folder of the test's own,
// holding a fresh record (no fetch is due) with a newer version when asked.
class HeaderTest : public EditorWindowTest {
protected:
    // With a version, writes updates.json into the test's folder holding a record stamped now, so
    // no fetch is due, and a feed naming that version. The base fixture built plug before support
    // and supportDir existed, because base members initialise first. Recreating it here lets the
    // new instance read this test's folder.
    explicit HeaderTest(const char* version = nullptr)
    {
        if (version) {
            // Seconds since the epoch, the unit recordText is given here for the record's time.
            const long long now
                = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            testsupport::writeText(support / "updates.json", updatestest::recordText(now, updatestest::feedWith(version, "/orvanta-delay")));
        }
        plug = std::make_unique<RecordingDelay>();
    }

    SettingsMenuControl& menu() const { return *findControl<SettingsMenuControl>(); }
    IPopupMenu& openMenu()
    {
        // The rectangle is the settings button at 1x scale; the click at 967,16 in the first test
        // lands at its centre.
        menu().OpenAt(IRECT(957, 6, 978, 26));
        return menu().menu;
    }
    void choose(int index)
    {
        IPopupMenu& m = openMenu();
        // Marks the item chosen and hands the menu to the control's selection handler, the path a
        // real pick takes, without clicking the drawn menu.
        m.SetChosenItemIdx(index);
        menu().OnPopupMenuSelection(&m, 0);
    }
    std::string checkedSize()
    {
        IPopupMenu& m = openMenu();
        std::string marked;
        // Items 11 to 14 are the window sizes, 11 being Window 0.75x and 13 Window 1.5x. The loop
        // returns the text of the checked one, or an empty string when none is checked.
        for (int i = 11; i <= 14; ++i)
            if (m.GetItem(i)->GetChecked())
                marked = m.GetItemText(i);
        return marked;
    }

    testsupport::TempFolder support;
    // Set after support exists and restored when the test ends, so the instance made in the
    // constructor body sees this folder.
    testsupport::ScopedEnv supportDir {"VELMORANDI_SUPPORT_DIR", support.path().string()};
};

class HeaderWithNotice : public HeaderTest {
protected:
    HeaderWithNotice() : HeaderTest("1.1.0") {}
};

} // namespace

TEST_F(HeaderTest, ThePresetBarsMenuButtonOpensTheSettingsMenuAtTheButton)
{
    IGraphicsOffscreen& g = open();
    g.Click(967, 16);
    ASSERT_TRUE(g.IsPopupMenuOpen());
    // Item 0 is the input mode entry, reading auto on a fresh instance.
    EXPECT_STREQ(menu().menu.GetItemText(0), "Input: auto");
    // A click on "Window 1.5x" in the drawn menu resizes the window.
    const IRECT item = g.MenuItemBounds(0, 13);
    g.Click(item.MW(), item.MH());
    EXPECT_FALSE(g.IsPopupMenuOpen());
    // 1.5 times the 1000 pixel width at 1x.
    EXPECT_EQ(g.PixelWidth(), 1500);
}

TEST_F(HeaderTest, InputModeChoicesReachTheAudioRoutine)
{
    open();
    choose(1);
    EXPECT_EQ(plug->inputMode.load(), 1);
    EXPECT_FALSE(plug->redetectRequest.load());
    choose(0);
    EXPECT_EQ(plug->inputMode.load(), 0);
    // exchange also clears the flag, so the check after the next choose(0) shows it raised again
    // rather than left over.
    EXPECT_TRUE(plug->redetectRequest.exchange(false));
    choose(0); // auto again: the detector restarts every time
    EXPECT_TRUE(plug->redetectRequest.load());
    choose(2);
    EXPECT_EQ(plug->inputMode.load(), 2);
    EXPECT_TRUE(openMenu().GetItem(2)->GetChecked());
}

TEST_F(HeaderTest, AccentChoicesLayTheWindowOutOnlyWhenTheAccentChanges)
{
    open();
    choose(4); // Green
    tick();
    // Control 0's address identifies the layout: a relayout builds new controls, so a different
    // pointer means the window was laid out again.
    IControl* first = plug->GetUI()->GetControl(0);
    choose(4);
    tick();
    EXPECT_EQ(plug->GetUI()->GetControl(0), first) << "the accent in use: no new layout";
    choose(6); // Orange
    // Menu item 6 stores accent index 2.
    EXPECT_EQ(plug->accentIndex.load(), 2);
    tick();
    EXPECT_NE(plug->GetUI()->GetControl(0), first);
    EXPECT_TRUE(openMenu().GetItem(6)->GetChecked());
}

TEST_F(HeaderTest, WindowSizesResizeTheOpenWindowAndMarkTheSizeInUse)
{
    IGraphicsOffscreen& g = open();
    EXPECT_EQ(checkedSize(), "Window 1x");
    choose(13);
    EXPECT_EQ(g.PixelWidth(), 1500);
    // 684 is 1.5 times the 456 pixel height at 1x.
    EXPECT_EQ(g.PixelHeight(), 684);
    EXPECT_EQ(plug->resizeRequests.back(), std::make_pair(1500, 684));
    EXPECT_EQ(checkedSize(), "Window 1.5x");
    // A scale of 1.01 still marks Window 1x, while 1.03 and 1.25 mark no size at all, so the check
    // allows only a small tolerance around each size.
    g.Resize(1000, 456, 1.01f);
    EXPECT_EQ(checkedSize(), "Window 1x");
    g.Resize(1000, 456, 1.03f);
    EXPECT_EQ(checkedSize(), "");
    g.Resize(1000, 456, 1.25f);
    EXPECT_EQ(checkedSize(), "");
    choose(11);
    EXPECT_EQ(g.PixelWidth(), 750);
    EXPECT_EQ(checkedSize(), "Window 0.75x");
    // The last item of the menu carries the name and version.
    EXPECT_STREQ(openMenu().GetItemText(openMenu().NItems() - 1), "Orvanta-delay 1.0.0");
}

TEST_F(HeaderTest, WithoutANoticeThePillIsEmptyAndTheTitleKeepsItsWidth)
{
    IGraphicsOffscreen& g = open();
    g.Frame();
    auto* pill = findControl<UpdatePillControl>();
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->pill.Empty());
    EXPECT_FALSE(pill->IsHit(800, 60));
    // Tag 0 is the title; without a notice it keeps its full width, from x 28 to 836.
    EXPECT_EQ(g.GetControlWithTag(0)->GetRECT(), IRECT(28, 48, 836, 82));
}

TEST_F(HeaderWithNotice, ThePillShowsTheNewVersionBesideTheTitleAndTheMenuSwitchesTheCheck)
{
    IGraphicsOffscreen& g = open();
    tick();
    g.Frame();
    auto* pill = findControl<UpdatePillControl>();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->label, "1.1.0 AVAILABLE");
    // The pill's right edge is at 856 and its width is the measured label plus 20. The title's
    // right edge stops 10 short of the pill's left edge.
    EXPECT_FLOAT_EQ(pill->pill.R, 856.f);
    EXPECT_NEAR(pill->pill.W(), g.MeasureText(pill->GetText(), "1.1.0 AVAILABLE") + 20.f, 0.01f);
    EXPECT_FLOAT_EQ(g.GetControlWithTag(0)->GetRECT().R, pill->pill.L - 10.f);
    g.Move(pill->pill.MW(), pill->pill.MH());
    // Over the pill the cursor becomes the hand.
    EXPECT_EQ(g.GetMouseCursor(), HAND);
    g.Move(500, 300);
    g.Frame();
    g.WritePNG(OutputPath("header-update-pill.png"));

    // "Check for updates", checked while on; choosing it writes the marker and hides the pill.
    EXPECT_TRUE(openMenu().GetItem(16)->GetChecked());
    EXPECT_STREQ(openMenu().GetItemText(16), "Check for updates");
    g.Frame();
    g.WritePNG(OutputPath("header-settings-menu.png"));
    // Escape closes the menu drawn for the screenshot before choose opens it again.
    g.Key(EKey::Escape);
    choose(16);
    g.Frame();
    // Turning checks off writes the updates-off marker into the support folder, empties the pill
    // and gives the title back its full width. Choosing the item again removes the marker, and the
    // label returns.
    EXPECT_TRUE(std::filesystem::exists(support / "updates-off"));
    EXPECT_TRUE(pill->pill.Empty());
    EXPECT_EQ(g.GetControlWithTag(0)->GetRECT(), IRECT(28, 48, 836, 82));
    EXPECT_FALSE(openMenu().GetItem(16)->GetChecked());
    choose(16);
    g.Frame();
    EXPECT_FALSE(std::filesystem::exists(support / "updates-off"));
    EXPECT_EQ(pill->label, "1.1.0 AVAILABLE");
}
