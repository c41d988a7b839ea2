#include "RunLoopTimer.h"

#include "RunLoopHandler.h"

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

RunLoopTimer::RunLoopTimer(std::function<void()> onTick) : onTick(std::move(onTick)) {}

RunLoopTimer::~RunLoopTimer() { Stop(); }

bool RunLoopTimer::Start(Linux::IRunLoop* loop, int intervalMs)
{
    Stop();
    if (!loop)
        return false;
    auto* candidate = new Handler(&onTick);
    if (loop->registerTimer(candidate, static_cast<Linux::TimerInterval>(intervalMs)) != kResultOk) {
        candidate->disarm();
        retired.add(candidate); // the host may have kept it despite refusing
        return false;
    }
    handler = candidate;
    runLoop = loop;
    return true;
}

void RunLoopTimer::Stop()
{
    if (!handler)
        return;
    handler->disarm();
    runLoop->unregisterTimer(handler);
    retired.add(handler);
    handler = nullptr;
    runLoop = nullptr;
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
    return owned(loop);
}

} // namespace iplug::vst3
