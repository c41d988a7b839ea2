#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {
namespace {

constexpr int kDisplayFd = 3;
constexpr int kStartTimeoutMs = 10000;

// fork rather than posix_spawn: the child must die with the test process even
// when a test crashes before the destructor runs. In the child (0 returned)
// the standard streams lead to /dev/null.
pid_t forkQuietChild()
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
    }
    return pid;
}

void stopAndReap(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Xvfb writes the display number and a newline to the descriptor once it accepts clients.
std::string readDisplayNumber(int fd)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return {}; // the server exited
        text.append(buffer, static_cast<size_t>(n));
    }
    text.erase(text.find('\n'));
    return text;
}

// The program's file as execvp would find it on $PATH; empty when there is none.
std::string findOnPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool windowGetsMapped(Display* display)
{
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        XMapWindow(display, probe);
        XSync(display, False);
        for (int wait = 0; wait < 10 && !mapped; ++wait) {
            while (!mapped && XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                mapped = e.type == MapNotify;
            }
            if (!mapped)
                usleep(20000);
        }
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return mapped;
}

} // namespace

XvfbServer::XvfbServer(pid_t pid_, std::string name_)
    : pid(pid_)
    , name(std::move(name_))
{
}

XvfbServer::~XvfbServer()
{
    if (windowManagerPid > 0)
        stopAndReap(windowManagerPid);
    stopAndReap(pid);
}

bool XvfbServer::startWindowManager(const std::string& program)
{
    // Everything the child needs is made before the fork: between fork and
    // exec, a process with threads may make async-signal-safe calls only.
    const std::string file = findOnPath(program);
    if (file.empty())
        return false;
    std::vector<std::string> environment {"DISPLAY=" + name};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argument0 = program;
    char* argv[] = {argument0.data(), nullptr};

    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr)
        return false;
    const pid_t child = forkQuietChild();
    if (child == 0) {
        execve(file.c_str(), argv, envp.data());
        _exit(127);
    }
    if (child < 0) {
        XCloseDisplay(display);
        return false;
    }
    windowManagerPid = child;
    // A window manager owns the screen's WM_S0 selection while it runs.
    const Atom managerSelection = XInternAtom(display, "WM_S0", False);
    bool managing = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (!managing && std::chrono::steady_clock::now() < deadline) {
        managing = XGetSelectionOwner(display, managerSelection) != 0;
        if (!managing && waitpid(child, nullptr, WNOHANG) == child) {
            windowManagerPid = -1;
            break;
        }
        if (!managing)
            usleep(20000);
    }
    // It owns the selection a moment before it answers map requests: a
    // window of ours is mapped (asked again while it is not) before tests go on.
    if (managing)
        managing = windowGetsMapped(display);
    XCloseDisplay(display);
    return managing;
}

std::unique_ptr<XvfbServer> XvfbServer::start(int width, int height, int depth)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return nullptr;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;

    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = forkQuietChild();
    if (pid == 0) {
        dup2(fds[1], kDisplayFd); // dup2 clears close-on-exec
        execv("/usr/bin/Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return nullptr;
    }

    const std::string number = readDisplayNumber(fds[0]);
    close(fds[0]);
    if (number.empty()) {
        stopAndReap(pid);
        return nullptr;
    }
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

} // namespace testsupport
