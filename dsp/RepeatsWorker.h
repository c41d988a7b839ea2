#pragma once

#include "RepeatsModel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Turns the latest repeats request into a list of repeats on a thread of its own, so that no
// simulation ever runs on the UI or the audio thread. Created value-initialised by the idle loop,
// which posts a request every tick and copies `results` under `mutex`; destroyed with the plug-in.
class RepeatsWorker {
public:
    using Clock = std::chrono::steady_clock;
    using Request = orvantadelay::dsp::RepeatsModel::Request;
    using Repeats = std::vector<orvantadelay::dsp::Repeat>;
    using MeasureFunction =
        std::function<bool(const Request&, Repeats&, const std::function<bool()>& cancelled)>;

    // UI thread: stops and joins the thread at once (a running measurement ends at its next poll).
    ~RepeatsWorker();

    // UI thread, every idle tick: stores the request unless it repeats the last one (wobble aside),
    // starts the thread on first use and wakes it. Throws std::system_error, with the request
    // stored and the mutex released, when the system refuses a new thread; the next request,
    // a repeat included, tries again.
    void request(const Request& r);

    // Worker thread: debounces, measures and publishes until `stop` is raised.
    void run();

    // Guards every member below except `worker`.
    std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    bool stop = false;
    // Raised by the first stored request: `latestRequest` then holds a real request.
    bool pending = false;
    Request latestRequest{};
    std::uint64_t generation = 0;
    Clock::time_point requestedAt{};
    // The last published measurement; the idle loop copies it and lowers `newResult`.
    Repeats results;
    bool newResult = false;
    bool hasResult = false;

    // Seams for tests, set before the first request and left empty in the product:
    // the measurement (empty: the worker's own RepeatsModel), the clock (empty:
    // steady clock) and the thread's start (empty: std::thread).
    MeasureFunction measureFunction;
    std::function<Clock::time_point()> clock;
    std::function<std::thread(std::function<void()>)> startThread;

    // How long the requests must rest before a measurement starts.
    static constexpr std::chrono::milliseconds kSettleTime{40};

private:
    Clock::time_point now() const;
};
