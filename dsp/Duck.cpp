#include "Duck.h"

#include <cmath>

namespace orvantadelay::dsp {

void Duck::prepare(double rate) noexcept
{
    const double r = (rate > 0.0 && std::isfinite(rate)) ? rate : 48000.0;
    sampleRate = r;
    peakDecay = std::exp(-1.0 / (0.05 * r));
    envelopeAttack = 1.0 - std::exp(-1.0 / (0.002 * r));
    envelopeRelease = std::exp(-1.0 / (3.0 * r));
    downCoefficient = 1.0 - std::exp(-1.0 / (0.005 * r));
    holdSamples = static_cast<std::int64_t>(0.1 * r);
    releaseMs = -1.0;
    holdCount = 0;
    peak = 0.0;
    envelope = 0.0;
    gainDb = 0.0;
}

void Duck::setRelease(double ms) noexcept
{
    // A non-finite release would turn the gain into NaN for good; keep the last one.
    if (!std::isfinite(ms) || ms == releaseMs)
        return;
    releaseMs = ms;
    // The gain covers 1 - e^-3 (about 95 %) of its distance in dB within the release time.
    upCoefficient = 1.0 - std::exp(-3.0 / ((ms / 1000.0) * sampleRate));
}

void Duck::reset() noexcept
{
    peak = 0.0;
    envelope = 0.0;
    gainDb = 0.0;
    holdCount = 0;
}

double Duck::tick(double key) noexcept
{
    const double depth = std::isfinite(depthDb) ? depthDb : 0.0;
    if (depth <= 0.0 && gainDb == 0.0) {
        holdCount = 0;
        peak = 0.0;
        envelope = 0.0;
        return 1.0;
    }

    // A non-finite key counts as silence, so it can neither trigger nor pin the followers.
    const double a = std::isfinite(key) ? std::fabs(key) : 0.0;
    peak = a > peak ? a : peak * peakDecay;
    envelope = peak > envelope ? envelope + (peak - envelope) * envelopeAttack : envelope * envelopeRelease;
    if (peak < 1e-12)
        peak = 0.0;
    if (envelope < 1e-12)
        envelope = 0.0;

    double target = 0.0;
    if (depth > 0.0 && peak >= 0.001 && peak >= 0.1 * envelope) {
        holdCount = holdSamples;
        target = -depth;
    } else if (holdCount >= 1) {
        const bool lastHeld = holdCount == 1;
        --holdCount;
        target = lastHeld ? 0.0 : -depth;
    }

    const double k = gainDb > target ? downCoefficient : upCoefficient;
    gainDb += (target - gainDb) * k;
    if (target == 0.0 && gainDb > -0.01)
        gainDb = 0.0;
    return gainDb == 0.0 ? 1.0 : std::exp(gainDb * 0.11512925464970228);
}

} // namespace orvantadelay::dsp
