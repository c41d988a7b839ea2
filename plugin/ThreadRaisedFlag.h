#pragma once

#include <atomic>
#include <thread>

namespace orvantadelay::plugin {

// A flag that reads as raised only on the thread that raised it. A preset load
// raises it around its own call of the state reader; a host restore that runs
// the same reader on another thread at that moment sees it lowered.
class ThreadRaisedFlag {
public:
    ThreadRaisedFlag() = default;
    ThreadRaisedFlag(const ThreadRaisedFlag&) = delete;
    ThreadRaisedFlag& operator=(const ThreadRaisedFlag&) = delete;

    // Raises the flag for the calling thread, or lowers it.
    ThreadRaisedFlag& operator=(bool raised)
    {
        owner.store(raised ? std::this_thread::get_id() : std::thread::id(), std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::atomic<std::thread::id> owner {};
};

} // namespace orvantadelay::plugin
