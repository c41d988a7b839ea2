#include "X11Input.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>


namespace iplug::platform {
namespace {

NamedKey namedKey(unsigned long keysym)
{
    switch (keysym) {
    case XK_BackSpace: return NamedKey::Backspace;
    case XK_Tab:
    case XK_ISO_Left_Tab: return NamedKey::Tab;
    case XK_Return: return NamedKey::Return;
    case XK_KP_Enter: return NamedKey::Enter;
    case XK_Escape: return NamedKey::Escape;
    case XK_space:
    case XK_KP_Space: return NamedKey::Space;
    case XK_Delete:
    case XK_KP_Delete: return NamedKey::Delete;
    case XK_Insert:
    case XK_KP_Insert: return NamedKey::Insert;
    case XK_Left:
    case XK_KP_Left: return NamedKey::Left;
    case XK_Right:
    case XK_KP_Right: return NamedKey::Right;
    case XK_Up:
    case XK_KP_Up: return NamedKey::Up;
    case XK_Down:
    case XK_KP_Down: return NamedKey::Down;
    case XK_Home:
    case XK_KP_Home: return NamedKey::Home;
    case XK_End:
    case XK_KP_End: return NamedKey::End;
    case XK_Prior:
    case XK_KP_Prior: return NamedKey::PageUp;
    case XK_Next:
    case XK_KP_Next: return NamedKey::PageDown;
    default: return NamedKey::NoKey;
    }
}

} // namespace

KeyInput TranslateKeysym(unsigned long keysym, unsigned int state)
{
    KeyInput input;
    input.key = namedKey(keysym);
    input.shift = (state & ShiftMask) != 0;
    input.ctrl = (state & ControlMask) != 0;
    input.alt = (state & Mod1Mask) != 0;
    if (input.key != NamedKey::NoKey && input.key != NamedKey::Space)
        return input;

    char text[sizeof input.utf8] = {};
    const int written = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), text, sizeof text);
    const auto first = static_cast<unsigned char>(text[0]);
    // Control characters are never text; their keys are named above or unused.
    if (written > 1 && first >= 0x20 && first != 0x7f) {
        for (size_t i = 0; i < sizeof text; ++i)
            input.utf8[i] = text[i];
    }
    return input;
}

PointerState X11EventTranslator::pointerState(unsigned int state) const
{
    PointerState p;
    p.left = leftHeld;
    p.right = rightHeld;
    p.shift = (state & ShiftMask) != 0;
    p.ctrl = (state & ControlMask) != 0;
    p.alt = (state & Mod1Mask) != 0;
    return p;
}

void X11EventTranslator::translate(XEvent& event, InputSink& sink)
{
    switch (event.type) {
    case ButtonPress: buttonPress(event.xbutton, sink); break;
    case ButtonRelease: buttonRelease(event.xbutton, sink); break;
    case MotionNotify: motion(event.xmotion, sink); break;
    case LeaveNotify: leave(event.xcrossing, sink); break;
    case EnterNotify: enter(); break;
    case KeyPress: {
        char ignored[16];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, ignored, sizeof ignored, &keysym, nullptr);
        if (keysym != NoSymbol)
            sink.onKeyDown(TranslateKeysym(keysym, event.xkey.state));
        break;
    }
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        sink.onExpose(e.x, e.y, e.width, e.height);
        break;
    }
    default: break;
    }
}

void X11EventTranslator::reset()
{
    *this = X11EventTranslator{};
}

void X11EventTranslator::buttonPress(const XButtonEvent& e, InputSink& sink)
{
    const float x = static_cast<float>(e.x);
    const float y = static_cast<float>(e.y);
    if (e.button >= Button4) {
        // Buttons 4 and 5 are the vertical wheel; 6 and 7 (sideways) are unused.
        if (e.button == Button4 || e.button == Button5)
            sink.onMouseWheel(x, y, pointerState(e.state), e.button == Button4 ? 1.f : -1.f);
        return;
    }
    if (e.button == Button2) {
        middleHeld = true;
        return;
    }

    (e.button == Button1 ? leftHeld : rightHeld) = true;
    pointerInside = true;
    grabbedAway = false;
    lastX = x;
    lastY = y;
    PointerState state = pointerState(e.state);
    state.time = e.time;
    sink.onMouseDown(x, y, state);
}

void X11EventTranslator::buttonRelease(const XButtonEvent& e, InputSink& sink)
{
    if (e.button >= Button4)
        return;
    if (e.button == Button2) {
        middleHeld = false;
    } else {
        bool& held = e.button == Button1 ? leftHeld : rightHeld;
        if (!held)
            return; // pressed before our window existed or saw it
        // The release reports the button it ends, as the press did.
        PointerState state = pointerState(e.state);
        held = false;
        sink.onMouseUp(static_cast<float>(e.x), static_cast<float>(e.y), state);
    }
    if (leftWhileHeld && !leftHeld && !rightHeld && !middleHeld) {
        leftWhileHeld = false;
        pointerInside = false;
        sink.onMouseLeave();
    }
}

void X11EventTranslator::motion(const XMotionEvent& e, InputSink& sink)
{
    const float x = static_cast<float>(e.x);
    const float y = static_cast<float>(e.y);
    if (x == lastX && y == lastY)
        return;
    const float dX = x - lastX;
    const float dY = y - lastY;
    lastX = x;
    lastY = y;
    if (leftHeld || rightHeld) {
        sink.onMouseDrag(x, y, dX, dY, pointerState(e.state));
    } else {
        pointerInside = true;
        grabbedAway = false;
        sink.onMouseMove(x, y, pointerState(e.state));
    }
}

void X11EventTranslator::enter()
{
    // This also ends a grab taken while the pointer was over us (the window
    // manager replaying a click): hover goes on as if nothing had happened.
    pointerInside = true;
    leftWhileHeld = false;
    grabbedAway = false;
}

void X11EventTranslator::pointerOutside(InputSink& sink)
{
    if (!grabbedAway)
        return;
    grabbedAway = false;
    if (!pointerInside)
        return;
    pointerInside = false;
    sink.onMouseLeave();
}

void X11EventTranslator::leave(const XCrossingEvent& e, InputSink& sink)
{
    // The pointer moving onto a window inside ours is not leaving.
    if (e.detail == NotifyInferior)
        return;
    // Another client grabbed the pointer where it stands, as a window manager
    // does at every click on its clients before it replays the click to us:
    // the pointer is still over us, and hover must stay as it is.
    if (e.mode == NotifyGrab && !(leftHeld || rightHeld || middleHeld)) {
        grabbedAway = pointerInside;
        return;
    }
    // While a button is held the pointer stays grabbed by us: the drag goes on
    // and the leave is told once the last button is released.
    if (leftHeld || rightHeld || middleHeld) {
        leftWhileHeld = true;
        return;
    }
    // The end of a grab reports a leave again; tell it once.
    if (!pointerInside)
        return;
    pointerInside = false;
    sink.onMouseLeave();
}

} // namespace iplug::platform
