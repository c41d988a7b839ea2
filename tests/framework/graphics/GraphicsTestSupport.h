#pragma once

#include "IControls.h"
#include "IGEditorDelegate.h"
#include "IGraphicsOffscreen.h"
#include "IParam.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace graphicstest {

using namespace iplug::igraphics;

// An editor delegate that stores values and records what the host would have seen.
class TestDelegate : public IGEditorDelegate {
public:
    explicit TestDelegate(int nParams = 4) : IGEditorDelegate(nParams) {}

    void BeginInformHostOfParamChange(int idx) override { record("B", idx); }
    void SendParameterValueFromUI(int idx, double normalized) override
    {
        if (auto* p = GetParam(idx))
            p->SetNormalized(normalized);
        std::ostringstream s;
        s << "S" << idx << "=" << normalized;
        log.push_back(s.str());
    }
    void EndInformHostOfParamChange(int idx) override { record("E", idx); }

    // The host-side trace, e.g. "B1 S1=0.5 E1".
    std::string Trace() const
    {
        std::string out;
        for (const auto& e : log)
            out += (out.empty() ? "" : " ") + e;
        return out;
    }

    std::vector<std::string> log;

private:
    void record(const char* kind, int idx) { log.push_back(kind + std::to_string(idx)); }
};

inline std::string OutputPath(const std::string& name)
{
    return std::string(ORVANTA_TEST_OUTPUT_DIR) + "/" + name;
}

// A canvas of the editor's design size with both fonts and the window background.
inline std::unique_ptr<IGraphicsOffscreen> MakeCanvas(IGEditorDelegate& dlg, float scale = 1.f, int width = 1000, int height = 456)
{
    auto g = std::make_unique<IGraphicsOffscreen>(dlg, width, height, 60, scale);
    std::stringstream dirs(ORVANTA_FONT_DIRS);
    for (std::string dir; std::getline(dirs, dir, ':');)
        g->AddResourcePath(dir);
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    g->AttachPanelBackground(IPattern(IColor(255, 10, 10, 10)));
    g->EnableMouseOver(true);
    return g;
}

// A steady clock the test moves by hand.
class ManualClock {
public:
    ManualClock() { UIClock::inject([this] { return t; }); }
    ~ManualClock() { UIClock::inject(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Advance(std::chrono::nanoseconds d) { t += d; }
    UIClock::time_point t = UIClock::time_point(std::chrono::seconds(1000));
};

inline bool Near(const IColor& a, const IColor& b, int tolerance = 6)
{
    return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance
        && std::abs(a.B - b.B) <= tolerance;
}

// An opaque colour seen through a translucent one drawn over it at a blend weight.
inline IColor Over(const IColor& top, const IColor& under, float weight = 1.f)
{
    const float a = top.A / 255.f * weight;
    auto mix = [a](int t, int u) { return static_cast<int>(std::lround(t * a + u * (1 - a))); };
    return IColor(255, mix(top.R, under.R), mix(top.G, under.G), mix(top.B, under.B));
}

inline std::string Describe(const IColor& c)
{
    std::ostringstream s;
    s << "(" << c.A << "," << c.R << "," << c.G << "," << c.B << ")";
    return s.str();
}

} // namespace graphicstest
