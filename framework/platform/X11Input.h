#pragma once

#include "PlatformInput.h"

#include <X11/Xlib.h>

namespace iplug::platform {

// The character a keysym types (UTF-8 into `key.utf8`) or its named key;
// modifiers from an X event state mask.
KeyInput TranslateKeysym(unsigned long keysym, unsigned int state);

// Turns the X events of one window into InputSink calls: double clicks
// (second press of the same button within kDoubleClickMs and
// kDoubleClickDistance pixels; a third press starts again), drags with deltas,
// moves, leaving (held back while a button keeps the pointer grabbed), the
// wheel (buttons 4 to 7) and keys.
class X11EventTranslator {
public:
    static constexpr Time kDoubleClickMs = 400;
    static constexpr int kDoubleClickDistance = 4;

    // Keys go through XLookupString, which needs the event's display.
    void translate(XEvent& event, InputSink& sink);

    // Forget press history and the held-button state (window closing, grab lost).
    void reset();

private:
    void buttonPress(const XButtonEvent& e, InputSink& sink);
    void buttonRelease(const XButtonEvent& e, InputSink& sink);
    void motion(const XMotionEvent& e, InputSink& sink);
    void leave(const XCrossingEvent& e, InputSink& sink);
    PointerState pointerState(unsigned int state) const;

    bool leftHeld = false;
    bool rightHeld = false;
    bool middleHeld = false;
    bool leftWhileHeld = false;
    bool pointerInside = false;
    float lastX = 0.f;
    float lastY = 0.f;

    unsigned int lastPressButton = 0;
    Time lastPressTime = 0;
    int lastPressX = 0;
    int lastPressY = 0;
    bool lastPressWasDouble = false;
};

} // namespace iplug::platform
