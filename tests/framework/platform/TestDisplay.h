#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace platformtest {

// The private Xvfb server of this test process, started on first use; it
// also becomes $DISPLAY, so code that opens "the" display reaches it.
// Empty when no server could be started.
std::string testDisplayName();

// Presses and releases a key through XTEST, as a user types it.
void typeKey(Display* display, KeySym keysym);
// The window that has the keyboard focus, once the server has seen every request.
Window inputFocus(Display* display);

// A plain top-level window on its own connection, standing in for the
// host's window that the editor embeds into.
class HostWindow {
public:
    // On the test display unless another is named. Where a window manager
    // runs, the window is ready once the manager has framed and shown it and,
    // as it does with new windows, given it the focus.
    HostWindow(int width, int height, const std::string& displayName = {});
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Display* display() const { return dpy; }
    Window window() const { return win; }
    // False when a window manager runs and did not frame and show the window in time.
    bool managed() const { return isManaged; }
    // A point of the window in screen coordinates, as XTEST moves the pointer.
    std::pair<int, int> onScreen(int x, int y) const;
    // Children of the window as the server sees them.
    int childCount() const;
    Window firstChild() const;
    // The 0xRRGGBB colour of one pixel of the window.
    unsigned long pixel(int x, int y) const;
    // Writes the window's contents as a PNG.
    bool savePng(const std::string& path) const;
    void destroyWindow();

private:
    bool awaitWindowManager();

    Display* dpy = nullptr;
    Window win = 0;
    int width;
    int height;
    bool isManaged = true;
};

// Holds a passive grab of every button on a window from an X client of its
// own and replays each click, as a window manager does on its clients' frames
// (for click-to-focus): every click then reaches the windows inside as a
// crossing out (mode Grab) and back (mode Ungrab) before the press itself.
// Runs on a thread of its own until destroyed.
class WindowManagerGrab {
public:
    explicit WindowManagerGrab(Window window);
    ~WindowManagerGrab();
    WindowManagerGrab(const WindowManagerGrab&) = delete;
    WindowManagerGrab& operator=(const WindowManagerGrab&) = delete;

    // False where a window manager already grabs the window's buttons.
    bool emulating() const { return dpy != nullptr; }
    int clicksReplayed() const { return replayed.load(); }

private:
    void run();

    Display* dpy = nullptr;
    std::atomic<bool> stopping {false};
    std::atomic<int> replayed {0};
    std::thread thread;
};

} // namespace platformtest

// Skips the test when there is no X server to run it on.
#define REQUIRE_TEST_DISPLAY()                                                                                   \
    do {                                                                                                         \
        if (::platformtest::testDisplayName().empty())                                                           \
            GTEST_SKIP() << "Xvfb is not available";                                                             \
    } while (0)
