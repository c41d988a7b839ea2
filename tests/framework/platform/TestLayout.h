#pragma once

// A small editor of the graphics layer's controls for the window tests: a
// background, a knob and its caption on parameter 0, a field that opens a
// text entry for parameter 1, a patch that shows the hand cursor while the
// pointer is over it, and a patch whose double click scales the editor to
// 1.5 (and back). Design size 400 x 200.
#include "IControls.h"
#include "IGraphics.h"

#include <cstdlib>
#include <string>

namespace editortest {

using namespace iplug::igraphics;

constexpr int kWidth = 400;
constexpr int kHeight = 200;
inline const IColor kBackground(255, 30, 40, 90);
inline const IColor kHandPatch(255, 200, 120, 40);
inline const IColor kScalePatch(255, 60, 160, 60);
inline const IRECT kKnob(20, 20, 120, 120);
inline const IRECT kCaption(20, 130, 120, 150);
inline const IRECT kEntry(150, 20, 300, 50);
inline const IRECT kHand(150, 60, 300, 90);
inline const IRECT kScale(150, 100, 300, 130);
inline const char* kRobotoRegular = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// Typing a number sets parameter 1 (0..100) through the control's gesture.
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
    void OnTextEntryCompletion(const char* str, int) override
    {
        SetStr(str);
        BeginGesture();
        SetValue(std::clamp(std::atof(str) / 100.0, 0.0, 1.0));
        SetDirty(true);
        EndGesture();
    }
};

// Shows the hand while the pointer is over it and puts back what was there.
class HandPatch : public IPanelControl {
public:
    explicit HandPatch(const IRECT& r) : IPanelControl(r, kHandPatch) { SetIgnoreMouse(false); }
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
    explicit ScalePatch(const IRECT& r) : IPanelControl(r, kScalePatch) { SetIgnoreMouse(false); }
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
    g->AttachControl(new IPanelControl(IRECT(0, 0, kWidth, kHeight), kBackground));
    g->AttachControl(new IVKnobControl(kKnob, 0, "Gain"));
    g->AttachControl(new ICaptionControl(kCaption, 0, IText(14.f, IColor(255, 250, 250, 250))));
    g->AttachControl(new EntryControl(kEntry, 1));
    g->AttachControl(new HandPatch(kHand));
    g->AttachControl(new ScalePatch(kScale));
}

} // namespace editortest
