#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "Json.h"
#include "TestFiles.h"
#include "UpdateCheck.h"

namespace updatestest {

namespace json = velmorandi::json;
namespace updates = velmorandi::updates;

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::readText;
using testsupport::writeText;

inline const std::string kMarkerText = "The Velmorandi plug-ins do not check for updates while this file is here.\n";

// A feed that offers this version of the product with this page.
inline std::string feedWith(const std::string& version, const std::string& page)
{
    return "{\"orvanta-delay\":{\"version\":" + json::quote(version) + ",\"page\":" + json::quote(page) + "}}";
}

// The record file's text as the check writes it.
inline std::string recordText(long long checkedAt, const std::string& feed)
{
    return "{\"version\":1,\"checked_at\":" + std::to_string(checkedAt) + ",\"feed\":" + json::quote(feed) + "}\n";
}

// This product's check on a support folder, with a feed URL that resolves nowhere
// and the hooks left for the test to script.
inline updates::Config productConfig(const std::filesystem::path& directory)
{
    updates::Config c;
    c.product = "orvanta-delay";
    c.currentVersion = "1.0.0";
    c.directory = directory.string();
    c.feedUrl = "https://feed.invalid/updates.json";
    return c;
}

// The local HTTPS feed server (feed_server.py), started once per test process on
// first use with a throw-away authority that only this process trusts. Serves
// 127.0.0.1 only and stops when the process ends.
class FeedServer {
public:
    static FeedServer& shared();
    ~FeedServer();

    std::string trusted(const std::string& path) const;    // https, certificate for 127.0.0.1
    std::string wrongHost(const std::string& path) const;  // https, certificate for another name
    std::string untrusted(const std::string& path) const;  // https, unknown authority
    std::string plain(const std::string& path) const;      // http

    // Every request so far, one line each: "<listener> <path> <Accept header>".
    std::vector<std::string> requests() const;
    // Waits up to `seconds` until `line` has been logged after the first `skip` lines.
    bool waitForRequest(const std::string& line, double seconds, size_t skip = 0) const;

private:
    FeedServer();
    TempFolder folder;
    pid_t pid = -1;
    int input = -1;
    int trustedPort = 0, wrongHostPort = 0, untrustedPort = 0, plainPort = 0;
};

} // namespace updatestest
