/*
 * Checks the repeats worker, which takes a Request on each call, waits until requests have
 * settled, runs a measurement on its own thread and publishes the results under its mutex. The
 * fixture replaces the worker's clock with a fake one that only advanceTo moves, and its
 * measurement with fakeMeasure, which logs each call and can block until cancelled or released.
 * Tests read the published state the way the idle loop does: under worker->mutex, copying results
 * and lowering newResult. A parameterized suite shows that each Request field except wobble makes
 * a new generation, and a last test runs the worker with its real model and the steady clock.
 */
#include "RepeatsWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using namespace std::chrono_literals;
using orvantadelay::dsp::Repeat;
using orvantadelay::dsp::RepeatsModel;
using Request = RepeatsModel::Request;

namespace {

// Polls until the condition holds; generous, so that a loaded machine only makes it slower.
bool eventually(const std::function<bool()>& condition)
{
    // Ten seconds of wall time is far beyond any wait the worker needs, so a timeout means the
    // condition never came true rather than a slow machine.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Feedback is the field the fake measurement copies into its result, so tests tell requests apart
// by it.
Request requestWithFeedback(double feedback)
{
    Request r;
    r.settings.feedback = feedback;
    return r;
}

// The worker runs on a fake clock that only the test moves and a fake measurement that records
// each call, so the timing rules are checked exactly instead of against the wall clock.
class RepeatsWorkerTest : public ::testing::Test {
protected:
    // One logged measurement: the request, the fake time it began, and whether it ran to
    // completion or was cancelled; controlWord holds the worker thread's MXCSR.
    struct Call {
        Request request;
        std::chrono::milliseconds startedAt;
        bool complete = false;
        bool finished = false;
        unsigned controlWord = 0;
    };

    void SetUp() override
    {
        worker = std::make_unique<RepeatsWorker>();
        // base is fixed once per test, so the worker's time is base plus whatever advanceTo last
        // set.
        worker->clock = [this] { return base + std::chrono::milliseconds(fakeMs.load()); };
        worker->measureFunction = [this](const Request& r, std::vector<Repeat>& out,
                                         const std::function<bool()>& cancelled) {
            return fakeMeasure(r, out, cancelled);
        };
    }

    void TearDown() override { worker.reset(); }

    bool fakeMeasure(const Request& r, std::vector<Repeat>& out,
                     const std::function<bool()>& cancelled)
    {
        // Runs on the worker thread while the test reads calls, so the slot is claimed under
        // callsMutex and filled in later by index.
        std::size_t call = 0;
        {
            std::lock_guard<std::mutex> lock(callsMutex);
            call = calls.size();
            calls.push_back({r, std::chrono::milliseconds(fakeMs.load())});
#if defined(__x86_64__) || defined(_M_X64)
            calls.back().controlWord = _mm_getcsr();
#endif
        }
        out.clear();
        // The measured request's feedback tags the result, so the test can tell whose it is.
        out.push_back({0.5, 0, 1, r.settings.feedback, 0.0, 0.0});
        bool complete = true;
        // While blocking and not released, the call waits and polls cancelled every millisecond; a
        // cancel makes it return false, which the worker treats as an incomplete measurement.
        while (blocking && !released) {
            if (cancelled()) {
                complete = false;
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        std::lock_guard<std::mutex> lock(callsMutex);
        calls[call].complete = complete;
        calls[call].finished = true;
        return complete;
    }

    // Moves the fake time on and makes sure the worker looks at it.
    void advanceTo(int ms)
    {
        // Taking and releasing the worker's mutex before notifying means the worker is either
        // already waiting or will read the new fakeMs before it waits, so the wake-up cannot slip
        // in between its check and its wait.
        fakeMs = ms;
        { std::lock_guard<std::mutex> lock(worker->mutex); }
        worker->wake.notify_all();
    }

    std::vector<Call> callsSoFar()
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        return calls;
    }

    std::size_t callCount() { return callsSoFar().size(); }

    std::uint64_t generation()
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        return worker->generation;
    }

    // Reads the results as the idle loop does: copy and lower `newResult`.
    bool takeResults(std::vector<Repeat>& copy)
    {
        // Returns false until something new is published, so waitForResults only succeeds on a
        // fresh publication.
        std::lock_guard<std::mutex> lock(worker->mutex);
        if (!worker->newResult)
            return false;
        copy = worker->results;
        worker->newResult = false;
        return true;
    }

    bool waitForResults(std::vector<Repeat>& copy)
    {
        return eventually([&] { return takeResults(copy); });
    }

    // Taken from the worker's own clock type, so fake times line up with the worker's deadlines.
    const RepeatsWorker::Clock::time_point base = RepeatsWorker::Clock::now();
    std::atomic<int> fakeMs{0};
    std::atomic<bool> blocking{false};
    std::atomic<bool> released{false};
    std::mutex callsMutex;
    std::vector<Call> calls;
    std::unique_ptr<RepeatsWorker> worker;
};

TEST_F(RepeatsWorkerTest, WorkerWithoutRequestsStartsNoThread)
{
    // No request was made, so the thread must not have been started and destruction has nothing to
    // join.
    EXPECT_FALSE(worker->worker.joinable());
    worker.reset(); // must not try to join anything
    EXPECT_EQ(callCount(), 0u);
}

TEST_F(RepeatsWorkerTest, SameRequestEveryTickIsMeasuredAndPublishedOnce)
{
    const Request r = requestWithFeedback(0.4);
    for (int tick = 0; tick <= 10; ++tick) {
        // The same request every 20 ms still counts as one: the generation stays 1.
        advanceTo(tick * 20);
        worker->request(r);
    }
    EXPECT_EQ(generation(), 1u);

    std::vector<Repeat> copy;
    ASSERT_TRUE(waitForResults(copy));
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].levelDb, 0.4);

    worker->request(r);
    advanceTo(400);
    EXPECT_EQ(generation(), 1u);
    EXPECT_EQ(callCount(), 1u);
    // The measurement starts no earlier than 40 ms after the first request, the settling time the
    // worker waits for.
    EXPECT_GE(callsSoFar()[0].startedAt, 40ms);
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        EXPECT_FALSE(worker->newResult);
        EXPECT_TRUE(worker->hasResult);
    }
}

TEST_F(RepeatsWorkerTest, RequestDifferingOnlyInWobbleIsDroppedEvenAfterPublication)
{
    Request r = requestWithFeedback(0.4);
    worker->request(r);
    advanceTo(40);
    std::vector<Repeat> copy;
    ASSERT_TRUE(waitForResults(copy));

    // Only wobble changes, so the worker ignores this request: no new generation and no second
    // measurement.
    r.settings.wobble = 1.5;
    worker->request(r);
    advanceTo(200);
    EXPECT_EQ(generation(), 1u);
    EXPECT_EQ(callCount(), 1u);
}

TEST_F(RepeatsWorkerTest, TwoRequestsTenMillisecondsApartGiveOneMeasurementOfTheSecond)
{
    worker->request(requestWithFeedback(0.1));
    advanceTo(10);
    worker->request(requestWithFeedback(0.2));
    // Past the first request's settling time but not the second's: nothing may start.
    advanceTo(45);
    std::this_thread::sleep_for(50ms);
    advanceTo(49);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callCount(), 0u);

    advanceTo(50);
    std::vector<Repeat> copy;
    ASSERT_TRUE(waitForResults(copy));
    const auto made = callsSoFar();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].request.settings.feedback, 0.2);
    EXPECT_EQ(made[0].startedAt, 50ms);
    EXPECT_EQ(copy[0].levelDb, 0.2);
}

TEST_F(RepeatsWorkerTest, NewerRequestCancelsRunningMeasurementAndOldResultsStayUntilReplaced)
{
    worker->request(requestWithFeedback(0.1));
    advanceTo(40);
    std::vector<Repeat> copy;
    ASSERT_TRUE(waitForResults(copy));

    // From here on fakeMeasure blocks, so the measurement of 0.2 is still running when 0.3
    // arrives.
    blocking = true;
    worker->request(requestWithFeedback(0.2));
    advanceTo(80);
    ASSERT_TRUE(eventually([&] { return callCount() == 2; }));

    worker->request(requestWithFeedback(0.3));
    // The newer request cancels the running one at its next poll, without publishing; the results
    // of 0.1 stay readable with newResult low.
    ASSERT_TRUE(eventually([&] { return callsSoFar()[1].finished; }));
    EXPECT_FALSE(callsSoFar()[1].complete);
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        EXPECT_FALSE(worker->newResult);
        ASSERT_EQ(worker->results.size(), 1u);
        EXPECT_EQ(worker->results[0].levelDb, 0.1);
    }

    // Releasing the block lets the measurement of 0.3 complete once the fake clock is past its
    // settling time.
    released = true;
    advanceTo(120);
    ASSERT_TRUE(waitForResults(copy));
    EXPECT_EQ(copy[0].levelDb, 0.3);
    EXPECT_EQ(callCount(), 3u);
}

TEST_F(RepeatsWorkerTest, DestructionDuringMeasurementStopsItAtItsNextPoll)
{
    blocking = true;
    worker->request(requestWithFeedback(0.2));
    advanceTo(40);
    ASSERT_TRUE(eventually([&] { return callCount() == 1; }));

    // The destructor cancels the blocked measurement and joins, so by its return the call has
    // finished, incomplete.
    worker.reset();
    const auto made = callsSoFar();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].finished);
    EXPECT_FALSE(made[0].complete);
}

#if defined(__x86_64__) || defined(_M_X64)
TEST_F(RepeatsWorkerTest, WorkerThreadFlushesDenormalsToZero)
{
    worker->request(requestWithFeedback(0.2));
    advanceTo(40);
    std::vector<Repeat> copy;
    ASSERT_TRUE(waitForResults(copy));
    // Both MXCSR bits 0x8040, FTZ and DAZ, must be set on the thread that measures.
    EXPECT_EQ(callsSoFar()[0].controlWord & 0x8040u, 0x8040u);
}
#endif

// Every field but wobble counts: a change in any of them is a new request.
struct FieldChange {
    const char* field;
    std::function<void(Request&)> apply;
};

void PrintTo(const FieldChange& change, std::ostream* os)
{
    *os << change.field;
}

class RepeatsWorkerFieldTest : public RepeatsWorkerTest,
                               public ::testing::WithParamInterface<FieldChange> {};

TEST_P(RepeatsWorkerFieldTest, ChangeInFieldIsStored)
{
    Request r;
    worker->request(r);
    GetParam().apply(r);
    worker->request(r);
    // Generation 2: the default request and then the request with one field changed each count as
    // new.
    EXPECT_EQ(generation(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryField, RepeatsWorkerFieldTest,
    ::testing::Values(
        FieldChange{"timeLeft", [](Request& r) { r.settings.timeLeft = 0.25; }},
        FieldChange{"timeRight", [](Request& r) { r.settings.timeRight = 0.25; }},
        FieldChange{"feedback", [](Request& r) { r.settings.feedback = 0.5; }},
        FieldChange{"pingPong", [](Request& r) { r.settings.pingPong = 1; }},
        FieldChange{"gainPower", [](Request& r) { r.settings.character.gainPower = 0.5; }},
        FieldChange{"envelopeDepth", [](Request& r) { r.settings.character.envelopeDepth = 0.371; }},
        FieldChange{"lowCut", [](Request& r) { r.settings.lowCut = 100.0; }},
        FieldChange{"highCut", [](Request& r) { r.settings.highCut = 5000.0; }},
        FieldChange{"bandwidth", [](Request& r) { r.settings.bandwidth = 16000.0; }},
        FieldChange{"slope",
                    [](Request& r) { r.settings.slope = orvantadelay::dsp::TapeDelay::Slope::Slope24dB; }},
        FieldChange{"driveDb", [](Request& r) { r.driveDb = 6.0; }}),
    [](const ::testing::TestParamInfo<FieldChange>& info) { return std::string(info.param.field); });

// The product path: no seams, the worker's own model and the steady clock.
TEST(RepeatsWorkerRealModel, PublishesWhatTheModelMeasures)
{
    Request r;
    r.settings.feedback = 0.5;
    RepeatsModel model;
    std::vector<Repeat> expected;
    // The reference comes from a separate model; the worker must publish the same levels within
    // 1e-9.
    ASSERT_TRUE(model.measure(r, expected, {}));

    RepeatsWorker worker;
    worker.request(r);
    std::vector<Repeat> published;
    // Copies results under the mutex on every poll and stops once hasResult is set.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(worker.mutex);
        published = worker.results;
        return worker.hasResult;
    }));
    ASSERT_EQ(published.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(published[i].levelDb, expected[i].levelDb, 1e-9) << "repeat " << i;
}

} // namespace
