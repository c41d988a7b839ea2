/*
 * A vertical output meter driven from outside by setLevels. Each call turns the peak into dB and
 * lets the shown level fall at a fixed rate toward it. It updates a hold line that is released
 * after a time, smooths an optional mean-square value into an RMS bar, and polls an optional band
 * callback. The control is marked for redraw only when one of these moved by more than 0.01 dB or
 * the band changed. Draw then only reads the stored state.
 */
#include "OutputMeterControl.h"

#include "IGraphics.h"
#include "WDL_String.h"

#include <cmath>

using namespace iplug::igraphics;

namespace velmorandi::controls::limiter_panel {

namespace {

float dbOfMeanSquare(float x)
{
    const float root = std::sqrt(x);
    // Converts power to dB through the root: 0.01 gives a root of 0.1, which is -20 dB. A root at
    // or below 1e-6 reads as the -60 dB floor.
    return root > 1e-6f ? 20.f * std::log10(root) : -60.f;
}

bool sameBand(const std::optional<std::pair<float, float>>& a, const std::optional<std::pair<float, float>>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->first == b->first && a->second == b->second);
}

} // namespace

OutputMeterControl::OutputMeterControl(const IRECT& bounds, const IRECT& bar, const IColor& accent, const IText& titleText,
    const IText& readoutText, const IText& tickText, Options options)
    : IControl(bounds), bar(bar), accent(accent), titleText(titleText), readoutText(readoutText), tickText(tickText),
      options(std::move(options)), lastLevelsTime(UIClock::now()), lastFallTime(lastLevelsTime)
{
    mIgnoreMouse = true;
}

OutputMeterControl::~OutputMeterControl() = default;

void OutputMeterControl::setLevels(float peak, float newMeanSquare)
{
    const auto t1 = UIClock::now();
    const auto dtRms = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - lastLevelsTime).count();
    lastLevelsTime = t1;

    float p = peak > 1e-6f ? 20.f * std::log10(peak) : kFloorDb;
    p = std::max(kFloorDb, p);
    // An infinite peak gives an infinite log that the max above lets through, so it is caught
    // here.
    if (!std::isfinite(p))
        p = kFloorDb;

    const auto t2 = UIClock::now();
    float dt = static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - lastFallTime).count()) / 1e9f;
    // Clamping the step to [0, 1] s means a long pause between calls drops the level by at most 20
    // dB.
    dt = std::clamp(dt, 0.f, 1.f);
    lastFallTime = t2;
    holdSeconds += dt;

    // Example: levelDb is -10 and dt is 0.1 s, so the fall gives -12. A peak of -20 is below that,
    // so the result is -12. A peak of -5 would jump straight to -5.
    const float level = std::max({kFloorDb, levelDb - kFallDbPerSecond * dt, p});
    float hold = holdDb;
    // A level that reaches the hold moves the hold up and restarts its timer. Otherwise the hold
    // stays until 1.5 s have passed and then drops to the current level in one step.
    if (level >= holdDb) {
        hold = level;
        holdSeconds = 0.f;
    } else if (holdSeconds > kHoldSeconds) {
        hold = level;
    }
    bool changed = std::fabs(level - levelDb) > 0.01f || std::fabs(hold - holdDb) > 0.01f;
    levelDb = level;
    holdDb = hold;

    if (options.rms && newMeanSquare >= 0.f) {
        const float s = std::min(1.f, static_cast<float>(dtRms) / 1e9f);
        const float old = meanSquare;
        // One-pole smoothing over the real time between calls. For example, 0.03 s gives k = 1 -
        // exp(-0.1), about 0.095. A negative clock step leaves the old value unchanged.
        const float k = dtRms < 0 ? 0.f : 1.f - std::exp(-s / kRmsTimeConstant);
        meanSquare = old + k * (newMeanSquare - old);
        if (!changed)
            changed = std::fabs(dbOfMeanSquare(meanSquare) - dbOfMeanSquare(old)) > 0.01f;
    }

    std::optional<std::pair<float, float>> b;
    if (options.band)
        b = options.band();
    // Passing false marks the control for redraw without triggering its action.
    if (changed || !sameBand(b, bandShown)) {
        bandShown = b;
        SetDirty(false);
    }
}

std::string OutputMeterControl::tickLabel(int tick)
{
    WDL_String s;
    if (tick == 0)
        s.Set("0");
    else
        s.SetFormatted(8, "\xE2\x88\x92%d", -tick);
    return s.Get();
}

std::string OutputMeterControl::readout(float hold)
{
    WDL_String s;
    if (hold <= -59.5f)
        s.Set("-inf");
    else if (hold < -0.05f)
        s.SetFormatted(16, "\xE2\x88\x92%.1f", static_cast<double>(-hold));
    else
        s.SetFormatted(16, "%.1f", static_cast<double>(std::max(hold, 0.f)));
    return s.Get();
}

void OutputMeterControl::Draw(IGraphics& g)
{
    const float range = options.rangeDb;
    // 0 dB maps to the bar top and -range to the bottom. With range 60, -15 dB lands a quarter of
    // the way down, and values outside the range are pinned to the ends.
    auto y = [&](float d) { return bar.T + (bar.B - bar.T) * std::clamp(-d / range, 0.f, 1.f); };

    g.FillRect(emptyColour, bar, &mBlend);
    if (bandShown) {
        const float yLo = y(bandShown->first), yHi = y(bandShown->second);
        // A band is drawn only when it is at least 1 px tall. It gets a translucent fill plus a
        // bracket just right of the bar.
        if (yLo - yHi >= 1.f) {
            g.FillRect(accent.WithAlpha(61), IRECT(bar.L, yHi, bar.R, yLo), &mBlend);
            const IColor solid = accent.WithAlpha(255);
            g.FillRect(solid, IRECT(bar.R + 3, yHi, bar.R + 8, yHi + 2), &mBlend);
            g.FillRect(solid, IRECT(bar.R + 3, yLo - 2, bar.R + 8, yLo), &mBlend);
            g.FillRect(solid, IRECT(bar.R + 6, yHi, bar.R + 8, yLo), &mBlend);
        }
    }
    if (levelDb > -range)
        g.FillRect(accent.WithAlpha(options.rms ? 81 : 229), IRECT(bar.L, y(levelDb), bar.R, bar.B), &mBlend);
    if (options.rms) {
        const float r = dbOfMeanSquare(meanSquare);
        if (r > -range)
            g.FillRect(accent.WithAlpha(229), IRECT(bar.L, y(r), bar.R, bar.B), &mBlend);
    }
    if (holdDb > -range)
        g.FillRect(holdColour, IRECT(bar.L, y(holdDb) - 0.5f, bar.R, y(holdDb) + 0.5f), &mBlend);
    for (int t : options.ticks) {
        const std::string label = tickLabel(t);
        const float ty = y(static_cast<float>(t));
        g.DrawText(tickText, label.c_str(), IRECT(bar.L - 30, ty - 6, bar.L - 6, ty + 6), &mBlend);
    }
    const float cx = (bar.L + bar.R) / 2;
    g.DrawText(titleText, options.title.c_str(), IRECT(cx - 20, bar.B + 4, cx + 20, bar.B + 16), &mBlend);
    const std::string text = readout(holdDb);
    g.DrawText(readoutText, text.c_str(), IRECT(cx - 22, bar.B + 17, cx + 22, bar.B + 29), &mBlend);
}

} // namespace velmorandi::controls::limiter_panel
