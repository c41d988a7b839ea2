/*
 * Wraps a tick callback in a handler object that the host's Linux run loop calls through onTimer,
 * registering it via a RunLoopRegistration tied to one module-wide list of retired handlers. That
 * list is emptied only by ReleaseRetiredHandlers. QueryRunLoop gets the loop a timer needs from a
 * host object.
 */
#include "RunLoopTimer.h"


namespace iplug::vst3 {

using namespace Steinberg;

class RunLoopTimer::Handler : public RunLoopHandler<Linux::ITimerHandler> {
public:
    using RunLoopHandler::RunLoopHandler;
    void PLUGIN_API onTimer() override { fire(); }
};

namespace {
// Declared before anything that could retire a handler at unload.
RetiredRunLoopHandlers retired;
} // namespace

// registration is given the shared retired list so the handlers it stops can be kept there.
RunLoopTimer::RunLoopTimer(std::function<void()> onTick) : onTick(std::move(onTick)), registration(retired) {}

RunLoopTimer::~RunLoopTimer() = default;

bool RunLoopTimer::Start(Linux::IRunLoop* loop, int intervalMs)
{
    // Stopping first means a repeated Start never leaves an earlier registration running.
    Stop();
    return loop && registration.start(loop, &onTick, intervalMs);
}

void RunLoopTimer::Stop()
{
    registration.stop();
}

void RunLoopTimer::ReleaseRetiredHandlers()
{
    retired.releaseAll();
}

IPtr<Linux::IRunLoop> QueryRunLoop(FUnknown* hostObject)
{
    if (!hostObject)
        return nullptr;
    Linux::IRunLoop* loop = nullptr;
    if (hostObject->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk || !loop)
        return nullptr;
    // owned adopts the reference queryInterface already added, so the loop is not referenced
    // twice.
    return owned(loop);
}

} // namespace iplug::vst3
