/*
 * Puts the canvas in an X11 child window of the host. OpenWindow makes the window and registers
 * this object under its X id, and the host's run loop then drives it through OnEventsReady and
 * OnFrameTimer. Window events come back through the InputSink methods, which turn pixels into
 * design units before calling IGraphics. After input that can open or close a text field or menu,
 * followKeyboardUse takes or returns the keyboard focus. PlatformRunModal runs its own loop while
 * a message box is up.
 */
#include "IGraphicsX11.h"

#include "OpenURL.h"
// Xlib after the graphics headers: it defines None and other plain macros.
#include "X11EmbedWindow.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace iplug::igraphics {
namespace {

IMouseMod modFrom(const platform::PointerState& s)
{
    return IMouseMod(s.left, s.right, s.shift, s.ctrl, s.alt);
}

// Return and keypad Enter both give Return; any other key becomes Other, which onKeyDown then
// tries as text.
EKey keyFrom(platform::NamedKey key)
{
    using platform::NamedKey;
    switch (key) {
    case NamedKey::Return:
    case NamedKey::Enter: return EKey::Return;
    case NamedKey::Escape: return EKey::Escape;
    case NamedKey::Backspace: return EKey::Backspace;
    case NamedKey::Delete: return EKey::Delete;
    case NamedKey::Left: return EKey::Left;
    case NamedKey::Right: return EKey::Right;
    case NamedKey::Up: return EKey::Up;
    case NamedKey::Down: return EKey::Down;
    case NamedKey::Home: return EKey::Home;
    case NamedKey::End: return EKey::End;
    case NamedKey::Tab: return EKey::Tab;
    default: return EKey::Other;
    }
}

// Cursors with no window counterpart fall back to the arrow.
platform::WindowCursor cursorFor(ECursor cursor)
{
    switch (cursor) {
    case SIZENWSE: return platform::WindowCursor::DiagonalResize;
    case HAND: return platform::WindowCursor::Hand;
    default: return platform::WindowCursor::Arrow;
    }
}

} // namespace

IGraphicsX11::IGraphicsX11(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
    : IGraphics(dlg, width, height, fps, scale)
{
}

IGraphicsX11::~IGraphicsX11()
{
    CloseWindow();
}

void* IGraphicsX11::OpenWindow(void* parent)
{
    // A second call returns the existing handle rather than making another window.
    if (window)
        return handle;
    cairo_surface_t* canvas = GetSurface();
    // The parent pointer carries the host's X window id, and the window starts at the canvas's
    // pixel size.
    window = platform::X11EmbedWindow::open(reinterpret_cast<uintptr_t>(parent), cairo_image_surface_get_width(canvas),
                                            cairo_image_surface_get_height(canvas));
    if (!window)
        return nullptr;
    window->setCursor(cursorFor(GetMouseCursor()));
    // The handle is our X window id held in a pointer, so a view that has only the handle can find
    // this object.
    handle = reinterpret_cast<void*>(static_cast<uintptr_t>(window->window()));
    platform::RegisterEmbeddedWindow(handle, this);
    return handle;
}

void IGraphicsX11::CloseWindow()
{
    if (!window)
        return;
    // Unregistering first keeps a lookup by handle from reaching a closing window, and focus is
    // released while the window still exists.
    platform::UnregisterEmbeddedWindow(handle);
    handle = nullptr;
    if (holdsKeyboardFocus)
        window->releaseKeyboardFocus();
    holdsKeyboardFocus = false;
    window.reset();
}

int IGraphicsX11::EventFd() const
{
    return window ? window->connectionFd() : -1;
}

int IGraphicsX11::FrameIntervalMs() const
{
    // The inner max keeps a zero or negative FPS from dividing by zero, and the outer one keeps at
    // least 1 ms: 60 fps gives 16 ms, 2000 fps gives 1.
    return std::max(1, 1000 / std::max(1, FPS()));
}

void IGraphicsX11::OnEventsReady()
{
    if (!window)
        return;
    window->processEvents(*this);
    // The events just handled may have opened or closed a text field or menu.
    followKeyboardUse();
}

void IGraphicsX11::OnFrameTimer()
{
    // Input comes first because some hosts never call OnEventsReady, and a window that is gone is
    // not drawn.
    OnEventsReady();
    if (window && !window->isGone())
        ProcessFrame();
    platform::ReapFinishedOpeners();
}

bool IGraphicsX11::OnHostKeyDown(const platform::KeyInput& key)
{
    const bool used = onKeyDown(key);
    followKeyboardUse();
    return used;
}

void IGraphicsX11::SetContentScale(float scale)
{
    SetPlatformWindowScale(scale);
}

void IGraphicsX11::SetHostSize(int width, int height)
{
    SetHostPixelSize(width, height);
}

bool IGraphicsX11::WakeHostUnlessEmbedded()
{
    // Returns true without sending anything when there is no window or it is gone, as well as when
    // the host has it.
    if (!window || window->isGone() || window->embedderHasTakenWindow())
        return true;
    window->wakeEmbedder();
    return false;
}

int IGraphicsX11::PixelWidth() const
{
    return window ? window->width() : cairo_image_surface_get_width(GetSurface());
}

int IGraphicsX11::PixelHeight() const
{
    return window ? window->height() : cairo_image_surface_get_height(GetSurface());
}

void IGraphicsX11::PlatformPresent(const IRECT& area)
{
    if (!window)
        return;
    // Design units become pixels, rounded outward so that partly covered pixels are sent: at scale
    // 1.5, an area from 10.2 to 20.5 covers pixels 15 to 31.
    const float s = GetTotalScale();
    const int x0 = static_cast<int>(std::floor(area.L * s));
    const int y0 = static_cast<int>(std::floor(area.T * s));
    const int x1 = static_cast<int>(std::ceil(area.R * s));
    const int y1 = static_cast<int>(std::ceil(area.B * s));
    window->present(GetSurface(), x0, y0, x1 - x0, y1 - y0);
}

void IGraphicsX11::PlatformResize(int pixelWidth, int pixelHeight)
{
    if (window)
        window->resize(pixelWidth, pixelHeight);
}

void IGraphicsX11::PlatformSetCursor(ECursor cursor)
{
    if (window)
        window->setCursor(cursorFor(cursor));
}

bool IGraphicsX11::PlatformOpenURL(const char* url)
{
    return platform::OpenURL(url);
}

void IGraphicsX11::PlatformRunModal(const std::function<bool()>& done)
{
    if (!window)
        return;
    // The host's run loop waits while the box is up: this loop runs the
    // window itself, with the keyboard, until an answer or the window's end.
    window->takeKeyboardFocus();
    while (window && !window->isGone() && !done()) {
        window->processEvents(*this);
        // Those events may have answered the box or closed the window, so the loop leaves before
        // drawing another frame.
        if (!window || done())
            break;
        ProcessFrame();
        // Sleeps up to one frame interval and wakes early when X data arrives.
        pollfd p{window->connectionFd(), POLLIN, 0};
        poll(&p, 1, FrameIntervalMs());
    }
    if (window) {
        holdsKeyboardFocus = true; // given back below unless a text field or a menu still wants it
        followKeyboardUse();
    }
}

void IGraphicsX11::followKeyboardUse()
{
    if (!window)
        return;
    // An open menu takes the keys as a text field does: Escape closes it and
    // the arrows move through it, as in a system menu.
    const bool wanted = IsInTextEntry() || IsPopupMenuOpen();
    // Focus is only taken or released on a change, so repeated calls leave the window alone.
    if (wanted && !holdsKeyboardFocus)
        window->takeKeyboardFocus();
    else if (!wanted && holdsKeyboardFocus)
        window->releaseKeyboardFocus();
    holdsKeyboardFocus = wanted;
}

void IGraphicsX11::onMouseDown(float x, float y, const platform::PointerState& state)
{
    const float s = GetTotalScale();
    std::optional<std::uint32_t> when;
    // A zero time means the event carried none, and the optional stays empty.
    if (state.time != 0)
        when = static_cast<std::uint32_t>(state.time); // X times are 32-bit
    OnMouseDown(x / s, y / s, modFrom(state), when);
    followKeyboardUse();
}

void IGraphicsX11::onMouseUp(float x, float y, const platform::PointerState& state)
{
    const float s = GetTotalScale();
    OnMouseUp(x / s, y / s, modFrom(state));
    followKeyboardUse();
}

// The window's deltas are dropped; only the scaled position is passed on.
void IGraphicsX11::onMouseDrag(float x, float y, float, float, const platform::PointerState& state)
{
    const float s = GetTotalScale();
    OnMouseDrag(x / s, y / s, modFrom(state));
}

void IGraphicsX11::onMouseMove(float x, float y, const platform::PointerState& state)
{
    const float s = GetTotalScale();
    OnMouseMove(x / s, y / s, modFrom(state));
}

void IGraphicsX11::onMouseLeave()
{
    OnMouseOut();
}

void IGraphicsX11::onMouseWheel(float x, float y, const platform::PointerState& state, float d)
{
    const float s = GetTotalScale();
    OnMouseWheel(x / s, y / s, modFrom(state), d);
}

bool IGraphicsX11::onKeyDown(const platform::KeyInput& key)
{
    IMouseMod mod(false, false, key.shift, key.ctrl, key.alt);
    const EKey named = keyFrom(key.key);
    // Named keys go only to OnKeyDown, never to text input.
    if (named != EKey::Other)
        return OnKeyDown(named, mod);
    // Shortcuts with Ctrl or Alt are the host's, not text.
    if (key.utf8[0] != '\0' && !key.ctrl && !key.alt)
        return OnTextInput(key.utf8);
    // Keys with no text, or with Ctrl or Alt held, are reported unused.
    return false;
}

// Exposed areas arrive in window pixels, so they are presented unscaled, unlike in
// PlatformPresent.
void IGraphicsX11::onExpose(int x, int y, int width, int height)
{
    if (window)
        window->present(GetSurface(), x, y, width, height);
}

// The editor factory's graphics: this platform's window.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
{
    return new IGraphicsX11(dlg, width, height, fps, scale);
}

} // namespace iplug::igraphics
