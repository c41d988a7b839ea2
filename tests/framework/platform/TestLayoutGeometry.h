#pragma once

// Where the window tests' editor puts things, in design units (400 x 200):
// a background, a knob and its caption on parameter 0, a field that opens a
// text entry for parameter 1, a patch that shows the hand cursor while the
// pointer is over it, and a patch whose double click scales the editor to 1.5
// (and back). Plain numbers, so that a test that only loads the module needs
// no graphics headers.
namespace editortest {

struct Box {
    int l, t, r, b;
    int midX() const { return (l + r) / 2; }
    int midY() const { return (t + b) / 2; }
};

constexpr int kWidth = 400;
constexpr int kHeight = 200;
// The host size at which the module's resize hook fails, as if memory ran out.
constexpr int kFailingHostWidth = 222;
constexpr unsigned long kBackground = 0x1e285a;
constexpr unsigned long kHandPatch = 0xc87828;
constexpr unsigned long kScalePatch = 0x3ca03c;
constexpr Box kKnob{20, 20, 120, 120};
constexpr Box kCaption{20, 130, 120, 150};
constexpr Box kEntry{150, 20, 300, 50};
constexpr Box kHand{150, 60, 300, 90};
constexpr Box kScale{150, 100, 300, 130};

} // namespace editortest
