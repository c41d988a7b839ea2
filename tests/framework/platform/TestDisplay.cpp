/*
 * Provides the X display the platform tests draw on and helpers that drive and inspect it.
 * testDisplayName starts a virtual server once per process and can also start a window manager on
 * it. HostWindow is a top-level window that can report its children, pixels and focus.
 * LazyEmbedder embeds a client only when serviced. WindowManagerGrab freezes the pointer at each
 * press, as a click-to-focus manager does. Helpers that read server state call XSync first, so
 * this connection's earlier requests have been processed.
 */
#include "TestDisplay.h"

#include "XvfbServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace platformtest {

// The server starts lazily on the first call and lives until exit. DISPLAY is set, so connections
// opened with the default name reach it. An empty string means the server did not start.
std::string testDisplayName()
{
    static std::unique_ptr<testsupport::XvfbServer> server = [] {
        // Room for an editor at twice the scale of its largest size.
        auto s = testsupport::XvfbServer::start(4200, 2000);
        if (!s)
            return s;
        setenv("DISPLAY", s->displayName().c_str(), 1);
        // The same tests again as on a desktop, where a window manager
        // reparents, places and grabs the host's window.
        if (const char* manager = std::getenv("ORVANTA_TEST_WINDOW_MANAGER"); manager && *manager) {
            // The process aborts when a requested manager fails, instead of running the tests
            // without it.
            if (!s->startWindowManager(manager)) {
                std::fprintf(stderr, "the window manager %s did not start\n", manager);
                std::abort();
            }
        }
        return s;
    }();
    return server ? server->displayName() : std::string();
}

// Presses and releases the key for the keysym. XSync returns once the server has handled both
// events.
void typeKey(Display* display, KeySym keysym)
{
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
}

Window inputFocus(Display* display)
{
    XSync(display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// An empty displayName means the test display. Construction blocks, with no timeout, until the
// server reports this window mapped. Selecting StructureNotifyMask before mapping is what makes
// the MapNotify arrive.
HostWindow::HostWindow(int width_, int height_, const std::string& displayName)
    : width(width_)
    , height(height_)
{
    dpy = XOpenDisplay(displayName.empty() ? testDisplayName().c_str() : displayName.c_str());
    if (dpy == nullptr)
        return;
    const int screen = DefaultScreen(dpy);
    win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, BlackPixel(dpy, screen), 0x202020);
    XSelectInput(dpy, win, StructureNotifyMask);
    XMapWindow(dpy, win);
    for (XEvent e;;) {
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && e.xmap.window == win)
            break;
    }
    isManaged = awaitWindowManager();
}

// With no owner of WM_S0, no manager runs and the window counts as managed at once. Otherwise it
// polls until the window is reparented (its parent is no longer the root) and viewable, and either
// focused or 3 s have passed. It returns false after 10 s.
bool HostWindow::awaitWindowManager()
{
    // A window manager owns the screen's WM_S0 selection while it runs.
    if (XGetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False)) == 0)
        return true;
    // Our window is mapped before the manager has put its frame on the screen
    // and before it hands new windows the focus; input sent earlier would
    // land elsewhere, and a late focus would take the keys from the editor.
    auto framedAndShown = [this] {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, win, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        XWindowAttributes a {};
        return parent != root && XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable;
    };
    auto focused = [this] { return inputFocus(dpy) == win; };
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(10);
    // Managers that never focus new windows leave the focus alone: a few
    // seconds without it are enough to go on.
    const auto focusDeadline = start + std::chrono::seconds(3);
    for (;;) {
        const bool shown = framedAndShown();
        const auto now = std::chrono::steady_clock::now();
        if (shown && (focused() || now >= focusDeadline))
            return true;
        if (now >= deadline)
            return false;
        // Our structure events wake us; the rest is asked again.
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
        }
        pollfd p {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 20);
    }
}

// Does nothing if the connection never opened; otherwise it destroys the window before closing the
// display.
HostWindow::~HostWindow()
{
    if (dpy == nullptr)
        return;
    destroyWindow();
    XCloseDisplay(dpy);
}

// Setting win to 0 makes a second call do nothing. XSync makes sure the window is gone on the
// server before this returns.
void HostWindow::destroyWindow()
{
    if (win != 0) {
        XDestroyWindow(dpy, win);
        XSync(dpy, False);
        win = 0;
    }
}

// Converts window coordinates to root coordinates, which is what XTest motion events use once a
// manager has moved the window into its frame.
std::pair<int, int> HostWindow::onScreen(int x, int y) const
{
    // A window manager puts the window in a frame somewhere on the screen.
    int rootX = x, rootY = y;
    Window child = 0;
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    return {rootX, rootY};
}

// Returns -1 when the tree query fails, for example after the window is destroyed.
int HostWindow::childCount() const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(dpy, False);
    if (!XQueryTree(dpy, win, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

Window HostWindow::firstChild() const
{
    return firstChildOf(dpy, win);
}

// XQueryTree lists children bottom-most first, so this is the lowest child in the stacking order.
// It returns 0 when there are no children or the query fails.
Window firstChildOf(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(display, False);
    if (!XQueryTree(display, window, &root, &parent, &children, &count) || count == 0)
        return 0;
    const Window first = children[0];
    XFree(children);
    return first;
}

// IsViewable also requires every ancestor to be mapped; window 0 always gives false.
bool isViewable(Display* display, Window window)
{
    XSync(display, False);
    XWindowAttributes a {};
    return window != 0 && XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

// Removes every queued ClientMessage for the window but counts only those that are not
// WM_PROTOCOLS. Two _XEMBED messages and one WM_PROTOCOLS message give 2, and all three leave the
// queue.
int clientMessagesFor(Display* display, Window window)
{
    XSync(display, False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    int count = 0;
    XEvent e;
    while (XCheckTypedWindowEvent(display, window, ClientMessage, &e))
        if (e.xclient.message_type != protocols)
            ++count;
    return count;
}

unsigned long HostWindow::pixel(int x, int y) const
{
    XSync(dpy, False);
    // Reads a single pixel; the mask keeps the 24 RGB bits. 0xffffffff signals failure, since no
    // masked value can equal it.
    XImage* image = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0xffffffffUL;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xffffffUL;
    XDestroyImage(image);
    return value;
}

bool HostWindow::savePng(const std::string& path) const
{
    XSync(dpy, False);
    XImage* image = XGetImage(dpy, win, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return false;
    // The image is copied row by row, because the cairo stride can exceed width * 4. mark_dirty
    // tells cairo about the direct writes. The size used is the one given at construction, not the
    // window's current size.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffffUL);
    }
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return ok;
}

// Uses its own connection and creates an unmapped child of the host window. SubstructureNotifyMask
// lets it see a client creating a window inside it.
LazyEmbedder::LazyEmbedder(Window hostWindow, int width, int height)
{
    dpy = XOpenDisplay(testDisplayName().c_str());
    if (dpy == nullptr)
        return;
    XSetWindowAttributes attributes {};
    attributes.event_mask = SubstructureNotifyMask | StructureNotifyMask;
    embedding = XCreateWindow(dpy, hostWindow, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    // The window exists on the server before its id goes to the view.
    XSync(dpy, False);
}

LazyEmbedder::~LazyEmbedder()
{
    if (dpy == nullptr)
        return;
    XDestroyWindow(dpy, embedding);
    XCloseDisplay(dpy);
}

// The predicate always returns False, so XCheckIfEvent only looks and removes nothing. The
// CreateNotify stays queued for serviceIfWoken. Meanwhile nothing is mapped or sent, so a client
// waiting on the embedder just waits. It returns false at the deadline.
bool LazyEmbedder::busyUntilAChildIsCreated(int deadlineMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;) {
        XSync(dpy, False);
        // Looked for in the queue, left there.
        bool created = false;
        XEvent e;
        XCheckIfEvent(dpy, &e, [](Display*, XEvent* event, XPointer found) {
            if (event->type == CreateNotify)
                *reinterpret_cast<bool*>(found) = true;
            return False;
        }, reinterpret_cast<XPointer>(&created));
        if (created)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Acts only when the socket is readable right now. The first window created inside the embedder
// becomes the client; the embedder is then mapped and the client is sent XEMBED_EMBEDDED_NOTIFY
// naming the embedder in l[3]. Later children are skipped because client is already set.
void LazyEmbedder::serviceIfWoken()
{
    pollfd p {ConnectionNumber(dpy), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
        return;
    while (XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != CreateNotify || e.xcreatewindow.parent != embedding || client != 0)
            continue;
        client = e.xcreatewindow.window;
        XMapWindow(dpy, embedding);
        XEvent notify {};
        notify.xclient.type = ClientMessage;
        notify.xclient.window = client;
        notify.xclient.message_type = XInternAtom(dpy, "_XEMBED", False);
        notify.xclient.format = 32;
        notify.xclient.data.l[0] = CurrentTime;
        notify.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        notify.xclient.data.l[3] = static_cast<long>(embedding);
        XSendEvent(dpy, client, False, NoEventMask, &notify);
        XFlush(dpy);
    }
}

namespace {
// Shared by all grabs and reset before each one; only noteRefusal sets it.
bool grabRefused = false;
// Records BadAccess and swallows every error, returning 0, so a refused grab does not end the
// process.
int noteRefusal(Display*, XErrorEvent* e)
{
    grabRefused = grabRefused || e->error_code == BadAccess;
    return 0;
}
} // namespace

WindowManagerGrab::WindowManagerGrab(Window window)
{
    dpy = XOpenDisplay(testDisplayName().c_str());
    if (dpy == nullptr)
        return;
    // Pointer frozen at each press until this client lets it go, as a
    // click-to-focus window manager grabs. Where a real window manager
    // already holds that grab, the server refuses a second one: it does the
    // work then.
    grabRefused = false;
    // Syncing before installing the handler sends earlier errors to the previous handler. The
    // XSync after the grab makes its error, if any, arrive while noteRefusal is installed.
    XSync(dpy, False);
    auto* previous = XSetErrorHandler(noteRefusal);
    XGrabButton(dpy, AnyButton, AnyModifier, window, False, ButtonPressMask, GrabModeSync, GrabModeAsync, 0, 0);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (grabRefused) {
        XCloseDisplay(dpy);
        dpy = nullptr;
        return;
    }
    // The thread starts only after the grab succeeded, so run always has an open connection.
    thread = std::thread([this] { run(); });
}

// run notices stopping within one 5 ms poll, so join returns shortly after.
WindowManagerGrab::~WindowManagerGrab()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (dpy != nullptr)
        XCloseDisplay(dpy);
}

void WindowManagerGrab::run()
{
    while (!stopping) {
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == ButtonPress) {
                // ReplayPointer releases the frozen pointer and redelivers the press as if no grab
                // existed; replayed counts how many presses went through.
                XAllowEvents(dpy, ReplayPointer, e.xbutton.time);
                XFlush(dpy);
                ++replayed;
            }
        }
        pollfd p {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 5);
    }
}

} // namespace platformtest
