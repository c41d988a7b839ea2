/*
 * Times RepeatsModel::measure, which fills a vector with the repeats for a request. It runs on the
 * plug-in's default request and on a long-tail variant of it, and reports how many repeats the
 * last measurement produced.
 */
#include "PluginDefaultRequest.h"
#include "RepeatsModel.h"

#include <benchmark/benchmark.h>

#include <vector>

using orvantadelay::dsp::Repeat;
using orvantadelay::dsp::RepeatsModel;

namespace {

void measure(benchmark::State& state, RepeatsModel::Request request)
{
    RepeatsModel model;
    // The same model and output vector are reused in every iteration.
    std::vector<Repeat> out;
    // Cancellation never fires, so every measurement runs to completion.
    const std::function<bool()> cancelled = [] { return false; };
    for (auto _ : state) {
        model.measure(request, out, cancelled);
        benchmark::DoNotOptimize(out.data());
    }
    // This count comes from the last iteration's output.
    state.counters["repeats"] = static_cast<double>(out.size());
}

void BM_RepeatsDefaultSetting(benchmark::State& state)
{
    measure(state, dsptest::pluginDefaultRequest());
}
BENCHMARK(BM_RepeatsDefaultSetting)->Unit(benchmark::kMillisecond);

// A long tail: high feedback at the longest note times.
void BM_RepeatsHighFeedback(benchmark::State& state)
{
    RepeatsModel::Request r = dsptest::pluginDefaultRequest();
    r.settings.timeLeft = 2.0;
    r.settings.timeRight = 2.0;
    // Feedback is given as a fraction here, 0.8, unlike the percentages the plug-in parameters
    // use.
    r.settings.feedback = 0.8;
    measure(state, r);
}
BENCHMARK(BM_RepeatsHighFeedback)->Unit(benchmark::kMillisecond);

} // namespace
