#pragma once

#include "RunLoopHandler.h"

#include <functional>

namespace iplug::vst3 {

// A file descriptor watched by the host's Linux run loop (the host's UI
// thread). As with RunLoopTimer, the handler the host holds is a separate
// reference-counted object that is disarmed on Stop, so a host that calls it
// after unregistering, or never took a reference, reaches nothing freed.
// Disarmed handlers are released at the next ReleaseRetiredHandlers (the next
// editor attach, and module exit), so open/close cycles do not pile them up.
class RunLoopEventHandler {
public:
    explicit RunLoopEventHandler(std::function<void()> onReady);
    ~RunLoopEventHandler();
    RunLoopEventHandler(const RunLoopEventHandler&) = delete;
    RunLoopEventHandler& operator=(const RunLoopEventHandler&) = delete;

    // UI thread. Stops a running handler first; false when the loop refused or is null.
    bool Start(Steinberg::Linux::IRunLoop* runLoop, int fd);
    // UI thread.
    void Stop();
    bool IsRunning() const { return registration.running(); }

    // UI thread (or module exit): drops our reference to disarmed handlers.
    static void ReleaseRetiredHandlers();

private:
    class Handler;
    std::function<void()> onReady;
    RunLoopRegistration<Handler> registration; // after onReady, which its handler calls
};

} // namespace iplug::vst3
