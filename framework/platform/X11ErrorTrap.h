#pragma once

#include <X11/Xlib.h>

namespace iplug::platform {

// UI thread. Catches the X protocol errors that our own requests on `display`
// cause while the trap is alive, so that a parent window the host destroyed
// early (or any other failed request) cannot reach Xlib's default handler,
// which would end the host process. Errors on other connections go on to the
// handler that was installed before. The outermost trap syncs with the server
// on leaving, so every error of the guarded requests arrives while it stands.
// Traps nest; only the outermost one installs and restores the handler.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Syncs, then tells whether any error arrived since the outermost trap began.
    bool failed();
    // The resource id of the last error caught (0 when none).
    XID lastFailedResource() const;

private:
    Display* display;
    bool outermost;
};

} // namespace iplug::platform
