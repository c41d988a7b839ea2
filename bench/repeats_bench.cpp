#include "RepeatsModel.h"

#include <benchmark/benchmark.h>

#include <vector>

using orvantadelay::dsp::Repeat;
using orvantadelay::dsp::RepeatsModel;
using orvantadelay::dsp::TapeDelay;

namespace {

// What the plug-in asks for with every parameter at its default (1/4 at 120 bpm).
RepeatsModel::Request defaultRequest()
{
    RepeatsModel::Request r;
    r.settings.timeLeft = 0.5;
    r.settings.timeRight = 0.5;
    r.settings.feedback = 0.3;
    r.settings.character = TapeDelay::kMedium;
    r.settings.lowCut = 20.0;
    r.settings.highCut = 20000.0;
    r.settings.bandwidth = 16000.0;
    r.settings.slope = TapeDelay::Slope::Slope6dB;
    r.settings.wobble = 1.0;
    return r;
}

void measure(benchmark::State& state, RepeatsModel::Request request)
{
    RepeatsModel model;
    std::vector<Repeat> out;
    const std::function<bool()> cancelled = [] { return false; };
    for (auto _ : state) {
        model.measure(request, out, cancelled);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["repeats"] = static_cast<double>(out.size());
}

void BM_RepeatsDefaultSetting(benchmark::State& state)
{
    measure(state, defaultRequest());
}
BENCHMARK(BM_RepeatsDefaultSetting)->Unit(benchmark::kMillisecond);

// A long tail: high feedback at the longest note times.
void BM_RepeatsHighFeedback(benchmark::State& state)
{
    RepeatsModel::Request r = defaultRequest();
    r.settings.timeLeft = 2.0;
    r.settings.timeRight = 2.0;
    r.settings.feedback = 0.8;
    measure(state, r);
}
BENCHMARK(BM_RepeatsHighFeedback)->Unit(benchmark::kMillisecond);

} // namespace
