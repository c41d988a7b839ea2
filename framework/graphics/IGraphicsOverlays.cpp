// Menus, text fields and message boxes, drawn by the layer inside the canvas so
// that they look and behave the same in every host.
#include "IGraphicsOverlays.h"

#include "IGEditorDelegate.h"
#include "IParam.h"

#include <cairo.h>

#include <cmath>

namespace iplug::igraphics {

namespace {

// Overlay palette: opaque panel, frame, hover and text colours, plus translucent fills for the
// text selection and the dimming behind a message box.
const IColor kPanel(255, 34, 34, 34);
const IColor kPanelFrame(255, 72, 72, 72);
const IColor kHover(255, 62, 62, 62);
const IColor kItemText(255, 236, 236, 236);
const IColor kDisabledText(255, 125, 125, 125);
const IColor kSelection(110, 90, 140, 230);
const IColor kDim(110, 0, 0, 0);
// Menu rows reserve a left column for the check mark and a right column for the submenu arrow.
constexpr float kCheckColumn = 20.f;
constexpr float kArrowColumn = 18.f;
// Message box width, inner padding and button size, all in design units. They feed both
// messageBoxRect and MessageBoxButtons.
constexpr float kBoxWidth = 380.f;
constexpr float kBoxPad = 16.f;
constexpr float kButtonW = 84.f;
constexpr float kButtonH = 24.f;

IText menuText(EAlign align = EAlign::Near)
{
    return IText(kMenuTextSize, kItemText, DEFAULT_FONT, align);
}

// Only enabled items that are neither separators nor titles can be hovered, chosen or opened. A
// null item is not selectable.
bool selectable(const IPopupMenu::Item* item)
{
    return item && item->GetEnabled() && !item->GetIsSeparator() && !item->GetIsTitle();
}

// Character boundaries of UTF-8 text around a byte offset.
size_t previousBoundary(const std::string& s, size_t pos)
{
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the previous character.
    // For "aé" with pos 3 the result is 1.
    if (pos == 0)
        return 0;
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

size_t nextBoundary(const std::string& s, size_t pos)
{
    // At or past the end, the result is the string size. Otherwise the result skips the lead byte
    // and its continuation bytes.
    if (pos >= s.size())
        return s.size();
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

// Drops trailing continuation bytes and then the lead byte, so one whole character goes. An empty
// string stays empty.
void removeLastCodePoint(std::string& s)
{
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
        s.pop_back();
    if (!s.empty())
        s.pop_back();
}

// Answer order matters. Buttons follow it left to right, Return takes the first answer, and Escape
// and the no-answer default take the last.
std::vector<EMsgBoxResult> answersFor(EMsgBoxType type)
{
    switch (type) {
    case kMB_YESNO: return {kYES, kNO};
    case kMB_OKCANCEL: return {kOK, kCANCEL};
    case kMB_YESNOCANCEL: return {kYES, kNO, kCANCEL};
    default: return {kOK};
    }
}

const char* answerLabel(EMsgBoxResult r)
{
    switch (r) {
    case kYES: return "Yes";
    case kNO: return "No";
    case kCANCEL: return "Cancel";
    default: return "OK";
    }
}

} // namespace

// ---- popup menus -------------------------------------------------------------

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
    // Opening a menu first discards any open menu or text entry without notifying their controls,
    // and clears the menu's previous choice.
    cancelOverlays();
    menu.SetChosenItemIdx(-1);
    menuView = std::make_unique<std::vector<MenuLevel>>();
    menuControl = &control;
    menuRoot = &menu;
    menuValIdx = valIdx;
    MenuLevel root;
    root.menu = &menu;
    // The root level drops down from the anchor and is at least as wide as the anchor.
    layoutMenuLevel(root, anchor, false);
    menuView->push_back(root);
    // Any menu state change must dirty the union of the level rectangles, otherwise stale pixels
    // remain.
    markAreaDirty(menuLevelsArea());
}

// Sizes a level to its widest item text plus the check and arrow columns (at least 80, at most the
// canvas width). It shows only as many rows as fit the canvas height and places the level within
// the canvas.
void IGraphics::layoutMenuLevel(MenuLevel& level, const IRECT& anchor, bool toTheRight)
{
    const int n = level.menu->NItems();
    float textW = 0.f;
    for (int i = 0; i < n; ++i)
        textW = std::max(textW, MeasureText(menuText(), level.menu->GetItemText(i)));
    float w = std::max(textW + kCheckColumn + kArrowColumn + 2 * kMenuPad, 80.f);
    if (!toTheRight)
        w = std::max(w, anchor.W());
    w = std::min(w, static_cast<float>(width));
    // At least one row is always shown. For example 30 items with room for 12 rows gives
    // visibleRows 12, and the rest scroll.
    const int fit = std::max(1, static_cast<int>((static_cast<float>(height) - 2 * kMenuPad) / kMenuRowHeight));
    level.visibleRows = std::min(std::max(n, 1), fit);
    level.firstRow = 0;
    const float h = static_cast<float>(level.visibleRows) * kMenuRowHeight + 2 * kMenuPad;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    float x, y;
    // A submenu opens to the right of its parent row, or to the left when it would overflow. It is
    // shifted up by the padding so its first row lines up with the parent row.
    if (toTheRight) {
        x = anchor.R;
        if (x + w > W)
            x = anchor.L - w;
        y = anchor.T - kMenuPad;
    } else {
        x = anchor.L;
        y = anchor.B;
        // A drop-down that overflows the bottom goes above the anchor if it fits there, otherwise
        // it is pinned to the canvas bottom.
        if (y + h > H)
            y = anchor.T - h >= 0.f ? anchor.T - h : H - h;
    }
    // A final clamp keeps the level on the canvas. The max with 0 keeps clamp's bounds ordered
    // when the level is larger than the canvas.
    x = std::clamp(x, 0.f, std::max(0.f, W - w));
    y = std::clamp(y, 0.f, std::max(0.f, H - h));
    level.rect = IRECT(x, y, x + w, y + h);
}

// Returns the full-width row of an item in design units. An empty rectangle comes back when the
// level does not exist or the item is scrolled out of view.
IRECT IGraphics::MenuItemRect(int levelIdx, int item) const
{
    if (!menuView || levelIdx < 0 || levelIdx >= static_cast<int>(menuView->size()))
        return IRECT();
    const MenuLevel& level = (*menuView)[static_cast<size_t>(levelIdx)];
    const int row = item - level.firstRow;
    if (row < 0 || row >= level.visibleRows || item >= level.menu->NItems())
        return IRECT();
    const float top = level.rect.T + kMenuPad + static_cast<float>(row) * kMenuRowHeight;
    return IRECT(level.rect.L, top, level.rect.R, top + kMenuRowHeight);
}

IRECT IGraphics::menuLevelsArea() const
{
    IRECT area;
    if (menuView)
        for (const auto& level : *menuView)
            area = area.Union(level.rect);
    return area;
}

// The control and value index are copied and the menu state cleared before the callback. A new
// menu opened from OnPopupMenuSelection therefore survives.
void IGraphics::closeMenu(IPopupMenu* chosenIn)
{
    markAreaDirty(menuLevelsArea());
    IControl* control = menuControl;
    const int valIdx = menuValIdx;
    menuView.reset();
    menuControl = nullptr;
    menuRoot = nullptr;
    // A null menu pointer tells the control the menu was dismissed without a choice.
    if (control)
        control->OnPopupMenuSelection(chosenIn, valIdx);
}

namespace {

// The level and item under a point, deepest level first; item -1 when on a level's padding.
bool menuHit(const std::vector<IGraphics::MenuLevel>& levels, float x, float y, int& levelIdx, int& item)
{
    // Deeper levels are searched first because submenus are drawn over their parents.
    for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
        const auto& level = levels[static_cast<size_t>(l)];
        if (!level.rect.Contains(x, y))
            continue;
        levelIdx = l;
        const float rel = y - level.rect.T - kMenuPad;
        // A point above the first row (in the top padding) or below the last item yields item -1
        // but still counts as a hit on that level.
        const int row = rel < 0.f ? -1 : static_cast<int>(rel / kMenuRowHeight);
        item = (row >= 0 && row < level.visibleRows && level.firstRow + row < level.menu->NItems()) ? level.firstRow + row : -1;
        return true;
    }
    return false;
}

} // namespace

// Every press is consumed while a menu is open. Presses on padding, disabled items, separators or
// titles change nothing.
bool IGraphics::menuMouseDown(float x, float y)
{
    int levelIdx = -1, item = -1;
    if (!menuHit(*menuView, x, y, levelIdx, item)) {
        closeMenu(nullptr); // a press outside dismisses the menu and goes no further
        return true;
    }
    if (item < 0)
        return true;
    MenuLevel& level = (*menuView)[static_cast<size_t>(levelIdx)];
    IPopupMenu::Item* it = level.menu->GetItem(item);
    if (!selectable(it))
        return true;
    if (it->GetSubmenu()) {
        if (level.openItem != item) // a click on an open submenu's item keeps it open
            menuMouseMove(x, y);
        return true;
    }
    // The chosen index is set on the level's own menu, which may be a submenu, and that menu is
    // passed to the control.
    level.menu->SetChosenItemIdx(item);
    closeMenu(level.menu);
    return true;
}

// Points outside every level leave hover and open submenus as they are, so moving off the menu
// does not collapse it.
void IGraphics::menuMouseMove(float x, float y)
{
    int levelIdx = -1, item = -1;
    if (!menuHit(*menuView, x, y, levelIdx, item))
        return;
    const IRECT before = menuLevelsArea();
    MenuLevel& level = (*menuView)[static_cast<size_t>(levelIdx)];
    IPopupMenu::Item* it = level.menu->GetItem(item);
    level.hover = selectable(it) ? item : -1;
    // Levels are kept only when the pointer stays on the item whose submenu is already open. Any
    // other item truncates the deeper levels and may open a new one.
    if (level.openItem != item || !it || !it->GetSubmenu()) {
        // Moving onto another item closes deeper levels; a submenu item opens its level.
        menuView->resize(static_cast<size_t>(levelIdx) + 1);
        (*menuView)[static_cast<size_t>(levelIdx)].openItem = -1;
        if (selectable(it) && it->GetSubmenu()) {
            MenuLevel sub;
            sub.menu = it->GetSubmenu();
            sub.menu->SetChosenItemIdx(-1);
            // The submenu is anchored to the parent row's rectangle, so it appears beside that
            // row.
            layoutMenuLevel(sub, MenuItemRect(levelIdx, item), true);
            (*menuView)[static_cast<size_t>(levelIdx)].openItem = item;
            menuView->push_back(sub);
        }
    }
    markAreaDirty(before.Union(menuLevelsArea()));
}

// Wheel steps scroll a level by whole rows. Deeper levels are closed, since their anchors would no
// longer match the scrolled rows.
void IGraphics::menuWheel(float x, float y, float delta)
{
    int levelIdx = -1, item = -1;
    if (!menuHit(*menuView, x, y, levelIdx, item))
        levelIdx = static_cast<int>(menuView->size()) - 1;
    const IRECT before = menuLevelsArea();
    menuView->resize(static_cast<size_t>(levelIdx) + 1);
    MenuLevel& level = (*menuView)[static_cast<size_t>(levelIdx)];
    level.openItem = -1;
    const int maxFirst = std::max(0, level.menu->NItems() - level.visibleRows);
    const int steps = static_cast<int>(std::lround(delta));
    // A positive delta scrolls toward the top. For example firstRow 5 with delta 2.4 gives 3,
    // clamped to 0..NItems-visibleRows (18 for 30 items and 12 rows).
    level.firstRow = std::clamp(level.firstRow - steps, 0, maxFirst);
    markAreaDirty(before.Union(menuLevelsArea()));
}

// Keys act on the deepest open level, and every key is consumed while a menu is open.
bool IGraphics::menuKey(EKey key)
{
    MenuLevel& level = menuView->back();
    const int n = level.menu->NItems();
    switch (key) {
    case EKey::Escape: closeMenu(nullptr); return true;
    case EKey::Up:
    case EKey::Down: {
        const int dir = key == EKey::Down ? 1 : -1;
        // Search for the next selectable item in the chosen direction. It stops at either end
        // without wrapping, and k bounds the search to n steps.
        for (int i = level.hover + dir, k = 0; k < n; i += dir, ++k) {
            if (i < 0 || i >= n)
                break;
            if (selectable(level.menu->GetItem(i))) {
                level.hover = i;
                // Keeps the hover visible. With 12 visible rows, firstRow 0 and hover moving to
                // 12, firstRow becomes 1.
                if (i < level.firstRow)
                    level.firstRow = i;
                else if (i >= level.firstRow + level.visibleRows)
                    level.firstRow = i - level.visibleRows + 1;
                break;
            }
        }
        markAreaDirty(menuLevelsArea());
        return true;
    }
    case EKey::Left:
        // Left closes the deepest submenu but never the root level.
        if (menuView->size() > 1) {
            markAreaDirty(menuLevelsArea());
            menuView->pop_back();
            menuView->back().openItem = -1;
        }
        return true;
    case EKey::Right:
    case EKey::Return: {
        IPopupMenu::Item* it = level.menu->GetItem(level.hover);
        if (!selectable(it))
            return true;
        // A submenu opens through a synthetic move to the item's centre, reusing the pointer path.
        if (it->GetSubmenu()) {
            const int levelIdx = static_cast<int>(menuView->size()) - 1;
            const IRECT r = MenuItemRect(levelIdx, level.hover);
            menuMouseMove(r.MW(), r.MH());
            // When a level did open, its hover is cleared so the next Down lands on its first
            // selectable item.
            if (menuView->size() > static_cast<size_t>(levelIdx) + 1)
                menuView->back().hover = -1;
            return true;
        }
        // Right on a plain item does nothing, and only Return chooses it.
        if (key == EKey::Return) {
            level.menu->SetChosenItemIdx(level.hover);
            closeMenu(level.menu);
        }
        return true;
    }
    default: return true;
    }
}

// ---- text entry --------------------------------------------------------------

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx)
{
    // A new field is refused while one is already open or a message box is up.
    if (textEntry || messageBox)
        return;
    if (menuView)
        closeMenu(nullptr);
    auto state = std::make_unique<TextEntryState>();
    state->control = &control;
    state->text = text;
    state->rect = bounds;
    state->valIdx = valIdx;
    // The length limit counts characters, not bytes, and is at least 1.
    state->maxChars = std::max(1, control.GetTextEntryLength());
    // Keep the initial text within the length limit, cutting at a whole character.
    std::string initial = str ? str : "";
    // Trimming goes by whole characters. With a limit of 3, "héllo" becomes "hél" (3 characters, 4
    // bytes), and the caret, a byte offset, sits at its end.
    while (UTF8Length(initial.c_str()) > state->maxChars)
        removeLastCodePoint(initial);
    state->value = initial;
    state->caret = initial.size();
    textEntry = std::move(state);
    markAreaDirty(bounds);
}

IControl* IGraphics::GetControlInTextEntry() const
{
    return textEntry ? textEntry->control : nullptr;
}

// Returns false when there is no field, a message box is up or the input is null, so nothing was
// consumed.
bool IGraphics::OnTextInput(const char* utf8)
{
    if (!textEntry || messageBox || !utf8)
        return false;
    TextEntryState& te = *textEntry;
    // Typing while everything is selected replaces the whole value.
    if (te.allSelected) {
        te.value.clear();
        te.caret = 0;
        te.allSelected = false;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        // The sequence length comes from the lead byte: 110xxxxx is 2 bytes, 1110xxxx is 3 and
        // 11110xxx is 4. Any other byte is taken alone.
        int len = *s < 0x80 ? 1 : (*s >> 5) == 0x6 ? 2 : (*s >> 4) == 0xE ? 3 : (*s >> 3) == 0x1E ? 4 : 1;
        std::string cp;
        // Copying stops at a terminating zero, so a truncated sequence at the end never reads past
        // it.
        for (int i = 0; i < len && s[i]; ++i)
            cp.push_back(static_cast<char>(s[i]));
        s += cp.size();
        if (cp.size() == 1 && static_cast<unsigned char>(cp[0]) < 0x20)
            continue; // control characters are keys, not text
        // Once the limit is reached, the rest of the input is dropped.
        if (UTF8Length(te.value.c_str()) >= te.maxChars)
            break;
        te.value.insert(te.caret, cp);
        te.caret += cp.size();
    }
    markAreaDirty(te.rect);
    return true;
}

bool IGraphics::textEntryMouseDown(float x, float y)
{
    TextEntryState& te = *textEntry;
    if (te.rect.Contains(x, y)) {
        // The caret goes to the character boundary nearest the press.
        IText t = te.text;
        IRECT textBox = te.rect.GetPadded(-3.f);
        // The text box is measured the same way drawOverlays measures it, so caret positions match
        // the drawn text.
        MeasureText(t, te.value.c_str(), textBox);
        size_t best = 0;
        float bestDistance = std::fabs(x - textBox.L);
        // Tries each character boundary after the first. For "ab" with widths 6 and 12 and a press
        // at L+8, the distances are 8, 2 and 4, so the caret goes to 1.
        for (size_t pos = nextBoundary(te.value, 0); pos <= te.value.size() && pos > 0;) {
            const float d = std::fabs(x - (textBox.L + MeasureText(t, te.value.substr(0, pos).c_str())));
            if (d < bestDistance) {
                bestDistance = d;
                best = pos;
            }
            if (pos == te.value.size())
                break;
            pos = nextBoundary(te.value, pos);
        }
        te.caret = best;
        te.allSelected = false;
        markAreaDirty(te.rect);
        return true;
    }
    commitTextEntry(); // a press elsewhere confirms the field, as in any text field
    return true;
}

bool IGraphics::textEntryKey(EKey key)
{
    TextEntryState& te = *textEntry;
    switch (key) {
    case EKey::Return: commitTextEntry(); return true;
    case EKey::Escape: cancelTextEntry(); return true;
    case EKey::Backspace:
    case EKey::Delete:
        // With everything selected, either key clears the value. Otherwise Delete removes the
        // whole character after the caret and Backspace the one before.
        if (te.allSelected) {
            te.value.clear();
            te.caret = 0;
        } else if (key == EKey::Backspace && te.caret > 0) {
            const size_t start = previousBoundary(te.value, te.caret);
            te.value.erase(start, te.caret - start);
            te.caret = start;
        } else if (key == EKey::Delete && te.caret < te.value.size()) {
            te.value.erase(te.caret, nextBoundary(te.value, te.caret) - te.caret);
        }
        te.allSelected = false;
        break;
    case EKey::Left:
        // With everything selected, Left and Right collapse the selection to the start or the end
        // instead of moving by one character.
        te.caret = te.allSelected ? 0 : previousBoundary(te.value, te.caret);
        te.allSelected = false;
        break;
    case EKey::Right:
        te.caret = te.allSelected ? te.value.size() : nextBoundary(te.value, te.caret);
        te.allSelected = false;
        break;
    case EKey::Home:
        te.caret = 0;
        te.allSelected = false;
        break;
    case EKey::End:
        te.caret = te.value.size();
        te.allSelected = false;
        break;
    default: break;
    }
    markAreaDirty(te.rect);
    return true;
}

void IGraphics::commitTextEntry()
{
    // The state is moved out first, so no field is open while the control handles the result, and
    // the control may start a new one.
    std::unique_ptr<TextEntryState> te = std::move(textEntry);
    markAreaDirty(te->rect);
    IControl* control = te->control;
    if (!control)
        return;
    const IParam* param = control->GetParam();
    // The text is parsed into a value and then normalized. The change is wrapped in a begin/end
    // pair so the host sees it as one gesture from the interface.
    if (te->valIdx >= 0 && param) {
        // A bound control with a value index gets the text through the parameter's own conversion.
        const double normalized = param->ToNormalized(param->StringToValue(te->value.c_str()));
        const int idx = control->GetParamIdx();
        delegate.BeginInformHostOfParamChangeFromUI(idx);
        control->SetValue(normalized);
        control->SetDirty(true);
        delegate.EndInformHostOfParamChangeFromUI(idx);
        return;
    }
    // Unbound controls, or a negative value index, get the raw text.
    control->OnTextEntryCompletion(te->value.c_str(), te->valIdx);
}

// Cancelling tells the control nothing.
void IGraphics::cancelTextEntry()
{
    if (textEntry)
        markAreaDirty(textEntry->rect);
    textEntry.reset();
}

// Unlike closeMenu, this drops the menu without calling OnPopupMenuSelection.
void IGraphics::cancelOverlays()
{
    if (menuView) {
        markAreaDirty(menuLevelsArea());
        menuView.reset();
        menuControl = nullptr;
        menuRoot = nullptr;
    }
    cancelTextEntry();
}

// ---- message boxes -----------------------------------------------------------

namespace {

// Greedy word wrap: words split on single spaces and a new line starts when the next word would
// exceed maxWidth. A single word wider than the limit stays unbroken on its own line.
std::vector<std::string> wrap(IGraphics& g, const IText& text, const std::string& s, float maxWidth)
{
    std::vector<std::string> lines;
    std::string line, word;
    auto flushWord = [&]() {
        if (word.empty())
            return;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && g.MeasureText(text, candidate.c_str()) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char ch : s) {
        if (ch == ' ') {
            flushWord();
        } else if (ch == '\n') {
            // Each newline ends a line even when it is empty, so "Hi\n\nthere" gives "Hi", "" and
            // "there". Empty input gives no lines.
            flushWord();
            lines.push_back(line);
            line.clear();
        } else {
            word.push_back(ch);
        }
    }
    flushWord();
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

IText boxTitleText() { return IText(14.f, kItemText, "RobotoCondensed-Bold", EAlign::Near); }
IText boxBodyText() { return IText(12.f, IColor(255, 200, 200, 200), DEFAULT_FONT, EAlign::Near); }

} // namespace

EMsgBoxResult IGraphics::ShowMessageBox(const char* text, const char* title, EMsgBoxType type, IMsgBoxCompletionHandlerFunc completion)
{
    const auto answers = answersFor(type);
    // The last answer is the default: OK, No or Cancel. A call made while a box is already shown
    // returns it at once without showing anything.
    EMsgBoxResult answer = answers.back();
    if (!messageBox) {
        cancelOverlays();
        messageBox = std::make_unique<MessageBoxState>();
        messageBox->text = text ? text : "";
        messageBox->title = title ? title : "";
        messageBox->type = type;
        markAreaDirty(IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
        // Blocks inside the platform's modal loop until an answer is set. Without one, the default
        // stands.
        PlatformRunModal([this]() { return messageBox->answer != kNoResult; });
        if (messageBox->answer != kNoResult)
            answer = messageBox->answer;
        // The box is removed before completion runs, so the handler may show another box.
        messageBox.reset();
        markAreaDirty(IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
    }
    if (completion)
        completion(answer);
    return answer;
}

IRECT IGraphics::messageBoxRect() const
{
    if (!messageBox)
        return IRECT();
    // const_cast is needed because wrap measures text through a non-const IGraphics.
    auto& self = const_cast<IGraphics&>(*this);
    const float inner = kBoxWidth - 2 * kBoxPad;
    const size_t titleLines = wrap(self, boxTitleText(), messageBox->title, inner).size();
    const size_t bodyLines = wrap(self, boxBodyText(), messageBox->text, inner).size();
    // Height is the padding, then 20 per title line, 16 per body line, a 14 gap, the button row
    // and the padding. One title line and two body lines give 122.
    const float h = kBoxPad + static_cast<float>(titleLines) * 20.f + static_cast<float>(bodyLines) * 16.f + 14.f + kButtonH + kBoxPad;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float w = std::min(kBoxWidth, W);
    // Centred on the canvas with width capped at the canvas width. The top is kept at or below 0
    // and the bottom within the canvas.
    return IRECT((W - w) / 2, std::max(0.f, (H - h) / 2), (W + w) / 2, std::min(H, (H + h) / 2));
}

std::vector<IRECT> IGraphics::MessageBoxButtons() const
{
    std::vector<IRECT> buttons;
    if (!messageBox)
        return buttons;
    const IRECT box = messageBoxRect();
    const auto answers = answersFor(messageBox->type);
    float right = box.R - kBoxPad;
    // Buttons are laid out from the right edge, 8 apart, and inserted at the front so their order
    // matches answersFor. Two buttons give [R-192,R-108] and [R-100,R-16], where R is box.R.
    for (size_t i = answers.size(); i-- > 0;) {
        buttons.insert(buttons.begin(), IRECT(right - kButtonW, box.B - kBoxPad - kButtonH, right, box.B - kBoxPad));
        right -= kButtonW + 8.f;
    }
    return buttons;
}

// Every press is consumed while a box is up. A press outside the buttons leaves the answer unset.
bool IGraphics::messageBoxMouseDown(float x, float y)
{
    const auto buttons = MessageBoxButtons();
    const auto answers = answersFor(messageBox->type);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Contains(x, y))
            messageBox->answer = answers[i];
    return true;
}

bool IGraphics::messageBoxKey(EKey key)
{
    const auto answers = answersFor(messageBox->type);
    // Return takes the first answer (Yes or OK) and Escape the last.
    if (key == EKey::Return)
        messageBox->answer = answers.front();
    else if (key == EKey::Escape)
        messageBox->answer = answers.back();
    return true;
}

// ---- drawing -------------------------------------------------------------------

void IGraphics::drawOverlays()
{
    // Draw order puts the text field first, then menus over it, then a message box over
    // everything.
    if (textEntry) {
        const TextEntryState& te = *textEntry;
        cairo_save(cr);
        FillRect(te.text.mTextEntryBGColor, te.rect);
        cairo_new_path(cr);
        cairo_rectangle(cr, te.rect.L, te.rect.T, te.rect.W(), te.rect.H());
        // The clip inside save/restore keeps long text and the caret within the field.
        cairo_clip(cr);
        IText t = te.text;
        t.mFGColor = te.text.mTextEntryFGColor;
        IRECT textBox = te.rect.GetPadded(-3.f);
        const float w = MeasureText(t, te.value.c_str(), textBox);
        if (te.allSelected && w > 0.f)
            FillRect(kSelection, IRECT(textBox.L, te.rect.T + 2, textBox.R, te.rect.B - 2));
        DrawText(t, te.value.c_str(), te.rect.GetPadded(-3.f));
        // The caret sits at the measured width of the text before it, nudged half a pixel when not
        // at the start.
        const float caretX = textBox.L + MeasureText(t, te.value.substr(0, te.caret).c_str()) + (te.caret > 0 ? 0.5f : 0.f);
        DrawLine(t.mFGColor, caretX, te.rect.T + 3, caretX, te.rect.B - 3);
        cairo_restore(cr);
    }
    if (menuView) {
        const IText t = menuText();
        for (size_t l = 0; l < menuView->size(); ++l) {
            const MenuLevel& level = (*menuView)[l];
            FillRect(kPanel, level.rect);
            DrawRect(kPanelFrame, level.rect.GetPadded(-0.5f));
            for (int row = 0; row < level.visibleRows; ++row) {
                const int i = level.firstRow + row;
                const IPopupMenu::Item* item = level.menu->GetItem(i);
                if (!item)
                    break;
                const IRECT r = MenuItemRect(static_cast<int>(l), i);
                // Separators are drawn as a line across the row, with no hover or text.
                if (item->GetIsSeparator()) {
                    DrawLine(kPanelFrame, r.L + 6, r.MH(), r.R - 6, r.MH());
                    continue;
                }
                if (i == level.hover || i == level.openItem)
                    FillRect(kHover, r.GetPadded(-1.f));
                const IColor colour = selectable(item) ? kItemText : kDisabledText;
                if (item->GetChecked()) {
                    const float cx = r.L + kCheckColumn / 2 + 2, cy = r.MH();
                    PathClear();
                    PathMoveTo(cx - 4, cy);
                    PathLineTo(cx - 1, cy + 3);
                    PathLineTo(cx + 4, cy - 4);
                    PathStroke(IPattern(colour), 1.5f);
                }
                DrawText(t.WithFGColor(colour), item->GetText(), IRECT(r.L + kCheckColumn + kMenuPad, r.T, r.R - kArrowColumn, r.B));
                if (item->GetSubmenu())
                    FillTriangle(colour, r.R - 12, r.MH() - 4, r.R - 12, r.MH() + 4, r.R - 7, r.MH());
            }
            // Arrows that tell a scrolled menu has more above or below.
            const float cx = level.rect.MW();
            if (level.firstRow > 0)
                FillTriangle(kItemText, cx - 4, level.rect.T + 3.5f, cx + 4, level.rect.T + 3.5f, cx, level.rect.T + 0.5f);
            if (level.firstRow + level.visibleRows < level.menu->NItems())
                FillTriangle(kItemText, cx - 4, level.rect.B - 3.5f, cx + 4, level.rect.B - 3.5f, cx, level.rect.B - 0.5f);
        }
    }
    if (messageBox) {
        // The whole canvas is dimmed behind the box, which is why showing and closing it dirty the
        // full area.
        FillRect(kDim, IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
        const IRECT box = messageBoxRect();
        FillRoundRect(kPanel, box, 4.f);
        DrawRoundRect(kPanelFrame, box, 4.f);
        const float inner = box.W() - 2 * kBoxPad;
        float y = box.T + kBoxPad;
        for (const auto& line : wrap(*this, boxTitleText(), messageBox->title, inner)) {
            DrawText(boxTitleText(), line.c_str(), IRECT(box.L + kBoxPad, y, box.R - kBoxPad, y + 20.f));
            y += 20.f;
        }
        for (const auto& line : wrap(*this, boxBodyText(), messageBox->text, inner)) {
            DrawText(boxBodyText(), line.c_str(), IRECT(box.L + kBoxPad, y, box.R - kBoxPad, y + 16.f));
            y += 16.f;
        }
        const auto buttons = MessageBoxButtons();
        const auto answers = answersFor(messageBox->type);
        for (size_t i = 0; i < buttons.size(); ++i) {
            // The first button is highlighted as the one Return will choose.
            FillRoundRect(i == 0 ? kHover : kPanel, buttons[i], 3.f);
            DrawRoundRect(kPanelFrame, buttons[i], 3.f);
            DrawText(menuText(EAlign::Center), answerLabel(answers[i]), buttons[i]);
        }
    }
}

} // namespace iplug::igraphics
