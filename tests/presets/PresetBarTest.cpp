// The preset bar on an offscreen canvas, driven through the pointer, its menu
// and its text field, with hooks that only record what the bar asks for.
#include "GraphicsTestSupport.h"
#include "PresetBarControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

using namespace graphicstest;
using velmorandi::controls::PresetBarControl;
using velmorandi::controls::PresetHooks;

namespace {

// The danger colour (255, 157, 46), even where a 1-unit outline only half covers a pixel.
bool dangerous(const IColor& c)
{
    // Red must stay high and clearly above blue, with green above blue, for the probe to count as
    // the danger colour.
    return c.R > 150 && c.R - c.B > 70 && c.G > c.B;
}
// The bar's own near-black, the colour an empty stretch of the bar shows.
const IColor kBarBackground(255, 17, 17, 17);

// A preset list and a current preset, with a log of every load, save and delete.
struct FakePresets {
    FakePresets(std::vector<std::string> user, std::vector<std::string> factory, std::string current = "", bool currentFactory = false,
        bool modified = false)
        : user(std::move(user)), factory(std::move(factory)), current(std::move(current)), currentFactory(currentFactory), modified(modified)
    {
    }

    std::vector<std::string> user;
    std::vector<std::string> factory;
    std::string current;
    bool currentFactory = false;
    bool modified = false;
    std::vector<std::string> calls;
    int listings = 0;

    // Each hook captures this, so the FakePresets must outlive the bar. current and isFactory read
    // the fields on every call, so changing them after attach changes what the bar sees next time.
    PresetHooks hooks()
    {
        PresetHooks h;
        h.names = [this] {
            // Counting the list reads lets tests check that a save or delete makes the bar read
            // the list again.
            ++listings;
            return user;
        };
        h.current = [this] { return current; };
        h.load = [this](const std::string& name) { calls.push_back("load " + name); };
        h.save = [this](const std::string& name) { calls.push_back("save " + name); };
        h.remove = [this](const std::string& name) { calls.push_back("remove " + name); };
        h.modified = [this] { return modified; };
        h.factoryNames = [this] { return factory; };
        h.loadFactory = [this](const std::string& name) { calls.push_back("factory " + name); };
        h.isFactory = [this] { return currentFactory; };
        return h;
    }
};

// The brightest grey level inside a rectangle (text and arrows are the brightest parts).
int brightest(IGraphicsOffscreen& g, const IRECT& r)
{
    // Samples every half unit inside the rectangle inset by 1 and keeps the highest mean of R, G
    // and B.
    int best = 0;
    for (float y = r.T + 1.f; y < r.B - 1.f; y += 0.5f)
        for (float x = r.L + 1.f; x < r.R - 1.f; x += 0.5f) {
            const IColor c = g.ProbeDesign(x, y);
            best = std::max(best, (c.R + c.G + c.B) / 3);
        }
    return best;
}

// Bright text against dim text on the bar's near-black: white at alpha 107 stays below 130.
constexpr int kDimAtMost = 130;
constexpr int kBrightAtLeast = 200;

class PresetBarTest : public ::testing::Test {
protected:
    TestDelegate dlg {0};
    ManualClock clock; // every click is a single click unless a test says otherwise
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, 1.f, 1000, 200);
    // "Same" is both a user and a factory name, so tests can check that the bar tells them apart
    // by the factory flag.
    FakePresets presets {{"Alpha", "Same"}, {"Ping", "Same"}};

    PresetBarControl* attach(FakePresets& p, std::function<void(const IRECT&)> onMenu = nullptr, const IRECT& bounds = IRECT(0, 0, 1000, 32),
        PresetBarControl::Style style = {})
    {
        // Returns the bar typed as PresetBarControl so tests can reach its layout and state
        // fields.
        return static_cast<PresetBarControl*>(g->AttachControl(new PresetBarControl(bounds, std::move(style), p.hooks(), std::move(onMenu))));
    }
    void click(const IRECT& r)
    {
        // Advancing the clock a second before each click keeps two clicks from ever forming a
        // double click. Moving first puts the hover on the clicked spot.
        clock.Advance(std::chrono::seconds(1));
        g->Move(r.MW(), r.MH());
        g->Click(r.MW(), r.MH());
    }
};

void expectRect(const IRECT& r, float l, float t, float rr, float b)
{
    EXPECT_NEAR(r.L, l, 1e-3);
    EXPECT_NEAR(r.T, t, 1e-3);
    EXPECT_NEAR(r.R, rr, 1e-3);
    EXPECT_NEAR(r.B, b, 1e-3);
}

TEST_F(PresetBarTest, GeometryComesOutAsTheEditorPlacesIt)
{
    auto* withMenu = attach(presets, [](const IRECT&) {});
    const PresetBarControl::Rects r = withMenu->layout();
    // Every button spans 5.76 to 26.24 in a 32-high bar. The name field is 252.7456 - 42.7456 =
    // 210 wide.
    expectRect(r.prev, 22.2656f, 5.76f, 42.7456f, 26.24f);
    expectRect(r.name, 42.7456f, 5.76f, 252.7456f, 26.24f);
    expectRect(r.next, 252.7456f, 5.76f, 273.2256f, 26.24f);
    expectRect(r.save, 283.4656f, 5.76f, 353.0976f, 26.24f);
    expectRect(r.saveAs, 356.3744f, 5.76f, 426.0064f, 26.24f);
    expectRect(r.remove, 429.2832f, 5.76f, 498.9152f, 26.24f);
    expectRect(r.menu, 957.0496f, 5.76f, 977.5296f, 26.24f);

    struct Probe {
        float x, y;
        int region;
    };
    // The regions are 0 for none, then 1 to 7 for prev, name, next, save, save as, delete and
    // menu. x = 278 lies in the gap between next (ending at 273.2) and save (starting at 283.5),
    // and y = 3 is above the buttons.
    for (const Probe& p : {Probe {30, 16, 1}, Probe {100, 16, 2}, Probe {260, 16, 3}, Probe {278, 16, 0}, Probe {300, 16, 4},
             Probe {400, 16, 5}, Probe {450, 16, 6}, Probe {960, 16, 7}, Probe {100, 3, 0}})
        EXPECT_EQ(withMenu->regionAt(p.x, p.y), p.region) << p.x << "," << p.y;

    // Without onMenu: no menu button, and on a narrow bar the controls end 28 units before the edge.
    auto* plain = attach(presets, nullptr, IRECT(0, 40, 400, 72));
    EXPECT_TRUE(plain->layout().menu.Empty());
    EXPECT_EQ(plain->regionAt(plain->layout().remove.R + 1, 56), 0);
    // 372 is the bar's right edge, 400, less 28.
    EXPECT_NEAR(plain->layout().remove.R, 372.f, 1e-3);

    // A title makes room at the left, by the scale.
    PresetBarControl::Style titled;
    titled.title = "PRESET";
    titled.scale = 1.5f;
    auto* withTitle = attach(presets, nullptr, IRECT(0, 80, 1000, 112), titled);
    // At scale 1.5 the title pushes the arrows 180 units right, and the name field grows to 210 ×
    // 1.5 = 315.
    EXPECT_NEAR(withTitle->layout().prev.L, 22.2656f + 180.f, 1e-3);
    EXPECT_NEAR(withTitle->layout().name.W(), 315.f, 1e-3);
}

TEST_F(PresetBarTest, WithoutAPresetSaveAndDeleteAreDimAndDeaf)
{
    auto* bar = attach(presets);
    g->Frame();
    const PresetBarControl::Rects r = bar->layout();
    // With no current preset the field shows dim text. Save and delete are dim too, while save as
    // and the arrows stay bright.
    EXPECT_LE(brightest(*g, r.name), kDimAtMost); // "no preset"
    EXPECT_LE(brightest(*g, r.save), kDimAtMost);
    EXPECT_LE(brightest(*g, r.remove), kDimAtMost);
    EXPECT_GE(brightest(*g, r.saveAs), kBrightAtLeast);
    EXPECT_GE(brightest(*g, r.prev), kBrightAtLeast); // rows exist

    // Two clicks on delete check that it neither arms nor deletes.
    click(r.save);
    click(r.remove);
    click(r.remove);
    EXPECT_TRUE(presets.calls.empty());
    EXPECT_TRUE(bar->confirmDelete.empty());

    // "Save as" still asks for a name, starting empty.
    click(r.saveAs);
    ASSERT_TRUE(g->IsInTextEntry());
    EXPECT_EQ(g->GetControlInTextEntry(), bar);
    // Confirming an empty name saves nothing.
    g->Key(EKey::Return);
    EXPECT_TRUE(presets.calls.empty());
}

TEST_F(PresetBarTest, ArrowsAreDimWithoutRows)
{
    // With no rows at all, the arrows are dim, and clicks on them or on the name do nothing and
    // open no menu.
    FakePresets none {{}, {}};
    auto* bar = attach(none);
    g->Frame();
    EXPECT_LE(brightest(*g, bar->layout().prev), kDimAtMost);
    click(bar->layout().next);
    click(bar->layout().name);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_FALSE(g->IsPopupMenuOpen());
}

struct StepCase {
    const char* label;
    std::string current;
    bool factory;
    bool forward;
    std::string loads;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.label; }

class Stepping : public PresetBarTest, public ::testing::WithParamInterface<StepCase> {};

// Rows: factory Ping, factory Same, user Alpha, user Same.
TEST_P(Stepping, RunsThroughFactoryAndUserRowsAndWraps)
{
    const StepCase& c = GetParam();
    presets.current = c.current;
    presets.currentFactory = c.factory;
    auto* bar = attach(presets);
    click(c.forward ? bar->layout().next : bar->layout().prev);
    // Each arrow click must make exactly one hook call.
    EXPECT_EQ(presets.calls, std::vector<std::string> {c.loads});
}

INSTANTIATE_TEST_SUITE_P(Rows, Stepping,
    ::testing::Values(StepCase {"none_back_takes_last", "", false, false, "load Same"},
        StepCase {"none_forward_takes_first", "", false, true, "factory Ping"},
        StepCase {"unknown_back_takes_last", "Gone", false, false, "load Same"},
        StepCase {"factory_same_forward_goes_to_user", "Same", true, true, "load Alpha"},
        StepCase {"factory_same_back", "Same", true, false, "factory Ping"},
        StepCase {"user_same_forward_wraps", "Same", false, true, "factory Ping"},
        StepCase {"user_same_back", "Same", false, false, "load Alpha"},
        StepCase {"first_back_wraps", "Ping", true, false, "load Same"}));

struct ListCase {
    const char* label;
    std::vector<std::string> factory, user;
    std::vector<std::string> topLevel; // "[sub]" for the factory submenu, "---" for a separator
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

class ListMenu : public PresetBarTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListMenu, GroupsFactoryRowsInASubmenu)
{
    FakePresets p {GetParam().user, GetParam().factory};
    auto* bar = attach(p);
    click(bar->layout().name);
    ASSERT_TRUE(g->IsPopupMenuOpen());
    std::vector<std::string> shown;
    for (int i = 0; i < bar->listMenu.NItems(); ++i) {
        const IPopupMenu::Item* item = bar->listMenu.GetItem(i);
        // Each top-level item is turned into the notation of topLevel, so the whole menu shape
        // compares as one list.
        shown.push_back(item->GetSubmenu() ? "[" + std::string(item->GetText()) + "]" : item->GetIsSeparator() ? "---" : item->GetText());
    }
    EXPECT_EQ(shown, GetParam().topLevel);
}

INSTANTIATE_TEST_SUITE_P(Rows, ListMenu,
    ::testing::Values(ListCase {"both", {"Ping", "Warm"}, {"Alpha"}, {"[Factory presets]", "---", "Alpha"}},
        ListCase {"factory_only", {"Ping", "Warm"}, {}, {"[Factory presets]"}},
        ListCase {"user_only", {}, {"Alpha", "Beta"}, {"Alpha", "Beta"}}));

TEST_F(PresetBarTest, ListMarksTheCurrentRowAndLoadsTheChosenOne)
{
    presets.current = "Same";
    presets.currentFactory = true;
    auto* bar = attach(presets);
    click(bar->layout().name);
    ASSERT_TRUE(g->IsPopupMenuOpen());
    IPopupMenu* factory = bar->listMenu.GetItem(0)->GetSubmenu();
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(factory->GetItem(0)->GetChecked());
    EXPECT_TRUE(factory->GetItem(1)->GetChecked()); // the factory "Same", not the user one
    // Item 3 is the user "Same", after the submenu, the separator and "Alpha"; it stays unchecked.
    EXPECT_FALSE(bar->listMenu.GetItem(3)->GetChecked());

    // Rows are those of the moment the menu opened.
    presets.user = {"Changed"};
    // MenuItemBounds takes the menu level and then the item. Item 2 at the top is "Alpha", still
    // loaded though the user list changed after the menu opened.
    const IRECT user = g->MenuItemBounds(0, 2);
    g->Click(user.MW(), user.MH());
    EXPECT_EQ(presets.calls, std::vector<std::string> {"load Alpha"});

    click(bar->layout().name);
    const IRECT group = g->MenuItemBounds(0, 0);
    // Hovering the group item opens the submenu, which is level 1.
    g->Move(group.MW(), group.MH()); // opens the submenu
    const IRECT ping = g->MenuItemBounds(1, 0);
    g->Click(ping.MW(), ping.MH());
    EXPECT_EQ(presets.calls.back(), "factory Ping");

    // Dismissed, or a choice whose tag is no row: nothing.
    const std::size_t before = presets.calls.size();
    // A null menu means the menu was dismissed. A tag of 99 and a chosen index of 5 match no row,
    // and all three must call nothing.
    bar->OnPopupMenuSelection(nullptr, 0);
    IPopupMenu stray;
    stray.AddItem(new IPopupMenu::Item("Stray", IPopupMenu::kNoFlags, 99));
    stray.SetChosenItemIdx(0);
    bar->OnPopupMenuSelection(&stray, 0);
    stray.SetChosenItemIdx(5);
    bar->OnPopupMenuSelection(&stray, 0);
    EXPECT_EQ(presets.calls.size(), before);
}

TEST_F(PresetBarTest, NameEntryTrimsBlanksAndTakesEightyCharacters)
{
    presets.current = "Alpha";
    auto* bar = attach(presets);
    click(bar->layout().saveAs);
    ASSERT_TRUE(g->IsInTextEntry());
    // The prefilled name "Alpha" is replaced. Of the 100 typed characters only 80 are saved.
    g->Type(std::string(100, 'x').c_str()); // replaces the prefilled name
    const int listingsBefore = presets.listings;
    g->Key(EKey::Return);
    EXPECT_EQ(presets.calls, std::vector<std::string> {"save " + std::string(80, 'x')});
    EXPECT_GT(presets.listings, listingsBefore); // the list is read again after a save

    presets.calls.clear();
    // Spaces and tabs are trimmed at both ends. A name that is all blanks, or a null text, saves
    // nothing.
    bar->OnTextEntryCompletion(" \t My echo\t", 0);
    bar->OnTextEntryCompletion(" \t \t", 0);
    bar->OnTextEntryCompletion(nullptr, 0);
    EXPECT_EQ(presets.calls, std::vector<std::string> {"save My echo"});
}

TEST_F(PresetBarTest, LongNamesAreCutAtWholeCharacters)
{
    auto* bar = attach(presets);
    const IText text = bar->style.text;
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string name = "Tr\xC3\xA4umerei \xE2\x98\x83\xE2\x98\x83 \xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8 and a long tail of echoes";

    EXPECT_EQ(bar->fitted(*g, text, "Short", 198.48f), "Short");
    // At each width the cut text must end in the ellipsis, keep a prefix of the name and stop on a
    // character boundary.
    for (const float width : {30.f, 47.f, 61.f, 75.f, 90.f}) {
        const std::string cut = bar->fitted(*g, text, name, width);
        ASSERT_GE(cut.size(), ellipsis.size());
        ASSERT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis) << width;
        const std::string kept = cut.substr(0, cut.size() - ellipsis.size());
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
        // A byte of the form 10xxxxxx continues a UTF-8 character. The first byte dropped must not
        // be one, so no character is split.
        EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "a partial character before the ellipsis";
        EXPECT_LE(g->MeasureText(text, cut.c_str()), width);
        // One more whole character would not fit.
        std::size_t longer = kept.size() + 1;
        // Steps past the continuation bytes to the next whole character, which must no longer fit.
        while (longer < name.size() && (static_cast<unsigned char>(name[longer]) & 0xC0) == 0x80)
            ++longer;
        EXPECT_GT(g->MeasureText(text, (name.substr(0, longer) + ellipsis).c_str()), width) << width;
    }
    // At width 1 only the ellipsis is left.
    EXPECT_EQ(bar->fitted(*g, text, name, 1.f), ellipsis);

    // One name and width are remembered; under half a unit more is the same fit.
    const std::string first = bar->fitted(*g, text, name, 61.f);
    // The last name and width are cached. A width less than half a unit from the cached one
    // returns the cached fit and leaves fitWidth at 61, while 61.5 refits.
    EXPECT_EQ(bar->fitted(*g, text, name, 61.4f), first);
    EXPECT_FLOAT_EQ(bar->fitWidth, 61.f);
    bar->fitted(*g, text, name, 61.5f);
    EXPECT_FLOAT_EQ(bar->fitWidth, 61.5f);

    // In the bar the field's text area is 210 - 2 x 5.76 wide; the "*" takes its width from the name.
    presets.current = name + name;
    g->Frame();
    EXPECT_NEAR(bar->fitWidth, 198.48f, 1e-3);
    presets.modified = true;
    // SetDirty(false) makes the next frame draw the modified mark. The "*" then takes its measured
    // width from the space left for the name.
    bar->SetDirty(false);
    g->Frame();
    EXPECT_NEAR(bar->fitWidth, 198.48f - g->MeasureText(text, "*"), 1e-3);
}

TEST_F(PresetBarTest, DeleteTakesTwoClicksOnTheSamePreset)
{
    presets.current = "Alpha";
    auto* bar = attach(presets);
    const PresetBarControl::Rects r = bar->layout();

    // The first click only arms delete with the current name. The danger colour then shows at the
    // button's left edge.
    click(r.remove);
    EXPECT_EQ(bar->confirmDelete, "Alpha");
    g->Frame();
    EXPECT_TRUE(dangerous(g->ProbeDesign(r.remove.L + 0.5f, r.remove.MH()))) << Describe(g->ProbeDesign(r.remove.L + 0.5f, r.remove.MH()));
    EXPECT_TRUE(presets.calls.empty());

    // Leaving the button, a click elsewhere, or leaving the bar disarms.
    g->Move(r.save.MW(), r.save.MH());
    EXPECT_TRUE(bar->confirmDelete.empty());
    g->Frame();
    EXPECT_FALSE(dangerous(g->ProbeDesign(r.remove.L + 0.5f, r.remove.MH())));
    click(r.remove);
    g->Click(278, 16); // the gap after the next arrow
    EXPECT_TRUE(bar->confirmDelete.empty());
    click(r.remove);
    g->OnMouseOut();
    EXPECT_TRUE(bar->confirmDelete.empty());

    // Another current preset: the armed name no longer counts.
    click(r.remove);
    // The armed "Alpha" is no longer current, so this click arms "Same" instead of deleting
    // anything.
    presets.current = "Same";
    click(r.remove);
    EXPECT_EQ(bar->confirmDelete, "Same");
    EXPECT_TRUE(presets.calls.empty());

    // The second click of a double click is not a second click on Delete.
    bar->confirmDelete.clear();
    // No clock advance here, so the two clicks form a double click. The second one must not
    // confirm.
    clock.Advance(std::chrono::seconds(1));
    g->Click(r.remove.MW(), r.remove.MH());
    g->Click(r.remove.MW(), r.remove.MH());
    EXPECT_EQ(bar->confirmDelete, "Same");
    EXPECT_TRUE(presets.calls.empty());

    const int listingsBefore = presets.listings;
    // A real second click deletes once, reads the list again and disarms.
    click(r.remove);
    EXPECT_EQ(presets.calls, std::vector<std::string> {"remove Same"});
    EXPECT_GT(presets.listings, listingsBefore);
    EXPECT_TRUE(bar->confirmDelete.empty());
}

TEST_F(PresetBarTest, AFactoryPresetCannotBeSavedOverOrDeleted)
{
    presets.current = "Ping";
    presets.currentFactory = true;
    auto* bar = attach(presets);
    g->Frame();
    const PresetBarControl::Rects r = bar->layout();
    // A factory preset's name is bright, but save and delete are dim and ignore clicks, even a
    // double press of delete.
    EXPECT_GE(brightest(*g, r.name), kBrightAtLeast);
    EXPECT_LE(brightest(*g, r.save), kDimAtMost);
    EXPECT_LE(brightest(*g, r.remove), kDimAtMost);
    click(r.save);
    click(r.remove);
    click(r.remove);
    EXPECT_TRUE(presets.calls.empty());
}

TEST_F(PresetBarTest, MenuButtonOpensTheMenuAtItsRectangle)
{
    std::vector<IRECT> opened;
    auto* bar = attach(presets, [&](const IRECT& r) { opened.push_back(r); });
    click(bar->layout().menu);
    ASSERT_EQ(opened.size(), 1u);
    // onMenu receives the menu button's own rectangle.
    expectRect(opened[0], 957.0496f, 5.76f, 977.5296f, 26.24f);
}

TEST_F(PresetBarTest, DrawsItsMainStates)
{
    // Five bars stacked: no preset, a modified user preset, a factory preset,
    // Delete armed, and a name too long for the field.
    FakePresets none {{"Alpha"}, {"Ping"}};
    FakePresets user {{"Alpha"}, {"Ping"}, "Alpha", false, true};
    FakePresets factory {{"Alpha"}, {"Ping"}, "Ping", true};
    FakePresets armed {{"Alpha"}, {"Ping"}, "Alpha"};
    FakePresets longName {{"Alpha"}, {"Ping"}, "A very long preset name with \xC3\xBCmlauts that does not fit the field", false, true};
    std::vector<PresetBarControl*> bars;
    int row = 0;
    for (FakePresets* p : {&none, &user, &factory, &armed, &longName}) {
        // The bars are 36 units apart and 32 high, so they do not overlap.
        const float top = 36.f * static_cast<float>(row++);
        bars.push_back(attach(*p, [](const IRECT&) {}, IRECT(0, top, 1000, top + 32)));
    }
    // The armed state is set directly, with the hover on delete, so the danger colour is drawn
    // without any clicks.
    bars[3]->confirmDelete = "Alpha";
    bars[3]->hoverRegion = PresetBarControl::kDelete;
    g->Frame();
    // Writes the frame to an image for inspection. The probe at (600, 16) is an empty stretch of
    // the first bar, which must show the background.
    g->WritePNG(OutputPath("preset-bar-states.png"));

    EXPECT_TRUE(Near(g->ProbeDesign(600, 16), kBarBackground, 2)) << Describe(g->ProbeDesign(600, 16));
    EXPECT_LE(brightest(*g, bars[0]->layout().name), kDimAtMost);
    EXPECT_GE(brightest(*g, bars[1]->layout().save), kBrightAtLeast);
    EXPECT_LE(brightest(*g, bars[2]->layout().save), kDimAtMost);
    const IRECT armedBox = bars[3]->layout().remove;
    EXPECT_TRUE(dangerous(g->ProbeDesign(armedBox.L + 0.5f, armedBox.MH()))) << Describe(g->ProbeDesign(armedBox.L + 0.5f, armedBox.MH()));
    // fitOutput of the long-name bar must contain the ellipsis.
    EXPECT_NE(bars[4]->fitOutput.find("\xE2\x80\xA6"), std::string::npos);
}

} // namespace
