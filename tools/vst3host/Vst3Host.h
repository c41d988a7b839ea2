#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A small VST 3 host for tests and the command line: loads a bundle the Linux
// way and drives one plug-in through the real module interfaces.
namespace vst3host {

// The host context: application, Linux run loop (optional) and component
// handler. Timers only fire when TickTimers is called, so tests drive idle time.
class HostContext : public Steinberg::Vst::IHostApplication,
                    public Steinberg::Linux::IRunLoop,
                    public Steinberg::Vst::IComponentHandler {
public:
    struct Edit {
        enum Kind { Begin, Perform, End } kind;
        Steinberg::Vst::ParamID id;
        double value;
    };

    explicit HostContext(bool offerRunLoop = true) : offerRunLoop(offerRunLoop) {}
    virtual ~HostContext();

    // Calls every registered timer once; returns how many fired.
    int TickTimers();
    size_t TimerCount() const { return timers.size(); }

    std::vector<Edit> edits;
    int restartFlags = 0;

    // IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    bool offerRunLoop;
    std::vector<Steinberg::Linux::ITimerHandler*> timers; // each holds a reference
    std::atomic<Steinberg::uint32> refCount{1};
};

// A loaded bundle: dlopen, ModuleEntry, GetPluginFactory; undone in reverse.
class Module {
public:
    static std::unique_ptr<Module> Load(const std::string& bundlePath, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* Factory() const { return factory; }
    // Hands the factory a host context (IPluginFactory3::setHostContext), as some hosts do
    // before creating instances.
    bool SetHostContext(Steinberg::FUnknown* context) const;
    void* Symbol(const char* name) const;
    std::vector<Steinberg::PClassInfo2> Classes() const;
    // The first class of the "Audio Module Class" category.
    bool FindAudioClass(Steinberg::PClassInfo2& info) const;

private:
    Module() = default;
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

struct ParamChange {
    Steinberg::Vst::ParamID id;
    int offset;
    double value;
};

struct ParamInfo {
    Steinberg::Vst::ParamID id;
    std::string title, units;
    int stepCount;
    double defaultNormalized;
    int flags;
    int unitId;
};

struct ProcessOptions {
    std::vector<ParamChange> changes;
    bool hasContext = true;
    double tempo = 120.0;
    bool tempoValid = true;
    bool noBuffers = false; // a parameter flush: no audio buffers at all
};

// One instance: created, initialised with the host context, buses set, processing set up.
class Plugin {
public:
    static std::unique_ptr<Plugin> Create(const Module& module, HostContext* context, std::string& error);
    // Takes over one reference to an instance made without a module (framework tests),
    // then initialises it like Create does.
    static std::unique_ptr<Plugin> Adopt(Steinberg::Vst::IComponent* component, HostContext* context, std::string& error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Steinberg::Vst::IComponent* Component() const { return component; }
    Steinberg::Vst::IAudioProcessor* Processor() const { return processor; }
    Steinberg::Vst::IEditController* Controller() const { return controller; }

    bool SetBuses(int nIn, int nOut);
    // Sets up processing and starts it (setActive, setProcessing).
    bool Start(double sampleRate, int maxBlock, bool use64Bit, bool offline = false);
    void Stop();
    int InputChannels() const { return nIn; }
    int OutputChannels() const { return nOut; }

    // Processes one block; in and out hold one vector per channel of the bus
    // arrangement (out is resized). Samples go through floats in 32-bit mode.
    bool Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int nFrames,
        const ProcessOptions& options = {});

    std::vector<ParamInfo> Parameters() const;
    std::string ValueText(Steinberg::Vst::ParamID id, double normalized) const;

    bool GetState(std::vector<char>& data) const;
    Steinberg::tresult SetState(const std::vector<char>& data);

private:
    Plugin() = default;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool processing = false;
    bool use64 = false;
    bool offlineMode = false;
    double sampleRate = 48000.0;
    int nIn = 2, nOut = 2;
};

std::string ToUtf8(const Steinberg::char16* text);

} // namespace vst3host
