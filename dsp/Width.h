#pragma once

#include "Biquad.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velmorandi::dsp {

// Stereo width in mid/side form: scales the real side and adds a synthetic side made
// from the mid (a decorrelator and a 120 Hz high-pass), plus a mono/stereo detector
// that judges half-second windows and keeps its verdict until two seconds of silence.
// No heap memory; process never allocates, locks or throws.
class Width {
public:
    enum class Mode : std::uint32_t { Auto = 0, Stereo = 1, Mono = 2 };
    enum class Style : std::uint32_t { DelayDiffuser = 0, AllpassChain = 1 };
    enum class Verdict : std::uint32_t { Undecided = 0, Stereo = 1, Mono = 2 };

    static constexpr std::size_t kLineLength = 1024;

    double sampleRate = 48000.0;
    float amount = 0.0f; // -1..1
    Mode mode = Mode::Auto;
    Style style = Style::DelayDiffuser;
    bool knownMono = false; // the owner knows the source has one channel
    float smoothing = 1.0f;
    float sideGain = 1.0f;
    float synthAmount = 0.0f;
    bool decorrelating = false;
    Biquad highPass {};
    std::array<Biquad, 7> allpasses {};
    std::array<std::array<float, kLineLength>, 4> lines {};
    std::array<std::uint64_t, 4> delays {};
    std::uint64_t writePos = 0;
    Verdict verdict = Verdict::Undecided;
    Verdict lastVerdict = Verdict::Undecided;
    bool listening = false;
    float silenceThreshold = 0.001f;
    std::int64_t windowLength = 24000;
    std::int64_t silenceLimit = 96000;
    std::int64_t windowCount = 0;
    std::int64_t silentRun = 0;
    double midEnergy = 0.0;
    double sideEnergy = 0.0;

    // Owner's thread while no audio runs: rate-dependent fields, then reset.
    void prepare(double rate) noexcept;
    // Back to the prepared state; the gains jump to their targets.
    void reset() noexcept;
    // in/out: left and right; the same arrays may be both input and output.
    template <typename Sample>
    void process(const Sample* const* in, Sample* const* out, int frames) noexcept;
    // One detector step.
    void listen(float mid, float side) noexcept;
    // One sample of synthetic side.
    double built(double mid) noexcept;

    void setAmount(float value) noexcept;
    void setMode(Mode newMode) noexcept;
    void setStyle(Style newStyle) noexcept;
    // Clears the decorrelator and its filters (also used when the engine is cleared).
    void clearSynthetic() noexcept;
    bool sourceIsMono() const noexcept;

private:
    float sideTarget() const noexcept;
    float synthTarget() const noexcept;
};

// The setters and the source test run once per sample in the engine: defined here so that they inline.

inline void Width::setAmount(float value) noexcept
{
    if (!std::isfinite(value))
        value = 0.0f;
    amount = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

inline void Width::setMode(Mode newMode) noexcept
{
    if (newMode != mode) {
        verdict = Verdict::Undecided;
        lastVerdict = Verdict::Undecided;
        windowCount = 0;
        silentRun = 0;
        midEnergy = 0.0;
        sideEnergy = 0.0;
    }
    mode = newMode;
}

inline void Width::setStyle(Style newStyle) noexcept
{
    if (newStyle != style)
        clearSynthetic();
    style = newStyle;
}

inline bool Width::sourceIsMono() const noexcept
{
    return mode == Mode::Mono || (mode == Mode::Auto && (knownMono || verdict == Verdict::Mono));
}

} // namespace velmorandi::dsp
