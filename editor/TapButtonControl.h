#pragma once

#include "IControl.h"
#include "UIClock.h"

#include <functional>
#include <string>

// The momentary TAP button: a left press sends 1.0 to its parameter and flashes
// for 90 ms; while isLocked answers true it is dimmed and ignores presses.
class TapButtonControl : public iplug::igraphics::IControl {
public:
    TapButtonControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* label, const iplug::igraphics::IText& text,
        const iplug::igraphics::IColor& accent);
    ~TapButtonControl() override;

    // UI thread.
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    void SetValueFromDelegate(double value, int valIdx = 0) override;
    bool IsDirty() override;

    static constexpr std::chrono::milliseconds kFlashTime{90};

    iplug::igraphics::IColor fill{255, 20, 20, 20};
    iplug::igraphics::IColor outline{56, 250, 250, 250};
    std::string label;
    iplug::igraphics::IText text;
    iplug::igraphics::IColor flashColour;
    std::function<bool()> isLocked;
    iplug::igraphics::UIClock::time_point flashUntil{};
    bool flashing = false;

private:
    bool locked() const { return isLocked && isLocked(); }
    void tap(const iplug::igraphics::IMouseMod& mod);
    void startFlash();
};
