#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace velmorandi::platform {

// The outcome of one GET: status 0 stands for no accepted response.
struct HttpResult {
    std::int32_t status = 0;
    std::string body;             // at most 65,536 bytes; empty when status is 0
    std::int32_t retryAfter = 0;  // whole seconds, kept only when 1 to 3,600
};

// One blocking HTTPS GET asking for JSON. Runs on the calling thread (the
// update worker), never on the host's main or audio thread.
HttpResult getJson(const std::string& url, int timeoutSeconds);

// Whether this process may use the network. Linux has no sandbox entitlements.
bool mayUseNetwork();

// While one of these lives, a GET on the same thread gives up (status 0) soon
// after `flag` becomes true, so an owner can stop its thread without waiting
// for the whole time-out.
class AbortOnFlag {
public:
    explicit AbortOnFlag(const std::atomic<bool>& flag);
    ~AbortOnFlag();
    AbortOnFlag(const AbortOnFlag&) = delete;
    AbortOnFlag& operator=(const AbortOnFlag&) = delete;

private:
    const std::atomic<bool>* previous;
};

} // namespace velmorandi::platform
