#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace testsupport {

// A private X server for tests that need a display: Xvfb picks a free
// display number itself (-displayfd) and listens on no TCP port. Stopped and
// reaped by the destructor.
class XvfbServer {
public:
    // Null when Xvfb is not installed or did not come up within a few seconds;
    // tests skip then.
    static std::unique_ptr<XvfbServer> start(int width = 1280, int height = 1024, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for XOpenDisplay and $DISPLAY.
    const std::string& displayName() const { return name; }

    // Runs a window manager (a program on $PATH) on the server, as on every
    // desktop; true once it manages the screen. Stopped before the server.
    bool startWindowManager(const std::string& program);

private:
    XvfbServer(pid_t pid, std::string name);

    pid_t pid;
    pid_t windowManagerPid = -1;
    std::string name;
};

} // namespace testsupport
