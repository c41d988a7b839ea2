#pragma once

#include "Biquad.h"
#include "Cookbook.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvantadelay::dsp {

// One equaliser section of a tape curve.
struct TapeSection {
    enum class Type : std::uint32_t { HighPass = 0, Peak = 1, HighShelf = 2 };

    Type type;
    double frequency; // Hz
    double q;
    double gainDb; // unused by a high-pass
};

// Pre-emphasis in front of the saturation.
inline constexpr std::array<TapeSection, 2> kBeforeCurve {{
    {TapeSection::Type::Peak, 2160.1962, 0.553154, -4.163867},
    {TapeSection::Type::HighShelf, 8017.1193, 0.397066, 8.282617},
}};

// De-emphasis and head response behind the saturation.
inline constexpr std::array<TapeSection, 5> kAfterCurve {{
    {TapeSection::Type::HighPass, 24.6164, 0.906503, 0.0},
    {TapeSection::Type::Peak, 36.1782, 3.0, 0.874088},
    {TapeSection::Type::Peak, 68.735, 3.0, -2.345599},
    {TapeSection::Type::Peak, 2148.3941, 0.576209, 5.85763},
    {TapeSection::Type::HighShelf, 4085.476, 0.402043, -5.949434},
}};

// Tape colouration: pre-emphasis, smoothed drive, soft clipper, de-emphasis, and a
// final division by the drive so that drive changes the saturation, not the level.
// prepare allocates nothing itself but builds the two shared tables; tick never
// allocates, locks or throws. The oversampled clipper delays the signal by 31 samples.
class Tape {
public:
    enum class Mode : std::uint32_t { Direct = 0, Antiderivative = 1, Oversampled = 2 };

    static constexpr std::size_t kLatency = 31; // samples, in the Oversampled mode

    std::array<velmorandi::dsp::Biquad, 2> before {};
    std::array<velmorandi::dsp::Biquad, 5> after {};
    double drive = 1.0;
    double driveTarget = 1.0;
    double driveCoefficient = 1.0;
    double lastDriven = 0.0; // driven sample of the last tick, before the clipper (for the meter)
    bool snapDrive = true;
    Mode mode = Mode::Direct;
    double adaaPrevious = 0.0;
    std::array<double, 32> upRing {};
    std::array<double, 64> downRing {};
    std::uint64_t upIndex = 0;
    std::uint64_t downIndex = 0;

    // Writes the coefficients of each section at the given rate; states are left alone.
    template <std::size_t N>
    static void design(const std::array<TapeSection, N>& sections,
                       std::array<velmorandi::dsp::Biquad, N>& biquads, double rate);

    // Any thread that owns the stage, never the audio thread while it runs the stage.
    void prepare(double sampleRate);
    // Audio thread (or the owner's thread): clears the memories, keeps the design.
    void reset() noexcept;
    // Audio thread: the gain to glide to; the first call after prepare/reset jumps.
    void setDrive(double gain) noexcept;
    // Audio thread: selects the clipper; a change clears the clipper memories.
    void setMode(Mode newMode) noexcept;
    // Audio thread: one sample through the stage.
    double tick(double x) noexcept;
    // Audio thread: one sample through each of two stages, the same results as
    // l = left.tick(l) and r = right.tick(r) but the stereo pair runs side by side.
    static void tickPair(Tape& left, Tape& right, double& l, double& r) noexcept;
    // Audio thread: a block of samples through the stage, the same results as tick on each
    // sample in turn; driven[k] receives lastDriven of sample k. in may be out.
    void run(const double* in, double* out, double* driven, std::size_t frames) noexcept;
    // Audio thread: the same for two stages side by side (each one's arrays as run takes them).
    static void runPair(Tape& left, Tape& right, const double* inL, const double* inR, double* outL, double* outR,
                        double* drivenL, double* drivenR, std::size_t frames) noexcept;

    // The soft clipper, odd, tending to +-0.41.
    static double clip(double x) noexcept;
    // Antiderivative of the clipper from 0 to x, from the shared table.
    static double integral(double x) noexcept;
    // One driven sample through the 2x oversampled clipper.
    double twice(double v) noexcept;

    // Shared by every stage of the process, built on first use.
    static const std::vector<double>& antiderivativeTable();
    static const std::array<double, 63>& halfband();
};

template <std::size_t N>
void Tape::design(const std::array<TapeSection, N>& sections,
                  std::array<velmorandi::dsp::Biquad, N>& biquads, double rate)
{
    constexpr double kPi = 3.14159265358979323846;
    for (std::size_t k = 0; k < N; ++k) {
        const TapeSection& s = sections[k];
        velmorandi::dsp::Biquad& bq = biquads[k];
        const double f = std::fmin(s.frequency, 0.49 * rate);
        const double w = 2.0 * kPi * f / rate;
        const double sw = std::sin(w);
        const double cw = std::cos(w);
        const double alpha = sw / (2.0 * s.q);
        switch (s.type) {
        case TapeSection::Type::HighPass:
            velmorandi::dsp::designHighPass(bq, w, alpha);
            break;
        case TapeSection::Type::Peak: {
            const double A = std::pow(10.0, s.gainDb / 40.0);
            const double a0 = 1.0 + alpha / A;
            bq.b0 = (1.0 + alpha * A) / a0;
            bq.b1 = -2.0 * cw / a0;
            bq.b2 = (1.0 - alpha * A) / a0;
            bq.a1 = bq.b1;
            bq.a2 = (1.0 - alpha / A) / a0;
            break;
        }
        case TapeSection::Type::HighShelf: {
            const double A = std::pow(10.0, s.gainDb / 40.0);
            const double g = 2.0 * std::sqrt(A) * alpha;
            const double a0 = (A + 1.0) - (A - 1.0) * cw + g;
            bq.b0 = A * ((A + 1.0) + (A - 1.0) * cw + g) / a0;
            bq.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw) / a0;
            bq.b2 = A * ((A + 1.0) + (A - 1.0) * cw - g) / a0;
            bq.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw) / a0;
            bq.a2 = ((A + 1.0) - (A - 1.0) * cw - g) / a0;
            break;
        }
        default:
            break; // unknown section types keep their coefficients
        }
    }
}

} // namespace orvantadelay::dsp
