/*
 * Fetches a JSON document over HTTPS with libcurl, using a new easy handle for each call. getJson
 * passes to send, which checks that the URL is absolute https, configures the handle, and lets
 * three callbacks fill a Transfer on its stack with the body, an overflow mark and a Retry-After
 * value. Two pieces of state are shared with send: a thread-local abort flag installed by
 * AbortOnFlag scopes, and a mutex-guarded certificate file set through
 * testing::trustAuthoritiesFrom. Any failure returns a default HttpResult; status, body and retry
 * delay are filled only for a completed, non-redirect response.
 */
#include "HttpGet.h"
#include "HttpGetTestSeam.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace velmorandi::platform {
namespace {

// The body cap is enforced twice: curl refuses a file of announced size above it, and onBody
// refuses any chunk that would cross it.
constexpr std::size_t kMaxBody = 65536;
// Upper bound for an accepted Retry-After in seconds; also where leadingInteger stops accumulating
// digits.
constexpr long kMaxRetryAfter = 3600;

// Thread-local, so a flag installed on one thread aborts only transfers run on that thread.
thread_local const std::atomic<bool>* abortFlag = nullptr;

std::mutex authorityMutex;
std::string authorityFile; // empty: the system's bundle

// Returns a copy taken under the lock, so a concurrent change cannot alter the path while curl is
// configured with it.
std::string trustedAuthorities()
{
    std::lock_guard lock(authorityMutex);
    return authorityFile;
}

// Per-request state reached by all three callbacks through their user pointer; it lives on send's
// stack for the whole transfer.
struct Transfer {
    std::string body;
    bool oversized = false;
    long retryAfter = 0;
    const std::atomic<bool>* abort = nullptr;
};

// Reads like a C integer conversion: leading blanks, a sign, then digits;
// anything else (an HTTP date) gives 0.
long leadingInteger(const char* text, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    // Digits are still consumed after the value exceeds kMaxRetryAfter but no longer added, so the
    // long cannot overflow: "99999" grows 9, 99, 999, 9999 and then stays 9999, which send later
    // rejects as out of range; " 120\r\n" gives 120 because the CR ends the loop.
    for (; i < size && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (value <= kMaxRetryAfter)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // With 65000 bytes held, a 1000-byte chunk gives 66000 > 65536 and is refused; returning fewer
    // bytes than offered makes curl end the transfer with a write error.
    if (transfer.body.size() + bytes > kMaxBody) {
        // Refused whole, never cut: ending the transfer fails it.
        transfer.oversized = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    static constexpr char kName[] = "retry-after:";
    constexpr std::size_t kNameLength = sizeof kName - 1;
    // curl calls this once per header line, status lines included; resetting on each status line
    // keeps a Retry-After from an earlier response in the same transfer from applying to a later
    // one.
    if (bytes >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
        transfer.retryAfter = 0; // a new response starts
    } else if (bytes >= kNameLength && strncasecmp(data, kName, kNameLength) == 0) {
        // The name match ignores case, and the value is parsed from just after the colon.
        transfer.retryAfter = leadingInteger(data + kNameLength, bytes - kNameLength);
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& transfer = *static_cast<Transfer*>(user);
    // A nonzero return aborts the transfer; curl calls this only because NOPROGRESS is set to 0
    // below.
    return transfer.abort && transfer.abort->load() ? 1 : 0;
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run once per process before handles are made, and call_once serialises
    // racing first callers.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only absolute https URLs are fetched: anything else is a bad URL.
bool isHttpsUrl(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    const bool https = std::strcmp(scheme, "https") == 0;
    curl_free(scheme);
    return https;
}

HttpResult send(const std::string& url, int timeoutSeconds)
{
    HttpResult result;
    initialiseCurlOnce();
    // An embedded NUL would make c_str() hand curl a shorter URL than the one checked, so such
    // strings are refused outright.
    if (url.find('\0') != std::string::npos || !isHttpsUrl(url))
        return result;

    // A fresh handle per request: no cookies, no connection reuse, and curl keeps no cache.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return result;
    CURL* curl = handle.get();
    Transfer transfer;
    // The flag is read when the request starts; an AbortOnFlag scope opened later on this thread
    // does not affect this transfer.
    transfer.abort = abortFlag;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Accept: application/json"), curl_slist_free_all);
    if (!headers)
        return result;

    // A curl timeout of 0 means no limit, so zero or negative input becomes 1 second.
    const long timeout = timeoutSeconds > 0 ? timeoutSeconds : 1;
    const std::string authorities = trustedAuthorities();
    bool configured =
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK
        // The host process owns its signals; without this a DNS time-out raises SIGALRM.
        && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBody)) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    // With a test file set, CAPATH is cleared so the file's authorities alone verify the server.
    if (configured && !authorities.empty())
        configured = curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.c_str()) == CURLE_OK
                     && curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    if (!configured)
        return result;

    // The oversized flag is checked too, since it records why onBody stopped the transfer.
    if (curl_easy_perform(curl) != CURLE_OK || transfer.oversized)
        return result;
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0)
        return result;
    // Redirects are not followed, and the answer of a redirect is no answer.
    if (status >= 300 && status < 400)
        return result;
    result.status = static_cast<std::int32_t>(status);
    result.body = std::move(transfer.body);
    // Values outside 1 to 3600, including 0 from a date-form header, leave retryAfter at its
    // default.
    if (transfer.retryAfter >= 1 && transfer.retryAfter <= kMaxRetryAfter)
        result.retryAfter = static_cast<std::int32_t>(transfer.retryAfter);
    return result;
}

} // namespace

HttpResult getJson(const std::string& url, int timeoutSeconds)
{
    return send(url, timeoutSeconds);
}

bool mayUseNetwork()
{
    static const bool allowed = true; // no sandbox entitlements to consult here
    return allowed;
}

// Saves the thread's current flag so that nested scopes restore each other in reverse order; the
// flag must outlive the scope.
AbortOnFlag::AbortOnFlag(const std::atomic<bool>& flag) : previous(abortFlag)
{
    abortFlag = &flag;
}

AbortOnFlag::~AbortOnFlag()
{
    abortFlag = previous;
}

namespace testing {

// Affects later requests on every thread; an empty path returns to the system bundle.
void trustAuthoritiesFrom(const std::string& pemFile)
{
    std::lock_guard lock(authorityMutex);
    authorityFile = pemFile;
}

} // namespace testing
} // namespace velmorandi::platform
