/*
 * Exercises getJson against the shared FeedServer: a successful fetch, how status codes, body size
 * limits, redirects and retry hints come back in HttpResult, URLs refused before any request, a
 * time-out and an abort flag. The server logs each handled request as a string of kind, path and
 * Accept value, which the tests count or wait on.
 */
#include "HttpGet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using velmorandi::platform::getJson;
using velmorandi::platform::HttpResult;
using updatestest::FeedServer;

namespace {

const std::string kFeed = R"({"orvanta-delay":{"version":"1.0.1","page":"/orvanta-delay"}})";

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HttpGet, FetchesJsonWithTheAcceptHeader)
{
    auto& server = FeedServer::shared();
    // The second argument is the time-out in seconds, as the elapsed-time bounds in the
    // silent-server test show.
    const HttpResult result = getJson(server.trusted("/feed"), 8);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, kFeed);
    EXPECT_EQ(result.retryAfter, 0);
    const auto log = server.requests();
    // Exactly one log entry, carrying the JSON Accept value, shows the request was sent once with
    // that header.
    EXPECT_EQ(std::count(log.begin(), log.end(), "trusted /feed application/json"), 1);
}

struct Answer {
    std::string path;
    int status;
    size_t bodySize;
    int retryAfter;
};

class HttpAnswers : public testing::TestWithParam<Answer> {};

TEST_P(HttpAnswers, KeepStatusBodyAndRetryHint)
{
    const Answer& expected = GetParam();
    const HttpResult result = getJson(FeedServer::shared().trusted(expected.path), 8);
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.body.size(), expected.bodySize);
    EXPECT_EQ(result.retryAfter, expected.retryAfter);
}

// A 65536-byte body is kept whole, while 65537 bytes gives status 0 whether the size was announced
// or not. A redirect is not followed. A retry hint is kept only as whole seconds from 1 to 3600,
// so 0, a negative value, 3601 and a date all give 0.
INSTANTIATE_TEST_SUITE_P(Server, HttpAnswers, testing::Values(
    Answer{"/status-500", 500, 12, 0},
    Answer{"/status-404", 404, 8, 0},
    Answer{"/size-65536", 200, 65536, 0},
    Answer{"/size-65537", 0, 0, 0},
    Answer{"/size-65537-unannounced", 0, 0, 0},
    Answer{"/redirect", 0, 0, 0},
    Answer{"/retry-after/120", 503, 4, 120},
    Answer{"/retry-after/3600", 503, 4, 3600},
    Answer{"/retry-after/0", 503, 4, 0},
    Answer{"/retry-after/-5", 503, 4, 0},
    Answer{"/retry-after/3601", 503, 4, 0},
    Answer{"/retry-after/Wed,_21_Oct_2015_07:28:00_GMT", 503, 4, 0}));

class HttpRefusals : public testing::TestWithParam<std::string> {};

// Each of these gives status 0 without reaching any request handler.
TEST_P(HttpRefusals, GiveNoAnswer)
{
    auto& server = FeedServer::shared();
    std::string url = GetParam();
    // The three placeholder names are replaced by the server's plain, wrong-host and untrusted
    // URLs. Every other parameter is passed as it stands.
    if (url == "plain")
        url = server.plain("/feed");
    else if (url == "wronghost")
        url = server.wrongHost("/feed");
    else if (url == "untrusted")
        url = server.untrusted("/feed");
    // The log size is taken first, so an unchanged size afterwards shows that no handler saw a
    // request.
    const size_t before = server.requests().size();
    const HttpResult result = getJson(url, 3);
    EXPECT_EQ(result.status, 0) << url;
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(server.requests().size(), before) << url;
}

INSTANTIATE_TEST_SUITE_P(Urls, HttpRefusals, testing::Values(
    "plain", "wronghost", "untrusted", "", "not a url", "127.0.0.1/feed", "ftp://127.0.0.1/feed",
    "file:///etc/hostname"));

TEST(HttpGet, SilentServerTimesOut)
{
    auto& server = FeedServer::shared();
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = getJson(server.trusted("/silent"), 1);
    const double elapsed = secondsSince(start);
    EXPECT_EQ(result.status, 0);
    // The bounds around the 1-second limit leave slack for a slow machine.
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LE(elapsed, 6.0);
}

TEST(HttpGet, RaisedAbortFlagEndsTheTransferEarly)
{
    auto& server = FeedServer::shared();
    std::atomic<bool> abort{false};
    const size_t before = server.requests().size();
    // The flag is raised only once the request appears in the log, searched from index before, so
    // the abort hits a transfer that is already under way.
    std::thread raiser([&] {
        EXPECT_TRUE(server.waitForRequest("trusted /silent application/json", 5, before));
        abort = true;
    });
    const auto start = std::chrono::steady_clock::now();
    HttpResult result;
    {
        // The abort scope is limited to this one call.
        velmorandi::platform::AbortOnFlag scope(abort);
        result = getJson(server.trusted("/silent"), 8);
    }
    const double elapsed = secondsSince(start);
    raiser.join();
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(elapsed, 5.0); // far below the 8-second time-out
}

TEST(HttpGet, NetworkMayBeUsedOnLinux)
{
    EXPECT_TRUE(velmorandi::platform::mayUseNetwork());
}

} // namespace
