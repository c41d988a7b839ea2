#pragma once

#include "PlatformInput.h"

#include <X11/Xlib.h>

namespace iplug::platform {

// The character a keysym types (UTF-8 into `key.utf8`) or its named key;
// modifiers from an X event state mask.
KeyInput TranslateKeysym(unsigned long keysym, unsigned int state);

// Turns the X events of one window into InputSink calls: presses and
// releases of the left and right buttons, drags with deltas, moves, leaving
// (held back while a button keeps the pointer grabbed, and never told for a
// grab that starts and ends with the pointer over the window), the wheel
// (buttons 4 and 5) and keys. Double clicks are judged by the canvas, per
// control.
class X11EventTranslator {
public:
    // Keys go through XLookupString, which needs the event's display.
    void translate(XEvent& event, InputSink& sink);

    // Forget the held-button state (the window is going).
    void reset();

    // Another client's grab took the pointer's events while the pointer was
    // over the window (a window manager's button grab does this at every
    // click). Until the grab ends over the window, the caller looks where the
    // pointer is and tells pointerOutside() once it has gone.
    bool awaitsPointer() const { return grabbedAway; }
    void pointerOutside(InputSink& sink);

private:
    void buttonPress(const XButtonEvent& e, InputSink& sink);
    void buttonRelease(const XButtonEvent& e, InputSink& sink);
    void motion(const XMotionEvent& e, InputSink& sink);
    void enter();
    void leave(const XCrossingEvent& e, InputSink& sink);
    PointerState pointerState(unsigned int state) const;

    bool leftHeld = false;
    bool rightHeld = false;
    bool middleHeld = false;
    bool leftWhileHeld = false;
    bool pointerInside = false;
    bool grabbedAway = false;
    float lastX = 0.f;
    float lastY = 0.f;
};

} // namespace iplug::platform
