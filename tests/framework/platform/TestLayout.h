#pragma once

// A small editor of the graphics layer's controls for the window tests (its
// geometry in TestLayoutGeometry.h).
#include "IControls.h"
#include "IGraphics.h"
#include "TestLayoutGeometry.h"


namespace editortest {

using namespace iplug::igraphics;

inline IRECT rect(const Box& b)
{
    return IRECT(static_cast<float>(b.l), static_cast<float>(b.t), static_cast<float>(b.r), static_cast<float>(b.b));
}
inline IColor toColour(unsigned long rgb)
{
    return IColor(255, static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff));
}
inline const char* kRobotoRegular = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// A click opens a text field; the number typed sets parameter 1 (0..100)
// through the parameter's own text conversion.
class EntryControl : public ITextControl {
public:
    EntryControl(const IRECT& r, int paramIdx)
        : ITextControl(r, "type here", IText(14.f, IColor(255, 250, 250, 250)), IColor(255, 70, 70, 70))
    {
        SetParamIdx(paramIdx);
        SetIgnoreMouse(false); // text controls let the mouse through by default
    }
    void OnMouseDown(float, float, const IMouseMod&) override
    {
        GetUI()->CreateTextEntry(*this, IText(14.f), GetRECT(), GetStr());
    }
};

// Shows the hand while the pointer is over it and puts back what was there.
class HandPatch : public IPanelControl {
public:
    explicit HandPatch(const IRECT& r) : IPanelControl(r, toColour(kHandPatch)) { SetIgnoreMouse(false); }
    void OnMouseOver(float x, float y, const IMouseMod& mod) override
    {
        if (!hovering) {
            saved = GetUI()->SetMouseCursor(HAND);
            hovering = true;
        }
        IPanelControl::OnMouseOver(x, y, mod);
    }
    void OnMouseOut() override
    {
        if (hovering) {
            GetUI()->SetMouseCursor(saved);
            hovering = false;
        }
        IPanelControl::OnMouseOut();
    }

private:
    bool hovering = false;
    ECursor saved = ARROW;
};

// A double click asks for scale 1.5, or back to 1, and the host to follow.
class ScalePatch : public IPanelControl {
public:
    explicit ScalePatch(const IRECT& r) : IPanelControl(r, toColour(kScalePatch)) { SetIgnoreMouse(false); }
    void OnMouseDblClick(float, float, const IMouseMod&) override
    {
        IGraphics* g = GetUI();
        g->Resize(g->Width(), g->Height(), g->GetDrawScale() == 1.f ? 1.5f : 1.f, true);
    }
};

inline void Layout(IGraphics* g)
{
    g->SetLayoutOnResize(false);
    g->EnableMouseOver(true);
    g->LoadFont("Roboto-Regular", kRobotoRegular);
    g->AttachControl(new IPanelControl(IRECT(0, 0, kWidth, kHeight), toColour(kBackground)));
    g->AttachControl(new IVKnobControl(rect(kKnob), 0, "Gain"));
    g->AttachControl(new ICaptionControl(rect(kCaption), 0, IText(14.f, IColor(255, 250, 250, 250))));
    g->AttachControl(new EntryControl(rect(kEntry), 1));
    g->AttachControl(new HandPatch(rect(kHand)));
    g->AttachControl(new ScalePatch(rect(kScale)));
}

} // namespace editortest
