#pragma once

#include "Duck.h"
#include "Tape.h"
#include "TapeDelay.h"
#include "Width.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace dsptest {

// The engine's per-sample chain as the plug-in runs it on a stereo input in the automatic
// input mode: the input mono detector, two oversampled tape stages, the tape delay hiding
// their latency, width on the echoes and ducking keyed by the dry input. Returns the ducked
// echoes (the wet signal at 100 % mix).
struct EngineChain {
    orvantadelay::dsp::Tape tapeLeft;
    orvantadelay::dsp::Tape tapeRight;
    orvantadelay::dsp::TapeDelay delay;
    velmorandi::dsp::Width echoWidth;
    velmorandi::dsp::Width inputDetector;
    orvantadelay::dsp::Duck duck;
    float widthAmount = 0.0f;

    // The settings the plug-in builds from its default parameters.
    static orvantadelay::dsp::TapeDelay::Settings pluginDefaults()
    {
        orvantadelay::dsp::TapeDelay::Settings s;
        s.timeLeft = s.timeRight = 0.5;
        s.feedback = 0.3;
        s.character = orvantadelay::dsp::TapeDelay::kMedium;
        s.lowCut = 20.0;
        s.highCut = 20000.0;
        s.bandwidth = 16000.0;
        s.slope = orvantadelay::dsp::TapeDelay::Slope::Slope6dB;
        s.wobble = 1.0;
        return s;
    }

    void prepare(double rate)
    {
        delay.prepare(rate);
        tapeLeft.prepare(rate);
        tapeRight.prepare(rate);
        echoWidth.prepare(rate);
        inputDetector.prepare(rate);
        duck.prepare(rate);
    }

    // What the engine clear of the audio routine does.
    void clear()
    {
        delay.reset();
        tapeLeft.reset();
        tapeRight.reset();
        echoWidth.clearSynthetic();
        duck.reset();
    }

    // Once per block.
    void setBlock(const orvantadelay::dsp::TapeDelay::Settings& s, double driveDb = 0.0, float width = 0.0f,
                  double duckDb = 0.0, double releaseMs = 400.0)
    {
        const double g = std::pow(10.0, driveDb / 20.0);
        tapeLeft.setDrive(g);
        tapeRight.setDrive(g);
        tapeLeft.setMode(orvantadelay::dsp::Tape::Mode::Oversampled);
        tapeRight.setMode(orvantadelay::dsp::Tape::Mode::Oversampled);
        delay.latencyCompensation = orvantadelay::dsp::Tape::kLatency;
        delay.set(s);
        duck.depthDb = duckDb;
        duck.setRelease(releaseMs);
        widthAmount = width;
        inputDetector.knownMono = false;
        inputDetector.setMode(velmorandi::dsp::Width::Mode::Auto);
        inputDetector.setStyle(velmorandi::dsp::Width::Style::DelayDiffuser);
        inputDetector.setAmount(0.0f);
    }

    // Once per sample frame.
    void tick(double xL, double xR, double& wL, double& wR)
    {
        double yL = xL, yR = xR;
        orvantadelay::dsp::Tape::tickPair(tapeLeft, tapeRight, yL, yR);
        wL = wR = 0.0;
        delay.tick(yL, yR, wL, wR);
        afterDelay(xL, xR, wL, wR);
    }

    // A block of frames, the tape stages and the delay by their block paths as the plug-in runs
    // them; the same results as tick frame by frame.
    void process(const double* xL, const double* xR, double* wL, double* wR, std::size_t frames)
    {
        constexpr std::size_t kPart = 64;
        for (std::size_t at = 0; at < frames; at += kPart) {
            const std::size_t n = std::min(kPart, frames - at);
            double yL[kPart], yR[kPart], drivenL[kPart], drivenR[kPart];
            orvantadelay::dsp::Tape::runPair(tapeLeft, tapeRight, xL + at, xR + at, yL, yR, drivenL, drivenR, n);
            delay.process(yL, yR, wL + at, wR + at, n);
            for (std::size_t i = at; i < at + n; ++i)
                afterDelay(xL[i], xR[i], wL[i], wR[i]);
        }
    }

private:
    // The rest of a frame: the input detector, width on the echoes and ducking, in place on the
    // echoes (nothing here feeds the tape stages or the delay).
    void afterDelay(double xL, double xR, double& wL, double& wR)
    {
        double dry[2] = {xL, xR};
        double* dryPair[2] = {&dry[0], &dry[1]};
        inputDetector.process<double>(dryPair, dryPair, 1);
        const bool monoEcho = inputDetector.sourceIsMono();
        echoWidth.setAmount(widthAmount);
        echoWidth.setMode(monoEcho ? velmorandi::dsp::Width::Mode::Mono : velmorandi::dsp::Width::Mode::Stereo);
        echoWidth.setStyle(velmorandi::dsp::Width::Style::DelayDiffuser);
        double* io[2] = {&wL, &wR};
        echoWidth.process<double>(io, io, 1);
        const double g = duck.tick(std::fmax(std::fabs(xL), std::fabs(xR)));
        wL *= g;
        wR *= g;
    }
};

} // namespace dsptest
