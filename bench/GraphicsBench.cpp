/*
 * Measures how long the editor takes to draw offscreen at scale 1.0 and 2.0. BenchDelegate
 * supplies 18 percent parameters and writes UI edits straight into them, so no host is needed.
 * Editor builds a 1000 by 456 view with fonts, knob columns, toggles, the repeats display and the
 * meter. BM_FullFrame marks every control dirty before each frame to time a full redraw.
 * BM_AnimatedDisplayFrame draws once first and then times only the redraws that follow.
 */
#include "IGEditorDelegate.h"
#include "IGraphicsOffscreen.h"
#include "OutputMeterControl.h"
#include "PillToggleControl.h"
#include "RepeatsDisplayControl.h"
#include "RingKnobControl.h"
#include "TypedValue.h"

#include <benchmark/benchmark.h>

#include <sstream>

using namespace iplug::igraphics;

namespace {

class BenchDelegate : public IGEditorDelegate {
public:
    BenchDelegate() : IGEditorDelegate(18)
    {
        // The controls below bind parameter indices 0 to 9 and 12, so all 18 must exist, each
        // ranging 0 to 100 % with a default of 50.
        for (int i = 0; i < 18; ++i)
            GetParam(i)->InitDouble("P", 50.0, 0.0, 100.0, 0.1, "%");
    }
    void BeginInformHostOfParamChange(int) override {}
    // The normalized value goes straight into the parameter, so edits from the UI show at once
    // with no host round trip.
    void SendParameterValueFromUI(int idx, double n) override { GetParam(idx)->SetNormalized(n); }
    void EndInformHostOfParamChange(int) override {}
};

// Roughly the editor's population: eight knob columns, pills, the display and the meter.
std::unique_ptr<IGraphicsOffscreen> Editor(BenchDelegate& dlg, float scale)
{
    auto g = std::make_unique<IGraphicsOffscreen>(dlg, 1000, 456, 60, scale);
    // The macro is a colon-separated list of directories, and each one becomes a resource path in
    // which LoadFont can find the two font files.
    std::stringstream dirs(ORVANTA_FONT_DIRS);
    for (std::string dir; std::getline(dirs, dir, ':');)
        g->AddResourcePath(dir);
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    g->AttachPanelBackground(IPattern(IColor(255, 10, 10, 10)));
    const IColor accent(255, 70, 200, 120);
    const IText caption(12.5f, IColor(107, 250, 250, 250), "Roboto-Regular");
    const IText label(13.5f, IColor(255, 250, 250, 250), "Roboto-Regular");
    IVStyle style;
    // With label, value, frame and shadows off, each knob draws only its ring.
    style.showLabel = style.showValue = style.drawFrame = style.drawShadows = false;
    style.widgetFrac = 0.92f;
    style.colorSpec.SetColor(kX1, accent);
    g->AttachControl(new IPanelControl(IRECT(14, 96, 986, 402), IColor(255, 20, 20, 20)));
    g->AttachControl(new ITextControl(IRECT(28, 48, 836, 82), "ORVANTA-DELAY", IText(25.f, COLOR_WHITE, "RobotoCondensed-Bold", EAlign::Near)));
    int param = 0;
    // There are ten columns, and column n gets a knob, a label and a caption, all bound to
    // parameter n (0 to 9).
    for (float cx : {114.f, 182.f, 270.f, 342.f, 416.f, 622.f, 698.f, 784.f, 842.f, 950.f}) {
        g->AttachControl(new velmorandi::controls::RingKnobControl(IRECT(cx - 26, 290, cx + 26, 342), param, "", style, false, false,
            -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 2.f, IColor(36, 250, 250, 250)));
        g->AttachControl(new ITextControl(IRECT(cx - 50, 350, cx + 50, 366), "FEEDBACK", label));
        g->AttachControl(new velmorandi::controls::typed_value::TypedCaptionControl(IRECT(cx - 40, 368, cx + 40, 382), param, caption,
            COLOR_TRANSPARENT, true, caption));
        ++param;
    }
    // There are two pill toggles, at y 288 and 348, both on parameter 12.
    for (float y : {288.f, 348.f})
        g->AttachControl(new PillToggleControl(IRECT(462, y, 558, y + 24), 12, "PING PONG", "PING PONG", IText(11.f, COLOR_WHITE), 1.f, accent, false));
    auto* display = new RepeatsDisplayControl(IRECT(28, 108, 972, 232), accent, IText(11.5f, COLOR_WHITE, "Roboto-Regular", EAlign::Near),
        IText(10.f, COLOR_WHITE), [] { return RepeatsDisplayControl::Now{true, false, 120, 50, 1.0, 375, 500}; });
    for (int i = 1; i <= 12; ++i) {
        orvantadelay::dsp::Repeat r;
        // Repeat i lies 0.375 i s late, is 3 dB quieter per step and has an upper limit of 8000 /
        // i Hz. For example, i = 4 gives 1.5 s, -12 dB and 2000 Hz.
        r.time = 0.375 * i;
        r.index = i;
        r.levelDb = -3.0 * i;
        r.upperHz = 8000.0 / i;
        display->repeats.push_back(r);
    }
    g->AttachControl(display);
    velmorandi::controls::limiter_panel::OutputMeterControl::Options options{"TAPE", 36.f, {0, -12, -24, -36}, true, {}};
    g->AttachControl(new velmorandi::controls::limiter_panel::OutputMeterControl(IRECT(14, 282, 90, 380), IRECT(50, 290, 64, 348),
        accent, caption, caption, caption, options));
    return g;
}

void BM_FullFrame(benchmark::State& state)
{
    BenchDelegate dlg;
    // The argument is a percentage: 100 gives scale 1.0 and 200 gives 2.0.
    auto g = Editor(dlg, static_cast<float>(state.range(0)) / 100.f);
    for (auto _ : state) {
        // Marking every control dirty makes each Frame redraw the whole editor.
        g->SetAllControlsDirty();
        benchmark::DoNotOptimize(g->Frame());
    }
}
BENCHMARK(BM_FullFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A frame in which only the animated repeats display moves (wobble on).
void BM_AnimatedDisplayFrame(benchmark::State& state)
{
    BenchDelegate dlg;
    auto g = Editor(dlg, static_cast<float>(state.range(0)) / 100.f);
    // This untimed first frame draws everything, so the timed frames redraw only what changed
    // since the last one.
    g->Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(g->Frame());
}
BENCHMARK(BM_AnimatedDisplayFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
