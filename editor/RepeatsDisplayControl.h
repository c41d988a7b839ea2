#pragma once

#include "IControl.h"
#include "Repeat.h"
#include "UIClock.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The animated picture of the coming echoes: left repeats above a baseline,
// right repeats below, on an eased time axis with a grid in ms or beats, a dry
// marker at time 0, bar height from level and opacity from the treble kept.
// It redraws only while something moves. UI thread only.
class RepeatsDisplayControl : public iplug::igraphics::IControl {
public:
    struct Now {
        bool active = true;
        bool synced = true;
        double bpm = 120.0;
        double mix = 100.0;
        double wobble = 1.0;
        double timeLeftMs = 500.0;
        double timeRightMs = 500.0;
    };

    RepeatsDisplayControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IColor& accent,
        const iplug::igraphics::IText& labelText, const iplug::igraphics::IText& smallText, std::function<Now()> now);
    ~RepeatsDisplayControl() override;

    void Draw(iplug::igraphics::IGraphics& g) override;
    bool IsDirty() override;

    iplug::igraphics::IColor accent;
    iplug::igraphics::IText labelText;
    iplug::igraphics::IText smallText;
    std::function<Now()> now;
    std::vector<orvantadelay::dsp::Repeat> repeats;
    bool hasRepeats = false;
    std::map<int, double> shownTimes;
    double span = 0.0;
    double phase = 0.0;
    bool animating = false;
    Now lastNow;
    std::optional<iplug::igraphics::UIClock::time_point> lastFrame;

    iplug::igraphics::IColor background{255, 15, 15, 15};
    iplug::igraphics::IColor frame{18, 250, 250, 250};
    iplug::igraphics::IColor baseline{41, 250, 250, 250};
    iplug::igraphics::IColor grid{13, 250, 250, 250};
    iplug::igraphics::IColor marker{255, 250, 250, 250};

    // Levels at or below this draw nothing and do not widen the axis.
    static constexpr double kFloorDb = -48.0;

    // The grid step in ms for an axis span (synced: in beats of the tempo).
    static double gridStep(double span, bool synced, double bpm);
    // The texts the display draws: a grid label (empty for an unlabelled synced
    // line), the tempo line and a repeat's upper frequency.
    static std::string gridLabel(double t, bool synced, double bpm);
    static std::string tempoLabel(double bpm);
    static std::string frequencyLabel(double hz);
};
