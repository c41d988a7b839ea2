#pragma once

#include "IPlugAPIBase.h"
#include "IPlugConstants.h"
#include "IPlugProcessor.h"
#include "ProcessBuffers.h"
#include "RunLoopTimer.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace iplug {

class IPlugVST3View;

namespace vst3detail {
// The component and the controller share one object but not their state calls:
// these two halves give IComponent::getState/setState and the controller's
// getState/setState separate bodies.
class ControllerHalf : public Steinberg::Vst::EditControllerEx1 {
public:
    // Host's state thread: the controller keeps no state of its own; the
    // component state reaches it through the shared parameter values.
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream*) final { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream*) final { return Steinberg::kResultOk; }
};

class ComponentHalf : public Steinberg::Vst::IComponent {
public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return SetComponentState(state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return GetComponentState(state); }

protected:
    virtual Steinberg::tresult SetComponentState(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult GetComponentState(Steinberg::IBStream* state) = 0;
};
} // namespace vst3detail

// One instance as a VST 3 host sees it: component, audio processor and edit
// controller in one object (simple mode), plus the channel-context listener.
class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public vst3detail::ControllerHalf,
                  public vst3detail::ComponentHalf,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public Steinberg::Vst::ChannelContext::IInfoListener {
public:
    static constexpr int kIdleIntervalMs = 20;
    // The largest component state a host may hand over; the rest is refused.
    static constexpr int kMaxComponentStateBytes = 4 << 20;

    // Host's creation thread (taken as the UI thread).
    IPlugVST3(const InstanceInfo& info, const Config& config);
    ~IPlugVST3() override;

    // UI thread: the view hands over its plug frame's run loop while it exists,
    // so the idle timer runs even in hosts whose context offers none.
    void AttachViewRunLoop(Steinberg::Linux::IRunLoop* runLoop);
    void DetachViewRunLoop();
    bool IdleTimerRunning() const { return idleTimer.IsRunning(); }

    // IPluginBase (component and controller), host's main thread. Repeated
    // calls are harmless: hosts may reach it through either interface.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent, host's main thread.
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
        Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(
        Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
        Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

    // IAudioProcessor: setup calls on the host's main thread, process on the audio thread.
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
        Steinberg::int32 numIns, Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(
        Steinberg::Vst::BusDirection dir, Steinberg::int32 index, Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements, host's main thread.
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IInfoListener, host's main thread.
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

    // IEditController: values live in the IParams; host's main thread.
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
    // Value texts both ways, through the parameters; host's main thread.
    Steinberg::tresult PLUGIN_API getParamStringByValue(
        Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(
        Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) override;

    // IEditController, host's main thread: the editor view ("editor"), one at
    // a time; null when the plug-in has no editor or one is already out.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    // UI thread: the editor asks the host, through the open view, to resize
    // it (host pixels); the size is stored either way.
    bool EditorResizeFromUI(int width, int height) override;
    // UI thread: the view is going.
    void ViewDestroyed(IPlugVST3View* view);

    // IConnectionPoint: hosts may connect the object to itself and forward
    // every message to both sides; there is nothing to receive.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // Refreshes the host-side view of every value and the bypass parameter.
    void UpdateParams(bool bypass);

    OBJ_METHODS(IPlugVST3, Steinberg::Vst::EditControllerEx1)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Vst::IComponent)
        DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
        DEF_INTERFACE(Steinberg::Vst::IProcessContextRequirements)
        DEF_INTERFACE(Steinberg::Vst::ChannelContext::IInfoListener)
    END_DEFINE_INTERFACES(Steinberg::Vst::EditControllerEx1)
    REFCOUNT_METHODS(Steinberg::Vst::EditControllerEx1)

protected:
    // Host's state thread: the state chunk followed by the host bypass word.
    Steinberg::tresult SetComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult GetComponentState(Steinberg::IBStream* state) override;

    // UI thread: the route of editor edits to the host's component handler.
    void HostBeginEdit(int paramIdx) override;
    void HostPerformEdit(int paramIdx, double normalizedValue) override;
    void HostEndEdit(int paramIdx) override;

    // Audio thread: applies the last point of every parameter queue.
    void ApplyParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    void ProcessAudio(Steinberg::Vst::ProcessData& data);

private:
    void StartIdleTimer(Steinberg::FUnknown* hostObject);

    Steinberg::Vst::SpeakerArrangement inputArrangement;
    Steinberg::Vst::SpeakerArrangement outputArrangement;
    vst3::ProcessBuffers buffers;
    vst3::RunLoopTimer idleTimer;
    bool idleOnViewRunLoop = false;
    bool initialized = false;
    IPlugVST3View* view = nullptr; // the view handed out, not owned (it holds us)
};

// Defined by the product: constructs its plug-in under the process-wide
// construction mutex (see MakePlugLocked).
IPlugVST3* MakePlug(const InstanceInfo& info);

} // namespace iplug
