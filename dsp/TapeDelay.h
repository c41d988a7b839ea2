#pragma once

#include "Biquad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvantadelay::dsp {

// How the feedback gain of the tape delay follows the program.
struct Character {
    double gainPower;     // exponent on the feedback amount
    double envelopeDepth; // how far the echo/input envelope ratio bends the gain
};

// Two modulated tape lines with cut filters on every repeat, a program-dependent
// feedback law, ping-pong routing and wobble (19 Hz flutter, 18.88 Hz tremolo).
// Outputs the echoes only. prepare allocates (the lines only grow); reset, set and
// tick never allocate, lock or throw.
class TapeDelay {
public:
    using Character = orvantadelay::dsp::Character;

    static constexpr Character kPlain {1.0, 0.0};
    static constexpr Character kMedium {0.5, 0.371};

    enum class Slope : std::uint32_t { Slope6dB = 0, Slope12dB = 1, Slope24dB = 2 };

    // What a user of the delay asks for.
    struct Settings {
        double timeLeft = 0.5;  // s
        double timeRight = 0.5; // s
        double feedback = 0.3;  // 0..1, used up to 0.95
        std::uint32_t pingPong = 0;
        Character character = kPlain;
        double lowCut = 0.0;    // Hz; off at 20 and below
        double highCut = 0.0;   // Hz; off at 0 and below and at 19,900 and above
        double bandwidth = 0.0; // Hz; off at 0 and below
        Slope slope = Slope::Slope12dB;
        double wobble = 0.0; // 0..2, 1 = 100 %
    };

    // One tape line with its repeat filters.
    struct Line {
        std::vector<float> buffer;
        std::uint64_t writeIndex = 0;
        std::uint64_t filled = 0; // samples written since the last clear, up to the size
        double delay = 0.0;       // samples
        double delayTarget = 0.0; // samples
        double glide = 1.0;
        velmorandi::dsp::Biquad highPass {};
        velmorandi::dsp::Biquad lowPass1 {};
        velmorandi::dsp::Biquad lowPass2 {};
        velmorandi::dsp::Biquad bandwidthFilter {};
        bool highPassOn = false;
        bool bandwidthOn = false;
        std::int32_t lowPassSections = 0;

        void designCuts(double lowCut, double highCut, Slope slope, double bandwidth, double sampleRate);
        double cut(double x) noexcept;
        // Advances the delay glide and reads at the delay plus m samples (Catmull-Rom).
        double read(double m) noexcept;
        // Reads `back` samples behind the write position, without touching the glide.
        double readBack(double back) const noexcept;
        // The same, as if the write position and the fill count were the ones given.
        double readAt(double back, std::uint64_t writeIndex, std::uint64_t filled) const noexcept;
        // Stores v at the write position (0 when it is not finite as a float) and advances.
        void write(double v) noexcept;
        // Adds v `latency` samples before the position just written, when the sum stays finite.
        void addBehind(double v, std::uint64_t latency) noexcept;
    };

    Line left;
    Line right;
    std::uint64_t capacity = 0; // samples per line last allocated
    double sampleRate = 48000.0;
    double feedback = 0.0;
    double feedbackTarget = 0.0;
    double smoothing = 1.0; // 20 ms glide of feedback and wobble
    Character character = kPlain;
    bool plain = true;
    double envelopeExponent = 0.0;
    double inputEnvelope = 0.0;
    double outputEnvelope = 0.0;
    double envelopeAttack = 1.0;
    double outputRelease = 0.0;
    double inputRelease = 0.0;
    std::uint32_t pingPong = 0;
    // Latency of whatever runs in front of the delay, hidden inside the echo timing.
    // Written by the owner before set.
    std::uint64_t latencyCompensation = 0;
    double wobble = 0.0;
    double wobbleTarget = 0.0;
    double flutterDepth = 0.0; // samples of delay swing per unit of wobble
    double flutterPhase = 0.0;
    double tremoloPhase = 0.0;
    double flutterIncrement = 0.0;
    double tremoloIncrement = 0.0;
    double designedLowCut = 0.0;
    double designedHighCut = 0.0;
    double designedBandwidth = 0.0;
    Slope designedSlope = Slope::Slope12dB;
    bool firstSet = true;

    // Owner's thread while no audio runs: sizes the lines and the rate's coefficients.
    void prepare(double rate);
    // Audio thread or owner: silences the delay at once without touching the buffers.
    void reset() noexcept;
    // Audio thread, once per block.
    void set(const Settings& s) noexcept;
    // Audio thread, once per sample.
    void tick(double inL, double inR, double& outL, double& outR) noexcept;
    // Audio thread: a block of samples, the same results as tick on each in turn.
    void process(const double* inL, const double* inR, double* outL, double* outR, std::size_t frames) noexcept;

private:
    // Cache of feedback^gainPower, recomputed only when either changes.
    double poweredFeedback = 0.0;
    double poweredFrom = -1.0;
    double poweredWith = 0.0;

    // The feedback gain is scale, times power(ratio, envelopeExponent) where ratio is not negative.
    struct GainTerms {
        double scale;
        double ratio;
    };
    // Follows both envelopes and returns the terms of the feedback gain for one frame.
    GainTerms gainTerms(double inL, double inR, double oL, double oR) noexcept;
    double feedbackGain(double inL, double inR, double oL, double oR) noexcept;
    // One tick after its modulation (m, a) and glides have been worked out.
    void tickModulated(double inL, double inR, double m, double a, double& outL, double& outR) noexcept;
    void readModulated(double m, double a, std::uint64_t writeLeft, std::uint64_t filledLeft, std::uint64_t writeRight,
                       std::uint64_t filledRight, double& oL, double& oR) noexcept;
    void writeFrame(double inL, double inR, double oL, double oR, double g) noexcept;

    struct Stretch; // the block path
    friend struct Stretch;
};

} // namespace orvantadelay::dsp
