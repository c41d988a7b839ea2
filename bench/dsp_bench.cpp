// Cost of one stereo sample frame through the engine at 48 kHz with the plug-in's default
// settings (500 ms, feedback 30 %, wobble 100 %), in blocks of 512 frames with the settings
// applied once per block. Noise and silence (after a burst, so that every tail decays through
// the tiny-number range), each with flush-to-zero and denormals-are-zero on, as the plug-in's
// audio routine sets them, and off.
#include "EngineChain.h"
#include "SignalHelpers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 512;

void processBlock(dsptest::EngineChain& chain, const orvantadelay::dsp::TapeDelay::Settings& settings,
                  const double* left, const double* right, double* outL, double* outR)
{
    chain.setBlock(settings);
    for (std::size_t i = 0; i < kBlock; ++i)
        chain.tick(left[i], right[i], outL[i], outR[i]);
}

void engineChain(benchmark::State& state, bool silence, bool flush)
{
    dsptest::FlushDenormals mode(flush);
    auto chain = std::make_unique<dsptest::EngineChain>();
    chain->prepare(kRate);
    const auto settings = dsptest::EngineChain::pluginDefaults();

    // A second of noise at -10 dBFS, cycled, in independent channels.
    const std::size_t noiseFrames = static_cast<std::size_t>(kRate) / kBlock * kBlock;
    std::vector<double> noiseL(noiseFrames), noiseR(noiseFrames), zeros(kBlock, 0.0);
    dsptest::Noise noise;
    for (std::size_t i = 0; i < noiseFrames; ++i) {
        noiseL[i] = 0.3 * noise.next();
        noiseR[i] = 0.3 * noise.next();
    }
    std::vector<double> outL(kBlock), outR(kBlock);
    for (std::size_t at = 0; at < noiseFrames; at += kBlock)
        processBlock(*chain, settings, &noiseL[at], &noiseR[at], outL.data(), outR.data());

    std::size_t at = 0;
    for (auto _ : state) {
        const double* l = silence ? zeros.data() : &noiseL[at];
        const double* r = silence ? zeros.data() : &noiseR[at];
        processBlock(*chain, settings, l, r, outL.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        at = (at + kBlock) % noiseFrames;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlock));
    // Seconds per stereo frame (shown with an SI prefix: n for nanoseconds).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(engineChain, noise_ftz, false, true)->MinTime(2.0);
BENCHMARK_CAPTURE(engineChain, silence_ftz, true, true)->MinTime(2.0);
BENCHMARK_CAPTURE(engineChain, noise_no_ftz, false, false)->MinTime(2.0);
BENCHMARK_CAPTURE(engineChain, silence_no_ftz, true, false)->MinTime(2.0);
