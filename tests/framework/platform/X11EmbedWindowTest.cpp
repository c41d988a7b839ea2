// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "TestDisplay.h"
#include "X11EmbedWindow.h"
#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <functional>

using iplug::platform::WindowCursor;
using iplug::platform::X11EmbedWindow;
using platformtest::HostWindow;
using platformtest::RecordingSink;

namespace {

// A canvas image as the graphics layer keeps it.
struct Canvas {
    // The canvas owns one ARGB32 image surface and frees it on destruction; it may be larger than
    // the window, as in the growth test, where one 200 x 100 canvas serves the window both before
    // and after its resize.
    Canvas(int width, int height) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    ~Canvas() { cairo_surface_destroy(surface); }
    cairo_surface_t* surface;
};

// Paints the rectangle in the given colour (channels 0..1) and presents only that rectangle. For
// example, fill(w, c, 0, 1, 0, 100, 0, 100, 100) sends columns 100..199 and leaves the rest of the
// window as it was.
void fill(X11EmbedWindow& w, Canvas& canvas, double r, double g, double b, int x, int y, int width, int height)
{
    cairo_t* cr = cairo_create(canvas.surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    w.present(canvas.surface, x, y, width, height);
}

// Runs the window's event processing as a host's run loop would, until the
// last call the sink saw starts with `last` or two seconds passed.
void pumpUntil(X11EmbedWindow& w, RecordingSink& sink, const std::string& last)
{
    // The two-second deadline turns a missing event into a failed expectation instead of a hung
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // rfind(last, 0) == 0 is a prefix test, so "key 1" matches the call "key 1 ''".
    while ((sink.calls.empty() || sink.calls.back().rfind(last, 0) != 0)
           && std::chrono::steady_clock::now() < deadline) {
        // Events are handled before each wait. poll then sleeps at most 10 ms until the
        // connection's descriptor is readable, so the loop neither spins nor overruns the deadline
        // by much.
        w.processEvents(sink);
        pollfd p{w.connectionFd(), POLLIN, 0};
        poll(&p, 1, 10);
    }
}

// Exposures arrive in numbers and at times that depend on the server, so the expected call lists
// leave them out.
std::vector<std::string> withoutExposes(const std::vector<std::string>& calls)
{
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind("expose", 0) != 0)
            out.push_back(c);
    return out;
}

class X11EmbedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip inside SetUp keeps the test body from running. The 400 x 300 host is larger than
        // every child opened here, so points such as (350, 250) lie outside the child but inside
        // the host.
        REQUIRE_TEST_DISPLAY();
        host = std::make_unique<HostWindow>(400, 300);
        ASSERT_NE(host->display(), nullptr);
    }
    std::unique_ptr<HostWindow> host;
};

TEST_F(X11EmbedWindowTest, IsAMappedXEmbedChildOfTheParentAndLeavesNothingBehind)
{
    auto w = X11EmbedWindow::open(host->window(), 320, 200);
    ASSERT_NE(w, nullptr);
    // One child whose id is the embed window's shows that the window was created under the host's
    // window, and the differing Display pointers show that it uses a connection of its own.
    EXPECT_EQ(host->childCount(), 1);
    EXPECT_EQ(host->firstChild(), w->window());
    EXPECT_NE(w->display(), host->display()) << "our own connection";

    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(host->display(), w->window(), &a));
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 200);
    EXPECT_EQ(a.map_state, IsViewable);

    const Atom info = XInternAtom(host->display(), "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // _XEMBED_INFO holds two 32-bit values, version and flags. Xlib returns format-32 data as
    // longs, hence the unsigned long cast, and bit 0 of the flags is XEMBED_MAPPED.
    ASSERT_EQ(XGetWindowProperty(host->display(), w->window(), info, 0, 2, False, AnyPropertyType, &type, &format,
                                 &items, &after, &data),
              Success);
    ASSERT_EQ(items, 2u);
    EXPECT_EQ(reinterpret_cast<unsigned long*>(data)[1] & 1, 1u) << "XEMBED_MAPPED";
    XFree(data);

    w.reset();
    // After the reset the host has no child left, so destroying the object also destroys its
    // window.
    EXPECT_EQ(host->childCount(), 0);
}

TEST_F(X11EmbedWindowTest, ShowsTheCanvasAndGrowsWithoutLosingIt)
{
    auto w = X11EmbedWindow::open(host->window(), 100, 80);
    ASSERT_NE(w, nullptr);
    Canvas canvas(200, 100);
    fill(*w, canvas, 1, 0, 0, 0, 0, 100, 80);
    EXPECT_EQ(host->pixel(50, 40), 0xff0000u);
    // x = 150 lies past the child's 100-pixel width.
    EXPECT_EQ(host->pixel(150, 40), 0x202020u) << "outside the child the host's background stays";

    w->resize(200, 100);
    EXPECT_EQ(w->width(), 200);
    // The old content is still shown after the resize without a new present.
    EXPECT_EQ(host->pixel(50, 40), 0xff0000u) << "the window keeps what it showed";
    fill(*w, canvas, 0, 1, 0, 100, 0, 100, 100);
    EXPECT_EQ(host->pixel(150, 90), 0x00ff00u);
}

TEST(X11EmbedWindowDepth, ConvertsTheCanvasForAScreenOfAnotherPixelFormat)
{
    // On a 16-bit server, pure red in 5-6-5 is 31 << 11 = 0xf800 and pure blue is 31 = 0x001f.
    auto server = testsupport::XvfbServer::start(320, 240, 16);
    if (!server)
        GTEST_SKIP() << "Xvfb is not available";
    HostWindow host(200, 100, server->displayName());
    ASSERT_NE(host.display(), nullptr);
    auto w = X11EmbedWindow::open(host.window(), 100, 80, server->displayName().c_str());
    ASSERT_NE(w, nullptr);
    Canvas canvas(100, 80);
    fill(*w, canvas, 1, 0, 0, 0, 0, 100, 80);
    EXPECT_EQ(host.pixel(50, 40), 0xf800u) << "pure red in 5-6-5 bits";
    // The blue square covers 10..29 on both axes, so (15, 15) turns blue while (50, 40) must keep
    // the red of the earlier present.
    fill(*w, canvas, 0, 0, 1, 10, 10, 20, 20);
    EXPECT_EQ(host.pixel(15, 15), 0x001fu);
    EXPECT_EQ(host.pixel(50, 40), 0xf800u);
}

TEST_F(X11EmbedWindowTest, RefusesAParentThatIsNoWindow)
{
    // A zero id and an id with no window behind it both give nullptr rather than a window.
    EXPECT_EQ(X11EmbedWindow::open(0, 100, 100), nullptr);
    EXPECT_EQ(X11EmbedWindow::open(0x7ffffff, 100, 100), nullptr);
}

TEST_F(X11EmbedWindowTest, SurvivesAHostThatDestroysItsWindowFirst)
{
    auto w = X11EmbedWindow::open(host->window(), 100, 100);
    ASSERT_NE(w, nullptr);
    // Destroying the host's window also destroys its child on the server, before the embed window
    // has processed anything.
    host->destroyWindow();
    RecordingSink sink;
    Canvas canvas(100, 100);
    w->presentAll(canvas.surface); // may run before the window's end is known
    w->processEvents(sink);
    // Once processEvents has seen the destruction, the calls below must all be harmless on a
    // window that no longer exists.
    EXPECT_TRUE(w->isGone());
    w->resize(300, 300);
    w->setCursor(WindowCursor::Hand);
    w->takeKeyboardFocus();
    fill(*w, canvas, 1, 1, 1, 0, 0, 10, 10);
    w.reset(); // destroying what the server already destroyed must not end the process
}

TEST_F(X11EmbedWindowTest, DeliversPointerAndKeyboardInputInWindowPixels)
{
    auto w = X11EmbedWindow::open(host->window(), 300, 200);
    ASSERT_NE(w, nullptr);
    Display* d = host->display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));

    RecordingSink sink;
    // Drains the mapping and exposure events of opening, so only the faked input is recorded.
    w->processEvents(sink);
    sink.calls.clear();

    XTestFakeMotionEvent(d, 0, 40, 50, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeMotionEvent(d, 0, 45, 60, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XTestFakeButtonEvent(d, 4, True, 0);
    XTestFakeButtonEvent(d, 4, False, 0);
    XSync(d, False);
    // Button 4 is a wheel step: its press gives "wheel d=1" and its release nothing. The drag
    // delta 5,10 is taken from the press point 40,50.
    pumpUntil(*w, sink, "wheel");
    auto calls = withoutExposes(sink.calls);
    // The pointer may enter the window with a move first.
    if (!calls.empty() && calls.front().rfind("move", 0) == 0)
        calls.erase(calls.begin());
    EXPECT_EQ(calls, (std::vector<std::string>{"down 40,50 L", "drag 45,60 d=5,10 L", "up 45,60 L", "wheel 45,60 d=1"}));

    sink.calls.clear();
    w->takeKeyboardFocus();
    EXPECT_TRUE(w->hasKeyboardFocus());
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode a = XKeysymToKeycode(d, XK_a);
    const KeyCode back = XKeysymToKeycode(d, XK_BackSpace);
    XTestFakeKeyEvent(d, a, True, 0);
    XTestFakeKeyEvent(d, a, False, 0);
    XTestFakeKeyEvent(d, shift, True, 0);
    XTestFakeKeyEvent(d, a, True, 0);
    XTestFakeKeyEvent(d, a, False, 0);
    XTestFakeKeyEvent(d, shift, False, 0);
    XTestFakeKeyEvent(d, back, True, 0);
    XTestFakeKeyEvent(d, back, False, 0);
    XSync(d, False);
    pumpUntil(*w, sink, "key 1");
    // Only presses come out as calls. The Shift press itself is the empty "key 0 ''", and
    // Backspace gives a named key with no text.
    EXPECT_EQ(withoutExposes(sink.calls),
              (std::vector<std::string>{"key 0 'a'", "key 0 ''", "key 0 'A' shift", "key 1 ''"}));
    w->releaseKeyboardFocus();
    EXPECT_FALSE(w->hasKeyboardFocus());

    // Moving out of the window is a leave.
    sink.calls.clear();
    // Outside the 300 x 200 child but still inside the host.
    XTestFakeMotionEvent(d, 0, 350, 250, 0);
    XSync(d, False);
    pumpUntil(*w, sink, "leave");
    EXPECT_EQ(withoutExposes(sink.calls), (std::vector<std::string>{"leave"}));
}

// Handling a move makes the server refuse a request of the window's own
// connection, as a present to a window the host has just destroyed would.
class RefusingSink : public RecordingSink {
public:
    // Each move makes the window's own connection map a destroyed window, so the server answers
    // with a BadWindow error in the same batch as the crossing events.
    RefusingSink(Display* display, Window deadWindow) : display(display), deadWindow(deadWindow) {}
    void onMouseMove(float x, float y, const iplug::platform::PointerState& s) override
    {
        RecordingSink::onMouseMove(x, y, s);
        XMapWindow(display, deadWindow);
    }

private:
    Display* display;
    Window deadWindow;
};

TEST_F(X11EmbedWindowTest, ARefusedRequestInTheSameBatchDoesNotEndAGrabbedHover)
{
    auto w = X11EmbedWindow::open(host->window(), 300, 200);
    ASSERT_NE(w, nullptr);
    Display* d = host->display();
    // The window is created and destroyed, and the XSync makes sure the id is dead on the server
    // before the sink uses it.
    const Window dead = XCreateSimpleWindow(d, host->window(), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, dead);
    XSync(d, False);
    RefusingSink sink(w->display(), dead);
    w->processEvents(sink);
    sink.calls.clear();

    // The pointer comes in and another client grabs it where it stands, as a
    // window manager does at each click; the window sees both in one batch.
    const auto [x, y] = host->onScreen(40, 50);
    XTestFakeMotionEvent(d, 0, x, y, 0);
    XSync(d, False);
    // The host connection's pointer grab sends the child a leave with mode Grab.
    ASSERT_EQ(XGrabPointer(d, host->window(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime),
              GrabSuccess);
    XSync(d, False);
    w->processEvents(sink);
    // Only the move is expected, so the refused request must not turn the grab into a leave.
    EXPECT_EQ(withoutExposes(sink.calls), (std::vector<std::string>{"move 40,50"})) << "the pointer never left";

    // The grab ends over the window: hover goes on, and leaving is told once.
    XUngrabPointer(d, CurrentTime);
    const auto [outX, outY] = host->onScreen(350, 250);
    XTestFakeMotionEvent(d, 0, outX, outY, 0);
    XSync(d, False);
    pumpUntil(*w, sink, "leave");
    EXPECT_EQ(withoutExposes(sink.calls), (std::vector<std::string>{"move 40,50", "leave"}));
}

TEST_F(X11EmbedWindowTest, KeepsTheWindowCursorItWasGiven)
{
    auto w = X11EmbedWindow::open(host->window(), 100, 100);
    ASSERT_NE(w, nullptr);
    // A new window reports the arrow, and every setCursor is reported back unchanged.
    EXPECT_EQ(w->cursor(), WindowCursor::Arrow);
    w->setCursor(WindowCursor::DiagonalResize);
    EXPECT_EQ(w->cursor(), WindowCursor::DiagonalResize);
    w->setCursor(WindowCursor::Hand);
    EXPECT_EQ(w->cursor(), WindowCursor::Hand);
}

} // namespace
