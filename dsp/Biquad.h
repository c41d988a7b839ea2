#pragma once

namespace velmorandi::dsp {

// One second-order section in transposed direct form II:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// The default passes its input unchanged. Designs write the five coefficients only.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // Forgets the signal history; the design stays.
    void clear() noexcept
    {
        z1 = 0.0;
        z2 = 0.0;
    }
};

} // namespace velmorandi::dsp
