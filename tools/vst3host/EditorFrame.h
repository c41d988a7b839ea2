#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <cstddef>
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

    // How the host answers the view's resizeView, as hosts do it.
    enum class ResizeStyle {
        // The window takes the request and onSize follows in the call.
        Follows,
        // Qtractor: the request is first fitted through the view's
        // checkSizeConstraint, the window takes the fitted size and onSize
        // follows; when getSize then differs from the request, onSize comes once
        // more with the request itself, the window staying at the fitted size.
        FitsRequests,
        // The SDK's editorhost: nothing when getSize already answers the
        // request; otherwise the window takes it, and onSize follows when
        // getSize still differs from it.
        ComparesFirst,
        // Carla: the window takes the request; onSize never comes.
        NeverCallsOnSize,
        // The window takes the request and onSize comes from the run loop,
        // once resizeView has returned.
        CallsOnSizeLater,
    };
    ResizeStyle resizeStyle = ResizeStyle::Follows;

    // What each resizeView call asked for and, in the style that asks getSize
    // first (ComparesFirst), what the view answered then, before any onSize.
    std::vector<Steinberg::ViewRect> resizeRequests;
    std::vector<Steinberg::ViewRect> sizesAnsweredFirst;
    // The host's window takes a new size.
    std::function<void(int width, int height)> onResize;
    // onSize calls still to come (CallsOnSizeLater).
    size_t PendingOnSizeCount() const { return laterOnSizes.size(); }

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
    void deliverLaterOnSizes();

    bool offerRunLoop;
    struct LaterOnSize {
        Steinberg::IPlugView* view; // holds a reference
        Steinberg::ViewRect size;
    };
    std::vector<LaterOnSize> laterOnSizes;
    std::vector<FdEntry> handlers;   // each holds a reference
    std::vector<TimerEntry> timers;  // each holds a reference
    std::vector<Steinberg::FUnknown*> unregistered; // each holds a reference
    std::atomic<Steinberg::uint32> refCount{1};
};

} // namespace vst3host
