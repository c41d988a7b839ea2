/*
 * A settings popup menu opened from code. The control has a zero-size rectangle, ignores the mouse
 * and stays hidden. OpenAt rebuilds the menu in a fixed order: input modes, accents, sizes, update
 * items and a disabled version line. Each group is checked from its getter. OnPopupMenuSelection
 * maps the chosen position back into a group through the start constants and calls that group's
 * setter. Every action is optional and skipped when empty.
 */
#include "SettingsMenuControl.h"

#include "Accents.h"
#include "IGraphics.h"

#include <cmath>
#include <iterator>
#include <string>

using namespace iplug::igraphics;

namespace {

// Menu positions; separators count as items.
constexpr unsigned kFirstInput = 0;
constexpr unsigned kFirstAccent = 4;
constexpr unsigned kFirstSize = 11;
// Positions 16 and 17 pass index 0 or 1 to updateItemChosen. They match selections only if
// addUpdateItems puts its entries there.
constexpr unsigned kFirstUpdateItem = 16;
constexpr unsigned kUpdateItems = 2;

constexpr const char* kInputLabels[] = {"Input: auto", "Input: stereo", "Input: left channel only"};

int checkedIf(bool on)
{
    return on ? IPopupMenu::kChecked : IPopupMenu::kNoFlags;
}

} // namespace

SettingsMenuControl::SettingsMenuControl(Actions actions, const char* version)
    : IControl(IRECT(0, 0, 0, 0), iplug::kNoParameter), actions(std::move(actions)), version(version ? version : ""),
      menu("", 0, false)
{
    SetIgnoreMouse(true);
    Hide(true);
}

SettingsMenuControl::~SettingsMenuControl() = default;

void SettingsMenuControl::OpenAt(const IRECT& anchor)
{
    // The menu object is reused for every opening, so the prefix, choice and check mode are reset
    // before it is rebuilt.
    menu.SetPrefix(0);
    menu.SetChosenItemIdx(-1);
    menu.SetMultiCheck(false);
    menu.Clear();

    const int mode = actions.inputMode ? actions.inputMode() : 0;
    for (int i = 0; i < static_cast<int>(std::size(kInputLabels)); ++i)
        menu.AddItem(kInputLabels[i], -1, checkedIf(mode == i));
    menu.AddSeparator();

    const int accent = actions.accent ? actions.accent() : 0;
    for (int i = 0; i < static_cast<int>(orvantadelay::plugin::kAccents.size()); ++i)
        menu.AddItem(orvantadelay::plugin::kAccents[static_cast<size_t>(i)].name, -1, checkedIf(accent == i));
    menu.AddSeparator();

    const float scale = actions.scale ? actions.scale() : 1.f;
    for (const Size& size : kSizes)
        menu.AddItem(size.label, -1, checkedIf(std::fabs(scale - size.scale) < 0.02f));
    menu.AddSeparator();

    if (actions.addUpdateItems)
        actions.addUpdateItems(menu);

    menu.AddItem((std::string("Orvanta-delay ") + version).c_str(), -1, IPopupMenu::kDisabled);

    // Only an attached control has a window to open the menu in.
    if (IGraphics* ui = GetUI())
        ui->CreatePopupMenu(*this, menu, anchor, 0);
}

void SettingsMenuControl::OnPopupMenuSelection(IPopupMenu* chosen, int)
{
    if (!chosen)
        return; // dismissed
    // Read as unsigned, "nothing chosen" (-1) matches no range below.
    const unsigned i = static_cast<unsigned>(chosen->GetChosenItemIdx());
    // Unsigned wraparound makes one comparison check both ends of a group. With i = 5, 5 - 4 = 1
    // selects the second accent. With i = 2, 2 - 4 wraps to a huge value and fails the accent
    // test.
    if (i - kFirstInput < std::size(kInputLabels)) {
        if (actions.setInputMode)
            actions.setInputMode(static_cast<int>(i - kFirstInput));
    } else if (i - kFirstAccent < orvantadelay::plugin::kAccents.size()) {
        if (actions.setAccent)
            actions.setAccent(static_cast<int>(i - kFirstAccent));
    } else if (i - kFirstSize < kSizes.size()) {
        if (actions.setScale)
            actions.setScale(kSizes[i - kFirstSize].scale);
    } else if (i - kFirstUpdateItem < kUpdateItems) {
        if (actions.updateItemChosen)
            actions.updateItemChosen(static_cast<int>(i - kFirstUpdateItem));
    }
}

void SettingsMenuControl::Draw(IGraphics&) {}
