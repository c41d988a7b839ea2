/*
 * Exercises the canvas's own popup menus, text entry fields and message boxes at draw scales 1 and
 * 2. Opener is the control that opens them, and it records what the canvas calls back with: the
 * chosen menu and item, the text entered, and the value index given at creation. The fixture
 * builds a default-sized canvas at the test's scale with one Opener attached. ClickItem finds an
 * item's bounds with MenuItemBounds, then moves to its centre and clicks there. Several tests draw
 * a frame and write a PNG named after the case and the scale for inspection.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

using namespace graphicstest;

namespace {

// Opens menus and text fields and records what comes back.
class Opener : public IControl {
public:
    explicit Opener(const IRECT& r) : IControl(r) {}
    void Draw(IGraphics& g) override { g.FillRect(IColor(255, 40, 40, 40), mRECT); }
    void OnPopupMenuSelection(IPopupMenu* m, int valIdx) override
    {
        ++menuCalls;
        chosenIn = m;
        // A null menu means the menu was dismissed, recorded as -2; -3 in chosen and -99 in
        // lastValIdx show that no callback has come yet.
        chosen = m ? m->GetChosenItemIdx() : -2;
        lastValIdx = valIdx;
    }
    void OnTextEntryCompletion(const char* str, int valIdx) override
    {
        texts.emplace_back(str);
        lastValIdx = valIdx;
    }
    int menuCalls = 0;
    IPopupMenu* chosenIn = nullptr;
    int chosen = -3;
    int lastValIdx = -99;
    std::vector<std::string> texts;
};

class OverlaysTest : public ::testing::TestWithParam<float> {
protected:
    TestDelegate dlg;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam());
    Opener* opener = static_cast<Opener*>(g->AttachControl(new Opener(IRECT(100, 100, 200, 120))));
    IPopupMenu menu;

    void BuildMenu()
    {
        menu.AddItem("First");
        // Items count from 0 (First 0, Disabled 1, the separator 2, Checked 3, More 4), and the
        // tests click them by these indices.
        menu.AddItem("Disabled", -1, IPopupMenu::kDisabled);
        menu.AddSeparator();
        menu.AddItem("Checked", -1, IPopupMenu::kChecked);
        auto* sub = new IPopupMenu();
        // The submenu items carry tags 10 and 11, which the submenu test reads back through
        // GetTag.
        sub->AddItem(new IPopupMenu::Item("Inner A", 0, 10));
        sub->AddItem(new IPopupMenu::Item("Inner B", 0, 11));
        menu.AddItem("More", sub);
    }
    void ClickItem(int level, int item)
    {
        const IRECT r = g->MenuItemBounds(level, item);
        // ASSERT in a void helper returns only from the helper, so the calling test goes on after
        // reporting an item that is not shown.
        ASSERT_FALSE(r.Empty()) << "item " << item << " of level " << level << " is not shown";
        g->Move(r.MW(), r.MH());
        g->Click(r.MW(), r.MH());
    }
};

} // namespace

TEST_P(OverlaysTest, MenuChoiceArrivesAtTheOpeningControl)
{
    BuildMenu();
    // 5 is the value index handed back to the opener in OnPopupMenuSelection.
    g->CreatePopupMenu(*opener, menu, opener->GetRECT(), 5);
    g->Frame();
    g->WritePNG(OutputPath("menu-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    EXPECT_TRUE(g->IsPopupMenuOpen());
    ClickItem(0, 1); // disabled: nothing happens, the menu stays
    ClickItem(0, 2); // separator: the same
    EXPECT_EQ(opener->menuCalls, 0);
    // Checked is item 3; choosing it closes the menu and calls the opener once with the top menu
    // itself.
    ClickItem(0, 3);
    EXPECT_EQ(opener->menuCalls, 1);
    EXPECT_EQ(opener->chosenIn, &menu);
    EXPECT_EQ(opener->chosen, 3);
    EXPECT_EQ(opener->lastValIdx, 5);
    EXPECT_FALSE(g->IsPopupMenuOpen());
}

TEST_P(OverlaysTest, SubmenuChoiceReportsTheSubmenu)
{
    BuildMenu();
    g->CreatePopupMenu(*opener, menu, opener->GetRECT(), 0);
    ClickItem(0, 4); // opens the submenu
    g->Frame();
    g->WritePNG(OutputPath("submenu-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    ClickItem(1, 1);
    ASSERT_EQ(opener->menuCalls, 1);
    // For a submenu choice the callback gets the submenu, not the top menu.
    EXPECT_EQ(opener->chosenIn, menu.GetItem(4)->GetSubmenu());
    EXPECT_EQ(opener->chosenIn->GetChosenItem()->GetTag(), 11);
}

TEST_P(OverlaysTest, DismissedMenuReportsNoMenu)
{
    BuildMenu();
    g->CreatePopupMenu(*opener, menu, opener->GetRECT(), 0);
    // A click far outside the menu dismisses it with one callback carrying a null menu; Escape
    // below does the same.
    g->Click(900, 400);
    EXPECT_EQ(opener->menuCalls, 1);
    EXPECT_EQ(opener->chosenIn, nullptr);
    g->CreatePopupMenu(*opener, menu, opener->GetRECT(), 0);
    g->Key(EKey::Escape);
    EXPECT_EQ(opener->menuCalls, 2);
    EXPECT_EQ(opener->chosenIn, nullptr);
}

TEST_P(OverlaysTest, MenuLongerThanTheCanvasScrolls)
{
    // Sixty items do not fit on the 456-unit-high default canvas, so item 59 starts out hidden.
    for (int i = 0; i < 60; ++i)
        menu.AddItem(("Preset " + std::to_string(i)).c_str());
    g->CreatePopupMenu(*opener, menu, opener->GetRECT(), 0);
    EXPECT_TRUE(g->MenuItemBounds(0, 59).Empty());
    const IRECT first = g->MenuItemBounds(0, 0);
    EXPECT_GE(first.T, 0.f);
    // A wheel delta of -100 scrolls far enough to bring the last item into view inside the canvas
    // height.
    g->OnMouseWheel(first.MW(), first.MH(), IMouseMod(), -100.f);
    g->Frame();
    g->WritePNG(OutputPath("menu-scrolled-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    const IRECT last = g->MenuItemBounds(0, 59);
    ASSERT_FALSE(last.Empty());
    EXPECT_LE(last.B, 456.f);
    g->Click(last.MW(), last.MH());
    EXPECT_EQ(opener->chosen, 59);
}

TEST_P(OverlaysTest, TextEntryCommitsOnEnterAndCancelsSilentlyOnEscape)
{
    // The entry keeps at most five characters; the limit counts characters, not bytes, as the
    // expected five-character result shows.
    opener->SetTextEntryLength(5);
    g->CreateTextEntry(*opener, IText(12.5f, COLOR_WHITE), IRECT(100, 100, 200, 118), "old", 0);
    g->Frame();
    g->WritePNG(OutputPath("text-entry-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    EXPECT_EQ(g->GetControlInTextEntry(), opener);
    g->Type("\xE2\x88\x92" "12,5kHz"); // replaces the selected text; five characters fit
    g->Key(EKey::Return);
    ASSERT_EQ(opener->texts.size(), 1u);
    EXPECT_EQ(opener->texts[0], "\xE2\x88\x92" "12,5");
    EXPECT_EQ(opener->lastValIdx, 0);

    // This entry is cancelled with Escape, so nothing reaches the opener and the text count stays
    // at 1.
    g->CreateTextEntry(*opener, IText(), IRECT(100, 100, 200, 118), "keep", 0);
    // End then Backspace removes the final p, and typing n turns keep into keen.
    g->Key(EKey::End);
    g->Key(EKey::Backspace);
    g->Type("n");
    g->Key(EKey::Escape);
    EXPECT_EQ(opener->texts.size(), 1u);
    EXPECT_FALSE(g->IsInTextEntry());

    g->CreateTextEntry(*opener, IText(), IRECT(100, 100, 200, 118), "keep", 0);
    g->Key(EKey::End);
    g->Key(EKey::Backspace);
    g->Type("n");
    g->Click(600, 300); // a press elsewhere confirms
    ASSERT_EQ(opener->texts.size(), 2u);
    EXPECT_EQ(opener->texts[1], "keen");
}

TEST_P(OverlaysTest, TextEntryEditsAtTheCaret)
{
    // The value index -1 comes back unchanged with each completion.
    g->CreateTextEntry(*opener, IText(12.5f, COLOR_WHITE), IRECT(100, 100, 200, 118), "500.0", -1);
    g->Key(EKey::End);
    // From the end of 500.0, two Lefts put the caret before the dot; Backspace then removes the
    // second 0, and typing 5 gives 505.0.
    g->Key(EKey::Left);
    g->Key(EKey::Left);
    g->Key(EKey::Backspace);
    g->Type("5");
    g->Frame();
    g->WritePNG(OutputPath("text-entry-caret-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    g->Key(EKey::Return);
    g->CreateTextEntry(*opener, IText(12.5f, COLOR_WHITE), IRECT(100, 100, 200, 118), "\xE2\x88\x92" "5", -1);
    // Home then Delete removes the leading character, Right steps past 5, and typing ,5 gives 5,5.
    g->Key(EKey::Home);
    g->Key(EKey::Delete);
    g->Key(EKey::Right);
    g->Type(",5");
    g->Key(EKey::Return);
    g->CreateTextEntry(*opener, IText(12.5f, COLOR_WHITE), IRECT(100, 100, 200, 118), "abc", -1);
    g->Click(100.5f, 109); // the caret goes to the start
    g->Type("x");
    g->Key(EKey::Return);
    EXPECT_EQ(opener->texts, (std::vector<std::string>{"505.0", "5,5", "xabc"}));
    EXPECT_EQ(opener->lastValIdx, -1);
}

TEST_P(OverlaysTest, RemoveAllControlsCancelsMenusAndTextEntriesWithoutCalls)
{
    BuildMenu();
    int destroyed = 0;
    struct Watch : Opener {
        Watch(const IRECT& r, int& d) : Opener(r), d(d) {}
        // The destructor counts deletions, which shows that RemoveAllControls frees the attached
        // control.
        ~Watch() override { ++d; }
        int& d;
    };
    auto* w = new Watch(IRECT(0, 0, 10, 10), destroyed);
    g->AttachControl(w);
    g->CreatePopupMenu(*w, menu, w->GetRECT(), 0);
    g->RemoveAllControls();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(g->IsPopupMenuOpen());
    g->Click(500, 200); // would have dismissed the menu into a freed control

    auto* w2 = new Watch(IRECT(0, 0, 10, 10), destroyed);
    g->AttachControl(w2);
    g->CreateTextEntry(*w2, IText(), IRECT(0, 0, 50, 18), "x", 0);
    g->RemoveAllControls();
    EXPECT_FALSE(g->IsInTextEntry());
    // With the entry gone, Return calls nothing, and the count stays at two destructions.
    g->Key(EKey::Return);
    EXPECT_EQ(destroyed, 2);
}

TEST_P(OverlaysTest, MessageBoxReturnsTheAnswerAtOnce)
{
    std::string shown;
    // The handler runs inside ShowMessageBox, so it can read and answer the box before the call
    // returns.
    g->SetMessageBoxHandler([&](IGraphicsOffscreen& off) {
        shown = off.MessageBoxText();
        off.WritePNG(OutputPath("message-box-x" + std::to_string(static_cast<int>(GetParam())) + ".png"));
        ASSERT_EQ(off.MessageBoxButtonRects().size(), 2u);
        off.ClickMessageBoxButton(0); // Yes
    });
    EMsgBoxResult completed = kNoResult;
    EXPECT_EQ(g->ShowMessageBox("A preset named Warm exists already. Replace it?", "Save preset", kMB_YESNO,
                  [&](EMsgBoxResult r) { completed = r; }),
        kYES);
    EXPECT_EQ(completed, kYES);
    // The shown text is the title, then a newline, then the message.
    EXPECT_EQ(shown, "Save preset\nA preset named Warm exists already. Replace it?");
    EXPECT_FALSE(g->IsMessageBoxOpen());

    g->SetMessageBoxHandler([](IGraphicsOffscreen& off) { off.Key(EKey::Escape); });
    // Escape on a yes/no box answers No; Return on an OK box answers OK.
    EXPECT_EQ(g->ShowMessageBox("Replace?", "Save preset", kMB_YESNO), kNO);
    g->SetMessageBoxHandler([](IGraphicsOffscreen& off) { off.Key(EKey::Return); });
    EXPECT_EQ(g->ShowMessageBox("Could not load the preset.", "Load preset", kMB_OK), kOK);
    // With nobody to answer, a question counts as No.
    g->SetMessageBoxHandler(nullptr);
    EXPECT_EQ(g->ShowMessageBox("Replace?", "Save preset", kMB_YESNO), kNO);
}

// Every test runs once per scale, and the scale also goes into each PNG name.
INSTANTIATE_TEST_SUITE_P(Scales, OverlaysTest, ::testing::Values(1.f, 2.f));
