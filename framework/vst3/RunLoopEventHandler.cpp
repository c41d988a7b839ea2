/*
 * Binds a watched descriptor to the host's run loop: Start registers a fresh Handler whose
 * onFDIsSet runs onReady, and Stop disarms and retires it. Every instance shares one retired list,
 * which ReleaseRetiredHandlers empties.
 */
#include "RunLoopEventHandler.h"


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

RunLoopEventHandler::RunLoopEventHandler(std::function<void()> onReady)
    : onReady(std::move(onReady)), registration(retired)
{
}

RunLoopEventHandler::~RunLoopEventHandler() = default;

bool RunLoopEventHandler::Start(Linux::IRunLoop* loop, int fd)
{
    // Stopping first means a null loop or negative fd leaves nothing registered.
    Stop();
    return loop && fd >= 0 && registration.start(loop, &onReady, fd);
}

void RunLoopEventHandler::Stop()
{
    registration.stop();
}

void RunLoopEventHandler::ReleaseRetiredHandlers()
{
    retired.releaseAll();
}

} // namespace iplug::vst3
