/*
 * Tests the update check: the claim written before fetching, the 600-second rule for when a check
 * is due, how the record and the feed are read and bounded in size, the off marker, the
 * environment overrides, and version and page validation. Tests also cover file writes that must
 * leave no temporary file behind. Most tests use a fixture whose config hooks script the clock,
 * the network permission and the fetcher, recording each fetched URL and the record text on disk
 * during the fetch. A few tests switch to a real HTTPS fetch against the shared local feed server.
 * The record and the marker live in a temporary support folder.
 */
#include "Json.h"
#include "TestSupport.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using velmorandi::platform::HttpResult;
using velmorandi::updates::Config;
using velmorandi::updates::kWebOrigin;
using velmorandi::updates::Notice;
using velmorandi::updates::UpdateCheck;
using updatestest::FeedServer;
using updatestest::feedWith;
using updatestest::kMarkerText;
using updatestest::productConfig;
using updatestest::recordText;
using updatestest::readText;
using updatestest::ScopedEnv;
using updatestest::TempFolder;
using updatestest::writeText;

namespace {

// A fixed clock reading in seconds. Tests move `now` relative to it.
constexpr long long kNow = 1'700'000'000;
// The default scripted response offers 1.0.1 against the configured 1.0.0, so storing it yields a
// notice.
const std::string kFeed = R"({"orvanta-delay":{"version":"1.0.1","page":"/orvanta-delay"}})";

// An update check on a temporary support folder with a scripted clock and fetcher.
class UpdateCheckTest : public testing::Test {
protected:
    Config config()
    {
        Config c = productConfig(directory);
        // The hooks capture `this` rather than copies. Changing now, networkAllowed or response
        // after config() still steers the check, and the fixture must outlive every check it
        // configures.
        c.clock = [this] { return now; };
        c.fetch = [this](const std::string& url) {
            fetchedUrls.push_back(url);
            // Reading the record from inside the fetch captures what was on disk at the moment of
            // the request.
            recordDuringFetch = readText(record);
            return response;
        };
        c.networkAllowed = [this] { return networkAllowed; };
        return c;
    }

    ScopedEnv urlOverride{"VELMORANDI_UPDATES_URL", std::nullopt};
    ScopedEnv directoryOverride{"VELMORANDI_SUPPORT_DIR", std::nullopt};
    TempFolder temp;
    fs::path directory = temp.path() / "Velmorandi" / "Shared";
    fs::path record = directory / "updates.json";
    fs::path marker = directory / "updates-off";
    long long now = kNow;
    bool networkAllowed = true;
    HttpResult response{200, kFeed, 0};
    std::vector<std::string> fetchedUrls;
    std::string recordDuringFetch;
};

TEST_F(UpdateCheckTest, FirstCheckClaimsFetchesOnceAndStoresTheFeed)
{
    auto& server = FeedServer::shared();
    Config c = config();
    c.fetch = nullptr; // the built-in HTTPS GET
    // Only the built-in fetch reaches the server, so the request log shows the Accept header the
    // check sends.
    c.feedUrl = server.trusted("/feed");
    UpdateCheck check(std::move(c));
    EXPECT_FALSE(check.notice());

    // The server is shared by the whole process, so counts are taken relative to what other tests
    // already logged.
    const size_t before = server.requests().size();
    check.checkIfDue();
    const auto log = server.requests();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back(), "trusted /feed application/json");
    EXPECT_EQ(readText(record), recordText(kNow, kFeed));
    // The support folder holds only the record. A temporary file left by the write would make the
    // count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1); // no temporary file left

    // The notice is empty after checkIfDue until reload reads the record just written.
    check.reload();
    auto notice = check.notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->version, "1.0.1");
    EXPECT_EQ(notice->url, std::string(kWebOrigin) + "/orvanta-delay");
    std::lock_guard lock(check.mutex);
    EXPECT_EQ(check.generation, 1u);
}

TEST_F(UpdateCheckTest, ClaimIsWrittenBeforeTheFetch)
{
    UpdateCheck check(config());
    check.checkIfDue();
    ASSERT_EQ(fetchedUrls.size(), 1u);
    EXPECT_EQ(fetchedUrls[0], "https://feed.invalid/updates.json");
    // The claim is a record with the current time and an empty feed, already on disk when the
    // request goes out.
    EXPECT_EQ(recordDuringFetch, recordText(kNow, ""));
    EXPECT_EQ(readText(record), recordText(kNow, kFeed));
}

TEST_F(UpdateCheckTest, UnwritableFolderMeansNoFetch)
{
    // A regular file stands where a parent of the support folder must be, so the folder cannot be
    // created and no claim can be written. Without a claim the check must not fetch.
    writeText(temp.path() / "Velmorandi", "a file where the folder should be");
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_TRUE(fetchedUrls.empty());
}

TEST_F(UpdateCheckTest, ForbiddenNetworkMeansNoClaimAndNoFetch)
{
    // With the network refused, the check stops before claiming, so not even the record file
    // appears.
    networkAllowed = false;
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_TRUE(fetchedUrls.empty());
    EXPECT_FALSE(fs::exists(record));
}

// Failed fetches against the local server: the record keeps the new claim and the old feed.
class FailedFetch : public UpdateCheckTest, public testing::WithParamInterface<std::string> {};

TEST_P(FailedFetch, KeepsTheClaimAndThePreviousFeed)
{
    auto& server = FeedServer::shared();
    const std::string oldFeed = feedWith("1.2.0", "/old");
    // The old feed offers 1.2.0 and was claimed 1000 seconds ago, so the check is due.
    writeText(record, recordText(kNow - 1000, oldFeed));
    Config c = config();
    const std::string which = GetParam();
    c.feedUrl = which == "plain"       ? server.plain("/feed")
                : which == "untrusted" ? server.untrusted("/feed")
                : which == "wronghost" ? server.wrongHost("/feed")
                                       : server.trusted(which);
    c.fetch = [](const std::string& url) { return velmorandi::platform::getJson(url, 1); };
    UpdateCheck check(std::move(c));
    check.checkIfDue();
    // checked_at moves to kNow while the feed stays the old one. A failed fetch still counts as a
    // check.
    EXPECT_EQ(readText(record), recordText(kNow, oldFeed));
    check.reload();
    ASSERT_TRUE(check.notice());
    EXPECT_EQ(check.notice()->version, "1.2.0");

    // The claim holds: no second request within 600 seconds.
    const size_t before = server.requests().size();
    // 599 seconds after the claim is one short of the 600-second interval, so no request is made.
    now += 599;
    check.checkIfDue();
    EXPECT_EQ(server.requests().size(), before);
}

INSTANTIATE_TEST_SUITE_P(Server, FailedFetch, testing::Values(
    "/status-500", "/array", "/not-json", "/size-65537", "/redirect", "plain", "untrusted", "wronghost",
    "/silent"));

struct Due {
    long long now;
    long long checkedAt;
    bool due;
};

class DueTable : public UpdateCheckTest, public testing::WithParamInterface<Due> {};

TEST_P(DueTable, ClaimsOnlyWhenDue)
{
    const Due& d = GetParam();
    now = d.now;
    writeText(record, recordText(d.checkedAt, ""));
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_EQ(fetchedUrls.size(), d.due ? 1u : 0u);
    EXPECT_EQ(readText(record), d.due ? recordText(d.now, kFeed) : recordText(d.checkedAt, ""));
}

// Due exactly when the claim is at least 600 seconds old or lies in the future. kNow-599 is not
// due, kNow-600 is due, and kNow+1 is due. The extreme pairs need the difference computed without
// overflow; for example, LLONG_MIN+600 against LLONG_MIN is exactly 600 apart, so it is due. Near
// 2^53, 599 apart still counts as not due.
INSTANTIATE_TEST_SUITE_P(Clock, DueTable, testing::Values(
    Due{kNow, kNow - 599, false}, Due{kNow, kNow - 600, true}, Due{kNow, kNow, false},
    Due{kNow, kNow + 1, true}, Due{kNow, 0, true},
    Due{LLONG_MAX, LLONG_MIN, true}, Due{LLONG_MIN, LLONG_MAX, true}, Due{LLONG_MIN, LLONG_MIN, false},
    Due{1LL << 53, (1LL << 53) - 599, false}, Due{LLONG_MIN + 600, LLONG_MIN, true}));

TEST_F(UpdateCheckTest, FeedTooLargeOnceQuotedIsNotStored)
{
    // 65,530 bytes of feed; each escaped tab grows by one byte inside the record.
    std::string big = "{\"pad\":\"";
    // 32,760 two-byte escapes plus 10 bytes of wrapper make 65,530 bytes. Quoting turns each
    // backslash into two, so inside the record the feed grows by 32,760 bytes, and the record
    // would pass 65,536.
    for (int i = 0; i < 32760; ++i)
        big += "\\t";
    big += "\"}";
    ASSERT_LE(big.size(), 65536u);
    response.body = big;
    writeText(record, recordText(kNow - 1000, kFeed));
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_EQ(fetchedUrls.size(), 1u);
    // The claim advanced to kNow, but the oversized feed was dropped and the previous feed kept.
    EXPECT_EQ(readText(record), recordText(kNow, kFeed));
    check.reload();
    EXPECT_TRUE(check.notice());
    now += 300;
    check.checkIfDue();
    // 300 seconds after the claim is still within 600, so the fetch count stays at one.
    EXPECT_EQ(fetchedUrls.size(), 1u); // the record stays readable, so the claim is shared
}

TEST_F(UpdateCheckTest, FeedIsStoredOnlyWhileTheRecordStaysReadable)
{
    // A feed whose record is exactly 65,536 bytes is kept; one byte more is refused.
    const size_t overhead = recordText(kNow, "{\"pad\":\"\"}").size();
    const std::string fits = "{\"pad\":\"" + std::string(65536 - overhead, 'x') + "\"}";
    response.body = fits;
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_EQ(readText(record).size(), 65536u);
    EXPECT_TRUE(check.readRecord().feed == fits);

    response.body = "{\"pad\":\"" + std::string(65536 - overhead + 1, 'x') + "\"}";
    // 600 seconds later the check is due again.
    now += 600;
    check.checkIfDue();
    EXPECT_EQ(fetchedUrls.size(), 2u);
    EXPECT_EQ(check.readRecord().checkedAt, now);
    // One byte over the limit: the claim advances to `now`, but the record keeps the feed that
    // fit.
    EXPECT_TRUE(check.readRecord().feed == fits);
}

struct RecordCase {
    std::string text;
    long long checkedAt;
    std::string feed;
};

class RecordReading : public UpdateCheckTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordReading, TakesOnlyWellFormedMembers)
{
    writeText(record, GetParam().text);
    UpdateCheck check(config());
    const UpdateCheck::Record read = check.readRecord();
    EXPECT_EQ(read.checkedAt, GetParam().checkedAt);
    EXPECT_EQ(read.feed, GetParam().feed);
}

INSTANTIATE_TEST_SUITE_P(Texts, RecordReading, testing::Values(
    RecordCase{recordText(123, "[1]"), 123, "[1]"},
    RecordCase{" { \"feed\" : \"{}\" , \"checked_at\" : -42 , \"version\" : 7 } ", -42, "{}"},
    RecordCase{R"({"checked_at":5,"checked_at":6,"feed":"1","feed":"2"})", 5, "1"},
    RecordCase{R"({"checked_at":1.5,"feed":"true"})", 0, "true"},
    RecordCase{R"({"checked_at":"123"})", 0, ""},
    RecordCase{R"({"checked_at":1e999})", 0, ""},
    RecordCase{R"({"checked_at":9223372036854775808})", 0, ""},
    RecordCase{R"({"checked_at":-9223372036854775808})", LLONG_MIN, ""},
    RecordCase{R"({"checked_at":1e3})", 1000, ""},
    RecordCase{R"({"checked_at":77,"feed":"not json"})", 77, ""},
    RecordCase{R"({"checked_at":77,"feed":{}})", 77, ""},
    RecordCase{R"([{"checked_at":77}])", 0, ""},
    RecordCase{R"({"checked_at":77)", 0, ""},
    RecordCase{"", 0, ""}));

TEST_F(UpdateCheckTest, OversizedRecordReadsAsEmpty)
{
    // Together with the 200 trailing spaces, the 65,400-byte pad takes the file past 65,536 bytes.
    // readFile then refuses the whole file, so checked_at reads 0.
    const std::string feed = "{\"pad\":\"" + std::string(65400, 'x') + "\"}";
    writeText(record, recordText(55, feed) + std::string(200, ' '));
    UpdateCheck check(config());
    EXPECT_EQ(check.readRecord().checkedAt, 0);
    EXPECT_EQ(UpdateCheck::readFile(record.string()), std::nullopt);
}

TEST_F(UpdateCheckTest, SpecialFilesAreNotRead)
{
    fs::create_directories(directory);
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    UpdateCheck check(config()); // would block forever on a plain open of the FIFO
    // readFile refuses anything that is not a regular file: the FIFO, the character device and the
    // directory all give nullopt.
    EXPECT_EQ(UpdateCheck::readFile(record.string()), std::nullopt);
    EXPECT_EQ(UpdateCheck::readFile("/dev/zero"), std::nullopt);
    EXPECT_EQ(UpdateCheck::readFile(directory.string()), std::nullopt);
    EXPECT_EQ(check.readRecord().checkedAt, 0);
    EXPECT_FALSE(check.notice());

    // An empty regular file reads as an empty string, not as nullopt.
    writeText(directory / "empty", "");
    EXPECT_EQ(UpdateCheck::readFile((directory / "empty").string()), "");
}

TEST_F(UpdateCheckTest, MarkerSwitchesOffWithoutReadingOrFetching)
{
    // A checked_at of 0 would make the check due, so only the marker stops the fetch.
    writeText(record, recordText(0, kFeed));
    writeText(marker, "");
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_TRUE(fetchedUrls.empty());
    // The record is byte-for-byte unchanged, so no claim was written.
    EXPECT_EQ(readText(record), recordText(0, kFeed));
    EXPECT_FALSE(check.notice());
    std::lock_guard lock(check.mutex);
    EXPECT_FALSE(check.enabled);
    EXPECT_EQ(check.generation, 1u);
}

TEST_F(UpdateCheckTest, MarkerOfAnyTypeCountsButADanglingLinkDoesNot)
{
    // A directory as the marker still switches the check off.
    fs::create_directories(marker);
    {
        UpdateCheck check(config());
        std::lock_guard lock(check.mutex);
        EXPECT_FALSE(check.enabled);
    }
    fs::remove(marker);
    // A link to nothing counts as no marker, so the check fetches and stays enabled.
    fs::create_symlink(directory / "nowhere", marker);
    UpdateCheck check(config());
    check.checkIfDue();
    EXPECT_EQ(fetchedUrls.size(), 1u);
    std::lock_guard lock(check.mutex);
    EXPECT_TRUE(check.enabled);
}

TEST_F(UpdateCheckTest, SetEnabledWritesAndRemovesTheMarker)
{
    writeText(record, recordText(kNow, kFeed));
    UpdateCheck check(config());
    ASSERT_TRUE(check.notice());
    // Reads generation under the check's mutex.
    auto generation = [&] {
        std::lock_guard lock(check.mutex);
        return check.generation;
    };
    EXPECT_EQ(generation(), 1u);
    check.reload();
    // A reload that finds the same notice leaves generation at 1.
    EXPECT_EQ(generation(), 1u); // same notice: no change

    check.setEnabled(false);
    // Switching off writes the fixed 74-byte marker text, hides the notice and bumps generation.
    EXPECT_EQ(readText(marker), kMarkerText);
    EXPECT_EQ(kMarkerText.size(), 74u);
    EXPECT_FALSE(check.notice());
    EXPECT_EQ(generation(), 2u);

    check.setEnabled(true);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(check.notice());
    EXPECT_EQ(generation(), 3u);
    // Already enabled with no marker: generation stays 3.
    check.setEnabled(true); // nothing to remove, nothing changes
    EXPECT_EQ(generation(), 3u);
}

TEST_F(UpdateCheckTest, EnvironmentOverridesUrlAndFolder)
{
    TempFolder other;
    {
        ScopedEnv url("VELMORANDI_UPDATES_URL", "https://mirror.invalid/feed.json");
        ScopedEnv folder("VELMORANDI_SUPPORT_DIR", other.path().string());
        // The overrides take effect at construction and show in check.config, so the fetch URL and
        // the record location both move.
        UpdateCheck check(config());
        EXPECT_EQ(check.config.feedUrl, "https://mirror.invalid/feed.json");
        EXPECT_EQ(check.config.directory, other.path().string());
        check.checkIfDue();
        check.reload();
        ASSERT_EQ(fetchedUrls.size(), 1u);
        EXPECT_EQ(fetchedUrls[0], "https://mirror.invalid/feed.json");
        EXPECT_EQ(readText(other.path() / "updates.json"), recordText(kNow, kFeed));
        ASSERT_TRUE(check.notice());
        EXPECT_EQ(check.notice()->url, std::string(kWebOrigin) + "/orvanta-delay");
    }
    // Variables that are set but empty are treated as unset, so the config's own URL and folder
    // stay.
    ScopedEnv url("VELMORANDI_UPDATES_URL", "");
    ScopedEnv folder("VELMORANDI_SUPPORT_DIR", "");
    UpdateCheck check(config());
    EXPECT_EQ(check.config.feedUrl, "https://feed.invalid/updates.json");
    EXPECT_EQ(check.config.directory, directory.string());
}

TEST_F(UpdateCheckTest, DefaultsFillOnlyEmptyHooks)
{
    Config c = config();
    c.clock = nullptr;
    c.networkAllowed = nullptr;
    UpdateCheck check(std::move(c));
    // Wall-clock seconds since the epoch, taken just before the default clock is read, with 5
    // seconds of slack.
    const long long before = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    const long long reading = check.config.clock();
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, before + 5);
    EXPECT_TRUE(check.config.networkAllowed());
    // Only the null hooks were replaced. The scripted fetcher still answers, and the default
    // network hook allows the fetch.
    check.checkIfDue();
    EXPECT_EQ(fetchedUrls.size(), 1u); // the scripted fetcher stayed
}

struct VersionCase {
    std::string feedVersion;
    bool notice;
};

class VersionTable : public UpdateCheckTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTable, OnlyNewerVersionsGiveANotice)
{
    UpdateCheck check(config());
    // noticeFrom takes a record of {checked_at, feed}. The checked_at of 0 plays no part in the
    // notice.
    auto notice = check.noticeFrom({0, feedWith(GetParam().feedVersion, "/p")});
    ASSERT_EQ(notice.has_value(), GetParam().notice) << GetParam().feedVersion;
    if (notice) {
        EXPECT_EQ(notice->version, GetParam().feedVersion);
    }
}

// A notice needs exactly three dot-separated decimal groups that compare newer than 1.0.0.
// "1.00.1" is 1.0.1 and is newer, while "01.0.0" equals the running version. Groups up to 9999
// pass and 10000 is refused. Signs, spaces, empty groups, missing or extra groups, and suffixes
// are refused.
INSTANTIATE_TEST_SUITE_P(Versions, VersionTable, testing::Values(
    VersionCase{"1.0.1", true}, VersionCase{"1.1.0", true}, VersionCase{"2.0.0", true},
    VersionCase{"1.00.1", true}, VersionCase{"9999.9999.9999", true},
    VersionCase{"1.0.0", false}, VersionCase{"0.9.9", false}, VersionCase{"01.0.0", false},
    VersionCase{"1.0", false}, VersionCase{"1.0.0.1", false}, VersionCase{"1.0.0-beta", false},
    VersionCase{"10000.0.0", false}, VersionCase{"", false}, VersionCase{"+2.0.0", false},
    VersionCase{" 2.0.0", false}, VersionCase{"2.0.0 ", false}, VersionCase{"2..0", false}));

TEST(ParseVersion, ReadsThreeGroups)
{
    using velmorandi::updates::parseVersion;
    // Leading zeros are dropped: "0012" reads as 12 and "0456" as 456.
    EXPECT_EQ(parseVersion("0012.3.0456"), (std::array<std::int32_t, 3>{12, 3, 456}));
    EXPECT_FALSE(parseVersion("1.2.3."));
    EXPECT_FALSE(parseVersion("-1.2.3"));
    EXPECT_FALSE(parseVersion("1.2.a"));
}

TEST_F(UpdateCheckTest, UnreadableRunningVersionGivesNoNotice)
{
    Config c = config();
    // "1.0" cannot be parsed, so no feed version counts as newer.
    c.currentVersion = "1.0";
    UpdateCheck check(std::move(c));
    EXPECT_FALSE(check.noticeFrom({0, kFeed}));
}

struct PageCase {
    std::string page;
    bool accepted;
};

class PageTable : public UpdateCheckTest, public testing::WithParamInterface<PageCase> {};

TEST_P(PageTable, AcceptsOnlyPlainPathsOnTheMakersHost)
{
    UpdateCheck check(config());
    auto notice = check.noticeFrom({0, feedWith("2.0.0", GetParam().page)});
    ASSERT_EQ(notice.has_value(), GetParam().accepted) << GetParam().page;
    if (notice) {
        EXPECT_EQ(notice->url, std::string(kWebOrigin) + GetParam().page);
    }
}

// The page must start with a single "/" and be at most 100 characters long: "/" plus 99 letters
// passes, and "/" plus 100 fails. Letters, digits, "/", "-", "_" and "#" are accepted. Dots, "?",
// spaces, "%", ":", non-ASCII bytes and a leading "//" are refused.
INSTANTIATE_TEST_SUITE_P(Pages, PageTable, testing::Values(
    PageCase{"/", true}, PageCase{"/Orvanta-delay/2_0#What-s-new9", true},
    PageCase{"/" + std::string(99, 'a'), true}, PageCase{"/" + std::string(100, 'a'), false},
    PageCase{"", false}, PageCase{"orvanta", false}, PageCase{"//evil.example/x", false},
    PageCase{"/a.html", false}, PageCase{"/a?b", false}, PageCase{"/a b", false},
    PageCase{"/a%20", false}, PageCase{"/a:b", false}, PageCase{"/caf\xC3\xA9", false}));

TEST_F(UpdateCheckTest, FeedShapeDecidesTheNotice)
{
    UpdateCheck check(config());
    auto noticeFor = [&](const std::string& feed) { return check.noticeFrom({0, feed}).has_value(); };
    EXPECT_TRUE(noticeFor(R"({"other":1,"orvanta-delay":{"version":"2.0.0","page":"/p","extra":[]}})"));
    // The first member with the product key counts, even when only a later one is usable.
    EXPECT_FALSE(noticeFor(R"({"orvanta-delay":{"version":"2.0.0"},"orvanta-delay":{"version":"2.0.0","page":"/p"}})"));
    EXPECT_FALSE(noticeFor(R"({"orvanta-delay":{"version":2,"page":"/p"}})"));
    // The first "version" member is the number 2, so the later string does not count.
    EXPECT_FALSE(noticeFor(R"({"orvanta-delay":{"version":1,"version":"2.0.0","page":"/p"}})"));
    EXPECT_FALSE(noticeFor(R"({"orvanta-delay":"2.0.0"})"));
    // The product key is matched case-sensitively.
    EXPECT_FALSE(noticeFor(R"({"Orvanta-delay":{"version":"2.0.0","page":"/p"}})"));
    EXPECT_FALSE(noticeFor(R"([{"orvanta-delay":{"version":"2.0.0","page":"/p"}}])"));
    EXPECT_FALSE(noticeFor(""));
}

TEST_F(UpdateCheckTest, FailedWritesLeaveNoTemporaryFile)
{
    fs::create_directories(directory);
    // Rename fails: a non-empty folder stands where the file goes.
    writeText(record / "inside", "x");
    // Renaming onto a non-empty directory fails, and the only entry left is that directory.
    EXPECT_FALSE(UpdateCheck::writeFile(record.string(), "text"));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);

    // Writing fails: a file-size limit stands in for a full disk.
    const auto target = directory / "limited.json";
    // With SIGXFSZ ignored, a write past the 16-byte limit fails with an error instead of ending
    // the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = UpdateCheck::writeFile(target.string(), std::string(100000, 'x'));
    // The limit and the signal are restored right after the write, before any assertion runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    // Still one entry: the failed write left neither the target nor a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);

    // With the limit gone, the same target is written.
    EXPECT_TRUE(UpdateCheck::writeFile(target.string(), "done"));
    EXPECT_EQ(readText(target), "done");
}

TEST(SupportDirectory, JoinsTheSharedFolder)
{
    using velmorandi::updates::supportDirectory;
    // Appends the shared folder's two components to the base. An empty base gives a relative path.
    EXPECT_EQ(supportDirectory("/home/u/.local/share"), "/home/u/.local/share/Velmorandi/Shared");
    EXPECT_EQ(supportDirectory(""), "Velmorandi/Shared");
}

} // namespace
