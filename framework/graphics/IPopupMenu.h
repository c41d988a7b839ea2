#pragma once

#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

// The model of a popup menu: items with flags and tags, submenus owned by their
// items, and the index the user chose (-1 until a choice is made).
class IPopupMenu {
public:
    enum EItemFlags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

    class Item {
    public:
        explicit Item(const char* text, int flags = kNoFlags, int tag = -1) : text(text ? text : ""), flags(flags), tag(tag) {}
        Item(const char* text, IPopupMenu* submenu) : text(text ? text : ""), submenu(submenu) {}

        const char* GetText() const { return text.c_str(); }
        void SetText(const char* t) { text = t ? t : ""; }
        int GetFlags() const { return flags; }
        bool GetEnabled() const { return (flags & kDisabled) == 0; }
        bool GetChecked() const { return (flags & kChecked) != 0; }
        bool GetIsSeparator() const { return (flags & kSeparator) != 0; }
        bool GetIsTitle() const { return (flags & kTitle) != 0; }
        void SetChecked(bool on) { flags = on ? (flags | kChecked) : (flags & ~kChecked); }
        void SetEnabled(bool on) { flags = on ? (flags & ~kDisabled) : (flags | kDisabled); }
        int GetTag() const { return tag; }
        void SetTag(int t) { tag = t; }
        IPopupMenu* GetSubmenu() const { return submenu.get(); }
        void SetSubmenu(IPopupMenu* menu) { submenu.reset(menu); }
        // Separators, titles and disabled items cannot be chosen; an item with a submenu opens it.
        bool IsChoosable() const { return GetEnabled() && !GetIsSeparator() && !GetIsTitle() && !submenu; }

    private:
        std::string text;
        int flags = kNoFlags;
        int tag = -1;
        std::unique_ptr<IPopupMenu> submenu;
    };

    explicit IPopupMenu(const char* title = "", int prefix = 0, bool multiCheck = false)
        : title(title ? title : ""), prefix(prefix), multiCheck(multiCheck)
    {
    }
    IPopupMenu(const IPopupMenu&) = delete;
    IPopupMenu& operator=(const IPopupMenu&) = delete;

    // Takes ownership of the item; index -1 appends.
    Item* AddItem(Item* item, int index = -1);
    Item* AddItem(const char* text, int index = -1, int itemFlags = kNoFlags);
    Item* AddItem(const char* text, IPopupMenu* submenu, int index = -1);
    Item* AddSeparator(int index = -1);

    int NItems() const { return static_cast<int>(items.size()); }
    Item* GetItem(int index) const;
    const char* GetItemText(int index) const { return GetItem(index) ? GetItem(index)->GetText() : ""; }
    void CheckItem(int index, bool on);
    void CheckItemAlone(int index);

    int GetChosenItemIdx() const { return chosenIdx; }
    void SetChosenItemIdx(int index) { chosenIdx = index; }
    Item* GetChosenItem() const { return GetItem(chosenIdx); }

    const char* GetTitle() const { return title.c_str(); }
    void SetTitle(const char* t) { title = t ? t : ""; }
    int GetPrefix() const { return prefix; }
    void SetPrefix(int p) { prefix = p; }
    bool GetMultiCheck() const { return multiCheck; }
    void SetMultiCheck(bool on) { multiCheck = on; }
    // Removes and destroys every item (and their submenus); the title stays.
    void Clear(bool resetEverything = true);

private:
    std::string title;
    int prefix = 0;
    bool multiCheck = false;
    int chosenIdx = -1;
    std::vector<std::unique_ptr<Item>> items;
};

} // namespace iplug::igraphics
