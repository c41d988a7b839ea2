#pragma once

#include "RunLoopHandler.h"

#include <functional>

namespace iplug::vst3 {

// A repeating timer on the host's Linux run loop (the host's UI thread).
// The handler the host holds is a separate reference-counted object that is
// disarmed on Stop and kept until the next editor attach or the module's
// unload, so a host that calls it after unregistering, or never holds a
// reference, reaches nothing freed.
class RunLoopTimer {
public:
    explicit RunLoopTimer(std::function<void()> onTick);
    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // UI thread. Stops a running timer first; false when the loop refused or is null.
    bool Start(Steinberg::Linux::IRunLoop* runLoop, int intervalMs);
    // UI thread.
    void Stop();
    bool IsRunning() const { return registration.running(); }
    Steinberg::Linux::IRunLoop* GetRunLoop() const { return registration.loop(); }

    // Editor attach and module exit: frees the handlers of stopped timers.
    static void ReleaseRetiredHandlers();

private:
    class Handler;
    std::function<void()> onTick;
    RunLoopRegistration<Handler> registration; // after onTick, which its handler calls
};

// Asks a host object (context, frame) for its run loop; null when it has none.
Steinberg::IPtr<Steinberg::Linux::IRunLoop> QueryRunLoop(Steinberg::FUnknown* hostObject);

} // namespace iplug::vst3
