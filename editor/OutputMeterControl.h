#pragma once

#include "IControl.h"
#include "UIClock.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorandi::controls::limiter_panel {

// A vertical level meter: the peak rises at once and falls at 20 dB/s, a hold
// line is released after 1.5 s, an optional RMS bar is smoothed over 0.3 s, and an
// optional band of levels is marked. It moves only inside setLevels. UI thread only.
class OutputMeterControl : public iplug::igraphics::IControl {
public:
    struct Options {
        std::string title;
        float rangeDb = 60.f;
        std::vector<int> ticks;
        bool rms = false;
        std::function<std::optional<std::pair<float, float>>()> band;
    };

    OutputMeterControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IRECT& bar, const iplug::igraphics::IColor& accent,
        const iplug::igraphics::IText& titleText, const iplug::igraphics::IText& readoutText, const iplug::igraphics::IText& tickText,
        Options options);
    ~OutputMeterControl() override;

    // peak: largest magnitude since the last call; meanSquare: mean of the squares (0 when none).
    void setLevels(float peak, float meanSquare);
    void Draw(iplug::igraphics::IGraphics& g) override;

    static constexpr float kFallDbPerSecond = 20.f;
    static constexpr float kHoldSeconds = 1.5f;
    static constexpr float kRmsTimeConstant = 0.3f;
    static constexpr float kFloorDb = -60.f;

    iplug::igraphics::IRECT bar;
    iplug::igraphics::IColor accent;
    iplug::igraphics::IText titleText, readoutText, tickText;
    Options options;
    std::optional<std::pair<float, float>> bandShown;
    float meanSquare = 0.f;
    iplug::igraphics::UIClock::time_point lastLevelsTime;
    float levelDb = kFloorDb;
    float holdDb = kFloorDb;
    float holdSeconds = 0.f;
    iplug::igraphics::UIClock::time_point lastFallTime;
    iplug::igraphics::IColor emptyColour{18, 250, 250, 250};
    iplug::igraphics::IColor holdColour{255, 250, 250, 250};

    // The texts the meter draws.
    static std::string tickLabel(int tick);
    static std::string readout(float holdDb);
};

} // namespace velmorandi::controls::limiter_panel
