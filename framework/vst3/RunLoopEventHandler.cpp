#include "RunLoopEventHandler.h"

#include "RunLoopHandler.h"

namespace iplug::vst3 {

using namespace Steinberg;

class RunLoopEventHandler::Handler : public RunLoopHandler<Linux::IEventHandler> {
public:
    using RunLoopHandler::RunLoopHandler;
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { fire(); }
};

namespace {
RetiredRunLoopHandlers retired;
} // namespace

RunLoopEventHandler::RunLoopEventHandler(std::function<void()> onReady) : onReady(std::move(onReady)) {}

RunLoopEventHandler::~RunLoopEventHandler() { Stop(); }

bool RunLoopEventHandler::Start(Linux::IRunLoop* loop, int fd)
{
    Stop();
    if (!loop || fd < 0)
        return false;
    auto* candidate = new Handler(&onReady);
    if (loop->registerEventHandler(candidate, fd) != kResultOk) {
        candidate->disarm();
        retired.add(candidate); // the host may have kept it despite refusing
        return false;
    }
    handler = candidate;
    runLoop = loop;
    return true;
}

void RunLoopEventHandler::Stop()
{
    if (!handler)
        return;
    handler->disarm();
    runLoop->unregisterEventHandler(handler);
    retired.add(handler);
    handler = nullptr;
    runLoop = nullptr;
}

void RunLoopEventHandler::ReleaseRetiredHandlers()
{
    retired.releaseAll();
}

} // namespace iplug::vst3
