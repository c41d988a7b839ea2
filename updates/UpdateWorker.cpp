/*
 * Runs the worker's timing loop: the thread waits out the first delay, runs the hook, then wakes
 * every poll period and runs it again once the interval has passed. stop and the condition
 * variable share the mutex, so the destructor can end any wait at once, while abortFetch is set
 * without the lock to cut short a fetch in progress.
 */
#include "UpdateWorker.h"
#include "HttpGet.h"

#include <random>

namespace velmorandi::updates {

UpdateWorker::Schedule UpdateWorker::Schedule::standard()
{
    std::random_device random;
    std::uniform_int_distribution<int> jitter(0, 6000);
    return {std::chrono::milliseconds(4000 + jitter(random)), std::chrono::seconds(600),
            std::chrono::milliseconds(5000)};
}

UpdateWorker::UpdateWorker(std::function<void()> hook) : UpdateWorker(std::move(hook), Schedule::standard()) {}

UpdateWorker::UpdateWorker(std::function<void()> hook, Schedule schedule) : hook(std::move(hook))
{
    // Started last, so hook is already set when the thread calls it through this.
    thread = std::thread([this, schedule] { run(schedule); });
}

UpdateWorker::~UpdateWorker()
{
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    abortFetch = true;
    wake.notify_all();
    thread.join();
}

void UpdateWorker::runHook()
{
    platform::AbortOnFlag abortOnStop(abortFetch);
    try {
        hook();
    } catch (...) {
        // The host must never see an exception from this thread; the next run tries again.
    }
}

void UpdateWorker::run(Schedule schedule)
{
    using Clock = std::chrono::steady_clock;
    {
        std::unique_lock lock(mutex);
        if (wake.wait_for(lock, schedule.firstDelay, [this] { return stop; }))
            return;
    }
    // Taken before the hook runs, so the interval counts from each run's start: with 600 s and a 5
    // s poll, the next run begins between 600 and about 605 s later.
    auto lastRun = Clock::now();
    runHook();
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, schedule.poll, [this] { return stop; }))
                return;
        }
        if (Clock::now() - lastRun >= schedule.interval) {
            lastRun = Clock::now();
            runHook();
        }
    }
}

} // namespace velmorandi::updates
