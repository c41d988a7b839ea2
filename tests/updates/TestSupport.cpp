/*
 * Starts one local feed server per test process as a child script, reads the ports it announces,
 * and points the HTTP layer's trusted authorities at the ca.pem in that server's folder for as
 * long as the server lives. A global test environment clears the two override variables before any
 * test runs. Tests read requests back from the requests.log file the server writes, either once or
 * polled until an expected line shows up.
 */
#include "TestSupport.h"

#include "HttpGetTestSeam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// The overrides a user may have set would redirect every check the tests make;
// tests that need one set it themselves.
struct NoUserOverrides : testing::Environment {
    // Registered through AddGlobalTestEnvironment, so gtest runs this once, before the first test
    // of the process.
    void SetUp() override
    {
        unsetenv("VELMORANDI_UPDATES_URL");
        unsetenv("VELMORANDI_SUPPORT_DIR");
    }
};
// Initialising this namespace-scope constant is what registers the environment at static
// initialisation; gtest takes ownership of the object passed in.
const testing::Environment* const noUserOverrides = testing::AddGlobalTestEnvironment(new NoUserOverrides);
} // namespace

namespace updatestest {

FeedServer& FeedServer::shared()
{
    // Function-local static: built on the first call and destroyed at process exit, so one server
    // serves every test. If the constructor throws, the next call tries again.
    static FeedServer server;
    return server;
}

FeedServer::FeedServer()
{
    // Requests go straight to 127.0.0.1, never through a proxy from the environment.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);

    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0)
        throw std::runtime_error("cannot make pipes for the feed server");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start the feed server");
    // In the child, stdin becomes the read end of toServer and stdout the write end of fromServer.
    // All four original descriptors are closed, so the child holds no write end of its own input,
    // and closing `input` in the parent gives the server end-of-file.
    if (pid == 0) {
        dup2(toServer[0], STDIN_FILENO);
        dup2(fromServer[1], STDOUT_FILENO);
        close(toServer[0]);
        close(toServer[1]);
        close(fromServer[0]);
        close(fromServer[1]);
        // `folder` is a member, constructed before this body runs, so the child receives the path
        // of a folder the parent also uses.
        const std::string folderText = folder.path().string();
        execl(FEED_SERVER_PYTHON, "python3", FEED_SERVER_SCRIPT, folderText.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the process without running the copied
        // parent's static destructors or atexit handlers.
        _exit(127);
    }
    // Closing the parent's copy of the child's stdout lets read return 0 once the child exits,
    // which ends the wait below instead of running out the 30 seconds.
    close(toServer[0]);
    close(fromServer[1]);
    // Kept open for the server's whole life, because closing it is what stops the server.
    input = toServer[1];

    // Wait, bounded, for "READY <ports>".
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads until a whole line has arrived or 30 seconds pass. The 200 ms poll timeout rechecks
    // the deadline when nothing arrives, and a poll error simply retries.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pending{fromServer[0], POLLIN, 0};
        if (poll(&pending, 1, 200) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(fromServer[0], buffer, sizeof buffer);
        // 0 means the child closed its output (it exited, or exec failed) and -1 is a read error.
        // Either way, waiting stops with whatever text has arrived.
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    close(fromServer[0]);
    std::istringstream words(line);
    std::string ready;
    // Expects "READY <trusted> <wrongHost> <untrusted> <plain>". Extraction stops at the first
    // failure and leaves the later ports at 0, so checking plainPort, the last one, catches a
    // short or garbled line.
    words >> ready >> trustedPort >> wrongHostPort >> untrustedPort >> plainPort;
    if (ready != "READY" || plainPort == 0)
        throw std::runtime_error("the feed server did not start: " + line);
    velmorandi::platform::testing::trustAuthoritiesFrom((folder.path() / "ca.pem").string());
}

FeedServer::~FeedServer()
{
    velmorandi::platform::testing::trustAuthoritiesFrom("");
    if (input >= 0)
        close(input); // the server ends when its input closes
    if (pid > 0) {
        // Gives the server about one second (50 tries, 20 ms apart) to exit after its input
        // closes, then kills it. The blocking waitpid reaps the child either way.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string FeedServer::trusted(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(trustedPort) + path;
}

std::string FeedServer::wrongHost(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(wrongHostPort) + path;
}

std::string FeedServer::untrusted(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(untrustedPort) + path;
}

std::string FeedServer::plain(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(plainPort) + path;
}

std::vector<std::string> FeedServer::requests() const
{
    std::vector<std::string> lines;
    // Rereads the whole log on every call. If the log does not exist yet, the stream fails and
    // getline stops at once, giving an empty vector.
    std::ifstream log(folder.path() / "requests.log");
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

bool FeedServer::waitForRequest(const std::string& line, double seconds, size_t skip) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The do-while looks at the log at least once even when `seconds` is zero or less. Lines
    // before index `skip` are ignored, so a caller can pass a requests().size() taken before its
    // action. The log is polled every 10 ms.
    do {
        const auto logged = requests();
        for (size_t i = skip; i < logged.size(); ++i)
            if (logged[i] == line)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace updatestest
