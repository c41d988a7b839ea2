#include "Tape.h"

#include <algorithm>
#include <cmath>

namespace orvantadelay::dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kClipLimit = 0.41;
constexpr double kClipPower = 3.1;
constexpr double kClipRoot = 0.3225806451612903; // 1 / 3.1
constexpr double kSlopeAt64 = 0.40999997901571605; // clip(64)
// Below this magnitude (|x| / 0.41)^3.1 is under 2^-55, so 1 + it rounds to exactly 1
// and the clipper returns x unchanged: skipping the two powers gives the same result.
constexpr double kClipIdentityBelow = 1e-6;

constexpr std::size_t kTableEntries = 16386;
constexpr double kTableStep = 1.0 / 256.0;

double usableRate(double rate)
{
    return (rate > 0.0 && std::isfinite(rate)) ? rate : 48000.0;
}

// Modified Bessel function of order 0 by its power series.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

} // namespace

double Tape::clip(double x) noexcept
{
    const double a = std::fabs(x);
    if (a < kClipIdentityBelow)
        return x;
    return x / std::pow(1.0 + std::pow(a / kClipLimit, kClipPower), kClipRoot);
}

const std::vector<double>& Tape::antiderivativeTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(kTableEntries, 0.0);
        constexpr double h = 1.0 / 2048.0;
        constexpr double hSixth = 8.138020833333333e-5;
        for (std::size_t k = 0; k + 1 < kTableEntries; ++k) {
            double area = 0.0;
            for (std::size_t s = 0; s < 8; ++s) {
                const double a = static_cast<double>(8 * k + s) * h;
                area += hSixth * (clip(a) + 4.0 * clip(a + h / 2.0) + clip(a + h));
            }
            t[k + 1] = t[k] + area;
        }
        return t;
    }();
    return table;
}

const std::array<double, 63>& Tape::halfband()
{
    static const std::array<double, 63> taps = [] {
        std::array<double, 63> t {};
        const double norm = 427.56411572180474; // I0(8)
        for (int n = -31; n <= 31; ++n) {
            const double s = (n == 0) ? 0.5 : std::sin(kPi * n / 2.0) / (kPi * n);
            const double r = static_cast<double>(n) / 31.0;
            const double w = besselI0(8.0 * std::sqrt(1.0 - r * r)) / norm;
            t[static_cast<std::size_t>(n + 31)] = s * w;
        }
        return t;
    }();
    return taps;
}

double Tape::integral(double x) noexcept
{
    if (!std::isfinite(x))
        return 0.0;
    const std::vector<double>& table = antiderivativeTable();
    const double a = std::fabs(x);
    if (a >= 64.0)
        return table[16384] + (a - 64.0) * kSlopeAt64;
    const double u = 256.0 * a;
    const auto k = static_cast<std::size_t>(u);
    const double t = u - static_cast<double>(k);
    const double f0 = clip(static_cast<double>(k) / 256.0);
    const double f1 = clip(static_cast<double>(k + 1) / 256.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * table[k] + (t3 - 2.0 * t2 + t) * kTableStep * f0
        + (3.0 * t2 - 2.0 * t3) * table[k + 1] + (t3 - t2) * kTableStep * f1;
}

namespace {

// The even-indexed half-band taps laid out so that both dot products of the oversampler
// read their ring and their coefficients forwards: the coefficient of ring slot k, for a
// newest slot i, is phaseTaps[k + 31 - i].
const std::array<double, 64>& phaseTaps()
{
    static const std::array<double, 64> taps = [] {
        const std::array<double, 63>& h = Tape::halfband();
        std::array<double, 64> t {};
        for (std::size_t n = 0; n < t.size(); ++n)
            t[n] = h[2 * ((31 - n) & 31)];
        return t;
    }();
    return taps;
}

// Sum of ring[k * stride] x coefficients[k] for k = 0..31, in four partial sums so that the
// additions do not wait on one another.
template <std::size_t Stride>
double dot32(const double* ring, const double* coefficients) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::size_t k = 0; k < 32; k += 4) {
        s0 += ring[k * Stride] * coefficients[k];
        s1 += ring[(k + 1) * Stride] * coefficients[k + 1];
        s2 += ring[(k + 2) * Stride] * coefficients[k + 2];
        s3 += ring[(k + 3) * Stride] * coefficients[k + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

} // namespace

void Tape::prepare(double sampleRate)
{
    const double r = usableRate(sampleRate);
    design(kBeforeCurve, before, r);
    design(kAfterCurve, after, r);
    driveCoefficient = 1.0 - std::exp(-1.0 / (0.02 * r));
    // Built here so that the audio thread never builds them.
    antiderivativeTable();
    phaseTaps();
    reset();
}

void Tape::reset() noexcept
{
    for (auto& b : before)
        b.clear();
    for (auto& b : after)
        b.clear();
    adaaPrevious = 0.0;
    upRing.fill(0.0);
    downRing.fill(0.0);
    upIndex = 0;
    downIndex = 0;
    snapDrive = true;
}

void Tape::setDrive(double gain) noexcept
{
    // The output is divided by the drive: a non-finite gain must not reach it.
    if (!std::isfinite(gain))
        gain = 1.0;
    driveTarget = gain;
    if (snapDrive) {
        drive = gain;
        snapDrive = false;
    }
}

void Tape::setMode(Mode newMode) noexcept
{
    if (newMode == mode)
        return;
    mode = newMode;
    adaaPrevious = 0.0;
    upRing.fill(0.0);
    downRing.fill(0.0);
}

double Tape::twice(double v) noexcept
{
    const std::array<double, 64>& taps = phaseTaps();
    const std::uint64_t i = upIndex;
    const std::uint64_t j = downIndex;

    // Interpolated sample halfway between the inputs 16 and 15 back.
    upRing[i] = v;
    const double u = dot32<1>(upRing.data(), taps.data() + (31 - i));
    upIndex = (i + 1) & 31;

    // Decimation: the even (interpolated) phase through the odd taps, plus the centre tap.
    downRing[j] = clip(2.0 * u);
    const double y = dot32<2>(downRing.data(), taps.data() + (31 - j / 2)) + halfband()[31] * downRing[(j - 31) & 63];

    // The other phase is the input itself, 15 samples back; written after the output was taken.
    downRing[(j + 1) & 63] = clip(upRing[(i - 15) & 31]);
    downIndex = (j + 2) & 63;
    return y;
}

double Tape::tick(double x) noexcept
{
    // One broken sample must not poison the filter memories for good.
    if (!std::isfinite(x))
        x = 0.0;

    drive += (driveTarget - drive) * driveCoefficient;
    const double e = before[1].process(before[0].process(x));
    const double v = drive * e;
    lastDriven = v;

    double k;
    switch (mode) {
    case Mode::Direct:
        k = clip(v);
        break;
    case Mode::Antiderivative: {
        const double d = v - adaaPrevious;
        if (std::fabs(d) > 1e-6)
            k = (integral(v) - integral(adaaPrevious)) / d;
        else
            k = clip((adaaPrevious + v) / 2.0);
        adaaPrevious = v;
        break;
    }
    default:
        k = twice(v);
        break;
    }

    double y = k;
    for (auto& b : after)
        y = b.process(y);
    return y / drive;
}

} // namespace orvantadelay::dsp
