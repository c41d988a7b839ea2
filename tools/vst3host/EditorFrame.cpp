/*
 * Implements the test host's editor frame. resizeView answers a view in one of several host styles
 * and records what was asked, while the IRunLoop calls store handlers and timers that RunFor
 * drives through poll on the calling thread. Every stored handler, timer and queued view holds one
 * reference, taken when it is registered or queued. Unregistering moves an object to a kept list
 * instead of releasing it, so CallUnregisteredHandlers can still reach it, and the destructor
 * releases all four lists.
 */
#include "EditorFrame.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace vst3host {

using namespace Steinberg;

namespace {
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

EditorFrame::~EditorFrame()
{
    // Drops the reference each registered, unregistered or queued object was given.
    for (auto& h : handlers)
        h.handler->release();
    for (auto& t : timers)
        t.handler->release();
    for (auto* u : unregistered)
        u->release();
    for (auto& later : laterOnSizes)
        later.view->release();
}

void EditorFrame::RunFor(int milliseconds)
{
    // A zero or negative duration still delivers pending onSize calls once, then returns.
    const long long end = nowMs() + milliseconds;
    for (;;) {
        // Runs first in each pass, so onSize calls queued by resizeView arrive from the loop after
        // resizeView has returned.
        deliverLaterOnSizes();
        const long long now = nowMs();
        if (now >= end)
            break;
        long long wait = end - now;
        // Sleeps no longer than the nearest timer, clamped at zero for overdue ones; for example,
        // 200 ms left and a timer due in 16 ms gives a 16 ms poll.
        for (const auto& t : timers)
            wait = std::min(wait, std::max(0LL, t.dueMs - now));

        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back({h.fd, POLLIN, 0});
        // With no handlers, poll gets zero descriptors and simply sleeps for the wait.
        poll(fds.data(), fds.size(), static_cast<int>(wait));

        // Callbacks may unregister handlers: work on a held copy.
        std::vector<FdEntry> ready;
        // fds was built from handlers with no callback in between, so index i matches in both;
        // hang-ups and errors also count as ready, so the handler sees its descriptor close.
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ready.push_back(handlers[i]);
        // Every ready handler gets a reference before any callback runs, so a callback that
        // unregisters another handler cannot free it before its turn.
        for (auto& r : ready)
            r.handler->addRef();
        for (auto& r : ready) {
            r.handler->onFDIsSet(r.fd);
            r.handler->release();
        }

        std::vector<Linux::ITimerHandler*> due;
        const long long after = nowMs();
        for (auto& t : timers) {
            if (t.dueMs <= after) {
                // The next due time counts from now, not from the missed time, so a late timer
                // fires once instead of catching up: interval 16, due at 100 and checked at 130
                // gives a next due time of 146.
                t.dueMs = after + static_cast<long long>(t.interval);
                t.handler->addRef();
                due.push_back(t.handler);
            }
        }
        // Callbacks run only after the timer list has been walked, so one that registers or
        // unregisters timers does not disturb the walk.
        for (auto* h : due) {
            h->onTimer();
            h->release();
        }
    }
}

void EditorFrame::CallUnregisteredHandlers()
{
    for (auto* u : unregistered) {
        Linux::ITimerHandler* timer = nullptr;
        // Each successful query adds a reference that is dropped after the call; an object
        // offering both interfaces gets both calls, the event handler with descriptor -1.
        if (u->queryInterface(Linux::ITimerHandler::iid, reinterpret_cast<void**>(&timer)) == kResultOk) {
            timer->onTimer();
            timer->release();
        }
        Linux::IEventHandler* events = nullptr;
        if (u->queryInterface(Linux::IEventHandler::iid, reinterpret_cast<void**>(&events)) == kResultOk) {
            events->onFDIsSet(-1);
            events->release();
        }
    }
}

tresult PLUGIN_API EditorFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize)
        return kInvalidArgument;
    const ViewRect asked = *newSize;
    resizeRequests.push_back(asked);
    auto sameSize = [](const ViewRect& a, const ViewRect& b) {
        return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
    };
    auto resizeWindow = [&](const ViewRect& r) {
        if (onResize)
            onResize(r.getWidth(), r.getHeight());
    };

    switch (resizeStyle) {
    case ResizeStyle::Follows: {
        resizeWindow(asked);
        ViewRect size = asked;
        view->onSize(&size);
        return kResultTrue;
    }
    case ResizeStyle::FitsRequests: {
        ViewRect fitted = asked;
        // The view fits the request to its limits; for example, a 500 by 300 request fitted to 480
        // by 300 resizes the window to 480 by 300.
        view->checkSizeConstraint(&fitted);
        resizeWindow(fitted);
        view->onSize(&fitted);
        ViewRect now;
        // If the view then reports anything other than the original request, onSize is sent once
        // more with that request, while the window stays at the fitted size.
        if (view->getSize(&now) == kResultOk && !sameSize(now, asked)) {
            ViewRect again = asked;
            view->onSize(&again);
        }
        return kResultTrue;
    }
    case ResizeStyle::ComparesFirst: {
        ViewRect now;
        // Anything other than kResultTrue from getSize aborts with kInternalError.
        if (view->getSize(&now) != kResultTrue)
            return kInternalError;
        sizesAnsweredFirst.push_back(now);
        if (sameSize(now, asked))
            return kResultTrue;
        resizeWindow(asked);
        // Asked again because resizing the window may already have made the view take the new
        // size.
        if (view->getSize(&now) != kResultTrue)
            return kInternalError;
        if (!sameSize(now, asked)) {
            ViewRect size = asked;
            view->onSize(&size);
        }
        return kResultTrue;
    }
    case ResizeStyle::NeverCallsOnSize:
        resizeWindow(asked);
        return kResultTrue;
    case ResizeStyle::CallsOnSizeLater:
        resizeWindow(asked);
        // The reference keeps the view alive until deliverLaterOnSizes releases it.
        view->addRef();
        laterOnSizes.push_back({view, asked});
        return kResultTrue;
    }
    return kResultFalse;
}

void EditorFrame::deliverLaterOnSizes()
{
    // Each is delivered once, in order; a call may queue more for the next pass.
    std::vector<LaterOnSize> due;
    // Swapping empties the queue first, so onSize calls queued during delivery wait for the next
    // pass instead of changing the list being walked.
    due.swap(laterOnSizes);
    for (auto& later : due) {
        later.view->onSize(&later.size);
        later.view->release();
    }
}

tresult PLUGIN_API EditorFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Negative descriptors are refused; registering the same handler twice creates two entries.
    if (!handler || fd < 0)
        return kInvalidArgument;
    handler->addRef();
    handlers.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    auto it = std::find_if(handlers.begin(), handlers.end(), [&](const FdEntry& e) { return e.handler == handler; });
    if (it == handlers.end())
        return kInvalidArgument;
    // Only the first matching entry is removed, and its reference is kept in unregistered rather
    // than released.
    unregistered.push_back(it->handler);
    handlers.erase(it);
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler)
        return kInvalidArgument;
    handler->addRef();
    // The stored interval is at least 1 ms, but the first due time uses the raw value, so a 0 ms
    // timer is due at once and then every 1 ms.
    timers.push_back({handler, std::max<Linux::TimerInterval>(milliseconds, 1), nowMs() + static_cast<long long>(milliseconds)});
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& e) { return e.handler == handler; });
    if (it == timers.end())
        return kInvalidArgument;
    unregistered.push_back(it->handler);
    timers.erase(it);
    return kResultOk;
}

tresult PLUGIN_API EditorFrame::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (offerRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EditorFrame::release()
{
    const uint32 left = --refCount;
    // The last release deletes the frame, whose count starts at 1.
    if (left == 0)
        delete this;
    return left;
}

} // namespace vst3host
