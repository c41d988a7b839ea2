#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>
#include <vector>

// The host's side of an editor view on Linux: the plug frame with the run
// loop a host offers through it (file descriptors polled, timers by their
// interval), driven by RunFor on the calling thread as a host's UI thread.
namespace vst3host {

class EditorFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    // Without a run loop the frame answers no IRunLoop, as some hosts do.
    explicit EditorFrame(bool offerRunLoop = true) : offerRunLoop(offerRunLoop) {}
    virtual ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    // Runs the loop for a while: ready descriptors, then due timers.
    void RunFor(int milliseconds);
    size_t EventHandlerCount() const { return handlers.size(); }
    size_t TimerCount() const { return timers.size(); }
    // Calls every handler the plug-in has unregistered once more, as careless
    // hosts do; they were kept with a reference.
    void CallUnregisteredHandlers();

    // What resizeView asked for; the window follows through onResize, then
    // the view's onSize is called, as the SDK prescribes.
    std::vector<Steinberg::ViewRect> resizeRequests;
    std::function<void(int width, int height)> onResize;
    // As some hosts do (Qtractor): a request is first fitted through the view's
    // checkSizeConstraint, the window takes the fitted size and onSize follows;
    // when getSize then differs from the request, onSize comes once more with
    // the request itself, the window staying at the fitted size.
    bool fitsRequests = false;

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
        Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct FdEntry {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval interval;
        long long dueMs;
    };
    bool offerRunLoop;
    std::vector<FdEntry> handlers;   // each holds a reference
    std::vector<TimerEntry> timers;  // each holds a reference
    std::vector<Steinberg::FUnknown*> unregistered; // each holds a reference
    std::atomic<Steinberg::uint32> refCount{1};
};

} // namespace vst3host
