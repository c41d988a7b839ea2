#pragma once

#include "IControl.h"
#include "IPopupMenu.h"
#include "ISVG.h"

#include <string>

namespace iplug::igraphics {

// A filled rectangle.
class IPanelControl : public IControl {
public:
    IPanelControl(const IRECT& bounds, const IColor& colour, bool drawFrame = false);
    void Draw(IGraphics& g) override;

private:
    IColor colour;
    bool drawFrame;
};

// A line of text over an optional background.
class ITextControl : public IControl {
public:
    ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(), const IColor& bgColour = DEFAULT_BGCOLOR,
        bool setBoundsBasedOnStr = false);
    void Draw(IGraphics& g) override;
    virtual void SetStr(const char* str);
    const char* GetStr() const { return str.c_str(); }

protected:
    std::string str;
    IColor bgColour;
};

// The display text of a parameter's value, with its unit when asked. A click on
// a list parameter's caption opens the list as a menu.
class ICaptionControl : public ITextControl {
public:
    ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text = IText(), const IColor& bgColour = DEFAULT_BGCOLOR,
        bool showParamLabel = true);
    void Draw(IGraphics& g) override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
    // The text the caption shows for its current value.
    std::string CaptionText() const;

protected:
    bool showParamLabel;
    IPopupMenu listMenu;
};

// An SVG image scaled into the control's rectangle.
class ISVGControl : public IControl {
public:
    ISVGControl(const IRECT& bounds, const ISVG& svg, bool useLayer = false);
    void Draw(IGraphics& g) override;

private:
    ISVG svg;
};

// A vector knob: a round face with a pointer and, when the track size is above 0,
// the value arc from the anchor angle. Relative drag with gearing; stepped values snap.
class IVKnobControl : public IControl {
public:
    IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
        bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f, float aAnchor = -135.f,
        EDirection direction = EDirection::Vertical, double gearing = 4.0, float trackSize = 2.f);

    void Draw(IGraphics& g) override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    // Resets to the default; a drag that follows starts from there.
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) override;

    // The value arc over the track, from the anchor angle to the value's angle.
    virtual void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius);
    virtual void DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius);

    // Design units of drag for the whole travel at gearing 1.
    static constexpr double kDragUnitsPerGearing = 50.0;
    // Change per wheel notch of a continuous parameter (normalised; fine with Shift or Ctrl).
    static constexpr double kWheelStep = 0.01;
    static constexpr double kFineFactor = 10.0;

    float ValueAngle() const { return mAngle1 + static_cast<float>(GetValue()) * (mAngle2 - mAngle1); }
    IRECT WidgetRect() const;

protected:
    // A normalised value moved onto the parameter's step.
    double snapped(double normalized) const;

    std::string mLabel;
    IVStyle mStyle;
    float mAngle1, mAngle2, mAnchorAngle;
    EDirection mDirection;
    double mGearing;
    float mTrackSize;
    double mDragValue = 0.0;
    bool mPressed = false;
};

} // namespace iplug::igraphics
