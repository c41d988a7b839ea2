/*
 * Decides when this product may fetch the update feed, keeps the result in a record file that
 * other products using the same support directory also read and write, and derives the notice to
 * show from it. checkIfDue() runs on the update worker. It checks the opt-out marker and network
 * permission, claims the check by writing the current time into the record before fetching, and
 * then stores an accepted feed body verbatim. reload() rereads the marker and record, derives the
 * notice through noticeFrom(), and swaps the new state in under the mutex. Files are read with a
 * size bound and written through a temporary file and a rename.
 */
#include "UpdateCheck.h"
#include "Json.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VELMORANDI_WEB_ORIGIN
#error "VELMORANDI_WEB_ORIGIN must be set by the build"
#endif

namespace velmorandi::updates {

// Notices are built by appending a feed page to this origin.
const char* const kWebOrigin = VELMORANDI_WEB_ORIGIN;

namespace fs = std::filesystem;

namespace {

// No text longer than this is read: feed bodies, the record file and the feed in it.
constexpr std::size_t kMaxText = 65536;
// Seconds that must pass between checks, counted across every plug-in that shares the record.
constexpr std::int64_t kCheckInterval = 600;
constexpr int kFetchTimeoutSeconds = 8;
constexpr char kOffFileName[] = "updates-off";
constexpr char kRecordFileName[] = "updates.json";
constexpr char kMarkerText[] = "The Velmorandi plug-ins do not check for updates while this file is here.\n";

// The reader lives only during this call, while `text` is still alive.
std::optional<json::Value> parseDocument(const std::string& text)
{
    json::detail::Reader reader{&text, 0};
    return reader.document();
}

// An unset variable and an empty one both count as absent, so an empty variable never overrides
// the config.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

long long systemClockSeconds()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return micros / 1'000'000;
}

// Allows only letters, digits, '/', '#', '_' and '-'. Queries, dots, percent escapes and spaces
// are all rejected.
bool isPageByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '/' || c == '#' || c == '_' || c == '-';
}

// "/synth#notes" passes, while "//x", "/a?b" and anything over 100 bytes fail.
bool isPage(const std::string& page)
{
    if (page.empty() || page.size() > 100 || page[0] != '/')
        return false;
    if (page.size() > 1 && page[1] == '/')
        return false;
    for (char c : page)
        if (!isPageByte(c))
            return false;
    return true;
}

// Due when the clock was set back, or 600 seconds have passed. Unsigned
// arithmetic keeps the difference exact for any 64-bit record value.
bool isDue(std::int64_t now, std::int64_t checkedAt)
{
    if (now < checkedAt)
        return true;
    // For example, checkedAt 400 and now 1000 give 600 elapsed, which is due; now 999 gives 599,
    // which is not.
    const auto elapsed = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(checkedAt);
    return elapsed >= static_cast<std::uint64_t>(kCheckInterval);
}

// A whole Number within the signed 64-bit range, else 0.
std::int64_t wholeSeconds(const json::Value& value)
{
    // Non-numbers, NaN, infinities, fractions and out-of-range values all become 0, and a record
    // time of 0 is due for any now of 600 or more.
    if (value.kind != json::Value::Kind::Number || !std::isfinite(value.number))
        return 0;
    const double number = value.number;
    // 2^63 is exactly representable; every double below it converts safely.
    if (number != std::trunc(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
        return 0;
    return static_cast<std::int64_t>(number);
}

// Takes only the first member with a matching name; later duplicates are ignored, the same as
// Value::string.
const json::Value* firstMember(const json::Value& object, const std::string& key)
{
    for (const auto& [name, value] : object.object)
        if (name == key)
            return &value;
    return nullptr;
}

} // namespace

std::string supportDirectory(const std::string& appSupport)
{
    return (fs::path(appSupport) / "Velmorandi" / "Shared").string();
}

// "1.10.0" gives {1,10,0} and "01.0.0" gives {1,0,0}. "1.2", "1.2.3-beta" and "12345.0.0" give
// nothing. At most four digits per group keeps each value at or below 9999.
std::optional<std::array<std::int32_t, 3>> parseVersion(const std::string& s)
{
    std::array<std::int32_t, 3> parts{};
    std::size_t pos = 0;
    for (std::size_t group = 0; group < parts.size(); ++group) {
        if (group > 0) {
            if (pos >= s.size() || s[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        std::size_t digits = 0;
        std::int32_t value = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            if (++digits > 4)
                return std::nullopt;
            value = value * 10 + (s[pos] - '0');
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        parts[group] = value;
    }
    if (pos != s.size())
        return std::nullopt;
    return parts;
}

// The environment variables override feedUrl and directory even when the caller set them.
Config UpdateCheck::withDefaults(Config config)
{
    if (!config.clock)
        config.clock = systemClockSeconds;
    if (!config.fetch)
        config.fetch = [](const std::string& url) { return platform::getJson(url, kFetchTimeoutSeconds); };
    if (!config.networkAllowed)
        config.networkAllowed = platform::mayUseNetwork;
    if (auto url = environment("VELMORANDI_UPDATES_URL"))
        config.feedUrl = std::move(*url);
    if (auto directory = environment("VELMORANDI_SUPPORT_DIR"))
        config.directory = std::move(*directory);
    return config;
}

// Reloading here means notice() and enabled reflect the files on disk from the start.
UpdateCheck::UpdateCheck(Config config) : config(withDefaults(std::move(config)))
{
    reload();
}

std::string UpdateCheck::offFile() const
{
    return (fs::path(config.directory) / kOffFileName).string();
}

std::string UpdateCheck::recordFile() const
{
    return (fs::path(config.directory) / kRecordFileName).string();
}

// A failed status query, such as permission denied, counts as no marker.
bool UpdateCheck::markerExists() const
{
    std::error_code error;
    const fs::file_status status = fs::status(offFile(), error);
    return !error && fs::exists(status);
}

// The file work happens before locking, so the mutex is held only for the comparison and the
// assignments. When checking is off, the notice is cleared.
void UpdateCheck::reload()
{
    const bool nowEnabled = !markerExists();
    std::optional<Notice> nowNotice;
    if (nowEnabled)
        nowNotice = noticeFrom(readRecord());

    std::lock_guard lock(mutex);
    bool changed = nowEnabled != enabled || nowNotice.has_value() != currentNotice.has_value();
    // Both notices are present here, because their presence matched and nowNotice is set.
    if (!changed && nowNotice)
        changed = nowNotice->version != currentNotice->version || nowNotice->url != currentNotice->url;
    enabled = nowEnabled;
    currentNotice = std::move(nowNotice);
    // Rereading an unchanged notice leaves generation alone, so the pill does not lay itself out
    // again.
    if (changed)
        ++generation;
}

void UpdateCheck::checkIfDue()
{
    if (markerExists() || !config.networkAllowed())
        return;
    Record record = readRecord();
    const std::int64_t now = config.clock();
    if (!isDue(now, record.checkedAt))
        return;

    // No fetch without a written claim.
    record.checkedAt = now;
    // If the claim cannot be written, nothing is fetched. Once it is written, other plug-ins treat
    // the check as done for 600 seconds even if this fetch then fails.
    if (!writeRecord(record))
        return;

    platform::HttpResult response = config.fetch(config.feedUrl);
    if (response.status != 200 || response.body.size() > kMaxText)
        return;
    auto feed = parseDocument(response.body);
    if (!feed || feed->kind != json::Value::Kind::Object)
        return;
    // The new record keeps the claim time `now` together with the accepted body.
    record.feed = std::move(response.body);
    // A feed that outgrows the record's bound once quoted would make the record
    // unreadable for every plug-in; keep the claim and the previous feed instead.
    const std::string text = recordText(record);
    if (text.size() > kMaxText)
        return;
    // A failed write leaves the claim-only record written earlier.
    writeFile(recordFile(), text);
}

void UpdateCheck::setEnabled(bool on)
{
    if (on) {
        std::error_code ignored;
        // A missing marker or a failed removal is ignored; reload() reports whatever state the
        // files are actually in.
        fs::remove(offFile(), ignored);
    } else {
        writeFile(offFile(), kMarkerText);
    }
    reload();
}

std::optional<Notice> UpdateCheck::notice() const
{
    std::lock_guard lock(mutex);
    return currentNotice;
}

// Each check failing yields nothing. For example, the member {"version":"2.1.0","page":"/synth"}
// with currentVersion "2.0.9" yields {"2.1.0", origin + "/synth"}, because arrays compare element
// by element. An equal version yields nothing.
std::optional<Notice> UpdateCheck::noticeFrom(const Record& record) const
{
    if (record.feed.size() > kMaxText)
        return std::nullopt;
    auto feed = parseDocument(record.feed);
    if (!feed || feed->kind != json::Value::Kind::Object)
        return std::nullopt;
    const json::Value* product = firstMember(*feed, config.product);
    if (!product)
        return std::nullopt;
    auto version = product->string("version");
    auto page = product->string("page");
    if (!version || !page || !isPage(*page))
        return std::nullopt;
    auto offered = parseVersion(*version);
    auto running = parseVersion(config.currentVersion);
    if (!offered || !running || !(*running < *offered))
        return std::nullopt;
    return Notice{*version, std::string(kWebOrigin) + *page};
}

// A missing, oversized or malformed file gives the default record, whose time of 0 makes a check
// due. The feed is kept only when it is a String that parses as JSON; noticeFrom() later requires
// it to be an Object.
UpdateCheck::Record UpdateCheck::readRecord() const
{
    Record record;
    auto text = readFile(recordFile());
    if (!text)
        return record;
    auto document = parseDocument(*text);
    if (!document || document->kind != json::Value::Kind::Object)
        return record;
    if (const json::Value* checkedAt = firstMember(*document, "checked_at"))
        record.checkedAt = wholeSeconds(*checkedAt);
    if (const json::Value* feed = firstMember(*document, "feed")) {
        if (feed->kind == json::Value::Kind::String && feed->text.size() <= kMaxText && parseDocument(feed->text))
            record.feed = feed->text;
    }
    return record;
}

// For example, checkedAt 42 and feed {} give {"version":1,"checked_at":42,"feed":"{}"} followed by
// a newline.
std::string UpdateCheck::recordText(const Record& record)
{
    return "{\"version\":1,\"checked_at\":" + std::to_string(record.checkedAt) + ",\"feed\":"
           + json::quote(record.feed) + "}\n";
}

bool UpdateCheck::writeRecord(const Record& record) const
{
    return writeFile(recordFile(), recordText(record));
}

std::optional<std::string> UpdateCheck::readFile(const std::string& path)
{
    // Non-blocking open and a regular-file test, so a FIFO or a device under
    // this name can never stall the host.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string text;
        char buffer[8192];
        bool failed = false;
        // Reading stops once more than kMaxText bytes are gathered; the test below then returns
        // nothing, so a 65,537-byte file counts as unreadable rather than truncated.
        while (text.size() <= kMaxText) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                // A read interrupted by a signal is retried; any other error discards the whole
                // file.
                if (errno == EINTR)
                    continue;
                failed = true;
                break;
            }
            if (got == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (!failed && text.size() <= kMaxText)
            content = std::move(text);
    }
    ::close(fd);
    return content;
}

// Creates missing parent directories first. The temporary file sits beside the target, and the
// rename replaces the target in one step, so another reader sees either the old file or the new
// one whole.
bool UpdateCheck::writeFile(const std::string& path, const std::string& text)
{
    const fs::path target(path);
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);

    std::random_device random;
    fs::path temporary = target;
    temporary += ".tmp-" + std::to_string(static_cast<std::uint32_t>(random()));

    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    const bool written = static_cast<bool>(out);
    out.close();
    // Every failure removes the temporary file, so a full disk leaves no litter.
    if (!written || out.fail()) {
        fs::remove(temporary, ignored);
        return false;
    }
    std::error_code renameError;
    fs::rename(temporary, target, renameError);
    if (renameError) {
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

// The hook holds the check alive for as long as the worker keeps it. reload() runs after the fetch
// so that a newly stored feed becomes the notice.
std::function<void()> makeUpdateHook(std::shared_ptr<UpdateCheck> check)
{
    return [check = std::move(check)] {
        check->checkIfDue();
        check->reload();
    };
}

} // namespace velmorandi::updates
