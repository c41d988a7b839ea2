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

// An embedder as hosts built on JUCE are: on an X connection of its own it
// makes the window that a plug-in's view is attached to, a child of the
// host's window, and maps it only once it has handled the creation of the
// view's window inside, then tells that window so through XEmbed. It reads
// its connection only when the socket has new data, never what an earlier
// request of its own already pulled into Xlib's queue.
class LazyEmbedder {
public:
    LazyEmbedder(Window hostWindow, int width, int height);
    ~LazyEmbedder();
    LazyEmbedder(const LazyEmbedder&) = delete;
    LazyEmbedder& operator=(const LazyEmbedder&) = delete;

    Window window() const { return embedding; }
    // Busy with requests of its own (loading a session): what the server has
    // sent so far goes into the queue, unhandled, until the creation of a
    // window inside has; false when none came within the deadline.
    bool busyUntilAChildIsCreated(int deadlineMs = 5000);
    // Idle: handles the queue only when its socket has new data.
    void serviceIfWoken();
    bool tookAWindow() const { return client != 0; }

private:
    Display* dpy = nullptr;
    Window embedding = 0;
    Window client = 0;
};

// Whether the window and all its ancestors are mapped.
bool isViewable(Display* display, Window window);
// The first child of a window as the server sees it (0: none).
Window firstChildOf(Display* display, Window window);
// The client messages queued for a window other than a window manager's.
int clientMessagesFor(Display* display, Window window);

} // namespace platformtest

// Skips the test when there is no X server to run it on.
#define REQUIRE_TEST_DISPLAY()                                                                                   \
    do {                                                                                                         \
        if (::platformtest::testDisplayName().empty())                                                           \
            GTEST_SKIP() << "Xvfb is not available";                                                             \
    } while (0)
