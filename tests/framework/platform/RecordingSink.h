/*
 * Records input callbacks as text lines in calls, in arrival order, so a test can compare the
 * whole sequence against an expected list. Pointer callbacks go through add, which prints the
 * coordinates with %g and then any held buttons and modifiers in a fixed order. Key callbacks
 * return acceptKeys, so a test chooses whether the sink claims keys.
 */
#pragma once

#include "PlatformInput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace platformtest {

// Writes every input call as a short line, so a test compares whole sequences.
class RecordingSink : public iplug::platform::InputSink {
public:
    std::vector<std::string> calls;
    // What onKeyDown returns. Set it to false and the sink declines every key while still
    // recording it.
    bool acceptKeys = true;

    void onMouseDown(float x, float y, const iplug::platform::PointerState& s) override { add("down", x, y, s); }
    void onMouseUp(float x, float y, const iplug::platform::PointerState& s) override { add("up", x, y, s); }
    void onMouseDrag(float x, float y, float dX, float dY, const iplug::platform::PointerState& s) override
    {
        add("drag", x, y, s, " d=" + num(dX) + "," + num(dY));
    }
    void onMouseMove(float x, float y, const iplug::platform::PointerState& s) override { add("move", x, y, s); }
    void onMouseLeave() override { calls.push_back("leave"); }
    void onMouseWheel(float x, float y, const iplug::platform::PointerState& s, float d) override
    {
        add("wheel", x, y, s, " d=" + num(d));
    }
    bool onKeyDown(const iplug::platform::KeyInput& k) override
    {
        // Line layout: the key's enum value as an integer, the UTF-8 text in quotes (empty quotes
        // when there is none), then shift, ctrl and alt as held.
        calls.push_back("key " + std::to_string(static_cast<int>(k.key)) + " '" + k.utf8 + "'" + (k.shift ? " shift" : "")
                        + (k.ctrl ? " ctrl" : "") + (k.alt ? " alt" : ""));
        return acceptKeys;
    }
    void onExpose(int x, int y, int w, int h) override
    {
        calls.push_back("expose " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x"
                        + std::to_string(h));
    }

private:
    static std::string num(float v)
    {
        char b[32];
        // %g keeps numbers short: 100 prints as 100, 2.5 as 2.5 and -0.25 as -0.25, so expected
        // lines stay readable.
        std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
        return b;
    }
    void add(const char* what, float x, float y, const iplug::platform::PointerState& s, const std::string& extra = {})
    {
        // For example, a drag at (10, 20) with the left button and shift held, moved by (1, -2),
        // gives "drag 10,20 d=1,-2 L shift".
        std::string line = std::string(what) + " " + num(x) + "," + num(y) + extra;
        if (s.left)
            line += " L";
        if (s.right)
            line += " R";
        if (s.shift)
            line += " shift";
        if (s.ctrl)
            line += " ctrl";
        if (s.alt)
            line += " alt";
        calls.push_back(line);
    }
};

} // namespace platformtest
