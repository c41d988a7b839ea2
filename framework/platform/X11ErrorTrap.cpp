#include "X11ErrorTrap.h"

namespace iplug::platform {
namespace {

// Only the UI thread enters a trap; the state is per thread so that a host
// that drives Xlib from another thread is never confused with ours.
struct TrapState {
    Display* display = nullptr;
    int depth = 0;
    int errors = 0;
    XID lastResource = 0;
    XErrorHandler previous = nullptr;
};

thread_local TrapState trapState;

int catchError(Display* display, XErrorEvent* error)
{
    if (display == trapState.display) {
        ++trapState.errors;
        trapState.lastResource = error->resourceid;
        return 0;
    }
    return trapState.previous ? trapState.previous(display, error) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display_)
    : display(display_)
    , outermost(trapState.depth == 0)
{
    ++trapState.depth;
    if (outermost) {
        trapState.display = display;
        trapState.errors = 0;
        trapState.lastResource = 0;
        trapState.previous = XSetErrorHandler(catchError);
    }
}

X11ErrorTrap::~X11ErrorTrap()
{
    --trapState.depth;
    if (!outermost)
        return;
    XSync(display, False);
    XSetErrorHandler(trapState.previous);
    trapState.previous = nullptr;
    trapState.display = nullptr;
}

bool X11ErrorTrap::failed()
{
    XSync(display, False);
    return trapState.errors > 0;
}

XID X11ErrorTrap::lastFailedResource() const
{
    return trapState.lastResource;
}

} // namespace iplug::platform
