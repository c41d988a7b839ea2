// Cost of one stereo sample frame through the engine at 48 kHz with the plug-in's default
// settings (500 ms, feedback 30 %, wobble 100 %), in blocks of 512 frames with the settings
// applied once per block: the whole chain, and each of its stages on its own.
//
// The chain runs on noise and on silence (after a burst, so that every tail decays through
// the tiny-number range), each with flush-to-zero and denormals-are-zero on, as the plug-in's
// audio routine sets them, and off. The stages run on noise with flush-to-zero on.
//
// bench/compare.sh builds this file against an older engine too, for a side-by-side ratio:
// where the engine has no block path for a stage, the stage runs frame by frame.
#include "EngineChain.h"
#if __has_include("InstructionSet.h")
#include "InstructionSet.h"
#endif
#include "SignalHelpers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using orvantadelay::dsp::Tape;
using orvantadelay::dsp::TapeDelay;
using velmorandi::dsp::Width;

constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 512;

// A second of noise at -10 dBFS in independent channels, cycled block by block.
struct NoiseInput {
    static constexpr std::size_t kFrames = static_cast<std::size_t>(kRate) / kBlock * kBlock;
    std::vector<double> left, right;
    std::size_t at = 0;

    NoiseInput() : left(kFrames), right(kFrames)
    {
        dsptest::Noise noise;
        for (std::size_t i = 0; i < kFrames; ++i) {
            left[i] = 0.3 * noise.next();
            right[i] = 0.3 * noise.next();
        }
    }
    const double* l() const { return &left[at]; }
    const double* r() const { return &right[at]; }
    void next() { at = (at + kBlock) % kFrames; }
};

void perFrame(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlock));
    // Seconds per stereo frame (shown with an SI prefix: n for nanoseconds).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Chain>
void processBlock(Chain& chain, const TapeDelay::Settings& settings, const double* left, const double* right,
                  double* outL, double* outR)
{
    chain.setBlock(settings);
    if constexpr (requires { chain.process(left, right, outL, outR, kBlock); }) {
        chain.process(left, right, outL, outR, kBlock);
    } else {
        for (std::size_t i = 0; i < kBlock; ++i)
            chain.tick(left[i], right[i], outL[i], outR[i]);
    }
}

void engineChain(benchmark::State& state, bool silence, bool flush)
{
    dsptest::FlushDenormals mode(flush);
    auto chain = std::make_unique<dsptest::EngineChain>();
    chain->prepare(kRate);
    const auto settings = dsptest::EngineChain::pluginDefaults();

    NoiseInput input;
    std::vector<double> zeros(kBlock, 0.0), outL(kBlock), outR(kBlock);
    for (std::size_t at = 0; at < NoiseInput::kFrames; at += kBlock) {
        processBlock(*chain, settings, input.l(), input.r(), outL.data(), outR.data());
        input.next();
    }

    for (auto _ : state) {
        processBlock(*chain, settings, silence ? zeros.data() : input.l(), silence ? zeros.data() : input.r(),
                     outL.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        input.next();
    }
    perFrame(state);
}

// The two tape stages.
template <class Stage>
void runTapes(Stage& left, Stage& right, const double* inL, const double* inR, double* outL, double* outR)
{
    if constexpr (requires { Stage::runPair(left, right, inL, inR, outL, outR, outL, outR, kBlock); }) {
        double drivenL[kBlock], drivenR[kBlock];
        Stage::runPair(left, right, inL, inR, outL, outR, drivenL, drivenR, kBlock);
    } else {
        for (std::size_t i = 0; i < kBlock; ++i) {
            outL[i] = inL[i];
            outR[i] = inR[i];
            Stage::tickPair(left, right, outL[i], outR[i]);
        }
    }
}

void tapeStages(benchmark::State& state)
{
    dsptest::FlushDenormals mode(true);
    auto left = std::make_unique<Tape>(), right = std::make_unique<Tape>();
    for (Tape* t : {left.get(), right.get()}) {
        t->prepare(kRate);
        t->setMode(Tape::Mode::Oversampled);
        t->setDrive(1.0);
    }
    NoiseInput input;
    std::vector<double> outL(kBlock), outR(kBlock);
    for (auto _ : state) {
        runTapes(*left, *right, input.l(), input.r(), outL.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        input.next();
    }
    perFrame(state);
}

template <class Delay>
void runDelay(Delay& delay, const double* inL, const double* inR, double* outL, double* outR)
{
    if constexpr (requires { delay.process(inL, inR, outL, outR, kBlock); }) {
        delay.process(inL, inR, outL, outR, kBlock);
    } else {
        for (std::size_t i = 0; i < kBlock; ++i)
            delay.tick(inL[i], inR[i], outL[i], outR[i]);
    }
}

// The tape delay, fed with noise as the tape stages would feed it.
void tapeDelay(benchmark::State& state)
{
    dsptest::FlushDenormals mode(true);
    auto delay = std::make_unique<TapeDelay>();
    delay->prepare(kRate);
    delay->latencyCompensation = Tape::kLatency;
    const auto settings = dsptest::EngineChain::pluginDefaults();
    NoiseInput input;
    std::vector<double> outL(kBlock), outR(kBlock);
    const auto block = [&] {
        delay->set(settings);
        runDelay(*delay, input.l(), input.r(), outL.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        input.next();
    };
    for (std::size_t at = 0; at < NoiseInput::kFrames; at += kBlock)
        block(); // the lines fill and the feedback reaches its steady level
    for (auto _ : state)
        block();
    perFrame(state);
}

// The input mono detector and the width of the echoes, as the chain runs them at the default width.
void widthStages(benchmark::State& state)
{
    dsptest::FlushDenormals mode(true);
    auto detector = std::make_unique<Width>(), echo = std::make_unique<Width>();
    detector->prepare(kRate);
    echo->prepare(kRate);
    NoiseInput input;
    for (auto _ : state) {
        detector->knownMono = false;
        detector->setMode(Width::Mode::Auto);
        detector->setStyle(Width::Style::DelayDiffuser);
        detector->setAmount(0.0f);
        double sum = 0.0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            double dry[2] = {input.l()[i], input.r()[i]};
            double* dryPair[2] = {&dry[0], &dry[1]};
            detector->process<double>(dryPair, dryPair, 1);
            echo->setAmount(0.0f);
            echo->setMode(detector->sourceIsMono() ? Width::Mode::Mono : Width::Mode::Stereo);
            echo->setStyle(Width::Style::DelayDiffuser);
            double wet[2] = {input.r()[i], input.l()[i]};
            double* wetPair[2] = {&wet[0], &wet[1]};
            echo->process<double>(wetPair, wetPair, 1);
            sum += wet[0] + wet[1];
        }
        benchmark::DoNotOptimize(sum);
        input.next();
    }
    perFrame(state);
}

#if __has_include("InstructionSet.h")
// The chain and the stages that have a block path once more, in the baseline build of the block
// routines, whatever this processor could run.
struct BaselineBuild {
    orvantadelay::dsp::InstructionSet previous = orvantadelay::dsp::useInstructionSet(orvantadelay::dsp::InstructionSet::Baseline);
    ~BaselineBuild() { orvantadelay::dsp::useInstructionSet(previous); }
};

void baselineEngineChain(benchmark::State& state)
{
    const BaselineBuild build;
    engineChain(state, false, true);
}

void baselineTapeStages(benchmark::State& state)
{
    const BaselineBuild build;
    tapeStages(state);
}

void baselineTapeDelay(benchmark::State& state)
{
    const BaselineBuild build;
    tapeDelay(state);
}
#endif

} // namespace

BENCHMARK_CAPTURE(engineChain, noise_ftz, false, true)->MinTime(2.0);
BENCHMARK_CAPTURE(engineChain, silence_ftz, true, true)->MinTime(2.0);
BENCHMARK_CAPTURE(engineChain, noise_no_ftz, false, false)->MinTime(2.0);
BENCHMARK_CAPTURE(engineChain, silence_no_ftz, true, false)->MinTime(2.0);
BENCHMARK(tapeStages)->MinTime(1.0);
BENCHMARK(tapeDelay)->MinTime(1.0);
BENCHMARK(widthStages)->MinTime(1.0);
#if __has_include("InstructionSet.h")
BENCHMARK(baselineEngineChain)->Name("baseline/engineChain/noise_ftz")->MinTime(2.0);
BENCHMARK(baselineTapeStages)->Name("baseline/tapeStages")->MinTime(1.0);
BENCHMARK(baselineTapeDelay)->Name("baseline/tapeDelay")->MinTime(1.0);
#endif
