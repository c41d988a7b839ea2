#pragma once

#include "IControl.h"

#include <functional>

// The padlock between the two time knobs on the Link parameter. Every left
// click (each click of a double click too) runs onToggle, then flips the value.
class LinkLockControl : public iplug::igraphics::IControl {
public:
    struct Colours {
        iplug::igraphics::IColor linked;
        iplug::igraphics::IColor unlinked;
    };

    LinkLockControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IColor& accent,
        std::function<void()> onToggle);
    ~LinkLockControl() override;

    // UI thread.
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    Colours colours;
    std::function<void()> onToggle;

private:
    void toggle();
};
