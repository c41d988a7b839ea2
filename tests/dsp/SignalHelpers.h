#pragma once

#include "Biquad.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace dsptest {

// Switches FTZ and DAZ on for its lifetime when asked, as the plug-in's audio routine does.
class FlushDenormals {
public:
    explicit FlushDenormals(bool on)
    {
#if defined(__x86_64__)
        saved = _mm_getcsr();
        if (on)
            _mm_setcsr(saved | 0x8040);
#else
        (void)on;
#endif
    }
    ~FlushDenormals()
    {
#if defined(__x86_64__)
        _mm_setcsr(saved);
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned saved = 0;
};

inline constexpr double kPi = 3.14159265358979323846;

// The sample rates every signal table runs at.
inline constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// Magnitude of one section's response at f Hz.
inline double magnitudeAt(const velmorandi::dsp::Biquad& b, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2));
}

inline double toDb(double gain) { return 20.0 * std::log10(gain); }

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(std::uint32_t seed = 12345u) : state(seed) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) * (1.0 / 2147483648.0) - 1.0;
    }

private:
    std::uint32_t state;
};

// Peak magnitude of v over [from, to).
inline double peakIn(const std::vector<double>& v, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        p = std::fmax(p, std::fabs(v[i]));
    return p;
}

} // namespace dsptest
