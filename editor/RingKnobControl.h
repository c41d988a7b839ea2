#pragma once

#include "IControls.h"

namespace velmorandi::controls {

// The editor's knob: the vector knob with a full-travel ring beneath its value arc.
class RingKnobControl : public iplug::igraphics::IVKnobControl {
public:
    RingKnobControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* label, const iplug::igraphics::IVStyle& style,
        bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor, iplug::igraphics::EDirection direction,
        double gearing, float trackSize, const iplug::igraphics::IColor& ringColour);

    // UI thread.
    void DrawIndicatorTrack(iplug::igraphics::IGraphics& g, float angle, float cx, float cy, float radius) override;

    iplug::igraphics::IColor ringColour;
};

} // namespace velmorandi::controls
