#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platformtest {

// The private Xvfb server of this test process, started on first use; it
// also becomes $DISPLAY, so code that opens "the" display reaches it.
// Empty when no server could be started.
std::string testDisplayName();

// A plain top-level window on its own connection, standing in for the
// host's window that the editor embeds into.
class HostWindow {
public:
    // On the test display unless another is named.
    HostWindow(int width, int height, const std::string& displayName = {});
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Display* display() const { return dpy; }
    Window window() const { return win; }
    // Children of the window as the server sees them.
    int childCount() const;
    Window firstChild() const;
    // The 0xRRGGBB colour of one pixel of the window.
    unsigned long pixel(int x, int y) const;
    // Writes the window's contents as a PNG.
    bool savePng(const std::string& path) const;
    void destroyWindow();

private:
    Display* dpy = nullptr;
    Window win = 0;
    int width;
    int height;
};

} // namespace platformtest

// Skips the test when there is no X server to run it on.
#define REQUIRE_TEST_DISPLAY()                                                                                   \
    do {                                                                                                         \
        if (::platformtest::testDisplayName().empty())                                                           \
            GTEST_SKIP() << "Xvfb is not available";                                                             \
    } while (0)
