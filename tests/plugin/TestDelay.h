#pragma once

#include "OrvantaDelay.h"

#include <memory>
#include <vector>

// An instance driven directly, the way the VST 3 layer would: the host's
// processing settings are set through the framework's own setters.
class TestDelay : public OrvantaDelay {
public:
    TestDelay() : OrvantaDelay(iplug::InstanceInfo {}) {}

    using iplug::IPlugAPIBase::SetTrackColor;
    using iplug::IPlugAPIBase::SetTrackIndex;
    using iplug::IPlugAPIBase::SetTrackName;
    using iplug::IPlugProcessor::SetBypassed;
    using iplug::IPlugProcessor::SetChannelsConnected;
    using iplug::IPlugProcessor::SetRenderingOffline;
    using iplug::IPlugProcessor::SetSampleRate;
    using iplug::IPlugProcessor::SetTempo;

    void setValue(int idx, double value) { GetParam(idx)->Set(value); }
    double value(int idx) const { return GetParam(idx)->Value(); }

    // A plain echo: free time, no feedback, no wobble, full wet, stereo kept.
    void setPlainEcho(double timeMs)
    {
        setValue(kSync, 0);
        setValue(kTimeL, timeMs);
        setValue(kFeedback, 0);
        setValue(kWobble, 0);
        setValue(kMix, 100);
        inputMode.store(static_cast<int>(InputMode::Stereo));
    }

    // Runs a whole signal through in blocks; returns the outputs.
    std::vector<std::vector<double>> run(const std::vector<std::vector<double>>& in, int block = 512)
    {
        const int frames = static_cast<int>(in[0].size());
        std::vector<std::vector<double>> out(2, std::vector<double>(static_cast<size_t>(frames)));
        std::vector<double> silence(static_cast<size_t>(block));
        std::vector<double> scratch(static_cast<size_t>(block));
        for (int start = 0; start < frames; start += block) {
            const int n = std::min(block, frames - start);
            double* inputs[2] = {const_cast<double*>(in[0].data()) + start,
                in.size() > 1 ? const_cast<double*>(in[1].data()) + start : silence.data()};
            double* outputs[2] = {out[0].data() + start, out[1].data() + start};
            ProcessBlock(inputs, outputs, n);
        }
        return out;
    }
};

inline std::unique_ptr<TestDelay> makeDelay(double rate = 48000.0)
{
    auto delay = std::make_unique<TestDelay>();
    delay->SetSampleRate(rate);
    delay->SetRenderingOffline(true); // no wall-clock gaps unless a test asks for them
    delay->OnReset();
    return delay;
}

inline std::vector<std::vector<double>> impulse(int frames, int at, int channels = 2, double level = 0.5)
{
    std::vector<std::vector<double>> in(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    for (auto& ch : in)
        ch[static_cast<size_t>(at)] = level;
    return in;
}
