#include "TapeDelay.h"

#include "Cookbook.h"
#include "InstructionSet.h"
#include "PairMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The lane helpers are always inlined: a 32-byte vector never crosses a call between the baseline
// and the AVX2 build, whose calling conventions for it differ.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orvantadelay::dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kLn10 = 2.302585092994046;

double usableRate(double rate)
{
    return (rate > 0.0 && std::isfinite(rate)) ? rate : 48000.0;
}

// A line holds floats: a finite double beyond float range would be stored as infinity.
bool storable(double v)
{
    return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

double magnitude(double v)
{
    return std::isfinite(v) ? std::fabs(v) : 0.0;
}

void setCoefficients(velmorandi::dsp::Biquad& bq, double b0, double b1, double b2, double a1, double a2)
{
    bq.b0 = b0;
    bq.b1 = b1;
    bq.b2 = b2;
    bq.a1 = a1;
    bq.a2 = a2;
}

// A wobble phase moves on by its increment and stays below 2 pi.
void advancePhase(double& phase, double increment)
{
    phase += increment;
    if (phase > kTwoPi)
        phase -= kTwoPi;
}

// The wobble of one frame: the read offset m (samples) and the level factor a; without wobble
// the read is not modulated and the level factor is exactly 1.
void modulation(double flutterPhase, double tremoloPhase, double wobble, double flutterDepth, double& m, double& a)
{
    m = 0.0;
    a = 1.0;
    if (wobble != 0.0) {
        // Both sines in one go.
        const pairmath::Pair sines = pairmath::sines(flutterPhase, tremoloPhase);
        m = sines[0] * flutterDepth * wobble;
        // 10^(swing / 20), through exp: the same value to the last bit or so, at a fraction of pow's cost.
        a = pairmath::exponential(sines[1] * wobble * 0.52 / 20.0 * kLn10);
    }
}

double follow(double envelope, double x, double attack, double release)
{
    return x > envelope ? envelope + (x - envelope) * attack : envelope * release;
}

void setLineDelay(TapeDelay::Line& line, double time, double rate, std::uint64_t latency, bool jump)
{
    const double minimum = std::max(0.001 * rate, static_cast<double>(latency + 4));
    const double maximum = std::min(static_cast<double>(line.buffer.size()) - 4.0, 6.0 * rate);
    const double d = time * rate;
    // A non-finite time would become a non-finite read position.
    const double target = (!std::isfinite(d) || d < minimum) ? minimum : std::min(d, maximum);
    if (target != line.delayTarget || std::isnan(line.delayTarget)) {
        line.delayTarget = target;
        line.glide = 1.0 - std::exp(-1.0 / target);
    }
    if (jump)
        line.delay = line.delayTarget;
}

} // namespace

void TapeDelay::Line::designCuts(double lowCut, double highCut, Slope slope, double bandwidth, double rate)
{
    // An infinite bandwidth means no tape low-pass at all (and would give NaN coefficients).
    bandwidthOn = bandwidth > 0.0 && std::isfinite(bandwidth);
    if (bandwidthOn) {
        const double fr = std::min(0.2 * rate, 8000.0);
        const double K = bandwidth * std::tan(kPi * fr / rate) / fr;
        setCoefficients(bandwidthFilter, K / (1.0 + K), K / (1.0 + K), 0.0, (K - 1.0) / (K + 1.0), 0.0);
    }

    highPassOn = lowCut > 20.0;
    if (highPassOn) {
        const double w = 2.0 * kPi * std::min(lowCut, 0.49 * rate) / rate;
        velmorandi::dsp::designHighPass(highPass, w, std::sin(w) / kSqrt2);
    }

    lowPassSections = 0;
    // Written so that a NaN high cut counts as off.
    if (!(highCut > 0.0 && highCut < 19900.0))
        return;
    const double fc = std::min(highCut, 0.49 * rate);
    const double w = 2.0 * kPi * fc / rate;
    switch (slope) {
    case Slope::Slope6dB: {
        const double t = std::tan(kPi * fc / rate);
        setCoefficients(lowPass1, t / (1.0 + t), t / (1.0 + t), 0.0, (t - 1.0) / (t + 1.0), 0.0);
        lowPassSections = 1;
        break;
    }
    case Slope::Slope12dB:
        velmorandi::dsp::designLowPass(lowPass1, w, std::sin(w) / kSqrt2);
        lowPassSections = 1;
        break;
    default: // fourth-order Butterworth pair
        velmorandi::dsp::designLowPass(lowPass1, w, std::sin(w) / 1.082392200292394);
        velmorandi::dsp::designLowPass(lowPass2, w, std::sin(w) / 2.613125929752753);
        lowPassSections = 2;
        break;
    }
}

[[gnu::always_inline]] inline double TapeDelay::Line::cut(double x) noexcept
{
    double y = x;
    if (highPassOn)
        y = highPass.process(y);
    if (lowPassSections >= 1)
        y = lowPass1.process(y);
    if (lowPassSections == 2)
        y = lowPass2.process(y);
    if (bandwidthOn)
        y = bandwidthFilter.process(y);
    return y;
}

[[gnu::always_inline]] inline double TapeDelay::Line::readAt(double back, std::uint64_t writeIndex,
                                                              std::uint64_t filled) const noexcept
{
    const double p = static_cast<double>(writeIndex) - back;
    // floor(p) through the truncating conversion (without SSE4.1 std::floor is a long sequence);
    // p lies well inside the integer range.
    auto i = static_cast<std::int64_t>(p);
    if (static_cast<double>(i) > p)
        --i;
    const double t = p - static_cast<double>(i);

    const auto size = static_cast<std::int64_t>(buffer.size());
    const auto w = static_cast<std::int64_t>(writeIndex);
    const auto written = static_cast<std::int64_t>(filled);
    float x[4];
    // Distances back from the write position run from w - (i + 2) to w - (i - 1).
    if (w - (i + 2) >= 1 && w - (i - 1) <= written) {
        std::int64_t first = i - 1;
        if (first < 0)
            first += size;
        if (first + 3 < size) {
            const float* s = buffer.data() + first;
            x[0] = s[0];
            x[1] = s[1];
            x[2] = s[2];
            x[3] = s[3];
        } else {
            for (std::int64_t n = 0; n < 4; ++n)
                x[n] = buffer[static_cast<std::size_t>((first + n) % size)];
        }
    } else {
        // Positions not written since the last clear read as silence.
        for (std::int64_t n = 0; n < 4; ++n) {
            const std::int64_t k = i - 1 + n;
            const std::int64_t back = w - k;
            x[n] = (back >= 1 && back <= written) ? buffer[static_cast<std::size_t>(((k % size) + size) % size)] : 0.0f;
        }
    }

    const double xm1 = x[0];
    const double x0 = x[1];
    const double x1 = x[2];
    const double x2 = x[3];
    const double c0 = x0;
    const double c1 = 0.5 * (x1 - xm1);
    const double c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
    const double c3 = 0.5 * (x2 - xm1) + 1.5 * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

double TapeDelay::Line::readBack(double back) const noexcept
{
    return readAt(back, writeIndex, filled);
}

double TapeDelay::Line::read(double m) noexcept
{
    delay += (delayTarget - delay) * glide;
    return readBack(delay + m);
}

void TapeDelay::Line::write(double v) noexcept
{
    buffer[writeIndex] = storable(v) ? static_cast<float>(v) : 0.0f;
    const std::uint64_t size = buffer.size();
    writeIndex = (writeIndex + 1 == size) ? 0 : writeIndex + 1;
    if (filled < size)
        ++filled;
}

void TapeDelay::Line::addBehind(double v, std::uint64_t latency) noexcept
{
    if (!std::isfinite(v))
        return;
    const std::uint64_t size = buffer.size();
    // (writeIndex + size - (latency + 1) % size) % size, without the two divisions when the
    // distance is shorter than the line (always, in practice).
    const std::uint64_t back = latency + 1;
    std::uint64_t position;
    if (back <= size)
        position = writeIndex >= back ? writeIndex - back : writeIndex + (size - back);
    else
        position = (writeIndex + size - back % size) % size;
    const double sum = static_cast<double>(buffer[position]) + v;
    if (storable(sum))
        buffer[position] = static_cast<float>(sum);
}

void TapeDelay::prepare(double rate)
{
    const double r = usableRate(rate);
    sampleRate = r;

    const auto n = static_cast<std::uint64_t>(std::ceil(std::max(r, 192000.0) * 6.05)) + 8;
    if (n <= capacity) {
        std::fill(left.buffer.begin(), left.buffer.end(), 0.0f);
        std::fill(right.buffer.begin(), right.buffer.end(), 0.0f);
    } else {
        // Both lines are allocated before either is replaced, so a failure leaves the old ones.
        std::vector<float> newLeft(n, 0.0f);
        std::vector<float> newRight(n, 0.0f);
        left.buffer.swap(newLeft);
        right.buffer.swap(newRight);
        capacity = n;
    }

    smoothing = 1.0 - std::exp(-1.0 / (0.02 * r));
    flutterIncrement = 119.38052083641213 / r;  // 2 pi x 19 Hz
    tremoloIncrement = 118.62653859955059 / r;  // 2 pi x 18.88 Hz
    // A 19 Hz sine swing of this many samples shifts the pitch by at most 1.1 cents.
    flutterDepth = 0.0006355868152678745 * r / 119.38052083641213;
    envelopeAttack = 1.0 - std::exp(-1.0 / (0.002 * r));
    outputRelease = std::exp(-1.0 / (0.15 * r));
    inputRelease = std::exp(-1.0 / (3.0 * r));
    designedLowCut = designedHighCut = designedBandwidth = -1.0;
    reset();
}

void TapeDelay::reset() noexcept
{
    for (Line* line : {&left, &right}) {
        line->filled = 0;
        line->highPass.clear();
        line->lowPass1.clear();
        line->lowPass2.clear();
        line->bandwidthFilter.clear();
    }
    inputEnvelope = 0.0;
    outputEnvelope = 0.0;
    flutterPhase = 0.0;
    tremoloPhase = 0.0;
    firstSet = true;
}

void TapeDelay::set(const Settings& s) noexcept
{
    pingPong = s.pingPong;
    feedbackTarget = std::clamp(finiteOr(s.feedback, 0.0), 0.0, 0.95);
    character = s.character;
    plain = character.gainPower == 1.0 && character.envelopeDepth == 0.0;
    envelopeExponent = feedbackTarget > 1e-6 ? -20.0 * character.envelopeDepth * std::log10(feedbackTarget) / 10.0 : 0.0;
    wobbleTarget = std::clamp(finiteOr(s.wobble, 0.0), 0.0, 2.0);
    if (firstSet)
        wobble = wobbleTarget;

    setLineDelay(left, s.timeLeft, sampleRate, latencyCompensation, firstSet);
    setLineDelay(right, s.timeRight, sampleRate, latencyCompensation, firstSet);

    if (!(s.lowCut == designedLowCut && s.highCut == designedHighCut && s.slope == designedSlope
          && s.bandwidth == designedBandwidth)) {
        designedLowCut = s.lowCut;
        designedHighCut = s.highCut;
        designedSlope = s.slope;
        designedBandwidth = s.bandwidth;
        left.designCuts(s.lowCut, s.highCut, s.slope, s.bandwidth, sampleRate);
        right.designCuts(s.lowCut, s.highCut, s.slope, s.bandwidth, sampleRate);
    }

    if (firstSet)
        feedback = feedbackTarget;
    firstSet = false;
}

[[gnu::always_inline]] inline TapeDelay::GainTerms TapeDelay::gainTerms(double inL, double inR, double oL,
                                                                         double oR) noexcept
{
    if (plain)
        return {feedback, -1.0};

    // A non-finite input must not pin the input envelope at infinity (that would stop the feedback).
    inputEnvelope = follow(inputEnvelope, std::max(magnitude(inL), magnitude(inR)), envelopeAttack, inputRelease);
    outputEnvelope = follow(outputEnvelope, std::max(std::fabs(oL), std::fabs(oR)), envelopeAttack, outputRelease);

    double g = 0.0;
    if (feedback > 1e-9) {
        // The glide settles, so the power is mostly the same from sample to sample.
        if (feedback != poweredFrom || character.gainPower != poweredWith) {
            poweredFrom = feedback;
            poweredWith = character.gainPower;
            poweredFeedback = std::pow(feedback, character.gainPower);
        }
        g = poweredFeedback;
    }
    if (inputEnvelope > 1e-9) {
        if (outputEnvelope < inputEnvelope)
            return {g, outputEnvelope / inputEnvelope};
        g = g * inputEnvelope / outputEnvelope;
    }
    return {g, -1.0};
}

double TapeDelay::feedbackGain(double inL, double inR, double oL, double oR) noexcept
{
    const GainTerms terms = gainTerms(inL, inR, oL, oR);
    return terms.ratio < 0.0 ? terms.scale : terms.scale * pairmath::power(terms.ratio, envelopeExponent);
}

void TapeDelay::tick(double inL, double inR, double& outL, double& outR) noexcept
{
    feedback += (feedbackTarget - feedback) * smoothing;
    wobble += (wobbleTarget - wobble) * smoothing;
    double m, a;
    modulation(flutterPhase, tremoloPhase, wobble, flutterDepth, m, a);
    advancePhase(flutterPhase, flutterIncrement);
    advancePhase(tremoloPhase, tremoloIncrement);
    left.delay += (left.delayTarget - left.delay) * left.glide;
    right.delay += (right.delayTarget - right.delay) * right.glide;
    tickModulated(inL, inR, m, a, outL, outR);
}

[[gnu::always_inline]] inline void TapeDelay::tickModulated(double inL, double inR, double m, double a, double& outL,
                                                            double& outR) noexcept
{
    readModulated(m, a, left.writeIndex, left.filled, right.writeIndex, right.filled, outL, outR);
    writeFrame(inL, inR, outL, outR, feedbackGain(inL, inR, outL, outR));
}

// The echoes of one frame: both lines read at their delay plus m and filtered, the level factor a
// applied (in ping-pong the right line's echo is neither filtered nor level-modulated).
[[gnu::always_inline]] inline void TapeDelay::readModulated(double m, double a, std::uint64_t writeLeft,
                                                            std::uint64_t filledLeft, std::uint64_t writeRight,
                                                            std::uint64_t filledRight, double& oL,
                                                            double& oR) noexcept
{
    oL = left.cut(left.readAt(left.delay + m, writeLeft, filledLeft) * a);
    oR = right.readAt(right.delay + m, writeRight, filledRight);
    if (pingPong != 1)
        oR = right.cut(oR * a);
}

// What one frame writes: the echoes back into the lines with the feedback gain g, and the input
// latencyCompensation samples behind.
[[gnu::always_inline]] inline void TapeDelay::writeFrame(double inL, double inR, double oL, double oR, double g) noexcept
{
    if (pingPong != 1) {
        left.write(g * oL);
        left.addBehind(inL, latencyCompensation);
        right.write(g * oR);
        right.addBehind(inR, latencyCompensation);
    } else {
        left.write(g * g * oR);
        left.addBehind((inL + inR) / 2.0, latencyCompensation);
        right.write(oL);
    }
}

// The block path. A stretch of frames runs tick's steps in passes: first those that depend on
// nothing of the signal (the glides of feedback, wobble and both delays, the wobble phases, their
// sines and the level swing), the sines and the swing four frames at a time; then frame by frame
// the reads, the filters and the envelopes; then the powers of the feedback law, four frames at a
// time; last, frame by frame, the writes. The writes may wait because a stretch only holds frames
// whose reads cannot reach what the stretch writes (the shortest delay bounds its length). Same
// operations on the same values as tick, so the same bits.
struct TapeDelay::Stretch {
    static constexpr std::size_t kFrames = 32;

    // How many of the next frames (at most `frames`) form a stretch. Frame k reads no closer than
    // delay + m - 2 samples behind its write position; the stretch's oldest write (frame 0's input,
    // added latencyCompensation samples behind frame 0's write position) lies
    // latencyCompensation + k samples behind it. So frame k may read before the stretch writes
    // while delay + m > k + latencyCompensation + 2: bounded here from the glides' end points and
    // the widest swing, with a sample to spare. The farthest reads must not wrap around onto the
    // stretch's writes either.
    static std::size_t safeFrames(const TapeDelay& d, std::size_t frames) noexcept
    {
        const double swing = d.flutterDepth * std::max(d.wobble, d.wobbleTarget);
        const double nearest = std::min({d.left.delay, d.left.delayTarget, d.right.delay, d.right.delayTarget});
        const double farthest = std::max({d.left.delay, d.left.delayTarget, d.right.delay, d.right.delayTarget});
        const double reach = nearest - swing - static_cast<double>(d.latencyCompensation) - 3.0;
        const double size = static_cast<double>(std::min(d.left.buffer.size(), d.right.buffer.size()));
        if (!(reach >= 2.0 && farthest + swing + 3.0 + static_cast<double>(frames) < size))
            return 1;
        return std::min(frames, static_cast<std::size_t>(std::min(reach, static_cast<double>(kFrames))));
    }

    static std::size_t runBaseline(TapeDelay& d, const double* inL, const double* inR, double* outL, double* outR,
                                   std::size_t frames) noexcept;
#if ORVANTA_HAS_AVX2_BUILD
    ORVANTA_AVX2_BUILD static std::size_t runAvx2(TapeDelay& d, const double* inL, const double* inR, double* outL,
                                                  double* outR, std::size_t frames) noexcept;
#endif

    // Runs a stretch of the next frames (at most kFrames) and returns how many it ran.
    [[gnu::always_inline]] static inline std::size_t run(TapeDelay& d, const double* inL, const double* inR,
                                                         double* outL, double* outR, std::size_t frames) noexcept
    {
        using pairmath::Quad;
        frames = safeFrames(d, frames);
        double feedback[kFrames], wobble[kFrames], flutter[kFrames], tremolo[kFrames];
        double delayL[kFrames], delayR[kFrames];
        alignas(32) double m[kFrames];
        alignas(32) double a[kFrames];
        alignas(32) double scale[kFrames];
        alignas(32) double ratio[kFrames];

        for (std::size_t k = 0; k < frames; ++k) {
            d.feedback += (d.feedbackTarget - d.feedback) * d.smoothing;
            d.wobble += (d.wobbleTarget - d.wobble) * d.smoothing;
            feedback[k] = d.feedback;
            wobble[k] = d.wobble;
            flutter[k] = d.flutterPhase;
            tremolo[k] = d.tremoloPhase;
            advancePhase(d.flutterPhase, d.flutterIncrement);
            advancePhase(d.tremoloPhase, d.tremoloIncrement);
            d.left.delay += (d.left.delayTarget - d.left.delay) * d.left.glide;
            d.right.delay += (d.right.delayTarget - d.right.delay) * d.right.glide;
            delayL[k] = d.left.delay;
            delayR[k] = d.right.delay;
        }

        std::size_t k = 0;
        for (; k + 4 <= frames; k += 4) {
            const Quad f = pairmath::load<Quad>(flutter + k), t = pairmath::load<Quad>(tremolo + k);
            const Quad w = pairmath::load<Quad>(wobble + k);
            const auto inRange = (f <= pairmath::kSinLimit) & (f >= -pairmath::kSinLimit)
                & (t <= pairmath::kSinLimit) & (t >= -pairmath::kSinLimit);
            if ((inRange[0] & inRange[1] & inRange[2] & inRange[3]) == 0) {
                for (std::size_t n = k; n < k + 4; ++n)
                    modulation(flutter[n], tremolo[n], wobble[n], d.flutterDepth, m[n], a[n]);
                continue;
            }
            // modulation, four frames at once.
            const Quad swing = pairmath::sin(t) * w * 0.52 / 20.0 * kLn10;
            Quad level = pairmath::exp(swing);
            const auto inside = (swing <= 708.0) & (swing >= -708.0);
            if ((inside[0] & inside[1] & inside[2] & inside[3]) == 0) {
                for (std::size_t lane = 0; lane < 4; ++lane)
                    level[lane] = pairmath::exponential(swing[lane]);
            }
            const auto still = w == 0.0;
            pairmath::store(m + k, still ? Quad {} : pairmath::sin(f) * d.flutterDepth * w);
            pairmath::store(a + k, still ? Quad {1.0, 1.0, 1.0, 1.0} : level);
        }
        for (; k < frames; ++k)
            modulation(flutter[k], tremolo[k], wobble[k], d.flutterDepth, m[k], a[k]);

        // Reads as tick would make them, the lines' write positions and fill counts moving on a
        // frame at a time, though the writes come later.
        const std::uint64_t sizeL = d.left.buffer.size(), sizeR = d.right.buffer.size();
        for (k = 0; k < frames; ++k) {
            d.feedback = feedback[k];
            d.left.delay = delayL[k];
            d.right.delay = delayR[k];
            const auto at = [k](std::uint64_t start, std::uint64_t size) {
                return start + k < size ? start + k : start + k - size;
            };
            const auto fill = [k](std::uint64_t filled, std::uint64_t size) { return std::min(filled + k, size); };
            d.readModulated(m[k], a[k], at(d.left.writeIndex, sizeL), fill(d.left.filled, sizeL),
                            at(d.right.writeIndex, sizeR), fill(d.right.filled, sizeR), outL[k], outR[k]);
            const GainTerms terms = d.gainTerms(inL[k], inR[k], outL[k], outR[k]);
            scale[k] = terms.scale;
            ratio[k] = terms.ratio;
        }

        // The feedback gains: feedbackGain's power, four frames at once.
        for (k = 0; k + 4 <= frames; k += 4) {
            const Quad base = pairmath::load<Quad>(ratio + k);
            const auto inside = (base >= 0x1p-1022) & (base <= 0x1p1023);
            const Quad usable = inside ? base : Quad {1.0, 1.0, 1.0, 1.0};
            const Quad exponent = d.envelopeExponent * pairmath::log(usable);
            Quad power = pairmath::exp(exponent);
            const auto fast = inside & (exponent <= 64.0) & (exponent >= -64.0);
            for (std::size_t lane = 0; lane < 4; ++lane) {
                if (ratio[k + lane] >= 0.0 && !fast[lane])
                    power[lane] = pairmath::power(ratio[k + lane], d.envelopeExponent);
            }
            const Quad s = pairmath::load<Quad>(scale + k);
            pairmath::store(scale + k, base < 0.0 ? s : s * power);
        }
        for (; k < frames; ++k) {
            if (ratio[k] >= 0.0)
                scale[k] = scale[k] * pairmath::power(ratio[k], d.envelopeExponent);
        }

        for (k = 0; k < frames; ++k)
            d.writeFrame(inL[k], inR[k], outL[k], outR[k], scale[k]);
        return frames;
    }
};

std::size_t TapeDelay::Stretch::runBaseline(TapeDelay& d, const double* inL, const double* inR, double* outL,
                                            double* outR, std::size_t frames) noexcept
{
    return run(d, inL, inR, outL, outR, frames);
}

#if ORVANTA_HAS_AVX2_BUILD
std::size_t TapeDelay::Stretch::runAvx2(TapeDelay& d, const double* inL, const double* inR, double* outL, double* outR,
                                        std::size_t frames) noexcept
{
    return run(d, inL, inR, outL, outR, frames);
}
#endif

void TapeDelay::process(const double* inL, const double* inR, double* outL, double* outR, std::size_t frames) noexcept
{
    const bool wide = ORVANTA_HAS_AVX2_BUILD && activeInstructionSet() == InstructionSet::Avx2;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min(Stretch::kFrames, frames - at);
#if ORVANTA_HAS_AVX2_BUILD
        if (wide) {
            at += Stretch::runAvx2(*this, inL + at, inR + at, outL + at, outR + at, n);
            continue;
        }
#endif
        at += Stretch::runBaseline(*this, inL + at, inR + at, outL + at, outR + at, n);
    }
}

} // namespace orvantadelay::dsp
