#include "RepeatsWorker.h"

#include <optional>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

using orvantadelay::dsp::RepeatsModel;

// The measurement ignores wobble (the display animates it itself), so a request that only moves
// the wobble must not restart one.
bool sameExceptWobble(const RepeatsModel::Request& a, const RepeatsModel::Request& b)
{
    const auto& x = a.settings;
    const auto& y = b.settings;
    return x.timeLeft == y.timeLeft && x.timeRight == y.timeRight && x.feedback == y.feedback
        && x.pingPong == y.pingPong && x.character.gainPower == y.character.gainPower
        && x.character.envelopeDepth == y.character.envelopeDepth && x.lowCut == y.lowCut
        && x.highCut == y.highCut && x.bandwidth == y.bandwidth && x.slope == y.slope
        && a.driveDb == b.driveDb;
}

// Long echo tails decay into denormals; the simulation must not crawl through them.
void enableFlushToZero()
{
#if defined(__x86_64__) || defined(_M_X64)
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

} // namespace

RepeatsWorker::~RepeatsWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

RepeatsWorker::Clock::time_point RepeatsWorker::now() const
{
    return clock ? clock() : Clock::now();
}

void RepeatsWorker::request(const Request& r)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!pending || !sameExceptWobble(r, latestRequest)) {
            latestRequest = r;
            pending = true;
            ++generation;
            requestedAt = now();
        } else if (worker.joinable()) {
            return;
        }
        // Also for a repeat while no thread runs: an earlier start failed, and
        // the stored request still waits for one.
        if (!worker.joinable())
            worker = startThread ? startThread([this] { run(); }) : std::thread([this] { run(); });
    }
    wake.notify_all();
}

void RepeatsWorker::run()
{
    enableFlushToZero();

    // The model's delay buffers are allocated once here and reused by every measurement.
    std::optional<RepeatsModel> model;
    if (!measureFunction)
        model.emplace();
    Repeats measured;

    std::unique_lock<std::mutex> lock(mutex);
    std::uint64_t seen = 0;
    while (!stop) {
        if (generation == seen) {
            wake.wait(lock);
            continue;
        }

        // Wait until the requests have rested; a newer request moves `requestedAt` on.
        if (now() - requestedAt < kSettleTime) {
            const Clock::time_point deadline = requestedAt + kSettleTime;
            for (Clock::time_point t = now(); !stop && t < deadline; t = now())
                wake.wait_for(lock, deadline - t);
            if (stop)
                break;
            if (now() - requestedAt < kSettleTime)
                continue;
        }

        const std::uint64_t gen = generation;
        const Request copy = latestRequest;
        lock.unlock();

        const std::function<bool()> cancelled = [this, gen] {
            std::lock_guard<std::mutex> guard(mutex);
            return stop || generation != gen;
        };
        const bool complete = model ? model->measure(copy, measured, cancelled)
                                    : measureFunction(copy, measured, cancelled);

        lock.lock();
        if (complete && generation == gen) {
            results = measured;
            newResult = true;
            hasResult = true;
            seen = gen;
        }
    }
}
