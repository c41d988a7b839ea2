/*
 * Draws and drives a preset bar made of previous and next arrows, a name box that opens the preset
 * list, Save, Save as and Delete buttons, and an optional menu button. All storage goes through
 * the hooks, which supply names and load, save or remove presets. refreshNames rebuilds entries,
 * with factory rows first, whenever the folder may have changed. layout recomputes every box from
 * the bounds on each call, and both hit testing and drawing use it. Delete needs two clicks: the
 * first stores the current name in confirmDelete, and any other click, leaving the button or
 * leaving the bar disarms it.
 */
#include "PresetBarControl.h"

#include "IGraphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace iplug::igraphics;

namespace velmorandi::controls {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6"; // U+2026

// Only blanks and tabs, as a name field may carry them at its ends.
std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void removeLastCharacter(std::string& text)
{
    // Drops UTF-8 continuation bytes (10xxxxxx) and then their lead byte, so a character is never
    // split. For "é", stored as C3 A9, A9 goes first and then C3.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

} // namespace

PresetBarControl::PresetBarControl(const IRECT& bounds, Style style, PresetHooks hooks, std::function<void(const IRECT&)> onMenu)
    : IControl(bounds), style(std::move(style)), hooks(std::move(hooks)), onMenu(std::move(onMenu))
{
}

PresetBarControl::~PresetBarControl() = default;

float PresetBarControl::padding() const
{
    // The padding is 18 percent of the height, but at least 2. A 40-pixel bar gets 7.2, which
    // leaves s = 25.6 for the square buttons.
    return std::max(2.f, 0.18f * mRECT.H());
}

PresetBarControl::Rects PresetBarControl::layout() const
{
    const float pad = padding();
    const float top = mRECT.T + pad;
    const float bottom = mRECT.B - pad;
    const float s = bottom - top;

    Rects r;
    float right = mRECT.R - style.rightInset;
    if (onMenu) {
        // The menu square is shifted right by 0.27 s, so it reaches slightly past the right inset.
        r.menu = IRECT(right - s + 0.27f * s, top, right + 0.27f * s, bottom);
        right = r.menu.L - 0.5f * s;
    }
    // The row starts 0.28 s left of the inset, and a title reserves a further 120 units at the
    // current scale.
    float x0 = mRECT.L + style.leftInset - 0.28f * s;
    if (!style.title.empty())
        x0 += 120.f * style.scale;

    const float gap = 0.16f * s;
    const float w = 3.4f * s;
    const float fixed = 2.f * gap + 3.f * w + 2.5f * s;
    // fixed covers the two arrows, the half-s gap, the three buttons and the gaps between them.
    // With scale 1 and s 25.6, fixed is about 333.3. If 1000 pixels are free, the name box is
    // capped at 210, and if 400 are free it gets about 66.7. It is never narrower than s.
    const float nameW = std::max(s, std::min(210.f * style.scale + fixed, right - x0) - fixed);

    r.prev = IRECT(x0, top, x0 + s, bottom);
    r.name = IRECT(r.prev.R, top, r.prev.R + nameW, bottom);
    r.next = IRECT(r.name.R, top, r.name.R + s, bottom);
    r.save = IRECT(r.next.R + 0.5f * s, top, r.next.R + 0.5f * s + w, bottom);
    r.saveAs = IRECT(r.save.R + gap, top, r.save.R + gap + w, bottom);
    r.remove = IRECT(r.saveAs.R + gap, top, r.saveAs.R + gap + w, bottom);
    return r;
}

int PresetBarControl::regionAt(float x, float y) const
{
    const Rects r = layout();
    // The region number is the position in this list plus one, so this order must match the region
    // constants that OnMouseDown switches on.
    const IRECT* ordered[] = {&r.prev, &r.name, &r.next, &r.save, &r.saveAs, &r.remove};
    for (int i = 0; i < 6; ++i)
        if (ordered[i]->Contains(x, y))
            return i + 1;
    if (onMenu && r.menu.Contains(x, y))
        return kMenu;
    return kNone;
}

const std::vector<PresetBarControl::Entry>& PresetBarControl::refreshNames()
{
    entries.clear();
    // Factory names are listed only when they can also be loaded, and they come before user names.
    // openList relies on that order.
    if (hooks.factoryNames && hooks.loadFactory)
        for (std::string& name : hooks.factoryNames())
            entries.push_back({std::move(name), true});
    if (hooks.names)
        for (std::string& name : hooks.names())
            entries.push_back({std::move(name), false});
    hasEntries = !entries.empty();
    namesLoaded = true;
    return entries;
}

PresetBarControl::Current PresetBarControl::currentPreset() const
{
    Current c;
    if (hooks.current)
        c.name = hooks.current();
    c.factory = hooks.isFactory && hooks.isFactory();
    // Factory presets and an empty name cannot be saved over or deleted.
    c.canEdit = !c.name.empty() && !c.factory;
    // The arming holds only for the name that was armed, so a different current preset reads as
    // unarmed.
    c.armed = c.canEdit && confirmDelete == c.name;
    return c;
}

void PresetBarControl::loadRow(const Entry& row)
{
    const auto& load = row.factory ? hooks.loadFactory : hooks.load;
    if (load)
        load(row.name);
}

void PresetBarControl::step(int direction)
{
    // Works on a copy, which is not affected by later refreshes of entries.
    const std::vector<Entry> rows = refreshNames();
    if (rows.empty())
        return;
    const Current cur = currentPreset();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Entry& e) { return e.name == cur.name && e.factory == cur.factory; });
    const int count = static_cast<int>(rows.size());
    int index;
    // When the current preset is not in the list, previous goes to the last row and next goes to
    // the first.
    if (found == rows.end())
        index = direction < 1 ? count - 1 : 0;
    else
        index = ((static_cast<int>(found - rows.begin()) + direction) % count + count) % count;
    loadRow(rows[static_cast<std::size_t>(index)]);
    SetDirty(false);
}

void PresetBarControl::openList()
{
    // Kept as a member, because the tags of the chosen item index into this list when the
    // selection arrives.
    menuEntries = refreshNames();
    if (menuEntries.empty())
        return;
    listMenu.Clear(true);
    const Current cur = currentPreset();

    auto itemFor = [&](std::size_t i) {
        const Entry& row = menuEntries[i];
        const bool current = row.name == cur.name && row.factory == cur.factory;
        // The tag is the row's index in menuEntries, and the current preset gets a check mark.
        return new IPopupMenu::Item(row.name.c_str(), current ? IPopupMenu::kChecked : IPopupMenu::kNoFlags, static_cast<int>(i));
    };

    std::size_t i = 0;
    // Leading factory rows go into their own submenu, with a separator only if user rows follow.
    if (menuEntries.front().factory) {
        auto* factory = new IPopupMenu();
        for (; i < menuEntries.size() && menuEntries[i].factory; ++i)
            factory->AddItem(itemFor(i));
        listMenu.AddItem("Factory presets", factory);
        if (i < menuEntries.size())
            listMenu.AddSeparator();
    }
    for (; i < menuEntries.size(); ++i)
        listMenu.AddItem(itemFor(i));

    GetUI()->CreatePopupMenu(*this, listMenu, layout().name, 0);
}

void PresetBarControl::OnPopupMenuSelection(IPopupMenu* menu, int)
{
    if (!menu)
        return;
    const IPopupMenu::Item* item = menu->GetChosenItem(); // null for an index outside the items
    // Tags outside menuEntries are ignored, so a stale or unknown item loads nothing.
    if (!item || item->GetTag() < 0 || item->GetTag() >= static_cast<int>(menuEntries.size()))
        return;
    loadRow(menuEntries[static_cast<std::size_t>(item->GetTag())]);
    SetDirty(false);
}

void PresetBarControl::promptForName()
{
    const IRECT r = layout().name;
    // The entry field is at least 220 units wide at the current scale and is centred on the name
    // box.
    const float width = std::max(220.f * style.scale, r.W());
    const IRECT field(r.MW() - width / 2.f, r.T, r.MW() + width / 2.f, r.B);
    SetTextEntryLength(kMaxNameChars);
    GetUI()->CreateTextEntry(*this, style.text, field, currentPreset().name.c_str(), 0);
}

void PresetBarControl::OnTextEntryCompletion(const char* text, int)
{
    if (!text || !hooks.save)
        return;
    // Names made only of blanks or tabs are ignored. Otherwise the preset is saved and the list is
    // reloaded to show it.
    const std::string name = trimBlanks(text);
    if (name.empty())
        return;
    hooks.save(name);
    refreshNames();
    SetDirty(false);
}

void PresetBarControl::OnMouseDown(float x, float y, const IMouseMod&)
{
    const int region = regionAt(x, y);
    const Current cur = currentPreset();

    if (region == kDelete) {
        if (!cur.canEdit)
            return;
        // The second click on an armed Delete removes the preset. The first click only arms it,
        // and the drawing then shows "Sure?".
        if (cur.armed) {
            confirmDelete.clear();
            if (hooks.remove)
                hooks.remove(cur.name);
            refreshNames();
        } else {
            confirmDelete = cur.name;
        }
        SetDirty(false);
        return;
    }

    // A click anywhere other than Delete disarms a pending deletion before acting.
    if (!confirmDelete.empty()) {
        confirmDelete.clear();
        SetDirty(false);
    }
    switch (region) {
    case kPrev: step(-1); break;
    case kName: openList(); break;
    case kNext: step(+1); break;
    case kSave:
        // Saving over the current user preset; the list stays as it is.
        if (cur.canEdit && hooks.save)
            hooks.save(cur.name);
        SetDirty(false);
        break;
    case kSaveAs: promptForName(); break;
    case kMenu:
        if (onMenu)
            onMenu(layout().menu);
        break;
    default: break;
    }
}

void PresetBarControl::OnMouseOver(float x, float y, const IMouseMod&)
{
    const int region = regionAt(x, y);
    if (region == hoverRegion)
        return;
    // Coming from outside the bar or a gap: the folder may have changed meanwhile.
    if (hoverRegion == kNone)
        refreshNames();
    // Leaving the Delete button disarms it.
    if (hoverRegion == kDelete)
        confirmDelete.clear();
    hoverRegion = region;
    SetDirty(false);
}

void PresetBarControl::OnMouseOut()
{
    // Nothing to redraw when there is neither a hover nor an armed deletion.
    if (hoverRegion == kNone && confirmDelete.empty())
        return;
    hoverRegion = kNone;
    confirmDelete.clear();
    SetDirty(false);
}

const std::string& PresetBarControl::fitted(IGraphics& g, const IText& text, const std::string& name, float width)
{
    // Caches the last result. The same name at a width within half a pixel reuses it without
    // measuring text.
    if (name == fitInput && std::fabs(width - fitWidth) < 0.5f)
        return fitOutput;
    fitInput = name;
    fitWidth = width;
    if (width >= g.MeasureText(text, name.c_str())) {
        fitOutput = name;
        return fitOutput;
    }
    std::string t = name;
    // Removes one character at a time until the text plus an ellipsis fits. If none fits, only the
    // ellipsis is shown.
    for (;;) {
        if (t.empty()) {
            fitOutput = kEllipsis;
            break;
        }
        removeLastCharacter(t);
        const std::string candidate = t + kEllipsis;
        if (width >= g.MeasureText(text, candidate.c_str())) {
            fitOutput = candidate;
            break;
        }
    }
    return fitOutput;
}

void PresetBarControl::drawBox(IGraphics& g, const IRECT& r, bool hovered, const IColor& outline)
{
    const float radius = 0.25f * r.H();
    g.FillRoundRect(style.fill, r, &mBlend, radius);
    if (hovered)
        g.FillRoundRect(style.hoverFill, r, &mBlend, radius);
    g.DrawRoundRect(outline, r, &mBlend, radius, 1.f);
}

void PresetBarControl::drawLabel(IGraphics& g, const char* label, const IRECT& r, const IColor& colour)
{
    g.DrawText(style.text.WithFGColor(colour), label, r, &mBlend);
}

void PresetBarControl::drawHamburger(IGraphics& g, const IRECT& r, bool hovered)
{
    const float W = r.W(), H = r.H();
    if (hovered)
        g.FillRoundRect(style.hoverFill, r, &mBlend, 0.25f * H);
    const IColor& colour = hovered ? style.textColour : style.dimTextColour;
    // The three bars sit at -0.21 H, 0 and +0.21 H, and each is at least one pixel thick.
    const float t = std::max(1.f, 0.085f * H);
    for (const float dy : {-0.21f * H, 0.f, 0.21f * H}) {
        const float cy = r.MH() + dy;
        g.FillRoundRect(colour, IRECT(r.MW() - 0.23f * W, cy - t / 2, r.MW() + 0.23f * W, cy + t / 2), &mBlend, t / 2);
    }
}

void PresetBarControl::Draw(IGraphics& g)
{
    // Loads the names on the first draw, so the arrows know whether there is anything to step
    // through.
    if (!namesLoaded)
        refreshNames();
    const Current cur = currentPreset();
    const Rects r = layout();
    const float pad = padding();
    const IRECT& b = mRECT;

    g.FillRect(style.barBackground, b, &mBlend);
    g.FillRect(style.barLine, IRECT(b.L, b.B - 1.f, b.R, b.B), &mBlend);

    if (!style.title.empty()) {
        const IRECT titleRect(b.L + style.leftInset, b.T, r.prev.L - pad, b.B);
        if (titleRect.R > titleRect.L)
            g.DrawText(style.text.WithFGColor(style.dimTextColour).WithAlign(EAlign::Near), style.title.c_str(), titleRect, &mBlend);
    }

    // Name field.
    drawBox(g, r.name, hoverRegion == kName, style.frame);
    const IRECT textRect(r.name.L + pad, r.name.T, r.name.R - pad, r.name.B);
    if (cur.name.empty()) {
        drawLabel(g, "no preset", textRect, style.dimTextColour);
    } else {
        const IText text = style.text.WithFGColor(style.textColour);
        const char* mark = hooks.modified && hooks.modified() ? "*" : "";
        const float markW = *mark ? g.MeasureText(text, mark) : 0.f;
        // The width of the "*" modified mark is reserved before fitting, so the mark is never cut
        // off.
        const std::string shown = fitted(g, text, cur.name, textRect.W() - markW) + mark;
        g.DrawText(text, shown.c_str(), textRect, &mBlend);
    }

    // Arrows.
    const IColor& arrowColour = hasEntries ? style.textColour : style.dimTextColour;
    auto arrow = [&](const IRECT& a, int region, float pointing) {
        if (hoverRegion == region && hasEntries)
            g.FillRoundRect(style.hoverFill, a, &mBlend, 0.25f * a.H());
        const float cx = a.MW(), cy = a.MH(), W = a.W(), H = a.H();
        // pointing flips the triangle: -1 points its tip left for previous, and 1 points it right
        // for next.
        g.FillTriangle(arrowColour, cx - pointing * 0.22f * W, cy - 0.26f * H, cx - pointing * 0.22f * W, cy + 0.26f * H,
            cx + pointing * 0.22f * W, cy, &mBlend);
    };
    arrow(r.prev, kPrev, -1.f);
    arrow(r.next, kNext, 1.f);

    // Save shows hover and full-colour text only when the current preset can be edited.
    drawBox(g, r.save, hoverRegion == kSave && cur.canEdit, style.frame);
    drawLabel(g, "Save", r.save, cur.canEdit ? style.textColour : style.dimTextColour);

    drawBox(g, r.saveAs, hoverRegion == kSaveAs, style.frame);
    drawLabel(g, "Save as", r.saveAs, style.textColour);

    // An armed Delete draws its outline and label in the danger colour.
    drawBox(g, r.remove, hoverRegion == kDelete && cur.canEdit, cur.armed ? style.dangerColour : style.frame);
    const IColor& deleteColour = cur.armed ? style.dangerColour : cur.canEdit ? style.textColour : style.dimTextColour;
    drawLabel(g, cur.armed ? "Sure?" : "Delete", r.remove, deleteColour);

    if (onMenu)
        drawHamburger(g, r.menu, hoverRegion == kMenu);
}

} // namespace velmorandi::controls
