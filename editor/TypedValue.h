#pragma once

#include "IControls.h"

#include <optional>
#include <string_view>

namespace velmorandi::controls {

// The number a typed text holds ("-12,5", "\u2212 3", "250 ms", "12k" with kilo),
// clamped into minimum..maximum; empty when the text holds no number.
std::optional<double> parseTypedValue(std::string_view text, double minimum, double maximum, bool kilo);

namespace typed_value {

// Applies a typed text to a parameter through the host gesture and refreshes
// every control bound to it. UI thread. False when nothing was sent.
bool sendTypedValue(iplug::igraphics::IControl& control, int paramIdx, const char* text, bool kilo);

// A value caption that opens a small text field on a left click (or double click)
// and applies the typed number to its parameter.
class TypedCaptionControl : public iplug::igraphics::ICaptionControl {
public:
    TypedCaptionControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IText& text,
        const iplug::igraphics::IColor& bgColour, bool showParamLabel, const iplug::igraphics::IText& entryText);
    ~TypedCaptionControl() override;

    // UI thread.
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    iplug::igraphics::IText entryText;

    static constexpr int kEntryLength = 16;
    static constexpr float kEntryHalfHeight = 9.f;

private:
    void openEntry(const iplug::igraphics::IMouseMod& mod);
};

} // namespace typed_value
} // namespace velmorandi::controls
