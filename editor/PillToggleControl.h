#pragma once

#include "IControl.h"

#include <string>

// A pill-shaped on/off switch with a coloured dot and a text; a press toggles
// its parameter. With invert set it lights while the parameter is off.
class PillToggleControl : public iplug::igraphics::IControl {
public:
    struct Colours {
        iplug::igraphics::IColor unlit;
        iplug::igraphics::IColor lit;
    };

    PillToggleControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* offText, const char* onText,
        const iplug::igraphics::IText& text, float dotScale, const iplug::igraphics::IColor& accent, bool invert);
    ~PillToggleControl() override;

    // UI thread.
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    iplug::igraphics::IColor fill{255, 20, 20, 20};
    Colours outline{{56, 250, 250, 250}, {107, 250, 250, 250}};
    Colours dot;
    std::string offText;
    std::string onText;
    iplug::igraphics::IText text;
    float dotScale;
    bool invert;
};
