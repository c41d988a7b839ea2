/*
 * Checks the settings menu control, an invisible control that rebuilds a popup menu on each OpenAt
 * call and routes the chosen item to an action. The menu holds input modes, accent colours, window
 * sizes, optional update items and a version line. Fixture actions read its mode, scale and accent
 * fields and record each setter call as text in calls. A test sets those fields, opens the menu,
 * then compares the items and flags, or clicks a drawn item, against expected strings.
 */
#include "GraphicsTestSupport.h"
#include "SettingsMenuControl.h"

#include <gtest/gtest.h>

#include <set>

using namespace graphicstest;

namespace {

// The preset bar's menu button, where the layout opens the menu.
const IRECT kAnchor(940, 4, 992, 28);

// The fixed items in order; empty texts are separators.
const std::vector<std::string> kTexts = {"Input: auto", "Input: stereo", "Input: left channel only", "", "Green", "Red",
    "Orange", "Blue", "Purple", "DAW color", "", "Window 0.75x", "Window 1x", "Window 1.5x", "Window 2x", ""};
const std::set<int> kSeparators = {3, 10, 15};

// Each item as "text|flags", one per line.
std::string MenuText(const IPopupMenu& menu)
{
    std::string out;
    for (int i = 0; i < menu.NItems(); ++i)
        out += std::string(menu.GetItemText(i)) + "|" + std::to_string(menu.GetItem(i)->GetFlags()) + "\n";
    return out;
}

// What the menu should hold with the given items checked, with or without the update items.
std::string Expected(const std::set<int>& checked, bool updateItems, bool updateChecked = true)
{
    std::string out;
    for (int i = 0; i < static_cast<int>(kTexts.size()); ++i)
        out += kTexts[static_cast<size_t>(i)] + "|" + std::to_string(kSeparators.count(i) ? 8 : checked.count(i) ? 4 : 0) + "\n";
    if (updateItems)
        out += std::string("Check for updates|") + (updateChecked ? "4" : "0") + "\n|8\n";
    return out + "Orvanta-delay 1.0.0|1\n";
}

class SettingsMenuTest : public ::testing::Test {
protected:
    TestDelegate dlg;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg);
    int mode = 0;
    float scale = 1.f;
    // Accent 5 marks the sixth colour item, DAW color at index 9.
    int accent = 5;
    std::vector<std::string> calls;

    // Actions on the fixture's settings that record every change asked for.
    SettingsMenuControl::Actions Bound(bool updateItems = true)
    {
        SettingsMenuControl::Actions a;
        a.inputMode = [this] { return mode; };
        a.setInputMode = [this](int v) { calls.push_back("input " + std::to_string(v)); };
        a.scale = [this] { return scale; };
        // Scale is printed with the stream's default format, so 1.0 records as scale 1.
        a.setScale = [this](float s) { calls.push_back("scale " + Text(s)); };
        a.accent = [this] { return accent; };
        a.setAccent = [this](int v) { calls.push_back("accent " + std::to_string(v)); };
        if (updateItems) {
            // Adds one checked item and a separator after the fixed items, so they take indices 16
            // and 17.
            a.addUpdateItems = [](IPopupMenu& m) {
                m.AddItem("Check for updates", -1, IPopupMenu::kChecked);
                m.AddItem("", -1, IPopupMenu::kSeparator);
            };
            a.updateItemChosen = [this](int i) { calls.push_back("update " + std::to_string(i)); };
        }
        return a;
    }

    SettingsMenuControl* Attach(SettingsMenuControl::Actions actions, const char* version = "1.0.0")
    {
        return static_cast<SettingsMenuControl*>(g->AttachControl(new SettingsMenuControl(std::move(actions), version)));
    }

    // A real click on a drawn item of the open menu.
    void ClickItem(int index)
    {
        // Bounds come from the drawn menu; an item not drawn gives an empty rectangle and the test
        // stops there.
        const IRECT r = g->MenuItemBounds(0, index);
        ASSERT_FALSE(r.Empty()) << "item " << index << " is not shown";
        g->Click(r.MW(), r.MH());
    }

    static std::string Text(float v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }
};

} // namespace

TEST_F(SettingsMenuTest, ControlIsHiddenSizelessAndDeafUntilItOpensTheMenu)
{
    // No update items and a null version.
    auto* c = Attach(Bound(false), nullptr);
    EXPECT_EQ(c->GetRECT(), IRECT(0, 0, 0, 0));
    EXPECT_TRUE(c->IsHidden());
    EXPECT_TRUE(c->GetIgnoreMouse());
    EXPECT_EQ(c->GetParamIdx(), iplug::kNoParameter);
    EXPECT_EQ(c->menu.NItems(), 0);
    EXPECT_FALSE(g->IsPopupMenuOpen());
    EXPECT_STREQ(c->version, "");

    c->OpenAt(kAnchor);
    EXPECT_TRUE(g->IsPopupMenuOpen());
    ASSERT_EQ(c->menu.NItems(), 17);
    EXPECT_STREQ(c->menu.GetItemText(16), "Orvanta-delay "); // a null version shows as nothing
    EXPECT_STREQ(c->menu.GetTitle(), "");
    EXPECT_FALSE(c->menu.GetMultiCheck());
}

TEST_F(SettingsMenuTest, EveryOpeningShowsTheCurrentModeAccentAndSize)
{
    struct Case {
        int mode;
        int accent;
        float scale;
        std::set<int> checked;
    };
    // Mode marks items 0 to 2, accent 4 to 9, and scale 11 to 14 when the scale is close to a
    // listed size.
    const Case cases[] = {
        {0, 0, 1.01f, {0, 4, 12}},  // near 1x counts as 1x
        {1, 5, 1.03f, {1, 9}},      // too far from 1x: no size marked
        {2, 3, 1.25f, {2, 7}},      // between sizes: none
        {1, 1, 0.75f, {1, 5, 11}},
        {0, 2, 1.5f, {0, 6, 13}},
        {2, 4, 2.f, {2, 8, 14}},
    };
    auto* c = Attach(Bound());
    for (const Case& k : cases) {
        mode = k.mode;
        accent = k.accent;
        scale = k.scale;
        c->OpenAt(kAnchor); // the same control: the menu is rebuilt, never appended to
        EXPECT_EQ(MenuText(c->menu), Expected(k.checked, true)) << "mode " << k.mode << " accent " << k.accent << " scale " << k.scale;
        EXPECT_EQ(c->menu.GetChosenItemIdx(), -1);
    }
    // Opening alone calls no setter.
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsMenuTest, EveryItemClickedInTheDrawnMenuReachesItsAction)
{
    const std::vector<std::pair<int, std::string>> choices = {{0, "input 0"}, {1, "input 1"}, {2, "input 2"}, {4, "accent 0"},
        {5, "accent 1"}, {6, "accent 2"}, {7, "accent 3"}, {8, "accent 4"}, {9, "accent 5"}, {11, "scale 0.75"},
        {12, "scale 1"}, {13, "scale 1.5"}, {14, "scale 2"}, {16, "update 0"}};
    auto* c = Attach(Bound());
    // Each click closes the menu and makes exactly one call; the update item reports index 0
    // within its own items.
    for (const auto& [index, call] : choices) {
        calls.clear();
        c->OpenAt(kAnchor);
        g->Frame();
        ClickItem(index);
        EXPECT_FALSE(g->IsPopupMenuOpen()) << "item " << index;
        EXPECT_EQ(calls, std::vector<std::string>{call}) << "item " << index;
    }
}

TEST_F(SettingsMenuTest, SeparatorsTheVersionLineAndADismissedMenuDoNothing)
{
    auto* c = Attach(Bound());
    c->OpenAt(kAnchor);
    g->Frame();
    // Indices 3, 10, 15 and 17 are separators and 18 is the disabled version line.
    for (int index : {3, 10, 15, 17, 18}) { // cannot be chosen: the menu stays open
        ClickItem(index);
        EXPECT_TRUE(g->IsPopupMenuOpen()) << "item " << index;
    }
    g->Key(EKey::Escape);
    EXPECT_FALSE(g->IsPopupMenuOpen());
    c->OpenAt(kAnchor);
    g->Click(100, 400); // outside the menu
    EXPECT_FALSE(g->IsPopupMenuOpen());
    EXPECT_TRUE(calls.empty());

    // Reported directly, as another platform might: only the update items' range reaches them.
    for (int index : {-1, 3, 10, 15, 18, 19, 1000}) {
        // Negative, separator, version and out-of-range indices reach no action.
        c->menu.SetChosenItemIdx(index);
        c->OnPopupMenuSelection(&c->menu, 0);
    }
    c->OnPopupMenuSelection(nullptr, 0);
    EXPECT_TRUE(calls.empty());
    // Index 17 maps to update item 1, so update indices are offset by the 16 fixed items.
    c->menu.SetChosenItemIdx(17);
    c->OnPopupMenuSelection(&c->menu, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"update 1"});
}

TEST_F(SettingsMenuTest, EmptyActionsGiveTheDefaultMarksAndChoicesDoNothing)
{
    auto* c = Attach({});
    c->OpenAt(kAnchor);
    // Without getters the marks are those of mode 0, accent 0 and 1x.
    std::string expected = Expected({0, 4, 12}, false);
    EXPECT_EQ(MenuText(c->menu), expected);
    for (int index = -1; index < c->menu.NItems() + 2; ++index) {
        c->menu.SetChosenItemIdx(index);
        c->OnPopupMenuSelection(&c->menu, 0); // must not call an empty function
    }
    g->Frame();
    // Clicking a size still closes the menu though no action is set.
    ClickItem(13);
    EXPECT_FALSE(g->IsPopupMenuOpen());
}

TEST_F(SettingsMenuTest, OpenMenuIsDrawnBelowTheAnchor)
{
    mode = 1;
    accent = 3;
    scale = 1.f;
    auto* c = Attach(Bound());
    g->Frame();
    const IColor before = g->ProbeDesign(960, 200);
    c->OpenAt(kAnchor);
    EXPECT_TRUE(g->Frame());
    g->WritePNG(OutputPath("settings-menu.png"));
    const IRECT first = g->MenuItemBounds(0, 0);
    // Item 18 is the version line, the last one.
    const IRECT last = g->MenuItemBounds(0, 18);
    EXPECT_GE(first.T, kAnchor.B);
    EXPECT_LE(last.B, 456.f);
    EXPECT_FALSE(Near(g->ProbeDesign(960, 200), before)) << "the menu covers the canvas there";
    g->Key(EKey::Escape);
    g->Frame();
    EXPECT_TRUE(Near(g->ProbeDesign(960, 200), before));
}
