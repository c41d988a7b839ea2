/*
 * Exercises UpdateWorker, which runs a hook on its own thread after a first delay and then once
 * per interval. The tests cover the standard schedule's ranges, prompt destruction while waiting
 * or while a fetch is in flight, run timing, survival of a throwing hook, and the hook
 * makeUpdateHook builds around a shared UpdateCheck. RunLog stamps each hook run under a mutex and
 * wakes waiters through a condition variable, so the test thread can block until the worker thread
 * has run a given number of times. Each worker is declared after, or scoped inside, the state its
 * hook captures, so the worker is destroyed first and its hook never outlives that state.
 */
#include "AppSupportPath.h"
#include "TestSupport.h"
#include "UpdateCheck.h"
#include "UpdateWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using velmorandi::updates::Config;
using velmorandi::updates::UpdateCheck;
using velmorandi::updates::UpdateWorker;
using updatestest::FeedServer;
using updatestest::TempFolder;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time in seconds as a double, read from the steady clock so changes to the system clock
// cannot skew it.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Notes when each run of the hook begins and lets a test wait for a number of runs.
class RunLog {
public:
    std::function<void()> hook()
    {
        // The lambda captures this, so the RunLog must outlive every worker holding the hook; each
        // stamp is pushed under the lock before waiters are woken.
        return [this] {
            std::lock_guard lock(mutex);
            starts.push_back(Clock::now());
            changed.notify_all();
        };
    }
    bool waitFor(size_t runs, std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex);
        // The predicate is rechecked on every wake, so spurious wake-ups are ignored; the result
        // is false if fewer than runs stamps exist when limit passes.
        return changed.wait_for(lock, limit, [&] { return starts.size() >= runs; });
    }
    std::vector<Clock::time_point> runs()
    {
        std::lock_guard lock(mutex);
        // Returns a copy taken under the lock, so a test may read it while the worker thread keeps
        // appending.
        return starts;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> starts;
};

TEST(UpdateWorker, StandardScheduleWaitsFourToTenSecondsThenTenMinutes)
{
    // Starts inverted (10 s and 0 s), so the first draw replaces both extremes.
    std::chrono::milliseconds shortest = 10s, longest = 0s;
    for (int i = 0; i < 2000; ++i) {
        const auto schedule = UpdateWorker::Schedule::standard();
        EXPECT_EQ(schedule.interval, 600s);
        EXPECT_EQ(schedule.poll, 5000ms);
        shortest = std::min(shortest, schedule.firstDelay);
        longest = std::max(longest, schedule.firstDelay);
    }
    EXPECT_GE(shortest, 4000ms);
    EXPECT_LE(longest, 10000ms);
    // If the delay is uniform over 4000 to 10000 ms, one draw lands at or above 5000 ms with
    // probability 5/6, so all 2000 draws missing the bottom sixth has odds of (5/6)^2000,
    // effectively zero; the same reasoning holds for the top end.
    EXPECT_LT(shortest, 5000ms); // evenly drawn: both ends are reached
    EXPECT_GT(longest, 9000ms);
}

TEST(UpdateWorker, DestructionDuringTheFirstDelayReturnsAtOnce)
{
    RunLog log;
    const auto start = Clock::now();
    {
        UpdateWorker worker(log.hook()); // the standard first delay of 4 to 10 seconds
    }
    // The inner scope has already destroyed the worker; staying under 2 s shows the destructor did
    // not sit out the 4 to 10 second delay, and no run happened.
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_TRUE(log.runs().empty());
}

TEST(UpdateWorker, RunsAfterTheFirstDelayThenOncePerInterval)
{
    RunLog log;
    const auto start = Clock::now();
    {
        // First delay 30 ms, interval 120 ms, poll 5 ms.
        UpdateWorker worker(log.hook(), {30ms, 120ms, 5ms});
        // Three runs take about 30 + 120 + 120 = 270 ms, so the 10 s limit only guards against a
        // hang; if the assertion fails, leaving the scope still destroys the worker.
        ASSERT_TRUE(log.waitFor(3, 10s));
    }
    // Read after the worker is gone, so the list can no longer change.
    const auto runs = log.runs();
    EXPECT_GE(runs[0] - start, 30ms);
    // Each gap must be at least the interval; for example, runs at 30 ms and 150 ms are exactly
    // 120 ms apart.
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE(runs[i] - runs[i - 1], 120ms);
}

TEST(UpdateWorker, NoSecondRunBeforeTheInterval)
{
    RunLog log;
    // A zero first delay gives an immediate run, and the 600 s interval means any second stamp
    // within the next 100 ms would be early.
    UpdateWorker worker(log.hook(), {0ms, 600s, 1ms});
    ASSERT_TRUE(log.waitFor(1, 10s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.runs().size(), 1u);
}

TEST(UpdateWorker, ThrowingHookKeepsTheWorkerAlive)
{
    // Atomic because the hook increments it on the worker thread while the test thread reads it.
    std::atomic<int> runs{0};
    UpdateWorker worker([&] {
        ++runs;
        throw std::runtime_error("bad run");
    }, {0ms, 20ms, 2ms});
    const auto deadline = Clock::now() + 10s;
    // Reaching two runs shows that the exception from the first run did not end the worker's loop.
    while (runs < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_GE(runs.load(), 2);
}

TEST(UpdateWorker, HookClaimsFetchesReloadsAndOwnsTheCheck)
{
    TempFolder temp;
    std::atomic<int> fetches{0};
    Config config;
    config.product = "orvanta-delay";
    config.currentVersion = "1.0.0";
    config.directory = temp.path().string();
    config.feedUrl = "https://feed.invalid/updates.json";
    // A fixed clock makes the claimed check time predictable.
    config.clock = [] { return 1'700'000'000LL; };
    // Replaces the network: counts each call and always answers 200 with a feed naming version
    // 1.2.0 for this product.
    config.fetch = [&](const std::string&) {
        ++fetches;
        return velmorandi::platform::HttpResult{
            200, R"({"orvanta-delay":{"version":"1.2.0","page":"/p"}})", 0};
    };
    auto check = std::make_shared<UpdateCheck>(std::move(config));
    // Calls the hook once on the test thread, with no worker involved.
    velmorandi::updates::makeUpdateHook(check)();
    EXPECT_EQ(fetches.load(), 1);
    // A notice appears because the feed's 1.2.0 is newer than the configured 1.0.0.
    ASSERT_TRUE(check->notice());
    EXPECT_EQ(check->notice()->version, "1.2.0");

    // Under the worker, the hook's copy keeps the check alive until the worker ends.
    check->writeRecord({});
    // Observes the check's lifetime without keeping it alive.
    std::weak_ptr<UpdateCheck> watch = check;
    auto worker = std::make_unique<UpdateWorker>(velmorandi::updates::makeUpdateHook(check), UpdateWorker::Schedule{0ms, 600s, 1ms});
    check.reset(); // the hook now owns the only reference
    const auto deadline = Clock::now() + 10s;
    // With the record emptied, the worker's immediate run is expected to fetch a second time.
    while (fetches < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // The check is still alive even though the test dropped its own pointer.
    ASSERT_FALSE(watch.expired());
    worker.reset();
    // Destroying the worker destroys its hook, which releases the last reference.
    EXPECT_TRUE(watch.expired());
    // The 600 s interval leaves no time for a third fetch.
    EXPECT_EQ(fetches.load(), 2);
}

// The plug-in's own construction and teardown: nothing is fetched or written before the first run.
TEST(UpdateWorker, PlugInConstructionAndTeardown)
{
    TempFolder temp;
    // Points the per-user data folder into the temporary folder, so the support path and record
    // file resolve inside it, as the recordFile check expects.
    updatestest::ScopedEnv dataHome("XDG_DATA_HOME", temp.path().string());
    // A nullopt value clears each override, so the default feed URL and support folder are used.
    updatestest::ScopedEnv urlOverride("VELMORANDI_UPDATES_URL", std::nullopt);
    updatestest::ScopedEnv folderOverride("VELMORANDI_SUPPORT_DIR", std::nullopt);
    WDL_String appSupport;
    iplug::AppSupportPath(appSupport, false);
    // The trailing empty braces leave the remaining Config members empty.
    Config config{"orvanta-delay", "1.0.0", velmorandi::updates::supportDirectory(appSupport.Get()),
                  std::string(velmorandi::updates::kWebOrigin) + "/updates.json", {}, {}, {}};
    auto check = std::make_shared<UpdateCheck>(std::move(config));
    EXPECT_EQ(check->recordFile(), (temp.path() / "Velmorandi" / "Shared" / "updates.json").string());
    EXPECT_EQ(check->config.feedUrl.rfind("https://", 0), 0u);
    const auto start = Clock::now();
    {
        // The standard schedule's first delay is at least 4 s, so this scope ends before any run.
        UpdateWorker worker(velmorandi::updates::makeUpdateHook(check));
    }
    check.reset();
    EXPECT_LT(secondsSince(start), 2.0);
    // Nothing was created on disk, not even the vendor folder.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "Velmorandi"));
}

TEST(UpdateWorker, DestructionAbortsAFetchInProgress)
{
    // The server is shared across tests, so the request count taken before this worker starts
    // marks where new requests begin.
    auto& server = FeedServer::shared();
    TempFolder temp;
    Config config;
    config.product = "orvanta-delay";
    config.currentVersion = "1.0.0";
    config.directory = temp.path().string();
    config.feedUrl = server.trusted("/silent"); // the built-in GET with its 8-second time-out
    config.clock = [] { return 1'700'000'000LL; };
    auto check = std::make_shared<UpdateCheck>(std::move(config));
    const size_t before = server.requests().size();
    // No first delay, so the request goes out at once; the 5 s poll is longer than the 4 s bound
    // checked below.
    auto worker = std::make_unique<UpdateWorker>(velmorandi::updates::makeUpdateHook(check), UpdateWorker::Schedule{0ms, 600s, 5000ms});
    // Waits until the request reaches the server, so the fetch is in flight when the worker is
    // destroyed.
    ASSERT_TRUE(server.waitForRequest("trusted /silent application/json", 10, before));

    const auto start = Clock::now();
    worker.reset();
    // Staying under 4 s shows the destructor waited neither for the 8-second time-out nor for the
    // poll.
    EXPECT_LT(secondsSince(start), 4.0);
    EXPECT_EQ(check->readRecord().checkedAt, 1'700'000'000); // the claim stands, nothing else changed
    // The aborted fetch left no feed in the record.
    EXPECT_TRUE(check->readRecord().feed.empty());
}

} // namespace
