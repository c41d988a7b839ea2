/*
 * An animated view of the echoes in repeats, drawn against a snapshot that the now callback
 * supplies. Draw eases the time axis and each bar toward its target time with a frame-rate
 * independent factor. It lays out the grid, tempo label, dry marker and bars, and records in
 * animating whether anything is still moving. IsDirty uses that flag, plus any change in the
 * snapshot, to keep the display redrawing only while needed.
 */
#include "RepeatsDisplayControl.h"

#include "IGraphics.h"
#include "WDL_String.h"

#include <cmath>

using namespace iplug::igraphics;

namespace {

double roundHalfAway(double v)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

bool same(const RepeatsDisplayControl::Now& a, const RepeatsDisplayControl::Now& b)
{
    // Plain == on doubles, so a NaN always counts as a change.
    return a.active == b.active && a.synced == b.synced && a.bpm == b.bpm && a.mix == b.mix && a.wobble == b.wobble
        && a.timeLeftMs == b.timeLeftMs && a.timeRightMs == b.timeRightMs;
}

} // namespace

RepeatsDisplayControl::RepeatsDisplayControl(const IRECT& bounds, const IColor& accent, const IText& labelText, const IText& smallText,
    std::function<Now()> now)
    : IControl(bounds), accent(255, accent.R, accent.G, accent.B), labelText(labelText), smallText(smallText), now(std::move(now))
{
    mIgnoreMouse = true;
}

RepeatsDisplayControl::~RepeatsDisplayControl() = default;

double RepeatsDisplayControl::gridStep(double span, bool synced, double bpm)
{
    const double beat = 60000.0 / std::max(1.0, bpm);
    if (synced) {
        const double r = span / beat;
        // At 120 bpm a beat is 500 ms. A span of 2000 ms is 4 beats, which falls between 2 and 6,
        // so the step is a half beat (250 ms). Tempos below 1 bpm count as 1 to avoid dividing by
        // zero.
        return r > 16 ? 4 * beat : r > 6 ? beat : r > 2 ? beat / 2 : beat / 4;
    }
    for (double step : {10.0, 25.0, 50.0, 100.0, 250.0, 500.0, 1000.0})
        if (span / step <= 9.0)
            return step;
    return 2000.0;
}

std::string RepeatsDisplayControl::gridLabel(double t, bool synced, double bpm)
{
    WDL_String str;
    if (synced) {
        const double q = t / (60000.0 / std::max(1.0, bpm));
        const double whole = roundHalfAway(q);
        // Only lines on a whole beat get a number. For example, the half-beat line at 250 ms and
        // 120 bpm gives q = 0.5 and stays empty.
        if (std::fabs(q - whole) <= 1e-6)
            str.SetFormatted(32, "%d", static_cast<int>(whole));
    } else if (t < 1000.0) {
        str.SetFormatted(32, "%g ms", t);
    } else {
        // Times of 1000 ms or more are printed in seconds, so 1500 becomes "1.5 s".
        str.SetFormatted(32, "%g s", t / 1000.0);
    }
    return str.Get();
}

std::string RepeatsDisplayControl::tempoLabel(double bpm)
{
    WDL_String str;
    // The tempo is rounded to one decimal place, so 120.04 prints as 120.
    str.SetFormatted(64, "beats at %g bpm", roundHalfAway(bpm * 10.0) / 10.0);
    return str.Get();
}

std::string RepeatsDisplayControl::frequencyLabel(double hz)
{
    WDL_String str;
    // 2500 Hz prints as "2.5k" and 440 Hz prints as "440".
    if (hz >= 1000.0)
        str.SetFormatted(32, "%.1fk", hz / 1000.0);
    else
        str.SetFormatted(32, "%.0f", hz);
    return str.Get();
}

void RepeatsDisplayControl::Draw(IGraphics& g)
{
    // Frame step and snapshot.
    const auto frameTime = UIClock::now();
    double dt = 1.0;
    if (lastFrame)
        dt = std::clamp(std::chrono::duration<double>(frameTime - *lastFrame).count(), 0.0, 0.05);
    lastFrame = frameTime;
    phase += dt;
    // At 60 frames per second, dt is about 0.0167, which gives e of about 0.064 of the remaining
    // distance per frame.
    const double e = 1.0 - std::exp(-4.0 * dt);
    const Now s = now ? now() : lastNow;
    lastNow = s;

    const float L = mRECT.L, T = mRECT.T, R = mRECT.R, B = mRECT.B;
    const float y0 = T + 58.f;
    const float x0 = L + 34.f;
    const float W = (R - L) - 48.f;
    const IText left = labelText.WithAlign(EAlign::Near);
    const IText centred = smallText.WithAlign(EAlign::Center);

    g.FillRoundRect(background, mRECT, 3.f, &mBlend);
    g.DrawRoundRect(frame, mRECT.GetPadded(-0.5f), 2.5f, &mBlend, 1.f);
    g.DrawLine(baseline, x0, y0, R - 14.f, y0, &mBlend, 1.f);
    g.DrawText(left, "L", IRECT(L + 10, y0 - 48, L + 170, y0 - 35), &mBlend);
    g.DrawText(left, "R", IRECT(L + 10, y0 + 35, L + 170, y0 + 48), &mBlend);

    // Axis width.
    double target = std::max(s.timeLeftMs, s.timeRightMs);
    for (const auto& r : repeats)
        if (r.levelDb > kFloorDb)
            target = std::max(target, r.time * 1000.0);
    // An 8% margin keeps the last bar inside the frame, and the axis never spans less than 250 ms.
    target = std::max(target * 1.08, 250.0);
    span = span > 0.0 ? span + (target - span) * e : target;
    const bool axisEasing = std::fabs(span - target) > 0.5;
    auto xAt = [&](double t) { return x0 + static_cast<float>(t / span) * W; };

    // Grid.
    const double step = gridStep(span, s.synced, s.bpm);
    if (span > step) {
        for (int k = 1; k * step < span; ++k) {
            const double t = k * step;
            const float x = xAt(t);
            g.DrawLine(grid, x, y0 - 46, x, y0 + 46, &mBlend, 1.f);
            const std::string label = gridLabel(t, s.synced, s.bpm);
            if (!label.empty())
                g.DrawText(centred, label.c_str(), IRECT(x - 40, B - 17, x + 40, B - 4), &mBlend);
        }
    }
    if (s.synced) {
        const std::string tempo = tempoLabel(s.bpm);
        g.DrawText(smallText.WithAlign(EAlign::Far), tempo.c_str(), IRECT(R - 174, T + 3, R - 14, T + 16), &mBlend);
    }

    // Dry marker.
    const double m = std::clamp(s.mix / 100.0, 0.0, 1.0);
    // Dry stays full up to 50% mix and then falls linearly to 0 at 100%. For example, mix 75 gives
    // dry 0.5 and an alpha of 255 × 0.525, about 133.
    double dry = m <= 0.5 ? 1.0 : 2.0 * (1.0 - m);
    if (!s.active)
        dry = 1.0;
    const int dryAlpha = static_cast<int>(255.0 * std::clamp(0.75 * dry + 0.15, 0.0, 1.0));
    g.FillRoundRect(marker.WithAlpha(dryAlpha), IRECT(x0 - 1.5f, y0 - 46, x0 + 1.5f, y0 + 46), 1.f, &mBlend);
    g.DrawText(left, dry < 0.02 ? "dry off" : "dry", IRECT(x0 + 5, y0 - 48, x0 + 165, y0 - 35), &mBlend);

    if (!s.active) {
        animating = axisEasing;
        return;
    }

    // Bars.
    const double wetScale = m >= 0.5 ? 1.0 : 0.25 + 1.5 * m;
    int labels = 0;
    float lastLabelX = -1e9f;
    bool barsMoving = false;
    for (const auto& r : repeats) {
        // Adding 1000 for the right channel keeps left and right repeats with the same index under
        // separate keys.
        const int key = r.index + (r.channel == 1 ? 1000 : 0);
        const double targetMs = r.time * 1000.0;
        auto found = shownTimes.find(key);
        double shown = found != shownTimes.end() ? found->second + (targetMs - found->second) * e : targetMs;
        if (std::fabs(shown - targetMs) < 0.05)
            shown = targetMs;
        shownTimes[key] = shown;
        if (shown != targetMs)
            barsMoving = true;
        // Repeats under the floor still update their shown time above, so they do not jump when
        // they rise above it.
        if (r.levelDb <= kFloorDb)
            continue;

        const double k = r.index;
        // Wobble grows with the square root of the repeat number, up to 4 px, and is scaled by the
        // snapshot's wobble. Each repeat gets its own rate and offset.
        const double amplitude = std::min(0.6 * std::sqrt(std::max(k, 0.0)), 4.0) * s.wobble;
        const float x = xAt(shown) + static_cast<float>(std::sin((0.37 * k + 1.7) * phase + k) * amplitude);
        if (x > R - 14)
            continue;
        const float h = static_cast<float>(std::clamp((r.levelDb + 48.0) / 48.0, 0.0, 1.0) * 46.0 * wetScale);
        const IRECT bar = r.channel == 1 ? IRECT(x - 3, y0, x + 3, y0 + h) : IRECT(x - 3, y0 - h, x + 3, y0);
        double v = 1.0;
        if (std::isfinite(r.upperHz)) {
            // Opacity follows the kept treble on a log scale: 300 Hz maps to 0 and 12 kHz maps to
            // 1. Values below 0.08, including NaN, are raised to 0.08. An infinite upper limit
            // stays fully opaque.
            v = std::log(r.upperHz / 300.0) / std::log(40.0);
            if (!(v >= 0.08))
                v = 0.08;
            v = std::min(v, 1.0);
        }
        const int alpha = static_cast<int>(255.0 * std::clamp(0.82 * v + 0.18, 0.0, 1.0));
        g.FillRoundRect(accent.WithAlpha(alpha), bar, 1.5f, &mBlend);

        // Frequency labels go only on the first four left repeats, at most four of them, each at
        // least 40 px right of the previous one.
        if (r.channel == 0 && r.index <= 4 && std::isfinite(r.upperHz) && labels < 4 && x > lastLabelX + 40) {
            const std::string label = frequencyLabel(r.upperHz);
            g.DrawText(centred, label.c_str(), IRECT(x - 40, y0 - h - 15, x + 40, y0 - h - 2), &mBlend);
            ++labels;
            lastLabelX = x;
        }
    }
    // A wobbling bar never settles, so wobble above 0 keeps the display redrawing as long as there
    // are repeats.
    animating = axisEasing || barsMoving || (s.wobble > 0.0 && !repeats.empty());
}

bool RepeatsDisplayControl::IsDirty()
{
    if (animating)
        return true;
    // This calls now() again and compares the result with the snapshot from the last Draw, so a
    // parameter change triggers a redraw even while nothing is animating.
    if (now && !same(now(), lastNow))
        return true;
    return IControl::IsDirty();
}
