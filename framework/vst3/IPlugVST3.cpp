/*
 * Adapts the plug-in base to VST3 as a single object that is both the audio processor and the edit
 * controller. The processor side offers one main audio bus each way in mono or stereo, applies the
 * last point of each parameter queue per block, and runs ProcessBlock in slices no longer than the
 * preallocated buffers. The controller side mirrors each IParam as a VST3 parameter whose id is
 * its index, plus a separate bypass parameter, and stores state as the plug-in's chunk followed by
 * a 32-bit bypass word. An idle timer runs on a run loop taken from the factory's host context,
 * from initialize's context, or from the view. At most one editor view exists at a time. Entry
 * points catch exceptions and return error codes instead.
 */
#include "IPlugVST3.h"

#include "IPlugVST3Factory.h"
#include "IPlugVST3Parameter.h"
#include "IPlugVST3View.h"
#include "Vst3Strings.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cstring>

namespace iplug {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;

namespace {
Vst::SpeakerArrangement arrangementFor(int nChannels)
{
    // Anything other than one channel reports stereo, even a maximum of 0; getBusCount hides such
    // a bus.
    return nChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

// Only plain mono and stereo are understood; anything else is refused.
int channelsOf(Vst::SpeakerArrangement arr)
{
    // Returning -1 lets setBusArrangements refuse surround and every other layout.
    if (arr == Vst::SpeakerArr::kMono)
        return 1;
    if (arr == Vst::SpeakerArr::kStereo)
        return 2;
    return -1;
}
} // namespace

IPlugVST3::IPlugVST3(const InstanceInfo& /*info*/, const Config& config)
    : IPlugAPIBase(config)
    , IPlugProcessor(config.channelIOStr, config.latency)
    , inputArrangement(arrangementFor(MaxNChannels(kInput)))
    , outputArrangement(arrangementFor(MaxNChannels(kOutput)))
    , idleTimer([this] { OnTimer(); })
{
    // Sized from the configured block size until setupProcessing reallocates with the host's
    // maximum.
    buffers.Allocate(MaxNChannels(kInput), MaxNChannels(kOutput), GetBlockSize());
    // The idle timer runs from construction on when the host gave the factory a run loop.
    StartIdleTimer(IPlugVST3Factory::GetHostContext());
}

IPlugVST3::~IPlugVST3() { idleTimer.Stop(); }

void IPlugVST3::StartIdleTimer(FUnknown* hostObject)
{
    // A timer already on a host loop is kept. A timer on the view's loop is started again on this
    // host object's loop when that object offers one.
    if (idleTimer.IsRunning() && !idleOnViewRunLoop)
        return;
    auto loop = vst3::QueryRunLoop(hostObject);
    if (!loop)
        return;
    // The flag changes only when the start succeeds, so a failed start leaves the view-loop state
    // as it was.
    if (idleTimer.Start(loop, kIdleIntervalMs))
        idleOnViewRunLoop = false;
}

void IPlugVST3::AttachViewRunLoop(Linux::IRunLoop* runLoop)
{
    // The view's loop is used only when no timer runs yet. The flag marks the timer as the view's,
    // so DetachViewRunLoop stops only that timer.
    if (idleTimer.IsRunning() || !runLoop)
        return;
    if (idleTimer.Start(runLoop, kIdleIntervalMs))
        idleOnViewRunLoop = true;
}

void IPlugVST3::DetachViewRunLoop()
{
    // A timer on a host loop outlives the view.
    if (idleOnViewRunLoop) {
        idleTimer.Stop();
        idleOnViewRunLoop = false;
    }
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
    // No view until the plug-in has registered both its editor factory and its layout:
    // a host then falls back to its own generic editor instead of an empty window.
    if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0 || !GetConfig().plugHasUI || view
        || !mMakeGraphicsFunc || !mLayoutFunc)
        return nullptr;
    try {
        // The host takes the returned pointer. The catch turns a failed construction into "no
        // view", and ViewDestroyed clears the pointer again.
        view = new IPlugVST3View(*this);
    } catch (...) {
        return nullptr;
    }
    return view;
}

bool IPlugVST3::EditorResizeFromUI(int width, int height)
{
    // The size is stored even when there is no view or the host refuses, in which case the result
    // is false.
    SetEditorSize(width, height);
    return view && view->RequestResize(width, height);
}

void IPlugVST3::ViewDestroyed(IPlugVST3View* goingView)
{
    // Only the current view clears the pointer, so destroying an older view never drops a newer
    // one.
    if (view == goingView)
        view = nullptr;
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
    // A repeated initialize changes nothing, so parameters are never added twice.
    if (initialized)
        return kResultOk;
    try {
        tresult result = EditControllerEx1::initialize(context);
        if (result != kResultOk)
            return result;
        addUnit(new Vst::Unit(u"Root", Vst::kRootUnitId, Vst::kNoParentUnitId));
        // Each parameter's id is its index; getParamNormalized, setParamNormalized and the
        // Host*Edit calls rely on this mapping.
        for (int i = 0; i < NParams(); ++i)
            parameters.addParameter(new IPlugVST3Parameter(*GetParam(i), static_cast<Vst::ParamID>(i)));
        parameters.addParameter(new IPlugVST3BypassParameter(kBypassParamID));
        // The context handed to initialize may offer a run loop when the factory's host context
        // did not.
        StartIdleTimer(context);
        initialized = true;
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API IPlugVST3::terminate()
{
    // Stopped even when never initialized, because the constructor may already have started it.
    idleTimer.Stop();
    idleOnViewRunLoop = false;
    if (!initialized)
        return kResultOk;
    initialized = false;
    // Parameters are removed before the base class terminates, which leaves a later initialize
    // with an empty list.
    parameters.removeAll();
    return EditControllerEx1::terminate();
}

// kResultFalse tells the host there is no separate controller class, because this object is its
// own controller.
tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID /*classId*/) { return kResultFalse; }

tresult PLUGIN_API IPlugVST3::setIoMode(Vst::IoMode /*mode*/) { return kResultOk; }

int32 PLUGIN_API IPlugVST3::getBusCount(Vst::MediaType type, Vst::BusDirection dir)
{
    if (type != Vst::kAudio)
        return 0;
    // One audio bus per direction when the plug-in has any channel that way. No other media type
    // gets a bus.
    return MaxNChannels(dir == Vst::kInput ? kInput : kOutput) > 0 ? 1 : 0;
}

tresult PLUGIN_API IPlugVST3::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus)
{
    if (type != Vst::kAudio || index != 0 || getBusCount(type, dir) == 0)
        return kInvalidArgument;
    bus.mediaType = Vst::kAudio;
    bus.direction = dir;
    // Taken from the current arrangement, so after a switch to mono this reports 1.
    bus.channelCount = Vst::SpeakerArr::getChannelCount(dir == Vst::kInput ? inputArrangement : outputArrangement);
    // 128 is the capacity of the String128 name.
    vst3::CopyToTChar(bus.name, 128, dir == Vst::kInput ? "Input" : "Output");
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API IPlugVST3::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool)
{
    // Any existing bus may be activated; the state is not kept.
    return getBusCount(type, dir) > index && index >= 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool) { return kResultOk; }

tresult PLUGIN_API IPlugVST3::setBusArrangements(
    Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // Exactly one bus each way is accepted.
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    int nIn = channelsOf(inputs[0]), nOut = channelsOf(outputs[0]);
    // The pair must be declared in the channel I/O string. For example, stereo in with mono out is
    // accepted only if that pair is listed.
    if (nIn < 0 || nOut < 0 || !IsChannelIOSupported(nIn, nOut))
        return kResultFalse;
    inputArrangement = inputs[0];
    outputArrangement = outputs[0];
    return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr)
{
    if (index != 0)
        return kInvalidArgument;
    arr = dir == Vst::kInput ? inputArrangement : outputArrangement;
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue : kResultFalse;
}

// A negative latency is reported as 0.
uint32 PLUGIN_API IPlugVST3::getLatencySamples() { return static_cast<uint32>(std::max(0, GetLatency())); }

uint32 PLUGIN_API IPlugVST3::getTailSamples() { return static_cast<uint32>(GetTailSize()); }

tresult PLUGIN_API IPlugVST3::setupProcessing(Vst::ProcessSetup& setup)
{
    if (setup.symbolicSampleSize != Vst::kSample32 && setup.symbolicSampleSize != Vst::kSample64)
        return kResultFalse;
    try {
        // A maximum of 0 or less becomes 1, so the buffers always have room.
        int maxBlock = std::max(1, setup.maxSamplesPerBlock);
        // The buffers are allocated first, so when that throws, the rate, block size and offline
        // mode stay unchanged.
        buffers.Allocate(MaxNChannels(kInput), MaxNChannels(kOutput), maxBlock);
        SetSampleRate(setup.sampleRate);
        SetBlockSize(maxBlock);
        SetRenderingOffline(setup.processMode == Vst::kOffline);
        // The reset runs after the new rate and block size are in place.
        OnReset();
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state)
{
    // Stopping processing clears DSP state through OnReset; starting needs nothing.
    if (!state) {
        try {
            OnReset();
        } catch (...) {
            return kInternalError;
        }
    }
    return kResultOk;
}

uint32 PLUGIN_API IPlugVST3::getProcessContextRequirements()
{
    // Only tempo is requested, and process reads only tempo.
    return Vst::IProcessContextRequirements::kNeedTempo;
}

void IPlugVST3::ApplyParameterChanges(Vst::IParameterChanges* changes)
{
    if (!changes)
        return;
    const int32 nQueues = changes->getParameterCount();
    for (int32 q = 0; q < nQueues; ++q) {
        Vst::IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const int32 nPoints = queue->getPointCount();
        if (nPoints <= 0)
            continue;
        // Only the last point of each queue is used; earlier points in the block are dropped. For
        // example, points 0.2 at offset 0 and 0.8 at offset 256 give 0.8 with offset 256.
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (queue->getPoint(nPoints - 1, offset, value) != kResultOk)
            continue;
        const Vst::ParamID id = queue->getParameterId();
        if (id == kBypassParamID) {
            // Above 0.5 means bypassed, the same threshold setParamNormalized uses.
            SetBypassed(value > 0.5);
        } else if (IParam* param = GetParam(static_cast<int>(id)); param && id < static_cast<Vst::ParamID>(NParams())) {
            param->SetNormalized(value);
            OnParamChange(static_cast<int>(id), kHost, offset);
        }
    }
}

tresult PLUGIN_API IPlugVST3::process(Vst::ProcessData& data)
{
    // The audio path throws nothing; the catch keeps a fault from unwinding into the host.
    try {
        ApplyParameterChanges(data.inputParameterChanges);
        const Vst::ProcessContext* context = data.processContext;
        // Without a valid tempo from the host, 120 BPM is assumed.
        SetTempo(context && (context->state & Vst::ProcessContext::kTempoValid) ? context->tempo : 120.0);
        // With no output, parameter changes and tempo still apply but no audio runs.
        if (data.numSamples > 0 && data.numOutputs > 0 && data.outputs)
            ProcessAudio(data);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

namespace {
// Picks a bus's 32-bit or 64-bit channel pointers to match the sample type.
template <class Sample>
Sample** channelsOf(Vst::AudioBusBuffers& bus);
template <>
float** channelsOf<float>(Vst::AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** channelsOf<double>(Vst::AudioBusBuffers& bus) { return bus.channelBuffers64; }

// Used while bypassed. Each output copies the matching input, or the last input when there are
// fewer inputs; with no input it is silenced. memmove is used because the host may pass the same
// buffer as input and output.
template <class Sample>
void copyThrough(Sample** in, int nIn, Sample** out, int nOut, int nFrames)
{
    for (int c = 0; c < nOut; ++c) {
        if (!out[c])
            continue;
        // A mono input feeds both outputs.
        const Sample* src = nIn > 0 ? in[std::min(c, nIn - 1)] : nullptr;
        if (src)
            std::memmove(out[c], src, sizeof(Sample) * static_cast<size_t>(nFrames));
        else
            std::memset(out[c], 0, sizeof(Sample) * static_cast<size_t>(nFrames));
    }
}

template <class Sample, class Plug, class Buffers>
void runBlocks(Plug& plug, Buffers& buffers, Vst::ProcessData& data, int nIn, int nOut)
{
    Sample** in = nIn > 0 ? channelsOf<Sample>(data.inputs[0]) : nullptr;
    Sample** out = channelsOf<Sample>(data.outputs[0]);
    if (!out)
        return;
    if (plug.GetBypassed()) {
        // A missing input pointer counts as zero inputs, so outputs are silenced and nothing is
        // read.
        copyThrough(in, in ? nIn : 0, out, nOut, data.numSamples);
        return;
    }
    // Hosts may exceed the announced maximum block; the hook then sees several blocks.
    for (int offset = 0; offset < data.numSamples;) {
        // For example, 1000 samples with a capacity of 512 run as slices of 512 and 488 at offsets
        // 0 and 512.
        int n = std::min(data.numSamples - offset, buffers.Capacity());
        buffers.template Prepare<Sample>(in, nIn, out, nOut, offset, n);
        plug.ProcessBlock(buffers.Inputs(), buffers.Outputs(), n);
        buffers.template Finish<Sample>(out, nOut, offset, n);
        offset += n;
    }
}
} // namespace

void IPlugVST3::ProcessAudio(Vst::ProcessData& data)
{
    int nIn = 0;
    // Both counts are clamped to the plug-in's maximum, and the host may connect fewer channels
    // than its arrangement.
    if (data.numInputs > 0 && data.inputs)
        nIn = std::min(data.inputs[0].numChannels, MaxNChannels(kInput));
    int nOut = std::min(data.outputs[0].numChannels, MaxNChannels(kOutput));
    SetChannelsConnected(std::max(0, nIn), std::max(0, nOut));
    // Any size other than 64-bit is handled as 32-bit, the only other size setupProcessing
    // accepts.
    if (data.symbolicSampleSize == Vst::kSample64)
        runBlocks<double>(*this, buffers, data, nIn, nOut);
    else
        runBlocks<float>(*this, buffers, data, nIn, nOut);
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(Vst::IAttributeList* list)
{
    if (!list)
        return kResultFalse;
    Vst::String128 name{};
    if (list->getString(Vst::ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultTrue) {
        // Terminates the name even when the host filled all 128 units.
        name[127] = 0;
        try {
            SetTrackName(vst3::Utf16ToUtf8(name, 128).c_str());
        } catch (...) {
            return kOutOfMemory; // the name needs memory; nothing else was taken yet
        }
    }
    int64 index = 0;
    if (list->getInt(Vst::ChannelContext::kChannelIndexKey, index) == kResultTrue)
        SetTrackIndex(static_cast<int>(index));
    int64 colour = 0;
    if (list->getInt(Vst::ChannelContext::kChannelColorKey, colour) == kResultTrue)
        SetTrackColor(static_cast<uint32_t>(colour));
    return kResultTrue;
}

Vst::ParamValue PLUGIN_API IPlugVST3::getParamNormalized(Vst::ParamID tag)
{
    if (tag == kBypassParamID)
        return GetBypassed() ? 1.0 : 0.0;
    // The unsigned compare sends every id past the last parameter to 0.0.
    if (tag < static_cast<Vst::ParamID>(NParams()))
        return GetParam(static_cast<int>(tag))->GetNormalized();
    return 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(Vst::ParamID tag, Vst::ParamValue value)
{
    if (tag == kBypassParamID) {
        // Same 0.5 threshold as ApplyParameterChanges.
        SetBypassed(value > 0.5);
        return kResultTrue;
    }
    if (tag < static_cast<Vst::ParamID>(NParams())) {
        IParam* param = GetParam(static_cast<int>(tag));
        param->SetNormalized(value);
        try {
            // The editor receives the value read back from the parameter, not the raw argument.
            SendParameterValueFromDelegate(static_cast<int>(tag), param->GetNormalized(), true);
        } catch (...) {
            return kInternalError; // the value is stored; only the editor missed it
        }
        return kResultTrue;
    }
    return kResultFalse;
}

// The texts need memory; a failure comes back as an error, never as an exception.
tresult PLUGIN_API IPlugVST3::getParamStringByValue(Vst::ParamID tag, Vst::ParamValue valueNormalized, Vst::String128 string)
{
    try {
        return EditControllerEx1::getParamStringByValue(tag, valueNormalized, string);
    } catch (...) {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(Vst::ParamID tag, Vst::TChar* string, Vst::ParamValue& valueNormalized)
{
    try {
        return EditControllerEx1::getParamValueByString(tag, string, valueNormalized);
    } catch (...) {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API IPlugVST3::notify(Vst::IMessage* /*message*/) { return kResultOk; }

void IPlugVST3::UpdateParams(bool bypass)
{
    // The controller reads every value from the IParams; only the bypass needs setting.
    SetBypassed(bypass);
}

tresult IPlugVST3::GetComponentState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    try {
        IByteChunk chunk;
        if (!SerializeState(chunk))
            return kResultFalse;
        int32 bypass = GetBypassed() ? 1 : 0;
        // Put returning 0 means nothing was appended.
        if (chunk.Put(&bypass) == 0)
            return kOutOfMemory;
        int32 written = 0;
        // A short write counts as a failure.
        if (state->write(chunk.GetData(), chunk.Size(), &written) != kResultOk || written != chunk.Size())
            return kResultFalse;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult IPlugVST3::SetComponentState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    try {
        int64 start = 0;
        // The start position lets the final seek land just after our own data.
        if (state->tell(&start) != kResultOk)
            start = 0;
        IByteChunk chunk;
        unsigned char block[4096];
        for (;;) {
            int32 got = 0;
            if (state->read(block, sizeof(block), &got) != kResultOk || got <= 0)
                break;
            // No state of ours comes near the limit: more is not ours, or damaged.
            if (got > kMaxComponentStateBytes - chunk.Size())
                return kResultFalse;
            if (chunk.PutBytes(block, got) == 0)
                return kOutOfMemory;
        }
        // Decide before applying: the reader and the bypass word must both be
        // satisfied, so that a restore that fails leaves the instance untouched.
        const int pos = CheckState(chunk, 0);
        int32 bypass = 0;
        if (pos < 0 || chunk.Get(&bypass, pos) < 0)
            return kResultFalse;
        // UnserializeState must stop exactly where CheckState did; any other position is an
        // internal error.
        if (UnserializeState(chunk, 0) != pos)
            return kInternalError;
        int64 ignored = 0;
        // The 4096-byte reads may run past our data, so the stream is moved back to just after the
        // bypass word. This leaves whatever follows for the next reader. The seek's result is not
        // checked.
        state->seek(start + pos + static_cast<int64>(sizeof(bypass)), IBStream::kIBSeekSet, &ignored);
        UpdateParams(bypass != 0);
        // On the UI thread the editor is refreshed at once; otherwise the refresh waits for the
        // idle timer.
        if (OnUIThread())
            OnRestoreState();
        else
            RequestRestoreStateOnIdle();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// The parameter index is used as the id, matching the ids given in initialize.
void IPlugVST3::HostBeginEdit(int paramIdx) { beginEdit(static_cast<Vst::ParamID>(paramIdx)); }

void IPlugVST3::HostPerformEdit(int paramIdx, double normalizedValue)
{
    performEdit(static_cast<Vst::ParamID>(paramIdx), normalizedValue);
}

void IPlugVST3::HostEndEdit(int paramIdx) { endEdit(static_cast<Vst::ParamID>(paramIdx)); }

} // namespace iplug
