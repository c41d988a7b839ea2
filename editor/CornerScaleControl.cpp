/*
 * Implements the corner scale handle. A press records the window width and zeroes the drag total,
 * and each drag step adds to that total. The start width plus the total, divided by designWidth
 * and clamped to minScale..maxScale, becomes the draw scale. The hovering flag keeps the cursor
 * swap to one per entry, and the saved cursor is put back on exit.
 */
#include "CornerScaleControl.h"

#include "IGraphics.h"

#include <algorithm>

using namespace iplug::igraphics;

CornerScaleControl::CornerScaleControl(const IRECT& bounds) : IControl(bounds) {}

CornerScaleControl::~CornerScaleControl() = default;

void CornerScaleControl::OnMouseDown(float, float, const IMouseMod&)
{
    startWidth = static_cast<float>(GetUI()->WindowWidth());
    dragTotal = 0.f;
}

void CornerScaleControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod&)
{
    IGraphics& g = *GetUI();
    // Deltas come in design units; the total is kept in window units, so the
    // handle stays under the pointer while the scale changes beneath it.
    dragTotal += std::max(dX, dY) * g.GetDrawScale();
    // With startWidth 1000, designWidth 1000 and a drag total of 300, the scale is 1.3; a total of
    // 1500 would give 2.5, which is clamped to 2.
    const float scale = std::clamp((startWidth + dragTotal) / designWidth, minScale, maxScale);
    // Once the clamp holds the scale at a limit, further drag steps leave it unchanged and cause
    // no resize.
    if (scale != g.GetDrawScale())
        g.Resize(g.Width(), g.Height(), scale, true);
}

void CornerScaleControl::OnMouseDblClick(float, float, const IMouseMod&)
{
    IGraphics& g = *GetUI();
    g.Resize(g.Width(), g.Height(), 1.f, true);
}

void CornerScaleControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    if (!hovering) {
        savedCursor = GetUI()->SetMouseCursor(SIZENWSE);
        hovering = true;
    }
    IControl::OnMouseOver(x, y, mod);
}

void CornerScaleControl::OnMouseOut()
{
    if (hovering) {
        GetUI()->SetMouseCursor(savedCursor);
        hovering = false;
    }
    IControl::OnMouseOut();
}

void CornerScaleControl::Draw(IGraphics& g)
{
    const IRECT& r = mRECT;
    g.FillTriangle(colours[GetMouseIsOver() ? 1 : 0], r.L, r.B, r.R, r.T, r.R, r.B);
}
