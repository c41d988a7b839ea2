/*
 * A padlock toggle for a two-state parameter. A left press, or the left click inside a double
 * click, goes through toggle. toggle runs the onToggle callback, flips the value between 0 and 1
 * and marks the control for redraw. Draw reads the value back with the same 0.5 threshold: linked
 * draws link lines and a filled body with a closed shackle, unlinked draws an outline body with an
 * open one.
 */
#include "LinkLockControl.h"

#include "IGEditorDelegate.h"
#include "IGraphics.h"

using namespace iplug::igraphics;

LinkLockControl::LinkLockControl(const IRECT& bounds, int paramIdx, const IColor& accent, std::function<void()> onToggle)
    : IControl(bounds, paramIdx), colours{IColor(255, accent.R, accent.G, accent.B), IColor(107, 250, 250, 250)},
      onToggle(std::move(onToggle))
{
}

LinkLockControl::~LinkLockControl() = default;

void LinkLockControl::toggle()
{
    // The callback runs before the flip, so anything it reads from this control still holds the
    // old value.
    if (onToggle)
        onToggle();
    SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
    SetDirty(true);
}

void LinkLockControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    if (mod.L)
        toggle();
}

void LinkLockControl::OnMouseDblClick(float, float, const IMouseMod& mod)
{
    // The framework wraps presses in the host gesture, not double clicks.
    IGEditorDelegate* dlg = GetDelegate();
    if (dlg)
        dlg->BeginInformHostOfParamChangeFromUI(GetParamIdx());
    if (mod.L)
        toggle();
    if (dlg)
        dlg->EndInformHostOfParamChangeFromUI(GetParamIdx());
}

void LinkLockControl::Draw(IGraphics& g)
{
    const bool linked = GetValue() > 0.5;
    const IColor& colour = linked ? colours.linked : colours.unlinked;
    const float cx = mRECT.MW(), cy = mRECT.MH();
    // The two lines stop 9 px either side of the centre, leaving a gap around the 12 px wide body.
    if (linked) {
        const IColor line(153, colours.linked.R, colours.linked.G, colours.linked.B);
        g.DrawLine(line, mRECT.L, cy + 3.5f, cx - 9.f, cy + 3.5f, &mBlend, 1.f);
        g.DrawLine(line, cx + 9.f, cy + 3.5f, mRECT.R, cy + 3.5f, &mBlend, 1.f);
    }
    const IRECT body(cx - 6.f, cy - 1.f, cx + 6.f, cy + 8.f);
    if (linked)
        g.FillRoundRect(colour, body, 1.5f, &mBlend);
    g.DrawRoundRect(colour, body, 1.5f, &mBlend, 1.2f);

    g.PathClear();
    if (linked) {
        g.PathMoveTo(cx - 4.f, cy - 1.f);
        g.PathLineTo(cx - 4.f, cy - 4.f);
        // Closed shackle: a half circle of radius 4 centred above the body, with both legs ending
        // on its top edge at cy - 1.
        g.PathArc(cx, cy - 4.f, 4.f, -90.f, 90.f);
        g.PathLineTo(cx + 4.f, cy - 1.f);
    } else {
        // Open shackle: the arc is shifted 4 px right, so only its right leg reaches the body and
        // the left end hangs free.
        g.PathMoveTo(cx, cy - 7.f);
        g.PathArc(cx + 4.f, cy - 7.f, 4.f, -90.f, 90.f);
        g.PathLineTo(cx + 8.f, cy - 1.f);
    }
    g.PathStroke(IPattern(colour), 1.6f, IStrokeOptions(), &mBlend);
}
