/*
 * Builds and edits a popup menu's item list. Every AddItem form ends in the pointer overload,
 * which takes ownership of the item, and lookups return null for any index outside the list.
 */
#include "IPopupMenu.h"

namespace iplug::igraphics {

IPopupMenu::Item* IPopupMenu::AddItem(Item* item, int index)
{
    std::unique_ptr<Item> owned(item);
    // Out-of-range indices, negative or past the end, append: index 7 in a three-item menu lands
    // at position 3.
    if (index < 0 || index >= NItems()) {
        items.push_back(std::move(owned));
        return item;
    }
    items.insert(items.begin() + index, std::move(owned));
    return item;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int itemFlags)
{
    return AddItem(new Item(text, itemFlags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, IPopupMenu* submenu, int index)
{
    return AddItem(new Item(text, submenu), index);
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index)
{
    return AddItem(new Item("", kSeparator), index);
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) const
{
    if (index < 0 || index >= NItems())
        return nullptr;
    return items[static_cast<size_t>(index)].get();
}

void IPopupMenu::CheckItem(int index, bool on)
{
    if (Item* item = GetItem(index))
        item->SetChecked(on);
}

void IPopupMenu::CheckItemAlone(int index)
{
    // An index outside the list leaves every item unchecked.
    for (int i = 0; i < NItems(); ++i)
        GetItem(i)->SetChecked(i == index);
}

void IPopupMenu::Clear(bool resetEverything)
{
    if (resetEverything) {
        prefix = 0;
        chosenIdx = -1;
        multiCheck = false;
    }
    items.clear();
}

} // namespace iplug::igraphics
