/*
 * Widens or narrows a stereo signal in mid/side form: the side is scaled by a gliding gain, and a
 * decorrelated copy of the mid can be added to it. That copy comes from a chain of four Schroeder
 * allpass delays or four biquad allpasses, followed by a 120 Hz high-pass. In Auto mode, listen
 * measures side-to-mid energy over half-second windows and settles on a Mono or Stereo verdict,
 * with hysteresis and a restart after two seconds of silence. prepare must run before process: it
 * sets the rate's coefficients, the diffuser delays and the window lengths, and it ends in reset.
 */
#include "Width.h"

#include "Cookbook.h"

#include <cmath>

namespace velmorandi::dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The lines are indexed with this mask, which wraps correctly only when kLineLength is a power of
// two.
constexpr std::uint64_t kLineMask = Width::kLineLength - 1;
// Diffuser delays in samples at 48 kHz; prepare scales them to the actual rate.
constexpr std::uint64_t kDiffuserBase[4] = {23, 53, 89, 131};

// One step of a gain glide. In single precision a step of smoothing x distance rounds to
// nothing well before the target (2 -> 1 stops near 1.000143 at 48 kHz), so a step that no
// longer moves the value lands on the target; small distances also snap.
float glide(float value, float target, float smoothing)
{
    if (value == target) // settled: the step below would land on the target as well
        return target;
    float next = value + smoothing * (target - value);
    if (next == value)
        next = target;
    if (std::fabs(target - next) < 0.000001f)
        next = target;
    return next;
}

} // namespace

void Width::prepare(double rate) noexcept
{
    const double r = (rate > 0.0 && std::isfinite(rate)) ? rate : 48000.0;
    sampleRate = r;
    // One-pole coefficient for a 50 ms time constant, shared by the glides of the side gain and of
    // the synthetic amount.
    smoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * r)));
    silenceThreshold = 0.001f;
    // At 48 kHz a verdict window is 24000 samples, and the silence that restarts listening is
    // 96000 samples.
    windowLength = std::lround(0.5 * r);
    silenceLimit = std::lround(2.0 * r);

    {
        const double w = 2.0 * kPi * std::fmin(120.0, 0.49 * r) / r;
        designHighPass(highPass, w, std::sin(w) / std::sqrt(2.0));
    }

    for (std::size_t k = 0; k < allpasses.size(); ++k) {
        // Allpass k centres at 160 x 2^k Hz (160, 320, 640, 1280), capped at 0.49 of the rate; its
        // numerator is its denominator reversed (b0 = a2, b1 = a1, b2 = 1), which is the allpass
        // form.
        const double f = std::fmin(160.0 * std::ldexp(1.0, static_cast<int>(k)), 0.49 * r);
        const double w = 2.0 * kPi * f / r;
        const double alpha = std::sin(w);
        Biquad& ap = allpasses[k];
        ap.b0 = (1.0 - alpha) / (1.0 + alpha);
        ap.b1 = -2.0 * std::cos(w) / (1.0 + alpha);
        ap.b2 = 1.0;
        ap.a1 = ap.b1;
        ap.a2 = ap.b0;
    }

    for (std::size_t k = 0; k < delays.size(); ++k) {
        // At 96 kHz the delays become 46, 106, 178 and 262 samples; the clamp keeps each between 1
        // and 1023.
        const long n = std::lround(static_cast<double>(kDiffuserBase[k]) * r / 48000.0);
        delays[k] = n < 1 ? 1 : (n >= 1023 ? 1023 : static_cast<std::uint64_t>(n));
    }

    reset();
}

void Width::clearSynthetic() noexcept
{
    writePos = 0;
    highPass.clear();
    for (auto& ap : allpasses)
        ap.clear();
    for (auto& line : lines)
        line.fill(0.0f);
    decorrelating = false;
}

void Width::reset() noexcept
{
    clearSynthetic();
    verdict = Verdict::Undecided;
    lastVerdict = Verdict::Undecided;
    listening = false;
    windowCount = 0;
    silentRun = 0;
    midEnergy = 0.0;
    sideEnergy = 0.0;
    // The side gain and the synthetic amount jump straight to their targets instead of gliding
    // from their old values.
    sideGain = sideTarget();
    synthAmount = synthTarget();
}

float Width::sideTarget() const noexcept
{
    // With a mono source and a positive amount, the side stays at unity, so widening comes only
    // from the synthetic side.
    if (amount > 0.0f && sourceIsMono())
        return 1.0f;
    return 1.0f + amount;
}

float Width::synthTarget() const noexcept
{
    if (amount <= 0.0f)
        return 0.0f;
    // For example, an amount of 0.4 gives 0.3 for a mono source and 0.15 otherwise.
    return (sourceIsMono() ? 0.75f : 0.375f) * amount;
}

template <typename Sample>
void Width::process(const Sample* const* in, Sample* const* out, int frames) noexcept
{
    for (int i = 0; i < frames; ++i) {
        const double L = static_cast<double>(in[0][i]);
        const double R = static_cast<double>(in[1][i]);
        const double M = (L + R) * 0.5;
        const double S = (L - R) * 0.5;

        if (mode == Mode::Auto && !knownMono)
            listen(static_cast<float>(M), static_cast<float>(S));

        sideGain = glide(sideGain, sideTarget(), smoothing);
        synthAmount = glide(synthAmount, synthTarget(), smoothing);

        // Adding side to L and subtracting it from R yields M + S x sideGain and M - S x sideGain,
        // so a gain of 1 passes the input unchanged.
        double side = S * static_cast<double>(sideGain - 1.0f);
        if (synthAmount > 0.0f) {
            // The lines and filters restart from silence each time the synthetic side turns on, so
            // nothing left over from its last use is heard.
            if (!decorrelating) {
                clearSynthetic();
                decorrelating = true;
            }
            side += static_cast<double>(synthAmount) * built(M);
        } else {
            decorrelating = false;
        }

        out[0][i] = static_cast<Sample>(L + side);
        out[1][i] = static_cast<Sample>(R - side);
    }
}

template void Width::process<double>(const double* const*, double* const*, int) noexcept;
template void Width::process<float>(const float* const*, float* const*, int) noexcept;

double Width::built(double mid) noexcept
{
    double s;
    if (style != Style::AllpassChain) {
        // Four Schroeder allpass delays in series.
        float x = static_cast<float>(mid);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            auto& line = lines[k];
            // Schroeder allpass with coefficient 0.5: the line stores x + 0.5 y, and the stage
            // outputs y minus half of that stored value.
            const float y = line[(writePos - delays[k]) & kLineMask];
            const float v = x + 0.5f * y;
            line[writePos] = v;
            x = y - 0.5f * v;
        }
        writePos = (writePos + 1) & kLineMask;
        s = static_cast<double>(x);
    } else {
        s = mid;
        for (auto& ap : allpasses)
            s = ap.process(s);
    }
    // Both styles end in the same high-pass, which keeps content below about 120 Hz out of the
    // added side.
    return highPass.process(s);
}

void Width::listen(float mid, float side) noexcept
{
    // Energy is gathered only while no verdict exists or after a restart; a settled verdict holds
    // until enough silence restarts listening.
    const bool collect = verdict == Verdict::Undecided || listening;
    const bool silent = std::fabs(mid) < silenceThreshold && std::fabs(side) < silenceThreshold;

    auto restart = [this] {
        if (verdict != Verdict::Undecided)
            lastVerdict = verdict;
        windowCount = 0;
        silentRun = 0;
        midEnergy = 0.0;
        sideEnergy = 0.0;
        listening = true;
    };
    auto accumulate = [this, mid, side] {
        midEnergy += static_cast<double>(mid) * static_cast<double>(mid);
        sideEnergy += static_cast<double>(side) * static_cast<double>(side);
        if (++windowCount < windowLength)
            return;
        // Side-to-mid energy in dB. For example, side energy a thousandth of mid gives exactly
        // -30, which falls in the band between -30 and -20 where the previous verdict is kept, or
        // Stereo when there is none.
        const double r = 10.0 * std::log10(std::fmax(sideEnergy, 1e-30) / std::fmax(midEnergy, 1e-30));
        if (r < -30.0)
            verdict = Verdict::Mono;
        else if (r > -20.0)
            verdict = Verdict::Stereo;
        else
            verdict = lastVerdict != Verdict::Undecided ? lastVerdict : Verdict::Stereo;
        listening = false;
        windowCount = 0;
    };

    if (!silent) {
        silentRun = 0;
        if (collect)
            accumulate();
        return;
    }
    if (windowCount > 0) {
        // Silence inside a started window counts toward it, unless it lasts long enough to restart.
        if (++silentRun >= silenceLimit) {
            restart();
            return;
        }
        if (collect)
            accumulate();
        return;
    }
    // While still undecided, silence before any signal neither starts a window nor counts toward a
    // restart.
    if (verdict == Verdict::Undecided)
        return;
    if (++silentRun >= silenceLimit)
        restart();
}

} // namespace velmorandi::dsp
