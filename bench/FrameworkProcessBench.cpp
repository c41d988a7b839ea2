/*
 * Times the plug-in's VST 3 process call on stereo float and double buffers at 64 and 512 frames,
 * with one automation point in every block. Each run creates the plug-in through MakePlug, then
 * calls initialize and setupProcessing, and fills one ProcessData that every iteration passes
 * unchanged. After the loop it calls terminate and then release. OnePointChanges is both the
 * change list and its only queue, so the parameter lookup never allocates.
 */
#include "OrvantaDelay.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;

// One queue with one point, the common case of host automation.
class OnePointChanges : public Vst::IParameterChanges, public Vst::IParamValueQueue {
public:
    int32 PLUGIN_API getParameterCount() override { return 1; }
    // Any index returns this object as the queue, so the host view always holds exactly one queue.
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32) override { return this; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override { return nullptr; }
    Vst::ParamID PLUGIN_API getParameterId() override { return kFeedback; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    // Every block gets the same point: offset 0 with normalized value 0.5 for kFeedback.
    tresult PLUGIN_API getPoint(int32, int32& offset, Vst::ParamValue& value) override
    {
        offset = 0;
        value = 0.5;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The reference count is fixed at 1 because the object lives on the stack of processBlock and
    // must never be deleted through release.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

template <class Sample>
void processBlock(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    auto* plug = static_cast<OrvantaDelay*>(iplug::MakePlug(iplug::InstanceInfo{}));
    plug->initialize(nullptr);
    // The template picks the symbolic sample size, and the maximum block size equals the
    // benchmark's frame count.
    Vst::ProcessSetup setup{Vst::kRealtime, std::is_same_v<Sample, double> ? Vst::kSample64 : Vst::kSample32, frames, 48000.0};
    plug->setupProcessing(setup);

    std::vector<Sample> inL(frames, Sample(0.1)), inR(frames, Sample(-0.1)), outL(frames), outR(frames);
    Sample* ins[] = {inL.data(), inR.data()};
    Sample* outs[] = {outL.data(), outR.data()};
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    // Only the pointer field that matches the symbolic sample size is filled, since process reads
    // just that one.
    if constexpr (std::is_same_v<Sample, double>) {
        inBus.channelBuffers64 = ins;
        outBus.channelBuffers64 = outs;
    } else {
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;
    }
    OnePointChanges changes;
    Vst::ProcessData data;
    data.symbolicSampleSize = setup.symbolicSampleSize;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    for (auto _ : state) {
        plug->process(data);
        benchmark::DoNotOptimize(outL.data());
    }
    // Items are frames, so at 512 frames each iteration counts 512 toward the rate.
    state.SetItemsProcessed(state.iterations() * frames);
    plug->terminate();
    plug->release();
}

BENCHMARK_TEMPLATE(processBlock, float)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(processBlock, double)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
