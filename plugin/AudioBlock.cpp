// The audio side: engine preparation, the delay settings and the block routine.
#include "OrvantaDelay.h"

#include "AtomicMath.h"
#include "BlockGap.h"
#include "MixLaw.h"
#include "NoteValues.h"
#include "TapTempo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using namespace orvantadelay;
using namespace orvantadelay::plugin;

namespace {

// Passed to the delay as its latencyCompensation in every block.
constexpr int kTapeLatency = 31;
// Frames whose tape stages and delay run at once, ahead of the rest of the chain.
constexpr int kPart = 64;

// A zero, negative or NaN rate falls back to 48 kHz so the coefficients derived from it stay
// finite.
double positiveRate(double rate) { return rate > 0.0 ? rate : 48000.0; }

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Flush-to-zero and denormals-are-zero for one block, restored on every path,
// so decaying echoes and filter tails never fall into denormal arithmetic.
class DenormalGuard {
public:
#if defined(__x86_64__) || defined(_M_X64)
    // MXCSR bit 0x8000 is flush-to-zero and bit 0x0040 is denormals-are-zero; the saved value lets
    // the destructor restore the caller's mode.
    DenormalGuard() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8000u | 0x0040u); }
    ~DenormalGuard() { _mm_setcsr(saved); }

private:
    unsigned saved;
#else
    DenormalGuard() {} // arm64 keeps the floating-point mode as it is
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
};

double quarterNotes(double noteParam)
{
    const auto i = static_cast<std::int32_t>(noteParam);
    // The cast truncates, so 3.7 selects row 3; a value outside the table falls back to row 13.
    const std::size_t row = (i < 0 || i >= static_cast<std::int32_t>(dsp::kNoteValues.size())) ? 13 : static_cast<std::size_t>(i);
    return dsp::kNoteValues[row].quarterNotes;
}

} // namespace

// Host thread, while no block runs.
void OrvantaDelay::OnReset()
{
    const double rate = GetSampleRate();
    // The delay is re-prepared only when the rate changed or is NaN; otherwise it is only cleared.
    if (rate != preparedRate || std::isnan(rate) || std::isnan(preparedRate)) {
        preparedRate = rate;
        tapeDelay.prepare(rate);
    } else {
        tapeDelay.reset();
    }
    tapeLeft.prepare(rate);
    tapeRight.prepare(rate);
    echoWidth.prepare(rate);
    inputDetector.prepare(rate);
    duck.prepare(rate);

    const double r = positiveRate(rate);
    // A one-pole coefficient with a 20 ms time constant: at 48 kHz it is 1 - exp(-1/960), about
    // 0.00104 per frame.
    mixCoefficient = 1.0 - std::exp(-1.0 / (0.02 * r));
    mixFirst = true;
    // The bypass fade is linear over 20 ms, which is 960 frames at 48 kHz.
    bypassRampStep = 1.0 / (0.02 * r);

    const bool bypassed = GetParam(kBypass)->Value() >= 0.5;
    // After a reset the ramp starts settled at the current Bypass state, so the first block does
    // not fade.
    bypassRamp = bypassed ? 0.0 : 1.0;
    effectActive = effectWasActive = !bypassed;
    tapCount = 0;
    sampleCounter = 0;
}

// Any thread.
dsp::TapeDelay::Settings OrvantaDelay::delaySettings(double tempo) const
{
    const auto value = [this](int idx) { return GetParam(idx)->Value(); };
    const bool sync = value(kSync) >= 0.5;
    // An unknown tempo, or one at or below 1 BPM, counts as 120, giving a 0.5 s beat; 90 BPM gives
    // about 0.667 s.
    const double beat = 60.0 / (tempo > 1.0 ? tempo : 120.0);
    const auto time = [&](int timeIdx, int noteIdx) {
        // Synced times are a note length in quarter notes times the beat; free times are
        // milliseconds converted to seconds.
        return sync ? quarterNotes(value(noteIdx)) * beat : value(timeIdx) / 1000.0;
    };

    dsp::TapeDelay::Settings s;
    s.timeLeft = time(kTimeL, kNoteL);
    s.timeRight = value(kLink) >= 0.5 ? s.timeLeft : time(kTimeR, kNoteR);
    s.feedback = value(kFeedback) / 100.0;
    s.pingPong = value(kPingPong) >= 0.5 ? 1u : 0u;
    s.character = dsp::TapeDelay::kMedium;
    s.lowCut = value(kLowCut);
    s.highCut = value(kHighCut);
    s.bandwidth = 16000.0;
    s.slope = dsp::TapeDelay::Slope::Slope6dB;
    s.wobble = value(kWobble) / 100.0;
    return s;
}

// Audio thread.
void OrvantaDelay::clearEngine()
{
    tapeDelay.reset();
    tapeLeft.reset();
    tapeRight.reset();
    echoWidth.clearSynthetic();
    duck.reset();
}

// Audio thread: the Bypass parameter has faded out; the input goes straight through.
void OrvantaDelay::passThrough(double** inputs, double** outputs, int frames, int nIn, int nOut)
{
    effectWasActive = false;
    if (!outputs || frames <= 0 || nOut <= 0)
        return;
    // Without an input array every output is silenced. Otherwise the shared channels are copied,
    // except where input and output are the same buffer, and memmove tolerates buffers that
    // overlap.
    const int m = inputs ? std::min(nIn, nOut) : 0;
    const auto bytes = static_cast<std::size_t>(frames) * sizeof(double);
    for (int c = 0; c < m; ++c)
        if (inputs[c] != outputs[c])
            std::memmove(outputs[c], inputs[c], bytes);
    // Outputs beyond the inputs repeat output 0, so a mono input fills both sides of a stereo
    // output.
    for (int c = m; c < nOut; ++c) {
        if (m == 0)
            std::memset(outputs[c], 0, bytes);
        else
            std::memcpy(outputs[c], outputs[0], bytes);
    }
}

// Audio thread: one block. Takes no lock, allocates nothing, throws nothing.
void OrvantaDelay::ProcessBlock(double** inputs, double** outputs, int frames)
{
    const DenormalGuard denormalGuard;
    const int n = frames;
    const int nIn = NInChansConnected();
    const int nOut = NOutChansConnected();
    const double rate = GetSampleRate();

    // After a pause a fresh tap sequence starts; further down the same gap also clears the echoes.
    const bool gap = isPlaybackGap(lastBlockEnd, steadyNowNs(), n, rate, GetRenderingOffline());
    if (gap)
        tapCount = 0;

    // Taps count only in free time. The tap is timed from sampleCounter before this block is added
    // to it.
    if (tapRequested.exchange(false, std::memory_order_acquire) && GetParam(kSync)->Value() < 0.5) {
        const double t = tapTimestamp(tapOffset.load(std::memory_order_relaxed), n, sampleCounter, rate);
        const double period = registerTap(tapTimes, tapCount, t);
        // A non-positive result keeps the previous period.
        if (period > 0.0)
            tapPeriod.store(period);
    }
    sampleCounter += n;

    effectActive = GetParam(kBypass)->Value() < 0.5;
    // Pass-through waits until the fade-out reaches 0; until then the full chain runs so the
    // output can crossfade to the dry signal.
    if (!effectActive && bypassRamp <= 0.0) {
        passThrough(inputs, outputs, n, nIn, nOut);
        // Stamped here as well, so the gap check after a bypassed stretch does not see a false
        // pause.
        lastBlockEnd = steadyNowNs();
        return;
    }

    // Resuming from pass-through starts with empty delay lines, so the echoes held when bypass
    // began do not return.
    if (!effectWasActive) {
        clearEngine(); // a pending reset request waits for the next block
    } else if (resetRequest.exchange(false) || gap) {
        clearEngine();
    }
    effectWasActive = true;

    const double hostTempo = GetTempo();
    // Publishes the same 120 BPM fallback that delaySettings applies.
    tempoInUse.store(hostTempo > 1.0 ? hostTempo : 120.0, std::memory_order_relaxed);
    const dsp::TapeDelay::Settings settings = delaySettings(hostTempo);

    // Drive is in dB, clamped to ±18; 6 dB gives 10^0.3, a gain of about 1.995.
    const double drive = std::pow(10.0, std::clamp(GetParam(kDrive)->Value(), -18.0, 18.0) / 20.0);
    tapeLeft.setDrive(drive);
    tapeRight.setDrive(drive);
    tapeLeft.setMode(dsp::Tape::Mode::Oversampled);
    tapeRight.setMode(dsp::Tape::Mode::Oversampled);
    tapeDelay.latencyCompensation = kTapeLatency;
    tapeDelay.set(settings);

    duck.depthDb = std::clamp(GetParam(kDuck)->Value(), 0.0, 24.0);
    duck.setRelease(std::clamp(GetParam(kDuckRelease)->Value(), 50.0, 2000.0));

    mixTarget = std::clamp(GetParam(kMix)->Value() / 100.0, 0.0, 1.0);
    // The first block after a reset starts at the Mix value instead of gliding to it from an old
    // one.
    if (mixFirst) {
        mixSmoothed = mixTarget;
        mixFirst = false;
    }

    const auto mode = static_cast<InputMode>(inputMode.load(std::memory_order_relaxed));
    const bool leftOnly = mode == InputMode::LeftOnly;
    if (prevLeftOnly && !leftOnly)
        tapeRight.reset(); // it did not run meanwhile
    prevLeftOnly = leftOnly;

    inputDetector.knownMono = nIn < 2;
    if (redetectRequest.exchange(false))
        inputDetector.reset();
    inputDetector.setMode(velmorandi::dsp::Width::Mode::Auto);
    inputDetector.setStyle(velmorandi::dsp::Width::Style::DelayDiffuser);
    inputDetector.setAmount(0.0f);

    // Meter sums are collected only while editorOpen is set.
    const bool metering = editorOpen.load(std::memory_order_relaxed);
    double blockPeak = 0.0;
    double sumSquares = 0.0;
    const float widthAmount = static_cast<float>(GetParam(kWidth)->Value() / 100.0);
    // With one input or in LeftOnly mode only the left tape stage runs, and its output feeds both
    // delay inputs.
    const bool feedMono = nIn < 2 || leftOnly;

    // The tape stages and the delay depend on nothing else of the chain, so they run a part of the
    // block at once, ahead of the rest: their work for one frame then need not wait on the frame
    // before (the block paths give the same results as ticking them frame by frame).
    double tapedL[kPart], tapedR[kPart], drivenL[kPart], drivenR[kPart], echoL[kPart], echoR[kPart];

    for (int i = 0; i < n; ++i) {
        // At each multiple of kPart the next part of up to 64 frames is processed into the local
        // arrays, and k indexes frames within it; a 150-frame block runs parts of 64, 64 and 22.
        const int k = i % kPart;
        if (k == 0) {
            const auto part = static_cast<std::size_t>(std::min(kPart, n - i));
            if (feedMono)
                tapeLeft.run(inputs[0] + i, tapedL, drivenL, part);
            else
                dsp::Tape::runPair(tapeLeft, tapeRight, inputs[0] + i, inputs[1] + i, tapedL, tapedR, drivenL, drivenR, part);
            tapeDelay.process(tapedL, feedMono ? tapedL : tapedR, echoL, echoR, part);
        }
        const double xL = inputs[0][i];
        const double xR = nIn >= 2 ? inputs[1][i] : xL;

        // In Auto the detector is given every stereo frame and decides frame by frame whether the
        // echo is widened as mono; Stereo mode never treats it as mono.
        bool monoEcho = feedMono;
        if (!feedMono) {
            if (mode == InputMode::Auto) {
                double detL = xL, detR = xR;
                double* det[2] = {&detL, &detR};
                inputDetector.process<double>(det, det, 1);
                monoEcho = inputDetector.sourceIsMono();
            } else {
                monoEcho = false;
            }
        }
        // Only the first frame's decision is published.
        if (i == 0)
            monoInput.store(monoEcho, std::memory_order_relaxed);

        echoWidth.setAmount(widthAmount);
        echoWidth.setMode(monoEcho ? velmorandi::dsp::Width::Mode::Mono : velmorandi::dsp::Width::Mode::Stereo);
        echoWidth.setStyle(velmorandi::dsp::Width::Style::DelayDiffuser);

        if (metering) {
            // The meter measures the driven tape signal, not the output, taking the louder side.
            const double level = feedMono ? std::fabs(drivenL[k]) : std::max(std::fabs(drivenL[k]), std::fabs(drivenR[k]));
            blockPeak = std::max(blockPeak, level);
            sumSquares += level * level;
        }

        double wL = echoL[k], wR = echoR[k];
        // The width stage runs only for a stereo output; a mono output takes the unwidened echo.
        if (nOut >= 2) {
            double* echo[2] = {&wL, &wR};
            echoWidth.process<double>(echo, echo, 1);
        }

        // The ducker is keyed by the dry input, using the louder side's magnitude when the input
        // is stereo.
        const double key = feedMono ? xL : std::max(std::fabs(xL), std::fabs(xR));
        const double duckGain = duck.tick(key);

        // Mix glides toward its target frame by frame and snaps to it within 1e-9, so it settles
        // exactly.
        mixSmoothed += (mixTarget - mixSmoothed) * mixCoefficient;
        if (std::fabs(mixTarget - mixSmoothed) < 1e-9)
            mixSmoothed = mixTarget;
        const MixGains gains = mixGains(std::clamp(mixSmoothed, 0.0, 1.0));
        const double wet = gains.wet * duckGain;

        // The ramp moves one step per frame, toward 1 while the effect is active and toward 0
        // while bypassed, clamped at both ends.
        bypassRamp = effectActive ? std::min(bypassRamp + bypassRampStep, 1.0) : std::max(bypassRamp - bypassRampStep, 0.0);

        if (nOut >= 2) {
            outputs[0][i] = bypassCrossfade(xL, gains.dry * xL + wet * wL, bypassRamp);
            outputs[1][i] = bypassCrossfade(xR, gains.dry * xR + wet * wR, bypassRamp);
        } else {
            // With a mono output and ping-pong on, the two echo sides are summed so that echoes
            // placed on the right are still heard.
            const double w = settings.pingPong ? wL + wR : wL;
            outputs[0][i] = bypassCrossfade(xL, gains.dry * xL + wet * w, bypassRamp);
        }
    }

    if (metering) {
        atomicMax(meterPeak, static_cast<float>(blockPeak));
        atomicAdd(meterSumSquares, sumSquares);
        // A negative frame count adds nothing to the count.
        meterCount.fetch_add(n > 0 ? n : 0, std::memory_order_relaxed);
    }
    // Stamped after the work, so the next gap check measures the time from the end of this block.
    lastBlockEnd = steadyNowNs();
}
