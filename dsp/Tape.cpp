#include "Tape.h"

#include "InstructionSet.h"
#include "PairMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// The taps of one phase of the half-band filter, e[m] = tap[2m] (m = 0..31). The filter is
// symmetric, e[m] = e[31 - m] to the bit (its window and its sinc are even, and so are the
// operations that build them), so the sums below take the sixteen pairs of values that share a
// tap. Each tap is also spread over the four lanes of a Quad for the block path's products.
struct PhaseTaps {
    std::array<double, 16> e;
    alignas(32) std::array<double, 4 * 16> spread;
};

const PhaseTaps& phaseTaps()
{
    static const PhaseTaps taps = [] {
        const std::array<double, 63>& h = Tape::halfband();
        PhaseTaps t {};
        for (std::size_t m = 0; m < t.e.size(); ++m) {
            t.e[m] = h[2 * m];
            for (std::size_t lane = 0; lane < 4; ++lane)
                t.spread[4 * m + lane] = h[2 * m];
        }
        return t;
    }();
    return taps;
}

// One phase of the half-band filter: the sum over m = 0..31 of e[m] x (the value m samples back),
// taken as the sum over m = 0..15 of e[m] x (value m back + value 31 - m back), in four partial
// sums, s[g] taking the terms with m mod 4 = g from the newest on, so that the additions do not
// wait on one another; the four meet as (s0 + s1) + (s2 + s3). Every path (tick, two stages side
// by side, a block of frames) adds in this order, whatever it holds in the lanes of V: a scalar,
// two stages, or four consecutive frames, whose values `back(m)` returns.
template <class V, class Back>
[[gnu::always_inline]] inline V halfbandSum(Back back) noexcept
{
    const PhaseTaps& taps = phaseTaps();
    V s[4] = {};
    for (std::size_t m = 0; m < 16; m += 4) {
        for (std::size_t g = 0; g < 4; ++g) {
            const V pair = back(m + g) + back(31 - m - g);
            if constexpr (std::is_same_v<V, Quad>)
                s[g] += load<Quad>(taps.spread.data() + 4 * (m + g)) * pair;
            else
                s[g] += taps.e[m + g] * pair;
        }
    }
    return (s[0] + s[1]) + (s[2] + s[3]);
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

// tick's first steps: the drive glide, the pre-emphasis and the driven sample. The block path
// passes copies of the stage's fields, which stay in registers through its loop.
[[gnu::always_inline]] inline double drivenSample(std::array<velmorandi::dsp::Biquad, 2>& before, double& drive,
                                                  double driveTarget, double driveCoefficient, double x) noexcept
{
    // One broken sample must not poison the filter memories for good.
    if (!std::isfinite(x))
        x = 0.0;
    drive += (driveTarget - drive) * driveCoefficient;
    const double e = before[1].process(before[0].process(x));
    return drive * e;
}

// tick's last steps: the de-emphasis of the clipped sample and the division by the drive.
[[gnu::always_inline]] inline double deemphasised(std::array<velmorandi::dsp::Biquad, 5>& after, double clipped,
                                                  double drive) noexcept
{
    double y = clipped;
    for (auto& b : after)
        y = b.process(y);
    return y / drive;
}

// The first half of the oversampled clipper: stores the driven sample and returns the two
// values the clipper takes this tick, the interpolated phase (the halfway point between the inputs
// 16 and 15 back) and the input 15 samples back.
[[gnu::always_inline]] inline Pair upsample(Tape& tape, double v) noexcept
{
    const std::uint64_t i = tape.upIndex;
    tape.upRing[i] = v;
    const double u = halfbandSum<double>([&](std::size_t m) { return tape.upRing[(i - m) & 31]; });
    tape.upIndex = (i + 1) & 31;
    return Pair {2.0 * u, tape.upRing[(i - 15) & 31]};
}

// The second half: decimates the two clipped phases to one output sample.
[[gnu::always_inline]] inline double downsample(Tape& tape, Pair clipped) noexcept
{
    const std::uint64_t j = tape.downIndex;
    tape.downRing[j] = clipped[0];
    // The interpolated phase through the even taps, plus the centre tap on the other phase.
    const double sum = halfbandSum<double>([&](std::size_t m) { return tape.downRing[(j - 2 * m) & 63]; });
    const double y = sum + kCentreTap * tape.downRing[(j - 31) & 63];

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

// clip applied to each of count values (in and out may not overlap). The formula,
//   clip(x) = x / (1 + (|x| / 0.41)^3.1)^(1/3.1) = x exp(-log(1 + exp(3.1 (log |x| - log 0.41))) / 3.1),
// runs as clipInRange does, in four passes over the values, four values at a time: each pass's
// chain is short, so that many of them are in flight at once instead of each value waiting for
// the four steps of the one before. Every value gets the bits that clip gives it: where |x| is
// below the fast form's range the result is x itself, and beyond it (or for a non-finite x) clip
// answers one by one; such values take a harmless stand-in through the passes (tiny ones would
// cost the processor's slow path for tiny numbers where flush-to-zero is off).
[[gnu::always_inline]] inline void clipAll(const double* in, double* out, std::size_t count) noexcept
{
    constexpr std::uint64_t kMagnitudeBits = 0x7fffffffffffffffu;
    const auto magnitude = [](Quad x) { return std::bit_cast<Quad>(std::bit_cast<pairmath::QuadBits>(x) & kMagnitudeBits); };
    const Quad one = {1.0, 1.0, 1.0, 1.0};
    const std::size_t quads = count / 4 * 4;

    // Near silence every value is below the range: clip is then a copy.
    bool anyAbove = false;
    for (std::size_t i = 0; i < quads; i += 4) {
        const auto above = magnitude(load<Quad>(in + i)) >= kClipIdentityBelow;
        anyAbove = anyAbove || (above[0] | above[1] | above[2] | above[3]) != 0;
    }
    if (!anyAbove) {
        std::memcpy(out, in, quads * sizeof(double));
    } else {
        for (std::size_t i = 0; i < quads; i += 4) {
            const Quad a = magnitude(load<Quad>(in + i));
            const Quad usable = (a >= kClipIdentityBelow) & (a <= kClipFastUpTo) ? a : one;
            store(out + i, kClipPower * pairmath::logPlus(usable, kMinusLogLimit));
        }
        for (std::size_t i = 0; i < quads; i += 4)
            store(out + i, 1.0 + pairmath::exp(load<Quad>(out + i)));
        for (std::size_t i = 0; i < quads; i += 4)
            store(out + i, -kClipRoot * pairmath::log(load<Quad>(out + i)));
        for (std::size_t i = 0; i < quads; i += 4) {
            const Quad x = load<Quad>(in + i);
            const Quad a = magnitude(x);
            const auto identity = a < kClipIdentityBelow;
            const Quad y = (identity ? one : x) * pairmath::exp(load<Quad>(out + i));
            store(out + i, identity ? x : y);
            const auto beyond = !(a <= kClipFastUpTo);
            if ((beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0) {
                for (std::size_t n = i; n < i + 4; ++n)
                    out[n] = Tape::clip(in[n]);
            }
        }
    }
    for (std::size_t i = quads; i < count; ++i)
        out[i] = Tape::clip(in[i]);
}

// Frames that one pass of the block path holds: enough independent clipper chains to keep the
// processor busy, little enough to stay in the first-level cache.
constexpr std::size_t kStretch = 32;

// One phase of the half-band filter for each frame of a stretch: out[k] = the sum whose newest
// value is history[k] (history holds the 31 older values in front). Four frames at a time in the
// lanes of a Quad, the rest one by one: the same bits either way.
[[gnu::always_inline]] inline void halfbandSums(const double* history, double* out, std::size_t frames) noexcept
{
    std::size_t k = 0;
    for (; k + 4 <= frames; k += 4)
        store(out + k, halfbandSum<Quad>([&](std::size_t m) { return load<Quad>(history + k - m); }));
    for (; k < frames; ++k)
        out[k] = halfbandSum<double>([&](std::size_t m) { return history[k - m]; });
}

// What one stage of the block path holds for a stretch: its oversampler's histories laid out in
// time order (the rings unrolled, oldest first, then the stretch), and the per-frame values.
struct StretchState {
    static constexpr std::size_t kHistory = 32;
    double drive[kStretch];            // the drive of each frame, for the division at its end
    double inputs[kHistory + kStretch];  // driven samples: upRing unrolled, then the stretch's
    double phase[kHistory + kStretch];   // clipped interpolated phase: downRing's even slots, then new
    double other[kHistory + kStretch];   // clipped other phase: downRing's odd slots, then new
    double interpolated[kStretch];     // 2u, the interpolated phase before the clipper
    double decimated[kStretch];        // the oversampler's output

    void unroll(const Tape& tape) noexcept
    {
        for (std::size_t n = 0; n < kHistory; ++n) {
            inputs[n] = tape.upRing[(tape.upIndex + n) & 31];
            phase[n] = tape.downRing[(tape.downIndex + 2 * n) & 63];
            other[n] = tape.downRing[(tape.downIndex + 2 * n + 1) & 63];
        }
    }

    // Back into the rings after `frames` frames, as tick would have left them.
    void roll(Tape& tape, std::size_t frames) noexcept
    {
        tape.upIndex = (tape.upIndex + frames) & 31;
        tape.downIndex = (tape.downIndex + 2 * frames) & 63;
        for (std::size_t n = 0; n < kHistory; ++n) {
            tape.upRing[(tape.upIndex + n) & 31] = inputs[frames + n];
            tape.downRing[(tape.downIndex + 2 * n) & 63] = phase[frames + n];
            tape.downRing[(tape.downIndex + 2 * n + 1) & 63] = other[frames + n];
        }
    }
};

// The block path holds one value of each of its S stages (S = 1 or 2) in the lanes of L.
template <std::size_t S>
using StageLanes = std::conditional_t<S == 1, double, Pair>;

template <class L>
[[gnu::always_inline]] inline double lane(L v, std::size_t s) noexcept
{
    if constexpr (std::is_same_v<L, double>)
        return v;
    else
        return v[s];
}

// get(stage) of every stage, one stage a lane.
template <class L, class Get>
[[gnu::always_inline]] inline L gather(Tape* const* stage, Get get) noexcept
{
    if constexpr (std::is_same_v<L, double>)
        return get(*stage[0]);
    else
        return L {get(*stage[0]), get(*stage[1])};
}

// One filter section of every stage, one stage a lane, held in registers through a loop.
template <class L>
struct SectionLanes {
    L b0, b1, b2, a1, a2, z1, z2;

    // Biquad::process, lane by lane.
    L process(L x) noexcept
    {
        const L y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

template <class L, std::size_t N>
[[gnu::always_inline]] inline void gatherSections(Tape* const* stage, std::array<velmorandi::dsp::Biquad, N> Tape::*curve,
                                                  SectionLanes<L> (&sections)[N]) noexcept
{
    for (std::size_t n = 0; n < N; ++n) {
        const auto field = [&](double velmorandi::dsp::Biquad::*f) {
            return gather<L>(stage, [&](const Tape& t) { return (t.*curve)[n].*f; });
        };
        using velmorandi::dsp::Biquad;
        sections[n] = {field(&Biquad::b0), field(&Biquad::b1), field(&Biquad::b2), field(&Biquad::a1),
                       field(&Biquad::a2), field(&Biquad::z1), field(&Biquad::z2)};
    }
}

template <class L, std::size_t N, std::size_t S>
[[gnu::always_inline]] inline void scatterStates(Tape* const* stage, std::array<velmorandi::dsp::Biquad, N> Tape::*curve,
                                                 const SectionLanes<L> (&sections)[N]) noexcept
{
    for (std::size_t s = 0; s < S; ++s) {
        for (std::size_t n = 0; n < N; ++n) {
            (stage[s]->*curve)[n].z1 = lane(sections[n].z1, s);
            (stage[s]->*curve)[n].z2 = lane(sections[n].z2, s);
        }
    }
}

// A stretch of up to kStretch frames through S oversampling stages (S = 1 or 2), with the same
// results as tick on each stage frame after frame. tick's steps run in passes over the stretch, so
// that the work of one frame never waits on the frame before unless a filter's memory requires it:
// the drive and the pre-emphasis frame by frame; the interpolating half-band sums four frames at
// once; the clipper over every value of the stretch; the decimating sums four frames at once; the
// de-emphasis and the division by the drive frame by frame. Each stage's arithmetic is tick's,
// whether it runs in a lane of its own or beside the other stage. driven[s][k] receives the driven
// sample of frame k (tick's lastDriven).
template <std::size_t S>
[[gnu::always_inline]] inline void runStretch(Tape* const* stage, const double* const* in, double* const* out,
                                              double* const* driven, std::size_t frames) noexcept
{
    using L = StageLanes<S>;
    constexpr std::size_t H = StretchState::kHistory;
    StretchState state[S];
    for (std::size_t s = 0; s < S; ++s)
        state[s].unroll(*stage[s]);

    {
        SectionLanes<L> before[2];
        gatherSections<L>(stage, &Tape::before, before);
        L drive = gather<L>(stage, [](const Tape& t) { return t.drive; });
        const L target = gather<L>(stage, [](const Tape& t) { return t.driveTarget; });
        const L coefficient = gather<L>(stage, [](const Tape& t) { return t.driveCoefficient; });
        for (std::size_t k = 0; k < frames; ++k) {
            // drivenSample, lane by lane.
            L x;
            for (std::size_t s = 0; s < S; ++s) {
                const double input = in[s][k];
                if constexpr (S == 1)
                    x = std::isfinite(input) ? input : 0.0;
                else
                    x[s] = std::isfinite(input) ? input : 0.0;
            }
            drive += (target - drive) * coefficient;
            const L v = drive * before[1].process(before[0].process(x));
            for (std::size_t s = 0; s < S; ++s) {
                state[s].inputs[H + k] = lane(v, s);
                state[s].drive[k] = lane(drive, s);
                driven[s][k] = lane(v, s);
            }
        }
        scatterStates<L, 2, S>(stage, &Tape::before, before);
        for (std::size_t s = 0; s < S; ++s) {
            stage[s]->drive = lane(drive, s);
            stage[s]->lastDriven = state[s].inputs[H + frames - 1];
        }
    }

    for (std::size_t s = 0; s < S; ++s) {
        StretchState& st = state[s];
        halfbandSums(st.inputs + H, st.interpolated, frames);
        for (std::size_t k = 0; k < frames; ++k)
            st.interpolated[k] *= 2.0;
        clipAll(st.interpolated, st.phase + H, frames);
        clipAll(st.inputs + H - 15, st.other + H, frames); // the input 15 samples back
        halfbandSums(st.phase + H, st.decimated, frames);
        for (std::size_t k = 0; k < frames; ++k)
            st.decimated[k] += kCentreTap * st.other[H - 16 + k];
    }

    // deemphasised, lane by lane, until a stage's memories overflow.
    std::size_t k = 0;
    L y {};
    {
        SectionLanes<L> after[5];
        gatherSections<L>(stage, &Tape::after, after);
        for (; k < frames; ++k) {
            L x, drive;
            for (std::size_t s = 0; s < S; ++s) {
                if constexpr (S == 1) {
                    x = state[s].decimated[k];
                    drive = state[s].drive[k];
                } else {
                    x[s] = state[s].decimated[k];
                    drive[s] = state[s].drive[k];
                }
            }
            for (auto& section : after)
                x = section.process(x);
            y = x / drive;
            bool finite = true;
            for (std::size_t s = 0; s < S; ++s)
                finite = finite && std::isfinite(lane(y, s));
            if (!finite)
                break;
            for (std::size_t s = 0; s < S; ++s)
                out[s][k] = lane(y, s);
        }
        scatterStates<L, 5, S>(stage, &Tape::after, after);
    }

    // Rare: at frame k a stage's memories overflowed. That stage starts clean and gives 0, as tick
    // does; its later frames then take tick's own path, because the passes above ran them on the
    // memories that the reset clears. The other stage goes on frame by frame.
    bool clean[S] = {};
    for (std::size_t s = 0; k < frames && s < S; ++s) {
        Tape& tape = *stage[s];
        for (std::size_t n = k; n < frames; ++n) {
            double value;
            if (clean[s]) {
                value = tape.tick(in[s][n]);
                driven[s][n] = tape.lastDriven;
            } else {
                value = n == k ? lane(y, s) : deemphasised(tape.after, state[s].decimated[n], state[s].drive[n]);
                if (!std::isfinite(value)) {
                    tape.drive = state[s].drive[n];
                    tape.reset();
                    value = 0.0;
                    clean[s] = true;
                }
            }
            out[s][n] = value;
        }
    }
    for (std::size_t s = 0; s < S; ++s) {
        if (!clean[s])
            state[s].roll(*stage[s], frames);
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
    const double v = drivenSample(before, drive, driveTarget, driveCoefficient, x);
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

    const double y = deemphasised(after, k, drive);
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
