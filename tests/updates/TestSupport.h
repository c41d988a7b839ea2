#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "TestFiles.h"

namespace updatestest {

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::readText;
using testsupport::writeText;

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
