#pragma once

#include "Biquad.h"

#include <cmath>

namespace velmorandi::dsp {

// Second-order high- and low-pass sections of Robert Bristow-Johnson's Audio EQ Cookbook at
// the angle w = 2 pi f / rate with the given alpha (sin w / (2 q)). They write the coefficients
// and leave the states alone.

inline void designHighPass(Biquad& b, double w, double alpha)
{
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    b.b0 = (1.0 + cw) / 2.0 / a0;
    b.b1 = -(1.0 + cw) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0 * cw / a0;
    b.a2 = (1.0 - alpha) / a0;
}

inline void designLowPass(Biquad& b, double w, double alpha)
{
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    b.b0 = (1.0 - cw) / 2.0 / a0;
    b.b1 = (1.0 - cw) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0 * cw / a0;
    b.a2 = (1.0 - alpha) / a0;
}

} // namespace velmorandi::dsp
