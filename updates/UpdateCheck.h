#pragma once

#include "HttpGet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmorandi::updates {

// The maker's web origin (https and host, no path, no trailing slash), a build setting.
extern const char* const kWebOrigin;

// How one product's update check is set up; moved into the check, never changed.
struct Config {
    std::string product;         // this product's member in the feed
    std::string currentVersion;  // three dot-separated numbers
    std::string directory;       // the support directory shared by the maker's plug-ins
    std::string feedUrl;
    std::function<long long()> clock;                                    // wall seconds; empty: system clock
    std::function<platform::HttpResult(const std::string&)> fetch;       // empty: getJson(url, 8)
    std::function<bool()> networkAllowed;                                // empty: mayUseNetwork()
};

// A newer version and the page that tells about it.
struct Notice {
    std::string version;
    std::string url;
};

// "Velmorandi/Shared" inside the application-support folder; creates nothing.
std::string supportDirectory(const std::string& appSupport);

// Three groups of 1 to 4 digits joined by dots, as a whole; nothing otherwise.
std::optional<std::array<std::int32_t, 3>> parseVersion(const std::string& s);

// Decides from the record shared by all of the maker's plug-ins whether the feed
// is due, fetches it, and holds the notice to show. Never reports failures: every
// failure keeps the previous state.
class UpdateCheck {
public:
    struct Record {
        std::int64_t checkedAt = 0;  // wall seconds of the last claimed check; 0 for none
        std::string feed;            // last accepted feed body, verbatim; empty for none
    };

    explicit UpdateCheck(Config config);
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Re-reads marker and record. Any thread.
    void reload();
    // Claims a due check in the record and fetches the feed. Update worker thread.
    void checkIfDue();
    // Removes or writes the opt-out marker, then reloads. Main thread.
    void setEnabled(bool on);
    // A copy of the current notice. Any thread.
    std::optional<Notice> notice() const;

    std::optional<Notice> noticeFrom(const Record& record) const;
    Record readRecord() const;
    bool writeRecord(const Record& record) const;
    std::string offFile() const;
    std::string recordFile() const;

    static std::optional<std::string> readFile(const std::string& path);
    static bool writeFile(const std::string& path, const std::string& text);

    const Config config;

    // Guards the three members below and nothing else; held only to copy or
    // assign them. Readers outside (the update pill, the settings menu) lock it.
    mutable std::mutex mutex;
    std::optional<Notice> currentNotice;
    bool enabled = true;
    std::uint32_t generation = 0;

private:
    static Config withDefaults(Config config);
    // The record file's one line: no whitespace, members in a fixed order.
    static std::string recordText(const Record& record);
    bool markerExists() const;
};

// The update worker's hook: co-owns the check, runs checkIfDue() then reload().
std::function<void()> makeUpdateHook(std::shared_ptr<UpdateCheck> check);

} // namespace velmorandi::updates
