#include "TapButtonControl.h"

#include "IGEditorDelegate.h"
#include "IGraphics.h"

using namespace iplug::igraphics;

TapButtonControl::TapButtonControl(const IRECT& bounds, int paramIdx, const char* label, const IText& text, const IColor& accent)
    : IControl(bounds, paramIdx), label(label ? label : ""), text(text), flashColour(255, accent.R, accent.G, accent.B)
{
}

TapButtonControl::~TapButtonControl() = default;

void TapButtonControl::startFlash()
{
    flashUntil = UIClock::now() + kFlashTime;
    flashing = true;
    SetDirty(false);
}

void TapButtonControl::tap(const IMouseMod& mod)
{
    if (!mod.L || locked())
        return;
    if (IGEditorDelegate* dlg = GetDelegate()) {
        // The button never sends 0 and keeps its own value: the idle loop releases the parameter.
        dlg->BeginInformHostOfParamChangeFromUI(GetParamIdx());
        dlg->SendParameterValueFromUI(GetParamIdx(), 1.0);
        dlg->EndInformHostOfParamChangeFromUI(GetParamIdx());
    }
    startFlash();
}

void TapButtonControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    tap(mod);
}

void TapButtonControl::OnMouseDblClick(float, float, const IMouseMod& mod)
{
    tap(mod);
}

void TapButtonControl::SetValueFromDelegate(double value, int valIdx)
{
    if (value > 0.5 && GetValue() <= 0.5)
        startFlash(); // a rising edge from the plug-in, such as host automation
    IControl::SetValueFromDelegate(value, valIdx);
}

bool TapButtonControl::IsDirty()
{
    if (UIClock::now() < flashUntil)
        return true;
    if (flashing) {
        flashing = false;
        SetDirty(false);
        return true; // one closing redraw in the normal colours
    }
    return IControl::IsDirty();
}

void TapButtonControl::Draw(IGraphics& g)
{
    IBlend blend = mBlend;
    if (locked())
        blend.weight *= 0.4f;
    const float r = mRECT.H() / 2;
    IColor fillNow = fill, outlineNow = outline;
    if (UIClock::now() < flashUntil) {
        fillNow = flashColour.WithAlpha(77);
        outlineNow = flashColour;
    } else if (flashing) {
        flashing = false;
        SetDirty(false);
    }
    g.FillRoundRect(fillNow, mRECT, r, &blend);
    // Inside the rectangle, which also clips the control: a stroke on the edge would show half.
    g.DrawRoundRect(outlineNow, mRECT.GetPadded(-0.5f), r - 0.5f, &blend, 1.f);
    g.DrawText(text, label.c_str(), mRECT, &blend);
}
