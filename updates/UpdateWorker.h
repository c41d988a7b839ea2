#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmorandi::updates {

// Runs the update hook on its own thread: once after a first delay, then each
// time the interval has passed, looking every poll period. Destruction stops
// it at once and aborts a fetch in progress.
class UpdateWorker {
public:
    struct Schedule {
        std::chrono::milliseconds firstDelay;
        std::chrono::milliseconds interval;
        std::chrono::milliseconds poll;

        // 4 s plus 0 to 6 s drawn evenly, then every 600 s, looking every 5 s.
        static Schedule standard();
    };

    explicit UpdateWorker(std::function<void()> hook);
    UpdateWorker(std::function<void()> hook, Schedule schedule);
    ~UpdateWorker();
    UpdateWorker(const UpdateWorker&) = delete;
    UpdateWorker& operator=(const UpdateWorker&) = delete;

private:
    void run(Schedule schedule);
    void runHook();

    std::function<void()> hook;
    std::mutex mutex;              // guards stop
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> abortFetch{false};  // read by the running fetch without the lock
    std::thread thread;
};

} // namespace velmorandi::updates
