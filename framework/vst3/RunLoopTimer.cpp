#include "RunLoopTimer.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace iplug::vst3 {

using namespace Steinberg;

class RunLoopTimer::Handler : public Linux::ITimerHandler {
public:
    explicit Handler(RunLoopTimer* owner) : owner(owner) {}
    virtual ~Handler() = default;

    void PLUGIN_API onTimer() override
    {
        if (RunLoopTimer* timer = owner) {
            try {
                if (timer->onTick)
                    timer->onTick();
            } catch (...) {
                // Nothing may leave towards the host's run loop.
            }
        }
    }
    void disarm() { owner = nullptr; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
            addRef();
            *obj = static_cast<Linux::ITimerHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override
    {
        uint32 left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

private:
    RunLoopTimer* owner; // UI thread only
    std::atomic<uint32> refCount{1};
};

namespace {
// Disarmed handlers, each with the one reference we held. Declared before the
// unload hook so that they outlive it.
std::mutex retiredLock;
std::vector<Linux::ITimerHandler*> retiredHandlers;
std::mutex& retiredMutex() { return retiredLock; }
std::vector<Linux::ITimerHandler*>& retired() { return retiredHandlers; }
struct RetiredAtUnload {
    ~RetiredAtUnload() { RunLoopTimer::ReleaseRetiredHandlers(); }
} retiredAtUnload;
} // namespace

RunLoopTimer::RunLoopTimer(std::function<void()> onTick) : onTick(std::move(onTick)) {}

RunLoopTimer::~RunLoopTimer() { Stop(); }

bool RunLoopTimer::Start(Linux::IRunLoop* loop, int intervalMs)
{
    Stop();
    if (!loop)
        return false;
    auto* candidate = new Handler(this);
    if (loop->registerTimer(candidate, static_cast<Linux::TimerInterval>(intervalMs)) != kResultOk) {
        candidate->disarm();
        std::lock_guard<std::mutex> lock(retiredMutex());
        retired().push_back(candidate); // the host may have kept it despite refusing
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
    {
        std::lock_guard<std::mutex> lock(retiredMutex());
        retired().push_back(handler);
    }
    handler = nullptr;
    runLoop = nullptr;
}

void RunLoopTimer::ReleaseRetiredHandlers()
{
    std::vector<Linux::ITimerHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(retiredMutex());
        handlers.swap(retired());
    }
    for (auto* h : handlers)
        h->release();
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
