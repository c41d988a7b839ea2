/*
 * Draws a right-aligned, clickable pill labelled with the offered version, which opens the
 * notice's page when clicked. It also provides helpers for the menu item that toggles checking and
 * for narrowing a title so it sits beside the pill. IsDirty() polls the check's generation under
 * its mutex and calls relayout() when it changes; relayout() copies the notice, measures the
 * label, sizes the pill and reports a changed rectangle through onPillRect. An empty pill means
 * nothing to show: it draws nothing and takes no hits.
 */
#include "UpdatePillControl.h"

#include "IGraphics.h"
#include "UpdateCheck.h"

#include <algorithm>
#include <mutex>

using namespace iplug::igraphics;

namespace velmorandi::controls {

namespace {

constexpr float kTitleGap = 10.f;

bool checkEnabled(updates::UpdateCheck& check)
{
    std::lock_guard lock(check.mutex);
    return check.enabled;
}

} // namespace

// `check` is used without a null test throughout, so it must be non-null and outlive the control.
UpdatePillControl::UpdatePillControl(const IRECT& bounds, const IColor& fill, const IColor& hoverFill, const IColor& textColour,
    const IText& text, updates::UpdateCheck* check, std::function<void(const IRECT&)> onPillRect)
    : IControl(bounds, iplug::kNoParameter), fill(fill), hoverFill(hoverFill), textColour(textColour), text(text), check(check),
      onPillRect(std::move(onPillRect))
{
    mText = text;
}

UpdatePillControl::~UpdatePillControl() = default;

// Without a notice or an attached UI, the pill stays an empty rectangle. For example, a height of
// 30 and a label 90 wide give a width of 20 + 90 = 110, capped at the control's width and anchored
// to its right edge.
void UpdatePillControl::relayout()
{
    const auto notice = check->notice();
    label.clear();
    url.clear();
    IRECT next;
    if (notice && GetUI()) {
        label = notice->version + " AVAILABLE";
        url = notice->url;
        IRECT measured = mRECT;
        GetUI()->MeasureText(mText, label.c_str(), measured);
        const float h = mRECT.H();
        const float w = std::min(2.f * h / 3.f + measured.W(), mRECT.W());
        next = IRECT(mRECT.R - w, mRECT.T, mRECT.R, mRECT.B);
    }
    // Listeners hear only about real changes, which is why OnResize and SetText empty the pill
    // first.
    if (next != pill) {
        pill = next;
        if (onPillRect)
            onPillRect(pill);
    }
}

// The generation is copied and the lock released before relayout(), because relayout() calls
// notice(), which locks the same non-recursive mutex.
bool UpdatePillControl::IsDirty()
{
    std::uint32_t generation;
    {
        std::lock_guard lock(check->mutex);
        generation = check->generation;
    }
    if (generation != seenGeneration) {
        seenGeneration = generation;
        relayout();
        return true;
    }
    return IControl::IsDirty();
}

void UpdatePillControl::Draw(IGraphics& g)
{
    // An empty pill is laid out again here, which covers a control that had no UI when the
    // generation last changed.
    if (pill.Empty()) {
        relayout();
        if (pill.Empty())
            return;
    }
    // The fill is inset by 10% of the height at top and bottom, with corners rounded to a sixth of
    // the drawn height.
    const float inset = 0.1f * pill.H();
    const IRECT drawn(pill.L, pill.T + inset, pill.R, pill.B - inset);
    g.FillRoundRect(hovered ? hoverFill : fill, drawn, drawn.H() / 6.f, &mBlend);
    g.DrawText(mText.WithFGColor(textColour).WithAlign(EAlign::Center), label.c_str(), drawn, &mBlend);
}

bool UpdatePillControl::IsHit(float x, float y) const
{
    return pill.Contains(x, y);
}

void UpdatePillControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    // The cursor and redraw change only when the pointer crosses the pill's edge, not on every
    // move.
    const bool inside = IsHit(x, y);
    if (inside != hovered) {
        hovered = inside;
        if (IGraphics* ui = GetUI())
            ui->SetMouseCursor(inside ? HAND : ARROW);
        SetDirty(false);
    }
    IControl::OnMouseOver(x, y, mod);
}

void UpdatePillControl::OnMouseOut()
{
    if (hovered)
        if (IGraphics* ui = GetUI())
            ui->SetMouseCursor(ARROW);
    hovered = false;
    SetDirty(false);
    IControl::OnMouseOut();
}

void UpdatePillControl::OnMouseDown(float, float, const IMouseMod&)
{
    // Opens the URL copied at the last relayout, so a notice cleared since then opens nothing.
    if (!url.empty())
        if (IGraphics* ui = GetUI())
            ui->OpenURL(url.c_str(), nullptr, nullptr, nullptr);
}

// Emptying the pill first makes relayout() report the rectangle again even
// when it comes out the same.
void UpdatePillControl::OnResize()
{
    pill = IRECT();
    relayout();
}

void UpdatePillControl::SetText(const IText& t)
{
    // The base class stores the new text first, so relayout() measures with it.
    IControl::SetText(t);
    pill = IRECT();
    relayout();
}

void UpdatePillControl::addMenuItems(IPopupMenu& menu) const
{
    // The toggle is the first of the two items, matching position 0 in chooseUpdateItem.
    menu.AddItem("Check for updates", -1, checkEnabled(*check) ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
    menu.AddItem("", -1, IPopupMenu::kSeparator);
}

void chooseUpdateItem(UpdatePillControl& pill, int position)
{
    if (position != 0)
        return;
    // setEnabled() rewrites the marker and reloads, and reload() increments generation when
    // enabled changes.
    pill.check->setEnabled(!checkEnabled(*pill.check));
    // The pill's next dirty test sees the new change count and lays itself out.
    pill.SetDirty(false);
}

IRECT titleBesidePill(const IRECT& title, const IRECT& pill)
{
    // The title ends 10 units left of the pill, or keeps its full width when there is no pill; for
    // example, pill.L = 300 gives title.R = 290.
    return IRECT(title.L, title.T, pill.Empty() ? title.R : pill.L - kTitleGap, title.B);
}

void moveTitleBesidePill(IGraphics* g, int titleTag, const IRECT& title, const IRECT& pill)
{
    if (!g)
        return;
    // A missing UI or an unknown tag leaves everything unchanged.
    IControl* t = g->GetControlWithTag(titleTag);
    if (!t)
        return;
    t->SetTargetAndDrawRECTs(titleBesidePill(title, pill));
    g->SetAllControlsDirty();
}

} // namespace velmorandi::controls
