#pragma once

// Input as the editor window hands it on, free of any windowing system.
namespace iplug::platform {

// Buttons held and modifier keys, as the window reports them with each event,
// and when the event happened.
struct PointerState {
    bool left = false;
    bool right = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // The window system's time of the event in ms (it wraps around); 0 when untold.
    unsigned long time = 0;
};

// Keys that text entry and controls act on; printable keys come as text.
enum class NamedKey {
    NoKey,
    Backspace,
    Tab,
    Return,
    Enter,
    Escape,
    Space,
    Delete,
    Insert,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
};

struct KeyInput {
    NamedKey key = NamedKey::NoKey;
    char utf8[8] = {}; // the character typed, NUL-terminated; empty for named or control keys
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// Receives the window's input in window pixels (UI thread).
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void onMouseDown(float x, float y, const PointerState& state) = 0;
    virtual void onMouseUp(float x, float y, const PointerState& state) = 0;
    virtual void onMouseDrag(float x, float y, float dX, float dY, const PointerState& state) = 0;
    virtual void onMouseMove(float x, float y, const PointerState& state) = 0;
    virtual void onMouseLeave() = 0;
    // d > 0 when the wheel turns away from the user (up).
    virtual void onMouseWheel(float x, float y, const PointerState& state, float d) = 0;
    // True only when the key was used.
    virtual bool onKeyDown(const KeyInput& key) = 0;
    // Part of the window lost its contents and must be shown again.
    virtual void onExpose(int x, int y, int width, int height) = 0;
};

} // namespace iplug::platform
