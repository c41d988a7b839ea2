#pragma once

#include "X11Input.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <array>
#include <memory>

namespace iplug::platform {

enum class WindowCursor { Arrow, DiagonalResize, Hand };

// The editor's window: a child of the host's parent window on a display
// connection of our own (so nothing we do can disturb the host's), showing a
// Cairo image the caller keeps (the canvas). Everything runs on the host's UI
// thread.
// XEMBED-friendly: it carries _XEMBED_INFO and maps itself.
class X11EmbedWindow {
public:
    // Opens the connection ($DISPLAY unless named) and creates the window of
    // the given size in pixels. Null when the display cannot be opened or the
    // parent is no window.
    static std::unique_ptr<X11EmbedWindow> open(unsigned long parent, int width, int height,
                                                 const char* displayName = nullptr);
    ~X11EmbedWindow();
    X11EmbedWindow(const X11EmbedWindow&) = delete;
    X11EmbedWindow& operator=(const X11EmbedWindow&) = delete;

    Display* display() const { return xDisplay; }
    Window window() const { return xWindow; }
    Window parent() const { return xParent; }
    // The connection's socket, for the host's run loop to watch.
    int connectionFd() const;
    int width() const { return pixelWidth; }
    int height() const { return pixelHeight; }
    // The server destroyed the window under us (the host destroyed the parent
    // before detaching the view): nothing is drawn any more.
    bool isGone() const { return gone; }

    // Shows an area (window pixels) of the canvas, a Cairo image surface
    // (ARGB32 or RGB24) whose origin is the window's top left corner.
    void present(cairo_surface_t* canvas, int x, int y, int width, int height);
    void presentAll(cairo_surface_t* canvas) { present(canvas, 0, 0, pixelWidth, pixelHeight); }

    void resize(int width, int height);

    void setCursor(WindowCursor shape);
    WindowCursor cursor() const { return currentCursor; }

    // Text entry: keys come to our window while it has the focus.
    void takeKeyboardFocus();
    void releaseKeyboardFocus();
    bool hasKeyboardFocus() const;

    // Whether the embedder has taken the window in: it has mapped the window
    // it embeds us in, or told us so through XEmbed (a hidden top-level window
    // of the host leaves a taken window unviewable, so viewability tells less).
    bool embedderHasTakenWindow();
    // Sends the embedder's own connection one event with no effect: a client
    // message to the window it embeds us in, which reaches that window's maker.
    void wakeEmbedder();

    // Hands every event queued on the connection to the sink, in order; while
    // another client's grab holds the pointer's events, also tells the sink
    // when the pointer is no longer over the window.
    void processEvents(InputSink& sink);

private:
    X11EmbedWindow() = default;
    bool create(unsigned long parentId, int width, int height);
    void chooseUpload(int depth);
    enum class PointerPlace { Inside, Outside, Unknown };
    PointerPlace pointerPlace() const;

    Display* xDisplay = nullptr;
    Window xWindow = 0;
    Window xParent = 0;
    Visual* visual = nullptr;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool gone = false;
    bool embeddedNotified = false; // XEMBED_EMBEDDED_NOTIFY has come
    Atom xembedAtom = 0;
    Atom wakeAtom = 0;
    int windowDepth = 0;
    bool directUpload = false;          // canvas pixels go up as they are
    GC gc = nullptr;                    // for direct uploads
    cairo_surface_t* surface = nullptr; // the window for Cairo, when pixels need converting
    std::array<Cursor, 3> cursors{};
    WindowCursor currentCursor = WindowCursor::Arrow;
    X11EventTranslator translator;
};

} // namespace iplug::platform
