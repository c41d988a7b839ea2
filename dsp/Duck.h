#pragma once

#include <cstdint>

namespace orvantadelay::dsp {

// Lowers the echoes while the key (the dry input) plays: a peak follower with a slow
// envelope triggers, holds for 0.1 s, and glides a gain in dB toward -depth (5 ms) or
// back to 0 dB (release). tick never allocates, locks or throws.
struct Duck {
    double sampleRate = 48000.0;
    double peakDecay = 0.0;
    double envelopeAttack = 1.0;
    double envelopeRelease = 0.0;
    double downCoefficient = 1.0;
    double upCoefficient = 1.0;
    double releaseMs = -1.0; // -1: the next setRelease recomputes
    double depthDb = 0.0;    // 0..24, set by the owner before every block
    double peak = 0.0;
    double envelope = 0.0;
    double gainDb = 0.0;
    std::int64_t holdSamples = 0;
    std::int64_t holdCount = 0;

    // Owner's thread while no audio runs.
    void prepare(double rate) noexcept;
    // Audio thread, before every block.
    void setRelease(double ms) noexcept;
    // Audio thread: back to idle followers and gain; settings stay.
    void reset() noexcept;
    // Audio thread, once per sample: the linear gain for the echoes.
    double tick(double key) noexcept;
};

} // namespace orvantadelay::dsp
