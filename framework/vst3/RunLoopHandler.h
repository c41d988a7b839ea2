#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>
#include <mutex>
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
    void add(Steinberg::FUnknown* handler)
    {
        std::lock_guard<std::mutex> lock(mutex);
        handlers.push_back(handler);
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

} // namespace iplug::vst3
