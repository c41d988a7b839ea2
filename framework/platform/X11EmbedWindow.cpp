/*
 * Creates and drives the editor's child window on a private X connection. open() connects and
 * calls create(), which copies the parent's depth, visual and colormap (or the screen defaults),
 * publishes _XEMBED_INFO, maps the window and lets chooseUpload pick how pixels reach the server.
 * present() copies part of the caller's Cairo image either with a raw XPutImage or through a Cairo
 * Xlib surface, as chosen then. processEvents() drains the connection, turns DestroyNotify and the
 * XEmbed notification into the gone and embeddedNotified flags, and passes the rest to the
 * translator, polling the pointer while another client's grab holds it. Server calls run under an
 * X11ErrorTrap, so errors from a vanished parent end up in the trap instead of Xlib's default
 * handler.
 */
#include "X11EmbedWindow.h"

#include "X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>

#include <algorithm>

namespace iplug::platform {
namespace {

// Selected once in create(). processEvents passes only events for xWindow to the translator, so
// any type added here also needs handling there.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask
    | PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;

// _XEMBED_INFO: protocol version 0, and the embedder may map us.
constexpr unsigned long kXEmbedVersion = 0;
// The second word of _XEMBED_INFO holds flags, and bit 0 asks the embedder to map the client.
constexpr unsigned long kXEmbedMapped = 1;
// The XEmbed message that tells the client it has been embedded.
constexpr long kXEmbedEmbeddedNotify = 0;

// Arrow, and any value not listed, falls through to the plain left pointer.
unsigned int fontCursorFor(WindowCursor shape)
{
    switch (shape) {
    case WindowCursor::DiagonalResize: return XC_bottom_right_corner;
    case WindowCursor::Hand: return XC_hand2;
    case WindowCursor::Arrow: break;
    }
    return XC_left_ptr;
}

} // namespace

std::unique_ptr<X11EmbedWindow> X11EmbedWindow::open(unsigned long parent, int width, int height,
                                                     const char* displayName)
{
    // A parent id of 0 is never a window, so no connection is opened for it.
    if (parent == 0)
        return nullptr;
    // The object exists before the display opens, so its destructor releases whatever a later
    // failure leaves behind.
    std::unique_ptr<X11EmbedWindow> w(new X11EmbedWindow);
    w->xDisplay = XOpenDisplay(displayName);
    if (w->xDisplay == nullptr)
        return nullptr;
    // X rejects windows of zero width or height, so both are clamped to at least 1.
    if (!w->create(parent, std::max(width, 1), std::max(height, 1)))
        return nullptr; // the destructor closes what was opened
    return w;
}

bool X11EmbedWindow::create(unsigned long parentId, int width, int height)
{
    // One trap spans the whole creation, so the final failed() reports an error from any step.
    X11ErrorTrap trap(xDisplay);
    xParent = static_cast<Window>(parentId);
    XWindowAttributes parentAttributes{};
    // A parent id that names no window makes the query fail or raises BadWindow; failed() syncs so
    // that error is already counted here.
    if (!XGetWindowAttributes(xDisplay, xParent, &parentAttributes) || trap.failed()) {
        xParent = 0;
        return false;
    }

    int depth = parentAttributes.depth;
    visual = parentAttributes.visual;
    Colormap colormap = parentAttributes.colormap;
    // An InputOnly parent has no usable depth or colormap. A child whose visual differs from its
    // parent's needs an explicit colormap, so one is always passed.
    if (parentAttributes.c_class == InputOnly || colormap == None) {
        const int screen = XScreenNumberOfScreen(parentAttributes.screen);
        depth = DefaultDepth(xDisplay, screen);
        visual = DefaultVisual(xDisplay, screen);
        colormap = DefaultColormap(xDisplay, screen);
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // no flash of a background colour on resize
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    attributes.event_mask = kEventMask;
    // The border pixel and colormap are set explicitly because inheriting them from a parent of
    // another depth fails with BadMatch.
    xWindow = XCreateWindow(xDisplay, xParent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            depth, InputOutput, visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask,
                            &attributes);

    // xembedAtom identifies XEmbed client messages in processEvents. wakeAtom is the message type
    // sent by wakeEmbedder.
    xembedAtom = XInternAtom(xDisplay, "_XEMBED", False);
    // A name of our own, which no embedder acts upon.
    wakeAtom = XInternAtom(xDisplay, "_PLUGIN_EDITOR_WAKE", False);
    const Atom xembedInfo = XInternAtom(xDisplay, "_XEMBED_INFO", False);
    const unsigned long info[2] = {kXEmbedVersion, kXEmbedMapped};
    // Xlib takes format-32 data as an array of long even where long is 64 bits; the count is 2
    // items.
    XChangeProperty(xDisplay, xWindow, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XMapWindow(xDisplay, xWindow);
    // failed() syncs, so errors from the creation, the property and the map are all counted by
    // now.
    if (trap.failed()) {
        gone = true; // nothing of ours is left to destroy on the server
        return false;
    }

    pixelWidth = width;
    pixelHeight = height;
    // Called after the window exists because a direct upload needs a GC on it. The Cairo surface
    // is made only when pixels need converting.
    chooseUpload(depth);
    if (!directUpload)
        surface = cairo_xlib_surface_create(xDisplay, xWindow, visual, width, height);
    // A window with no cursor of its own shows its parent's cursor, so the arrow is set
    // explicitly.
    setCursor(WindowCursor::Arrow);
    // This last check also covers the GC, the surface and the cursor.
    return !trap.failed();
}

X11EmbedWindow::~X11EmbedWindow()
{
    // open() can fail before XOpenDisplay succeeds, which leaves nothing to release.
    if (xDisplay == nullptr)
        return;
    {
        // The trap syncs before the connection closes, so errors from freeing resources whose
        // parent already went are swallowed.
        X11ErrorTrap trap(xDisplay);
        if (surface) {
            // Cairo keeps per-connection state (image uploads in flight, caches)
            // in the surface's device: finished here, while the connection is open.
            cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface));
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
        // When gone, the server already destroyed the window together with its parent.
        if (xWindow != 0 && !gone)
            XDestroyWindow(xDisplay, xWindow);
        // Only the shapes setCursor has used hold a cursor.
        for (Cursor c : cursors)
            if (c != 0)
                XFreeCursor(xDisplay, c);
        if (gc)
            XFreeGC(xDisplay, gc);
    }
    // Closing the connection also lets the server free anything still held on it.
    XCloseDisplay(xDisplay);
}

int X11EmbedWindow::connectionFd() const
{
    // The socket of our own connection. The host's run loop watches it and calls processEvents
    // when it becomes readable.
    return ConnectionNumber(xDisplay);
}

void X11EmbedWindow::chooseUpload(int depth)
{
    // The canvas's pixels (32-bit words, 0x00RRGGBB in native byte order) go to
    // the server as they are when the window stores pixels the same way: true
    // colour, 8 bits a channel, 32 bits a pixel. Other windows take Cairo's
    // conversion.
    bool thirtyTwoBitPixels = false;
    int count = 0;
    // A depth can be listed with several pixel formats; any 32-bit one qualifies. For example,
    // depth 24 stored in 32 bits with masks 0xff0000/0xff00/0xff qualifies, while a 16-bit 565
    // visual does not.
    if (XPixmapFormatValues* formats = XListPixmapFormats(xDisplay, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth && formats[i].bits_per_pixel == 32)
                thirtyTwoBitPixels = true;
        XFree(formats);
    }
    directUpload = thirtyTwoBitPixels && (depth == 24 || depth == 32) && visual->c_class == TrueColor
        && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    // Kept for the XImage in present, which needs the window's depth and not the canvas's.
    windowDepth = depth;
    if (directUpload)
        gc = XCreateGC(xDisplay, xWindow, 0, nullptr);
}

void X11EmbedWindow::present(cairo_surface_t* canvas, int x, int y, int width, int height)
{
    if (gone || canvas == nullptr || cairo_surface_get_type(canvas) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const int canvasWidth = cairo_image_surface_get_width(canvas);
    const int canvasHeight = cairo_image_surface_get_height(canvas);
    // Clips to the intersection of the request, the window and the canvas. For example, x = -10
    // and width = 50 on a 30-pixel window gives x0 = 0 and x1 = 30.
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min({x + width, pixelWidth, canvasWidth});
    const int y1 = std::min({y + height, pixelHeight, canvasHeight});
    if (x1 <= x0 || y1 <= y0)
        return;
    X11ErrorTrap trap(xDisplay);
    // Pending Cairo drawing must reach memory before the raw bytes are read.
    cairo_surface_flush(canvas);
    if (directUpload) {
        // Describes the whole canvas in place, with no copy. XPutImage then takes the clipped
        // rectangle at the same coordinates in both, since the canvas origin is the window origin.
        XImage image{};
        image.width = canvasWidth;
        image.height = canvasHeight;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(canvas));
        // Native order matches how 32-bit words sit in memory, so Xlib swaps bytes if the server
        // wants the other order.
        image.byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = windowDepth;
        // Cairo's stride may include row padding, so it is used instead of width times 4.
        image.bytes_per_line = cairo_image_surface_get_stride(canvas);
        image.bits_per_pixel = 32;
        image.red_mask = visual->red_mask;
        image.green_mask = visual->green_mask;
        image.blue_mask = visual->blue_mask;
        // XInitImage fills the function pointers XPutImage needs. It returns 0 for inconsistent
        // fields, and then nothing is drawn.
        if (XInitImage(&image))
            XPutImage(xDisplay, xWindow, gc, &image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                      static_cast<unsigned>(y1 - y0));
    } else {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, canvas, 0, 0);
        // SOURCE replaces instead of blending, so canvas alpha never mixes with the window's old
        // contents.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    // Sends without waiting; errors reach the trap when its destructor syncs.
    XFlush(xDisplay);
}

void X11EmbedWindow::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (gone || (width == pixelWidth && height == pixelHeight))
        return;
    X11ErrorTrap trap(xDisplay);
    XResizeWindow(xDisplay, xWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Cairo's Xlib surface does not follow the window's size by itself.
    if (surface)
        cairo_xlib_surface_set_size(surface, width, height);
    pixelWidth = width;
    pixelHeight = height;
    XFlush(xDisplay);
}

void X11EmbedWindow::setCursor(WindowCursor shape)
{
    // Recorded even when gone, so cursor() reports the last request.
    currentCursor = shape;
    if (gone)
        return;
    X11ErrorTrap trap(xDisplay);
    // The slot is the enum value, so the three slots match the three shapes. Each cursor is
    // created on first use and freed only by the destructor.
    Cursor& c = cursors[static_cast<size_t>(shape)];
    if (c == 0)
        c = XCreateFontCursor(xDisplay, fontCursorFor(shape));
    XDefineCursor(xDisplay, xWindow, c);
    XFlush(xDisplay);
}

void X11EmbedWindow::takeKeyboardFocus()
{
    if (gone)
        return;
    X11ErrorTrap trap(xDisplay);
    // With RevertToParent, focus goes back to the parent if our window becomes unviewable.
    XSetInputFocus(xDisplay, xWindow, RevertToParent, CurrentTime);
}

void X11EmbedWindow::releaseKeyboardFocus()
{
    // Focus is handed back only while we hold it, so focus the user moved elsewhere is not taken.
    if (gone || !hasKeyboardFocus())
        return;
    X11ErrorTrap trap(xDisplay);
    XSetInputFocus(xDisplay, xParent, RevertToParent, CurrentTime);
}

bool X11EmbedWindow::hasKeyboardFocus() const
{
    if (gone)
        return false;
    // Each call asks the server for the focus, which is a round trip.
    X11ErrorTrap trap(xDisplay);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(xDisplay, &focus, &revert);
    return focus == xWindow;
}

bool X11EmbedWindow::embedderHasTakenWindow()
{
    if (embeddedNotified || gone)
        return true;
    X11ErrorTrap trap(xDisplay);
    XWindowAttributes attributes{};
    // A parent that has gone leaves nothing to wait for.
    if (!XGetWindowAttributes(xDisplay, xParent, &attributes) || trap.failed())
        return true;
    // IsUnviewable also counts as taken: the parent is mapped even though an ancestor is not.
    return attributes.map_state != IsUnmapped;
}

void X11EmbedWindow::wakeEmbedder()
{
    if (gone)
        return;
    X11ErrorTrap trap(xDisplay);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xParent;
    event.xclient.message_type = wakeAtom;
    event.xclient.format = 32;
    // The payload carries our window id; the message type is ours alone.
    event.xclient.data.l[0] = static_cast<long>(xWindow);
    // No event mask: the event goes to the client that made the window.
    XSendEvent(xDisplay, xParent, False, NoEventMask, &event);
    XFlush(xDisplay);
}

void X11EmbedWindow::processEvents(InputSink& sink)
{
    X11ErrorTrap trap(xDisplay);
    // A few rounds at most: the rest waits for the next call.
    for (int round = 0; round < 4; ++round) {
        // XPending flushes, then reads whatever has arrived without blocking.
        while (XPending(xDisplay) > 0) {
            XEvent event;
            XNextEvent(xDisplay, &event);
            // Events for any other window on this connection are dropped.
            if (event.xany.window != xWindow)
                continue;
            if (event.type == DestroyNotify) {
                gone = true;
                // Held-button state is forgotten, so no drag or leave is reported for a window
                // that no longer exists.
                translator.reset();
                continue;
            }
            // In an XEmbed message, data.l[1] holds the opcode.
            if (event.type == ClientMessage && event.xclient.message_type == xembedAtom
                && event.xclient.format == 32 && event.xclient.data.l[1] == kXEmbedEmbeddedNotify) {
                embeddedNotified = true;
                continue;
            }
            // Once gone, any later events are dropped.
            if (!gone)
                translator.translate(event, sink);
        }
        // The pointer is polled only while a foreign grab took its events with the pointer over
        // us.
        if (gone || !translator.awaitsPointer())
            return;
        // A round trip, during which further events may have been queued.
        const PointerPlace place = pointerPlace();
        // Events that reached us before the answer happened before it: they
        // go first (the grab may have ended over the window meanwhile).
        if (QLength(xDisplay) > 0)
            continue;
        // Unknown does nothing; the next call looks again.
        if (place == PointerPlace::Outside)
            translator.pointerOutside(sink);
        return;
    }
}

X11EmbedWindow::PointerPlace X11EmbedWindow::pointerPlace() const
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // Judged by this query alone: a failed query (no answer, root left at 0)
    // tells nothing, whatever else failed before it; on another screen the
    // pointer is outside.
    const Bool sameScreen = XQueryPointer(xDisplay, xWindow, &root, &child, &rootX, &rootY, &x, &y, &mask);
    if (root == 0)
        return PointerPlace::Unknown;
    if (!sameScreen)
        return PointerPlace::Outside;
    // Edges are half-open. On a 200x100 window, x = 200 is already Outside.
    return x >= 0 && y >= 0 && x < pixelWidth && y < pixelHeight ? PointerPlace::Inside : PointerPlace::Outside;
}

} // namespace iplug::platform
