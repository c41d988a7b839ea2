/*
 * Times OrvantaDelay::ProcessBlock directly on double buffers, with no plug-in wrapper in between.
 * BenchDelay makes the processor's protected setters public so that each benchmark can set the
 * sample rate, offline rendering and channel counts before OnReset. processBlock sweeps block
 * size, input channel count and the editor flag on a sine pair with fixed settings. defaults feeds
 * blocks of 512 frames of noise or silence after a second of warm-up and reports the time per
 * stereo frame.
 */
#include "OrvantaDelay.h"
#include "SignalHelpers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Reaches the framework's processing setters, as the VST 3 layer does.
class BenchDelay : public OrvantaDelay {
public:
    BenchDelay() : OrvantaDelay(iplug::InstanceInfo {}) {}
    using iplug::IPlugProcessor::SetChannelsConnected;
    using iplug::IPlugProcessor::SetRenderingOffline;
    using iplug::IPlugProcessor::SetSampleRate;
};

// state.range(0): block size; range(1): input channels; range(2): editor open (meter sums).
void processBlock(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    auto delay = std::make_unique<BenchDelay>();
    delay->SetSampleRate(48000.0);
    delay->SetRenderingOffline(true);
    // The input count comes from the benchmark arguments, which include 1 for a mono source. There
    // are always two outputs.
    delay->SetChannelsConnected(static_cast<int>(state.range(1)), 2);
    // OnReset comes after the sample rate and channel setup so that it prepares with those values.
    delay->OnReset();
    delay->editorOpen.store(state.range(2) != 0);
    // Parameters are set after OnReset, in their own units: 60 % feedback, 6 dB duck and 50 %
    // width.
    delay->GetParam(kFeedback)->Set(60.0);
    delay->GetParam(kDuck)->Set(6.0);
    delay->GetParam(kWidth)->Set(50.0);

    // outL and outR copy inL only for its size, because inL is still all zeros at that point.
    std::vector<double> inL(static_cast<size_t>(frames)), inR(static_cast<size_t>(frames)), outL(inL), outR(inL);
    for (int i = 0; i < frames; ++i) {
        // The two slightly different frequencies keep the channels from being identical.
        inL[static_cast<size_t>(i)] = 0.3 * std::sin(0.031 * i);
        inR[static_cast<size_t>(i)] = 0.3 * std::sin(0.029 * i);
    }
    double* ins[] = {inL.data(), inR.data()};
    double* outs[] = {outL.data(), outR.data()};
    for (auto _ : state) {
        delay->ProcessBlock(ins, outs, frames);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// Every parameter at its default, stereo noise at -10 dBFS (a second of it, cycled) or silence, in
// blocks of 512 frames: the cost per stereo frame that bench/compare.sh weighs against older builds.
void defaults(benchmark::State& state, bool silence)
{
    constexpr int kFrames = 512;
    // Integer division gives 48000 / 512 = 93 blocks, or 47616 frames. This whole number of blocks
    // makes the offset wrap exactly to 0, so no block reads past the end.
    constexpr int kNoiseFrames = 48000 / kFrames * kFrames;
    auto delay = std::make_unique<BenchDelay>();
    delay->SetSampleRate(48000.0);
    delay->SetRenderingOffline(true);
    delay->SetChannelsConnected(2, 2);
    delay->OnReset();

    std::vector<double> noiseL(kNoiseFrames), noiseR(kNoiseFrames), zeros(kFrames, 0.0), outL(kFrames), outR(kFrames);
    dsptest::Noise noise;
    for (int i = 0; i < kNoiseFrames; ++i) {
        noiseL[static_cast<size_t>(i)] = 0.3 * noise.next();
        noiseR[static_cast<size_t>(i)] = 0.3 * noise.next();
    }
    double* outs[] = {outL.data(), outR.data()};
    // Each call processes 512 frames starting at offset at, or from the zero buffer when quiet is
    // true.
    const auto block = [&](int at, bool quiet) {
        double* ins[] = {quiet ? zeros.data() : &noiseL[static_cast<size_t>(at)],
                         quiet ? zeros.data() : &noiseR[static_cast<size_t>(at)]};
        delay->ProcessBlock(ins, outs, kFrames);
        benchmark::DoNotOptimize(outL.data());
    };
    // The warm-up is always noise, even in the silence case, so silence measures the decaying
    // tails.
    for (int at = 0; at < kNoiseFrames; at += kFrames)
        block(at, false); // the lines fill and the feedback reaches its steady level
    int at = 0;
    for (auto _ : state) {
        block(at, silence);
        at = (at + kFrames) % kNoiseFrames;
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // kIsRate together with kInvert turns the frame count into seconds per frame.
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(defaults, noise, false)->MinTime(1.0);
BENCHMARK_CAPTURE(defaults, silence, true)->MinTime(1.0);

BENCHMARK(processBlock)->ArgNames({"frames", "inputs", "meter"})->Args({64, 2, 0})->Args({512, 2, 0})->Args({512, 2, 1})->Args({512, 1, 0})->Args({4096, 2, 0});

} // namespace
