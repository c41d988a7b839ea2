#pragma once

#include "IControl.h"
#include "IPopupMenu.h"

#include <cstdint>
#include <functional>
#include <string>

namespace iplug::igraphics {
class IGraphics;
}

namespace velmorandi::updates {
class UpdateCheck;
}

namespace velmorandi::controls {

// The editor's notice of a newer version: a rounded pill, right-aligned in its
// bounds, reading the version followed by " AVAILABLE"; a click opens the
// version's page. While the update check holds no notice it draws nothing and
// takes no mouse input. It also supplies the settings menu's update items.
// UI thread; it reads the update check only through the check's mutex.
class UpdatePillControl : public iplug::igraphics::IControl {
public:
    // check is not owned and must outlive the control; onPillRect may be empty.
    UpdatePillControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IColor& fill,
        const iplug::igraphics::IColor& hoverFill, const iplug::igraphics::IColor& textColour,
        const iplug::igraphics::IText& text, updates::UpdateCheck* check,
        std::function<void(const iplug::igraphics::IRECT&)> onPillRect);
    ~UpdatePillControl() override;

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnResize() override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    // Sets the control's own text style (not `text`) and lays the pill out again.
    void SetText(const iplug::igraphics::IText& t) override;
    bool IsHit(float x, float y) const override;
    // Lays the pill out again whenever the update check's change counter moved,
    // which is how a notice found by the update worker reaches the window.
    bool IsDirty() override;

    // Label, URL and pill rectangle from the update check's current notice;
    // tells onPillRect when the rectangle changed.
    void relayout();
    // "Check for updates" (checked while the check is on), then a separator.
    void addMenuItems(iplug::igraphics::IPopupMenu& menu) const;

    iplug::igraphics::IColor fill;
    iplug::igraphics::IColor hoverFill;
    iplug::igraphics::IColor textColour;
    iplug::igraphics::IText text; // the style given at construction
    updates::UpdateCheck* check;
    std::function<void(const iplug::igraphics::IRECT&)> onPillRect;
    std::uint32_t seenGeneration = 0xFFFFFFFF; // never a real one at first: the first dirty test lays out
    iplug::igraphics::IRECT pill;               // empty while there is nothing to show
    std::string label;
    std::string url;
    bool hovered = false;
};

// The settings menu's choice among the pill's update items (position from 0):
// "Check for updates" switches the check to the opposite of what it is now.
void chooseUpdateItem(UpdatePillControl& pill, int position);

// The title's rectangle beside the pill: its own right edge when the pill is
// empty, else 10 units left of the pill.
iplug::igraphics::IRECT titleBesidePill(const iplug::igraphics::IRECT& title, const iplug::igraphics::IRECT& pill);

// Moves the control tagged titleTag to titleBesidePill(title, pill) and redraws
// everything; nothing happens without a graphics context or such a control.
void moveTitleBesidePill(iplug::igraphics::IGraphics* g, int titleTag, const iplug::igraphics::IRECT& title,
    const iplug::igraphics::IRECT& pill);

} // namespace velmorandi::controls
