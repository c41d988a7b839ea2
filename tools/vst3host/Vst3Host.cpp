/*
 * Hosts a Linux VST3 plug-in for tests. Module opens a bundle's shared library and holds its
 * factory; HostContext stands in as host application, component handler and run loop. Plugin
 * creates one audio effect from a Module, and the Module must outlive it because the component's
 * code lives in that library. A Plugin needs SetBuses and Start before Process, and its destructor
 * stops, disconnects and terminates in reverse order. Process copies caller buffers into buffers
 * in the plug-in's sample format and back, building a fresh parameter change list and an optional
 * process context for each call.
 */
#include "Vst3Host.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace vst3host {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;

// Converts UTF-16 text up to its terminator into UTF-8, one to three bytes per unit, and gives an
// empty string for null; for example, U+00E9 becomes 0xC3 0xA9 and U+20AC becomes 0xE2 0x82 0xAC.
std::string ToUtf8(const char16* text)
{
    std::string out;
    for (size_t i = 0; text && text[i]; ++i) {
        // Going through char16_t makes the value unsigned before it is widened.
        char32_t c = static_cast<char16_t>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------- host context

HostContext::~HostContext()
{
    // Drops the references registerTimer took for timers still registered.
    for (auto* t : timers)
        t->release();
}

int HostContext::TickTimers()
{
    // Works on a copy with an extra reference for each timer, so a timer that unregisters itself
    // or another during onTimer stays valid until the pass ends; every registered timer fires on
    // each tick regardless of its interval, and the count fired is returned.
    auto current = timers;
    for (auto* t : current)
        t->addRef();
    for (auto* t : current)
        t->onTimer();
    for (auto* t : current)
        t->release();
    return static_cast<int>(current.size());
}

tresult PLUGIN_API HostContext::getName(Vst::String128 name)
{
    const char* text = "vst3host";
    size_t i = 0;
    for (; text[i]; ++i)
        name[i] = static_cast<char16>(text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    // The plug-in can create no host objects: it gets kNotImplemented and a null obj.
    return kNotImplemented;
}

// Event handlers are accepted but neither stored nor referenced, so they are never called.
tresult PLUGIN_API HostContext::registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) { return kResultOk; }
tresult PLUGIN_API HostContext::unregisterEventHandler(Linux::IEventHandler*) { return kResultOk; }

tresult PLUGIN_API HostContext::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval)
{
    if (!handler)
        return kInvalidArgument;
    // The interval is ignored; the timer is kept with a reference until it is unregistered or the
    // context is destroyed.
    handler->addRef();
    timers.push_back(handler);
    return kResultOk;
}

tresult PLUGIN_API HostContext::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = std::find(timers.begin(), timers.end(), handler);
    // An unknown handler gives kResultFalse, while a known one is released at once rather than
    // kept.
    if (it == timers.end())
        return kResultFalse;
    timers.erase(it);
    handler->release();
    return kResultOk;
}

tresult PLUGIN_API HostContext::beginEdit(Vst::ParamID id)
{
    // Edits are logged in call order, so a test can check begin, perform and end sequencing; begin
    // and end carry 0.0 as their value.
    edits.push_back({Edit::Begin, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostContext::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    edits.push_back({Edit::Perform, id, value});
    return kResultOk;
}

tresult PLUGIN_API HostContext::endEdit(Vst::ParamID id)
{
    edits.push_back({Edit::End, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostContext::restartComponent(int32 flags)
{
    // Flags accumulate by OR across calls, so two restarts with different flags leave both bits
    // set.
    restartFlags |= flags;
    return kResultOk;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj)
{
    // One object answers as host application, component handler and, when offerRunLoop is set, run
    // loop; each successful query adds a reference that the caller releases.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid)) {
        *obj = static_cast<Vst::IHostApplication*>(this);
    } else if (offerRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
        *obj = static_cast<Vst::IComponentHandler*>(this);
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API HostContext::release()
{
    // Deletes the context when the last reference is released.
    uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------- module

std::unique_ptr<Module> Module::Load(const std::string& bundlePath, std::string& error)
{
    std::string bundle = bundlePath;
    // Trailing slashes are dropped but a lone slash is kept; for example, "/x/Foo.vst3/" gives the
    // stem Foo and loads "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    // With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole name becomes
    // the stem.
    std::string stem = bundle.substr(bundle.find_last_of('/') + 1);
    if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0)
        stem.resize(stem.size() - 5);
    std::string so = bundle + "/Contents/x86_64-linux/" + stem + ".so";

    std::unique_ptr<Module> module(new Module());
    // RTLD_NOW resolves every symbol at once, so missing ones fail here rather than mid-test;
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    module->handle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) {
        error = std::string("dlopen failed: ") + dlerror();
        return nullptr;
    }
    using EntryFn = bool (*)(void*);
    using FactoryFn = IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn>(module->Symbol("ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(module->Symbol("GetPluginFactory"));
    // ModuleExit is checked now so that the destructor can rely on calling it.
    if (!entry || !getFactory || !module->Symbol("ModuleExit")) {
        error = "module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        dlclose(module->handle);
        module->handle = nullptr;
        return nullptr;
    }
    // After a failed ModuleEntry, the library is closed without calling ModuleExit.
    if (!entry(module->handle)) {
        error = "ModuleEntry failed";
        dlclose(module->handle);
        module->handle = nullptr;
        return nullptr;
    }
    module->factory = getFactory();
    // The handle stays set here, so destroying the Module on return still runs ModuleExit and
    // closes the library.
    if (!module->factory) {
        error = "GetPluginFactory returned null";
        return nullptr;
    }
    return module;
}

Module::~Module()
{
    // The factory is released before ModuleExit and dlclose, while its code is still loaded.
    if (factory)
        factory->release();
    if (handle) {
        if (auto exitFn = reinterpret_cast<bool (*)()>(Symbol("ModuleExit")))
            exitFn();
        dlclose(handle);
    }
}

bool Module::SetHostContext(FUnknown* context) const
{
    IPluginFactory3* f3 = nullptr;
    // Setting a host context needs IPluginFactory3; a factory without it gives false and nothing
    // is set.
    if (factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3)) != kResultOk || !f3)
        return false;
    bool ok = f3->setHostContext(context) == kResultOk;
    f3->release();
    return ok;
}

void* Module::Symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

std::vector<PClassInfo2> Module::Classes() const
{
    std::vector<PClassInfo2> out;
    IPluginFactory2* f2 = nullptr;
    // A factory without IPluginFactory2 yields an empty list; classes whose info cannot be read
    // are skipped.
    if (factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2)) != kResultOk || !f2)
        return out;
    for (int32 i = 0; i < f2->countClasses(); ++i) {
        PClassInfo2 info;
        if (f2->getClassInfo2(i, &info) == kResultOk)
            out.push_back(info);
    }
    f2->release();
    return out;
}

bool Module::FindAudioClass(PClassInfo2& info) const
{
    for (const auto& c : Classes()) {
        // Picks the first class whose category is exactly the audio effect category.
        if (std::strcmp(c.category, kVstAudioEffectClass) == 0) {
            info = c;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- parameter changes

namespace {
class ValueQueue : public Vst::IParamValueQueue {
public:
    ValueQueue(Vst::ParamID id) : id(id) {}
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        offset = points[static_cast<size_t>(index)].first;
        value = points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        // Points are appended as given, with no sorting by offset; index receives the new point's
        // position.
        points.emplace_back(offset, value);
        index = getPointCount() - 1;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Counting is a no-op because each queue lives inside its Changes, which lives on Process's
    // stack for one call.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class Changes : public Vst::IParameterChanges {
public:
    explicit Changes(const std::vector<ParamChange>& list)
    {
        for (const auto& c : list) {
            // Groups changes by parameter ID in order of first appearance: [(3, offset 0), (5, 0),
            // (3, 64)] gives a queue for 3 with offsets 0 and 64, then a queue for 5.
            auto it = std::find_if(queues.begin(), queues.end(), [&](const ValueQueue& q) { return q.id == c.id; });
            if (it == queues.end()) {
                queues.emplace_back(c.id);
                // The iterator is re-taken from end() after emplace_back because growth may move
                // the vector.
                it = queues.end() - 1;
            }
            it->points.emplace_back(c.offset, c.value);
        }
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // Out-of-range indexes give null; the returned pointers stay valid because queues never
        // grows after construction.
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    // Refuses new queues, so the plug-in sees exactly the list built from the caller's changes.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<ValueQueue> queues;
};

template <class T>
T* queryFrom(FUnknown* object)
{
    T* out = nullptr;
    // Returns the interface with a reference the caller must release, or null if object is null or
    // lacks T.
    if (!object || object->queryInterface(T::iid, reinterpret_cast<void**>(&out)) != kResultOk)
        return nullptr;
    return out;
}
} // namespace

// ---------------------------------------------------------------- plug-in

std::unique_ptr<Plugin> Plugin::Create(const Module& module, HostContext* context, std::string& error)
{
    PClassInfo2 info;
    // Instantiates the module's first audio effect class as an IComponent, whose reference Adopt
    // takes over.
    if (!module.FindAudioClass(info)) {
        error = "no audio effect class";
        return nullptr;
    }
    void* obj = nullptr;
    if (module.Factory()->createInstance(info.cid, Vst::IComponent::iid, &obj) != kResultOk || !obj) {
        error = "createInstance failed";
        return nullptr;
    }
    return Adopt(static_cast<Vst::IComponent*>(obj), context, error);
}

std::unique_ptr<Plugin> Plugin::Adopt(Vst::IComponent* component, HostContext* context, std::string& error)
{
    std::unique_ptr<Plugin> plugin(new Plugin());
    plugin->component = component;
    // On failure the returned null discards the Plugin, whose destructor then terminates and
    // releases the component.
    if (plugin->component->initialize(static_cast<Vst::IHostApplication*>(context)) != kResultOk) {
        error = "initialize failed";
        return nullptr;
    }
    // Both interfaces are asked of the component itself, so only plug-ins whose component also
    // implements the processor and the controller are accepted.
    plugin->processor = queryFrom<Vst::IAudioProcessor>(plugin->component);
    plugin->controller = queryFrom<Vst::IEditController>(plugin->component);
    if (!plugin->processor || !plugin->controller) {
        error = "the component is not also processor and controller";
        return nullptr;
    }
    // The context receives the controller's begin, perform and end edits and its restart requests.
    plugin->controller->setComponentHandler(context);
    // Like Ardour: connect the two sides, here the same object, to each other.
    if (auto* cp = queryFrom<Vst::IConnectionPoint>(plugin->component)) {
        // The single object is connected to itself, acting as both sides of the
        // processor-controller link.
        cp->connect(cp);
        cp->release();
    }
    return plugin;
}

Plugin::~Plugin()
{
    // Teardown reverses setup: stop processing, undo the self-connection, clear the handler,
    // release the interfaces, then terminate and release the component last.
    Stop();
    if (controller) {
        if (auto* cp = queryFrom<Vst::IConnectionPoint>(controller)) {
            cp->disconnect(cp);
            cp->release();
        }
        controller->setComponentHandler(nullptr);
        controller->release();
    }
    if (processor)
        processor->release();
    if (component) {
        component->terminate();
        component->release();
    }
}

bool Plugin::SetBuses(int inChannels, int outChannels)
{
    // Only a count of 1 selects mono; any other count asks for stereo, while nIn and nOut record
    // the count given.
    Vst::SpeakerArrangement in = inChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement out = outChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    // If the plug-in rejects the arrangement, the stored counts stay as they were.
    if (processor->setBusArrangements(&in, 1, &out, 1) != kResultTrue)
        return false;
    nIn = inChannels;
    nOut = outChannels;
    return true;
}

bool Plugin::Start(double sampleRate, int maxBlock, bool use64Bit, bool offline)
{
    // Stopping first means a restart runs a fresh setupProcessing on an inactive component.
    Stop();
    use64 = use64Bit;
    offlineMode = offline;
    this->sampleRate = sampleRate;
    // The brace order follows ProcessSetup's fields: process mode, sample size, largest block,
    // sample rate.
    Vst::ProcessSetup setup{offline ? Vst::kOffline : Vst::kRealtime, use64Bit ? Vst::kSample64 : Vst::kSample32,
        maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk)
        return false;
    // Only the first audio input and output buses are activated, and both before setActive.
    component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    if (component->setActive(true) != kResultOk)
        return false;
    processor->setProcessing(true);
    // Set only after full success, so Stop does nothing when Start failed partway.
    processing = true;
    return true;
}

void Plugin::Stop()
{
    // A second Stop, or a Stop before Start, returns at once.
    if (!processing)
        return;
    processor->setProcessing(false);
    component->setActive(false);
    processing = false;
}

bool Plugin::Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int nFrames,
    const ProcessOptions& options)
{
    // out is always reset to nOut channels of nFrames zeros, even when processing later fails; a
    // negative nFrames counts as zero.
    out.assign(static_cast<size_t>(nOut), std::vector<double>(static_cast<size_t>(std::max(0, nFrames)), 0.0));
    std::vector<std::vector<float>> in32(static_cast<size_t>(nIn)), out32(static_cast<size_t>(nOut));
    std::vector<std::vector<double>> in64(static_cast<size_t>(nIn));
    std::vector<void*> inPtrs(static_cast<size_t>(nIn)), outPtrs(static_cast<size_t>(nOut));
    for (int c = 0; c < nIn; ++c) {
        // Missing channels and samples past the end of a short channel read as zero: with nIn 2,
        // one input channel of 3 samples and nFrames 4, channel 0 gets its 3 samples then 0, and
        // channel 1 is all zeros.
        const std::vector<double>* src = static_cast<size_t>(c) < in.size() ? &in[static_cast<size_t>(c)] : nullptr;
        auto sample = [&](int i) { return src && static_cast<size_t>(i) < src->size() ? (*src)[static_cast<size_t>(i)] : 0.0; };
        if (use64) {
            in64[static_cast<size_t>(c)].resize(static_cast<size_t>(std::max(0, nFrames)));
            for (int i = 0; i < nFrames; ++i)
                in64[static_cast<size_t>(c)][static_cast<size_t>(i)] = sample(i);
            inPtrs[static_cast<size_t>(c)] = in64[static_cast<size_t>(c)].data();
        } else {
            in32[static_cast<size_t>(c)].resize(static_cast<size_t>(std::max(0, nFrames)));
            for (int i = 0; i < nFrames; ++i)
                in32[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(sample(i));
            inPtrs[static_cast<size_t>(c)] = in32[static_cast<size_t>(c)].data();
        }
    }
    for (int c = 0; c < nOut; ++c) {
        if (use64) {
            // In 64-bit mode the plug-in writes straight into out; 32-bit output goes to zeroed
            // scratch buffers that are copied back after processing.
            outPtrs[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data();
        } else {
            out32[static_cast<size_t>(c)].assign(static_cast<size_t>(std::max(0, nFrames)), 0.0f);
            outPtrs[static_cast<size_t>(c)] = out32[static_cast<size_t>(c)].data();
        }
    }

    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = nIn;
    outBus.numChannels = nOut;
    // The same pointer array is given for both sample formats; it points at double buffers in
    // 64-bit mode and at float buffers otherwise.
    inBus.channelBuffers32 = reinterpret_cast<Vst::Sample32**>(inPtrs.data());
    outBus.channelBuffers32 = reinterpret_cast<Vst::Sample32**>(outPtrs.data());
    if (use64) {
        inBus.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(inPtrs.data());
        outBus.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(outPtrs.data());
    }

    // Built fresh for every call from options.changes, so changes never carry over into the next
    // block.
    Changes changes(options.changes);
    Vst::ProcessContext context{};
    context.sampleRate = sampleRate;
    context.tempo = options.tempo;
    // Only the tempo-valid flag can be set; the other context fields stay zero.
    context.state = options.tempoValid ? Vst::ProcessContext::kTempoValid : 0;

    Vst::ProcessData data;
    data.processMode = offlineMode ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = use64 ? Vst::kSample64 : Vst::kSample32;
    data.numSamples = nFrames;
    // With noBuffers, the bus fields keep ProcessData's defaults, so the plug-in gets a sample
    // count but no buffers.
    if (!options.noBuffers) {
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    data.inputParameterChanges = &changes;
    // Without hasContext, the plug-in receives no process context at all.
    data.processContext = options.hasContext ? &context : nullptr;
    if (processor->process(data) != kResultOk)
        return false;
    if (!use64) {
        // Widens the float results back into out's doubles.
        for (int c = 0; c < nOut; ++c)
            for (int i = 0; i < nFrames; ++i)
                out[static_cast<size_t>(c)][static_cast<size_t>(i)] = out32[static_cast<size_t>(c)][static_cast<size_t>(i)];
    }
    return true;
}

std::vector<ParamInfo> Plugin::Parameters() const
{
    std::vector<ParamInfo> out;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        // Parameters whose info cannot be read are left out, so the list can be shorter than the
        // reported count.
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        out.push_back({info.id, ToUtf8(info.title), ToUtf8(info.units), info.stepCount, info.defaultNormalizedValue,
            info.flags, info.unitId});
    }
    return out;
}

std::string Plugin::ValueText(Vst::ParamID id, double normalized) const
{
    Vst::String128 text{};
    // An empty string means the controller could not format the value.
    if (controller->getParamStringByValue(id, normalized, text) != kResultOk)
        return {};
    return ToUtf8(text);
}

bool Plugin::GetState(std::vector<char>& data) const
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    // data is replaced only after the component has written its state; the controller's state goes
    // to a stream that is then discarded, so only whether that write succeeded counts.
    if (component->getState(stream) != kResultOk)
        return false;
    data.assign(stream->getData(), stream->getData() + stream->getSize());
    // The controller half has its own (empty) state.
    IPtr<MemoryStream> controllerStream = owned(new MemoryStream());
    return controller->getState(controllerStream) == kResultOk;
}

tresult Plugin::SetState(const std::vector<char>& data)
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    int32 written = 0;
    // Writing leaves the position at the end, so the stream must be rewound to 0 before the
    // component reads it.
    stream->write(const_cast<char*>(data.data()), static_cast<int32>(data.size()), &written);
    int64 pos = 0;
    stream->seek(0, IBStream::kIBSeekSet, &pos);
    tresult result = component->setState(stream);
    if (result == kResultOk) {
        // Rewound again so the controller reads the same bytes from the start; it is told only
        // when the component accepted them, and its own result is ignored.
        stream->seek(0, IBStream::kIBSeekSet, &pos);
        controller->setComponentState(stream);
    }
    return result;
}

} // namespace vst3host
