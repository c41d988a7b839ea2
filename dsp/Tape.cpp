#include "Tape.h"

#include "InstructionSet.h"
#include "PairMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The lane helpers below are always inlined: a 32-byte vector never crosses a call between the
// baseline and the AVX2 build, whose calling conventions for it differ.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orvantadelay::dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kClipLimit = 0.41;
constexpr double kClipPower = 3.1;
constexpr double kClipRoot = 0.3225806451612903; // 1 / 3.1
constexpr double kMinusLogLimit = 0.8915981192837835; // -log(0.41), correctly rounded
constexpr double kSlopeAt64 = 0.40999997901571605; // clip(64)
// Below this magnitude (|x| / 0.41)^3.1 is under 2^-55, so 1 + it rounds to exactly 1
// and the clipper returns x unchanged: skipping the two powers gives the same result.
constexpr double kClipIdentityBelow = 1e-6;
// Above this the fast form hands over to pow (its exp and log hold far beyond it).
constexpr double kClipFastUpTo = 1e6;

// The half-band centre tap, s(0) w(0), is exactly one half.
constexpr double kCentreTap = 0.5;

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

using pairmath::Pair;
using pairmath::Quad;
using pairmath::load;
using pairmath::store;

// The clipper for |x| (given as a) in [kClipIdentityBelow, kClipFastUpTo], two or four values at
// once. Each pow(b, e) becomes exp(e log b), log(a / 0.41) becomes log a - log 0.41 and the final
// division a product with the reciprocal power: within a few ulp of the formula, and no division
// is left on the path that every output sample waits for. Every lane does the same operations,
// so a value clips to the same bits in any lane of any build.
template <class V>
[[gnu::always_inline]] inline V clipInRange(V x, V a) noexcept
{
    const V p = pairmath::exp(kClipPower * pairmath::logPlus(a, kMinusLogLimit));
    return x * pairmath::exp(-kClipRoot * pairmath::log(1.0 + p));
}

bool inFastRange(double a) noexcept
{
    return a >= kClipIdentityBelow && a <= kClipFastUpTo;
}

// Both clipper calls of one oversampled tick together.
[[gnu::always_inline]] inline Pair clipPair(Pair x) noexcept
{
    const Pair a = {std::fabs(x[0]), std::fabs(x[1])};
    if (inFastRange(a[0]) && inFastRange(a[1]))
        return clipInRange(x, a);
    return Pair {Tape::clip(x[0]), Tape::clip(x[1])};
}

} // namespace

double Tape::clip(double x) noexcept
{
    const double a = std::fabs(x);
    if (a < kClipIdentityBelow)
        return x;
    if (!(a <= kClipFastUpTo))
        return x / std::pow(1.0 + std::pow(a / kClipLimit, kClipPower), kClipRoot);
    return clipInRange(Pair {x, x}, Pair {a, a})[0];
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
// newest slot i, is all[k + 31 - i]. `older` is the same with the newest slot's weight 0.
struct PhaseTaps {
    std::array<double, 64> all;
    std::array<double, 64> older;
};

const PhaseTaps& phaseTaps()
{
    static const PhaseTaps taps = [] {
        const std::array<double, 63>& h = Tape::halfband();
        PhaseTaps t {};
        for (std::size_t n = 0; n < t.all.size(); ++n)
            t.all[n] = h[2 * ((31 - n) & 31)];
        t.older = t.all;
        t.older[31] = 0.0;
        return t;
    }();
    return taps;
}

// Sum of ring[k * stride] x coefficients[k] for k = 0..31, in four partial sums (the lanes of one
// Quad) so that the additions do not wait on one another: partial sum n takes the terms with
// k mod 4 = n, and the four meet as (s0 + s1) + (s2 + s3).
template <std::size_t Stride>
[[gnu::always_inline]] inline double dot32(const double* ring, const double* coefficients) noexcept
{
    Quad sums = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 32; k += 4) {
        Quad terms;
        if constexpr (Stride == 1) {
            terms = load<Quad>(ring + k);
        } else {
            static_assert(Stride == 2);
            // Every other slot: the even lanes of the eight slots from ring + 2k.
            terms = __builtin_shufflevector(load<Quad>(ring + 2 * k), load<Quad>(ring + 2 * k + 4), 0, 2, 4, 6);
        }
        sums += terms * load<Quad>(coefficients + k);
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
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

namespace {

// tick's first steps: the drive glide, the pre-emphasis and the driven sample.
[[gnu::always_inline]] inline double drivenSample(Tape& tape, double x) noexcept
{
    // One broken sample must not poison the filter memories for good.
    if (!std::isfinite(x))
        x = 0.0;
    tape.drive += (tape.driveTarget - tape.drive) * tape.driveCoefficient;
    const double e = tape.before[1].process(tape.before[0].process(x));
    return tape.drive * e;
}

// tick's last steps: the de-emphasis of the clipped sample and the division by the drive.
[[gnu::always_inline]] inline double deemphasised(Tape& tape, double clipped, double drive) noexcept
{
    double y = clipped;
    for (auto& b : tape.after)
        y = b.process(y);
    return y / drive;
}

// The first half of the oversampled clipper: stores the driven sample and returns the two
// values the clipper takes this tick, the interpolated phase and the input 15 samples back.
[[gnu::always_inline]] inline Pair upsample(Tape& tape, double v) noexcept
{
    const PhaseTaps& taps = phaseTaps();
    const std::uint64_t i = tape.upIndex;
    // Interpolated sample halfway between the inputs 16 and 15 back. The older inputs' share is
    // taken before v is stored, so that only one product and one sum wait for v (and no load
    // waits for the store).
    const double u = dot32<1>(tape.upRing.data(), taps.older.data() + (31 - i)) + taps.all[31] * v;
    tape.upRing[i] = v;
    tape.upIndex = (i + 1) & 31;
    return Pair {2.0 * u, tape.upRing[(i - 15) & 31]};
}

// The second half: decimates the two clipped phases to one output sample.
[[gnu::always_inline]] inline double downsample(Tape& tape, Pair clipped) noexcept
{
    const PhaseTaps& taps = phaseTaps();
    const std::uint64_t j = tape.downIndex;
    // The even (interpolated) phase through the odd taps, the older samples' share first again,
    // plus the centre tap.
    const double older = dot32<2>(tape.downRing.data(), taps.older.data() + (31 - j / 2));
    tape.downRing[j] = clipped[0];
    const double y = (older + taps.all[31] * clipped[0]) + kCentreTap * tape.downRing[(j - 31) & 63];

    // The other phase is written after the output was taken.
    tape.downRing[(j + 1) & 63] = clipped[1];
    tape.downIndex = (j + 2) & 63;
    return y;
}

// One section of each stage at once, each lane in the scalar section's order of operations.
Pair processPair(velmorandi::dsp::Biquad& l, velmorandi::dsp::Biquad& r, Pair x) noexcept
{
    const Pair b0 = {l.b0, r.b0}, b1 = {l.b1, r.b1}, b2 = {l.b2, r.b2};
    const Pair a1 = {l.a1, r.a1}, a2 = {l.a2, r.a2};
    const Pair y = b0 * x + Pair {l.z1, r.z1};
    const Pair z1 = b1 * x - a1 * y + Pair {l.z2, r.z2};
    const Pair z2 = b2 * x - a2 * y;
    l.z1 = z1[0];
    r.z1 = z1[1];
    l.z2 = z2[0];
    r.z2 = z2[1];
    return y;
}

// clip applied to each of count values (count even), four at a time wherever all four lie in the
// fast form's range, else one by one through clip itself: the same bits either way.
[[gnu::always_inline]] inline void clipAll(const double* in, double* out, std::size_t count) noexcept
{
    constexpr std::uint64_t kMagnitudeBits = 0x7fffffffffffffffu;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const Quad x = load<Quad>(in + i);
        const Quad a = std::bit_cast<Quad>(std::bit_cast<pairmath::QuadBits>(x) & kMagnitudeBits);
        const auto inside = (a >= kClipIdentityBelow) & (a <= kClipFastUpTo);
        if ((inside[0] & inside[1] & inside[2] & inside[3]) != 0) {
            store(out + i, clipInRange(x, a));
        } else {
            for (std::size_t n = i; n < i + 4; ++n)
                out[n] = Tape::clip(in[n]);
        }
    }
    for (; i < count; i += 2)
        store(out + i, clipPair(load<Pair>(in + i)));
}

// Frames that one pass of the block path holds: enough independent clipper chains to keep the
// processor busy, little enough to stay in the first-level cache.
constexpr std::size_t kStretch = 32;

// A stretch of up to kStretch frames through S oversampling stages (S = 1 or 2), with the same
// results as tick on each stage frame after frame. tick's steps run in three passes over the
// stretch: the drive, pre-emphasis and interpolation frame by frame; the clipper over every value
// of the stretch at once (its chains do not depend on one another, so they run side by side
// instead of one waiting for the next); decimation, de-emphasis and the division by the drive
// frame by frame. driven[s][k] receives the driven sample of frame k (tick's lastDriven).
template <std::size_t S>
[[gnu::always_inline]] inline void runStretch(Tape* const* stage, const double* const* in, double* const* out,
                                              double* const* driven, std::size_t frames) noexcept
{
    double drive[S][kStretch];
    // Per frame the two values the clipper takes, each stage after the other, then clipped.
    alignas(32) double clipIn[S * 2 * kStretch];
    alignas(32) double clipped[S * 2 * kStretch];

    for (std::size_t k = 0; k < frames; ++k) {
        for (std::size_t s = 0; s < S; ++s) {
            Tape& tape = *stage[s];
            const double v = drivenSample(tape, in[s][k]);
            driven[s][k] = v;
            drive[s][k] = tape.drive;
            store(clipIn + 2 * (s * frames + k), upsample(tape, v));
        }
    }
    for (std::size_t s = 0; s < S; ++s)
        stage[s]->lastDriven = driven[s][frames - 1];

    clipAll(clipIn, clipped, S * 2 * frames);

    // A stage whose memories overflow starts clean and gives 0, as tick does; its later frames
    // then take tick's own path, because the passes above ran them on the memories that the reset
    // clears. The other stage goes on as before.
    bool clean[S] = {};
    for (std::size_t k = 0; k < frames; ++k) {
        for (std::size_t s = 0; s < S; ++s) {
            Tape& tape = *stage[s];
            if (clean[s]) {
                out[s][k] = tape.tick(in[s][k]);
                driven[s][k] = tape.lastDriven;
                continue;
            }
            const double y = deemphasised(tape, downsample(tape, load<Pair>(clipped + 2 * (s * frames + k))), drive[s][k]);
            if (std::isfinite(y)) {
                out[s][k] = y;
                continue;
            }
            tape.drive = drive[s][k];
            tape.reset();
            out[s][k] = 0.0;
            clean[s] = true;
        }
    }
}

void runStretchBaseline(Tape& tape, const double* in, double* out, double* driven, std::size_t frames) noexcept
{
    Tape* stage[] = {&tape};
    runStretch<1>(stage, &in, &out, &driven, frames);
}

void runPairStretchBaseline(Tape* const* stage, const double* const* in, double* const* out, double* const* driven,
                            std::size_t frames) noexcept
{
    runStretch<2>(stage, in, out, driven, frames);
}

#if ORVANTA_HAS_AVX2_BUILD
ORVANTA_AVX2_BUILD void runStretchAvx2(Tape& tape, const double* in, double* out, double* driven,
                                       std::size_t frames) noexcept
{
    Tape* stage[] = {&tape};
    runStretch<1>(stage, &in, &out, &driven, frames);
}

ORVANTA_AVX2_BUILD void runPairStretchAvx2(Tape* const* stage, const double* const* in, double* const* out,
                                           double* const* driven, std::size_t frames) noexcept
{
    runStretch<2>(stage, in, out, driven, frames);
}
#endif

bool wide() noexcept
{
    return ORVANTA_HAS_AVX2_BUILD && activeInstructionSet() == InstructionSet::Avx2;
}

} // namespace

double Tape::twice(double v) noexcept
{
    // Both clipper calls of the tick at once.
    return downsample(*this, clipPair(upsample(*this, v)));
}

double Tape::tick(double x) noexcept
{
    const double v = drivenSample(*this, x);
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

    const double y = deemphasised(*this, k, drive);
    // A finite but huge input can still overflow the filter memories; start clean
    // rather than output nothing but NaN until the next engine reset.
    if (!std::isfinite(y)) {
        reset();
        return 0.0;
    }
    return y;
}

void Tape::tickPair(Tape& left, Tape& right, double& l, double& r) noexcept
{
    if (left.mode != Mode::Oversampled || right.mode != Mode::Oversampled) {
        l = left.tick(l);
        r = right.tick(r);
        return;
    }

    // Each step is tick's, on both stages at once: the two lanes hold the same operations in the
    // same order, so the results are the same bits as two tick calls.
    const Pair x = {std::isfinite(l) ? l : 0.0, std::isfinite(r) ? r : 0.0};
    Pair drive = {left.drive, right.drive};
    drive += (Pair {left.driveTarget, right.driveTarget} - drive) * Pair {left.driveCoefficient, right.driveCoefficient};
    left.drive = drive[0];
    right.drive = drive[1];

    const Pair e = processPair(left.before[1], right.before[1], processPair(left.before[0], right.before[0], x));
    const Pair v = drive * e;
    left.lastDriven = v[0];
    right.lastDriven = v[1];

    // The two clippers' chains do not depend on each other, so their waits overlap.
    const Pair upLeft = upsample(left, v[0]);
    const Pair upRight = upsample(right, v[1]);
    const Pair clippedLeft = clipPair(upLeft);
    const Pair clippedRight = clipPair(upRight);
    Pair y = {downsample(left, clippedLeft), downsample(right, clippedRight)};

    for (std::size_t k = 0; k < left.after.size(); ++k)
        y = processPair(left.after[k], right.after[k], y);
    y /= drive;
    l = y[0];
    r = y[1];
    // As tick does: a stage whose memories overflowed starts clean.
    if (!std::isfinite(l)) {
        left.reset();
        l = 0.0;
    }
    if (!std::isfinite(r)) {
        right.reset();
        r = 0.0;
    }
}

void Tape::run(const double* in, double* out, double* driven, std::size_t frames) noexcept
{
    if (mode != Mode::Oversampled) {
        for (std::size_t k = 0; k < frames; ++k) {
            out[k] = tick(in[k]);
            driven[k] = lastDriven;
        }
        return;
    }
    const bool useWide = wide();
    for (std::size_t at = 0; at < frames; at += kStretch) {
        const std::size_t n = std::min(kStretch, frames - at);
#if ORVANTA_HAS_AVX2_BUILD
        if (useWide) {
            runStretchAvx2(*this, in + at, out + at, driven + at, n);
            continue;
        }
#endif
        runStretchBaseline(*this, in + at, out + at, driven + at, n);
    }
}

void Tape::runPair(Tape& left, Tape& right, const double* inL, const double* inR, double* outL, double* outR,
                   double* drivenL, double* drivenR, std::size_t frames) noexcept
{
    if (left.mode != Mode::Oversampled || right.mode != Mode::Oversampled) {
        left.run(inL, outL, drivenL, frames);
        right.run(inR, outR, drivenR, frames);
        return;
    }
    Tape* const stage[] = {&left, &right};
    const bool useWide = wide();
    for (std::size_t at = 0; at < frames; at += kStretch) {
        const std::size_t n = std::min(kStretch, frames - at);
        const double* const in[] = {inL + at, inR + at};
        double* const out[] = {outL + at, outR + at};
        double* const driven[] = {drivenL + at, drivenR + at};
#if ORVANTA_HAS_AVX2_BUILD
        if (useWide) {
            runPairStretchAvx2(stage, in, out, driven, n);
            continue;
        }
#endif
        runPairStretchBaseline(stage, in, out, driven, n);
    }
}

} // namespace orvantadelay::dsp
