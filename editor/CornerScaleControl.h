#pragma once

#include "IControl.h"

#include <array>

// The triangle in the editor's bottom-right corner: dragging it scales the
// window continuously between minScale and maxScale, a double click returns to
// the design size, and the pointer over it shows the diagonal resize cursor.
class CornerScaleControl : public iplug::igraphics::IControl {
public:
    explicit CornerScaleControl(const iplug::igraphics::IRECT& bounds);
    ~CornerScaleControl() override;

    // UI thread.
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    float designWidth = 1000.f;
    float minScale = 0.75f;
    float maxScale = 2.f;
    // Without and with the pointer over the handle.
    std::array<iplug::igraphics::IColor, 2> colours {iplug::igraphics::IColor(36, 250, 250, 250), iplug::igraphics::IColor(90, 250, 250, 250)};
    float startWidth = 0.f;
    float dragTotal = 0.f;
    bool hovering = false;
    iplug::igraphics::ECursor savedCursor = iplug::igraphics::ARROW;
};
