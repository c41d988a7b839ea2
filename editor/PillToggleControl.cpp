/*
 * A pill-shaped switch. Any mouse press flips the parameter between 0 and 1. Draw shows a lit or
 * unlit outline and dot, with the on or off label. The invert flag swaps which parameter state
 * counts as lit, without changing the label choice.
 */
#include "PillToggleControl.h"

#include "IGraphics.h"

using namespace iplug::igraphics;

PillToggleControl::PillToggleControl(const IRECT& bounds, int paramIdx, const char* offText, const char* onText, const IText& text,
    float dotScale, const IColor& accent, bool invert)
    : IControl(bounds, paramIdx), dot{IColor(56, 250, 250, 250), IColor(255, accent.R, accent.G, accent.B)},
      offText(offText ? offText : ""), onText(onText ? onText : ""), text(text), dotScale(dotScale), invert(invert)
{
}

PillToggleControl::~PillToggleControl() = default;

void PillToggleControl::OnMouseDown(float, float, const IMouseMod&)
{
    SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
    SetDirty(true);
}

void PillToggleControl::Draw(IGraphics& g)
{
    const bool on = GetValue() > 0.5;
    // For example, with invert set, a parameter value of 0 draws lit but still shows offText.
    const bool lit = on != invert;
    const IRECT& b = mRECT;
    const float r = b.H() / 2;
    g.FillRoundRect(fill, b, r, &mBlend);
    // Inside the rectangle, which also clips the control: a stroke on the edge would show half.
    g.DrawRoundRect(lit ? outline.lit : outline.unlit, b.GetPadded(-0.5f), r - 0.5f, &mBlend, 1.f);
    const float d = 5.f * dotScale;
    // The dot has diameter 5 × dotScale, starts 0.6 radii in from the left edge and is centred
    // vertically. The label fills the space from the dot to the same inset on the right.
    const IRECT dotRect(b.L + 0.6f * r, b.MH() - d / 2, b.L + 0.6f * r + d, b.MH() + d / 2);
    g.FillEllipse(lit ? dot.lit : dot.unlit, dotRect, &mBlend);
    const std::string& label = on ? onText : offText;
    g.DrawText(text, label.c_str(), IRECT(dotRect.R, b.T, b.R - 0.6f * r, b.B), &mBlend);
}
