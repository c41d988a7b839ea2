#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

namespace iplug::vst3 {

// The object a host's Linux run loop holds for one of our timers or watched
// descriptors (Interface: ITimerHandler or IEventHandler). Reference-counted,
// and disarmed when its owner stops: a host that calls it after unregistering,
// or that never took a reference, reaches nothing freed and runs nothing.
// UI thread, except the reference count.
template <class Interface>
class RunLoopHandler : public Interface {
public:
    explicit RunLoopHandler(const std::function<void()>* callback) : callback(callback) {}
    virtual ~RunLoopHandler() = default;

    void disarm() { callback = nullptr; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    void fire()
    {
        if (const std::function<void()>* f = callback) {
            try {
                if (*f)
                    (*f)();
            } catch (...) {
                // Nothing may leave towards the host's run loop.
            }
        }
    }

private:
    const std::function<void()>* callback; // the owner's, while armed
    std::atomic<Steinberg::uint32> refCount{1};
};

// Disarmed handlers with the one reference their owner held, released later
// (the next editor attach, and module exit) when the host is surely done with them.
class RetiredRunLoopHandlers {
public:
    // Never throws: it runs while a timer stops, in teardown and destructors.
    void add(Steinberg::FUnknown* handler) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex);
        try {
            handlers.push_back(handler);
        } catch (...) {
            // Without memory the handler keeps its reference: a few bytes lost
            // beat freeing what the host may still call.
        }
    }
    void releaseAll()
    {
        std::vector<Steinberg::FUnknown*> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(handlers);
        }
        for (auto* h : taken)
            h->release();
    }
    ~RetiredRunLoopHandlers() { releaseAll(); }

private:
    std::mutex mutex;
    std::vector<Steinberg::FUnknown*> handlers;
};

// The run-loop call that registers or unregisters each kind of handler.
inline Steinberg::tresult registerWith(Steinberg::Linux::IRunLoop* loop, Steinberg::Linux::ITimerHandler* handler, int intervalMs)
{
    return loop->registerTimer(handler, static_cast<Steinberg::Linux::TimerInterval>(intervalMs));
}
inline Steinberg::tresult registerWith(Steinberg::Linux::IRunLoop* loop, Steinberg::Linux::IEventHandler* handler, int fd)
{
    return loop->registerEventHandler(handler, fd);
}
inline void unregisterFrom(Steinberg::Linux::IRunLoop* loop, Steinberg::Linux::ITimerHandler* handler)
{
    loop->unregisterTimer(handler);
}
inline void unregisterFrom(Steinberg::Linux::IRunLoop* loop, Steinberg::Linux::IEventHandler* handler)
{
    loop->unregisterEventHandler(handler);
}

// Our side of one handler on a host's run loop (UI thread): at most one armed
// handler at a time; a stopped or refused one is disarmed and retired, since the
// host may still hold it.
template <class Handler>
class RunLoopRegistration {
public:
    explicit RunLoopRegistration(RetiredRunLoopHandlers& retired) : retired(retired) {}
    ~RunLoopRegistration() { stop(); }
    RunLoopRegistration(const RunLoopRegistration&) = delete;
    RunLoopRegistration& operator=(const RunLoopRegistration&) = delete;

    // `argument` is the timer's interval in ms or the descriptor to watch.
    bool start(Steinberg::Linux::IRunLoop* loop, const std::function<void()>* callback, int argument)
    {
        stop();
        auto* candidate = new (std::nothrow) Handler(callback);
        if (!candidate)
            return false;
        if (registerWith(loop, candidate, argument) != Steinberg::kResultOk) {
            candidate->disarm();
            retired.add(candidate); // the host may have kept it despite refusing
            return false;
        }
        handler = candidate;
        runLoop = loop;
        return true;
    }
    void stop()
    {
        if (!handler)
            return;
        handler->disarm();
        unregisterFrom(runLoop.get(), handler);
        retired.add(handler);
        handler = nullptr;
        runLoop = nullptr;
    }
    bool running() const { return handler != nullptr; }
    Steinberg::Linux::IRunLoop* loop() const { return runLoop.get(); }

private:
    RetiredRunLoopHandlers& retired;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    Handler* handler = nullptr; // one reference owned here while running
};

} // namespace iplug::vst3
