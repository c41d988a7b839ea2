// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "X11Input.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

using iplug::platform::NamedKey;
using iplug::platform::TranslateKeysym;
using iplug::platform::X11EventTranslator;
using platformtest::RecordingSink;

namespace {

// One row of the table: a keysym, the modifier state mask passed with it, the named key expected
// and the UTF-8 text expected.
struct KeyCase {
    unsigned long keysym;
    unsigned int state;
    NamedKey key;
    const char* text;
};

class KeysymTranslation : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeysymTranslation, GivesTextOrANamedKey)
{
    const KeyCase& c = GetParam();
    // TranslateKeysym needs no server, only the keysym and the state.
    const auto k = TranslateKeysym(c.keysym, c.state);
    EXPECT_EQ(k.key, c.key);
    EXPECT_STREQ(k.utf8, c.text);
}

// Letters, digits, punctuation, the keypad 5 with Mod2Mask set, and non-Latin keysyms all give
// their UTF-8 text with NoKey. Space is both a named key and the text " ", the other named keys
// have empty text, and Shift_L and F5 give neither. Test names are built from the keysym number,
// since each parameter needs a distinct, valid name.
INSTANTIATE_TEST_SUITE_P(Keys, KeysymTranslation,
    ::testing::Values(KeyCase{XK_a, 0, NamedKey::NoKey, "a"}, KeyCase{XK_A, ShiftMask, NamedKey::NoKey, "A"},
                      KeyCase{XK_7, 0, NamedKey::NoKey, "7"}, KeyCase{XK_KP_5, Mod2Mask, NamedKey::NoKey, "5"},
                      KeyCase{XK_period, 0, NamedKey::NoKey, "."}, KeyCase{XK_minus, 0, NamedKey::NoKey, "-"},
                      KeyCase{XK_eacute, 0, NamedKey::NoKey, "\xc3\xa9"},
                      KeyCase{XK_Cyrillic_ya, 0, NamedKey::NoKey, "\xd1\x8f"},
                      KeyCase{XK_EuroSign, 0, NamedKey::NoKey, "\xe2\x82\xac"},
                      KeyCase{XK_space, 0, NamedKey::Space, " "}, KeyCase{XK_BackSpace, 0, NamedKey::Backspace, ""},
                      KeyCase{XK_Return, 0, NamedKey::Return, ""}, KeyCase{XK_KP_Enter, 0, NamedKey::Enter, ""},
                      KeyCase{XK_Escape, 0, NamedKey::Escape, ""}, KeyCase{XK_Delete, 0, NamedKey::Delete, ""},
                      KeyCase{XK_Tab, 0, NamedKey::Tab, ""}, KeyCase{XK_Left, 0, NamedKey::Left, ""},
                      KeyCase{XK_KP_Home, 0, NamedKey::Home, ""}, KeyCase{XK_Next, 0, NamedKey::PageDown, ""},
                      KeyCase{XK_Shift_L, ShiftMask, NamedKey::NoKey, ""}, KeyCase{XK_F5, 0, NamedKey::NoKey, ""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "keysym_" + std::to_string(info.param.keysym); });

TEST(KeysymTranslation, ReportsModifiers)
{
    // Control, Mod1 (alt) and shift in the state each set their own flag.
    const auto k = TranslateKeysym(XK_c, ControlMask | Mod1Mask | ShiftMask);
    EXPECT_TRUE(k.ctrl);
    EXPECT_TRUE(k.alt);
    EXPECT_TRUE(k.shift);
}

// Builds the X events of one pointer's life without a server.
class PointerScript {
public:
    PointerScript& press(unsigned button, int x, int y, Time t, unsigned state = 0)
    {
        // Each builder returns *this, so a chain reads as the events in the order the translator
        // receives them.
        return button_(ButtonPress, button, x, y, t, state);
    }
    PointerScript& release(unsigned button, int x, int y, Time t, unsigned state = 0)
    {
        return button_(ButtonRelease, button, x, y, t, state);
    }
    PointerScript& motion(int x, int y, unsigned state = 0)
    {
        // The zero-initialised event leaves every unset field 0. Only the window coordinates and
        // the button state mask are given.
        XEvent e{};
        e.type = MotionNotify;
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        translator.translate(e, sink);
        return *this;
    }
    PointerScript& crossing(int type, int mode = NotifyNormal, int detail = NotifyAncestor)
    {
        XEvent e{};
        e.type = type;
        e.xcrossing.mode = mode;
        e.xcrossing.detail = detail;
        translator.translate(e, sink);
        return *this;
    }

    // The translator keeps the pointer's state between events, so each test's chain order matters.
    X11EventTranslator translator;
    RecordingSink sink;

private:
    PointerScript& button_(int type, unsigned button, int x, int y, Time t, unsigned state)
    {
        XEvent e{};
        e.type = type;
        e.xbutton.button = button;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.time = t;
        e.xbutton.state = state;
        translator.translate(e, sink);
        return *this;
    }
};

using Calls = std::vector<std::string>;

TEST(X11EventTranslator, MotionIsADragWhileAButtonIsHeldWithDeltasFromTheLastPosition)
{
    PointerScript p;
    // Trace: the press at 20,30 starts the drag, and the move to 25,27 is d=5,-3. The repeated
    // 25,27 gives no call, and 21,40 is then d=-4,13 from 25,27. After the release, motion is a
    // plain move again.
    p.motion(5, 5).press(3, 20, 30, 100, ShiftMask).motion(25, 27, Button3Mask | ShiftMask).motion(25, 27);
    p.motion(21, 40, Button3Mask).release(3, 21, 40, 200, Button3Mask).motion(22, 40);
    EXPECT_EQ(p.sink.calls, (Calls{"move 5,5", "down 20,30 R shift", "drag 25,27 d=5,-3 R shift",
                                   "drag 21,40 d=-4,13 R", "up 21,40 R", "move 22,40"}));
}

TEST(X11EventTranslator, LeavingDuringADragIsToldAfterTheRelease)
{
    PointerScript p;
    // The leave during the drag is held back; the drag to -20 is d=-30,0, and "leave" is told
    // once, only after "up".
    p.press(1, 10, 10, 100).crossing(LeaveNotify).motion(-20, 10, Button1Mask);
    p.release(1, -20, 10, 300, Button1Mask).crossing(LeaveNotify, NotifyUngrab);
    EXPECT_EQ(p.sink.calls, (Calls{"down 10,10 L", "drag -20,10 d=-30,0 L", "up -20,10 L", "leave"}));

    PointerScript back;
    // Leaving and coming back before the release gives no leave. A leave with detail
    // NotifyInferior, when the pointer enters a child window, is no leave either.
    back.press(1, 10, 10, 100).crossing(LeaveNotify).crossing(EnterNotify).release(1, 12, 10, 200);
    back.crossing(LeaveNotify, NotifyNormal, NotifyInferior);
    EXPECT_EQ(back.sink.calls, (Calls{"down 10,10 L", "up 12,10 L"}));
}

// A window manager grabs the buttons of its clients: each click first takes the
// pointer's events away (a leave with mode Grab) and gives them back (an enter
// with mode Ungrab) before the press arrives. The pointer never left.
TEST(X11EventTranslator, AGrabThatEndsOverTheWindowIsNoLeaving)
{
    PointerScript p;
    // Each Grab/Ungrab pair around a click gives neither enter nor leave, and nothing is left
    // awaited at the end.
    p.crossing(EnterNotify).motion(5, 5).crossing(LeaveNotify, NotifyGrab).crossing(EnterNotify, NotifyUngrab);
    p.press(1, 5, 5, 100).release(1, 5, 5, 150);
    p.crossing(LeaveNotify, NotifyGrab).crossing(EnterNotify, NotifyUngrab).press(1, 5, 5, 900);
    EXPECT_EQ(p.sink.calls, (Calls{"move 5,5", "down 5,5 L", "up 5,5 L", "down 5,5 L"}));
    EXPECT_FALSE(p.translator.awaitsPointer());
}

TEST(X11EventTranslator, AGrabThatEndsElsewhereIsOneLeaveOnceThePointerIsSeenOutside)
{
    PointerScript p;
    p.motion(5, 5).crossing(LeaveNotify, NotifyGrab);
    // A Grab leave with no Ungrab enter yet is not told: the translator waits to see where the
    // pointer is.
    EXPECT_TRUE(p.sink.calls.size() == 1 && p.translator.awaitsPointer());
    p.translator.pointerOutside(p.sink);
    // The first pointerOutside gives the one "leave"; the second call and the later Ungrab leave
    // add nothing.
    p.translator.pointerOutside(p.sink);
    p.crossing(LeaveNotify, NotifyUngrab);
    EXPECT_EQ(p.sink.calls, (Calls{"move 5,5", "leave"}));
    EXPECT_FALSE(p.translator.awaitsPointer());

    // A grab taken while the pointer was already outside changes nothing.
    PointerScript outside;
    // After a normal leave, a Grab leave neither repeats the leave nor starts a wait.
    outside.motion(5, 5).crossing(LeaveNotify).crossing(LeaveNotify, NotifyGrab);
    EXPECT_FALSE(outside.translator.awaitsPointer());
    EXPECT_EQ(outside.sink.calls, (Calls{"move 5,5", "leave"}));
}

TEST(X11EventTranslator, WheelButtonsTurnIntoWheelStepsAndNeverIntoClicks)
{
    PointerScript p;
    // Button 4 gives d=1 and button 5 gives d=-1 with its modifiers. Wheel releases, button 6 and
    // the middle button 2 give no calls at all.
    p.press(4, 3, 4, 10).release(4, 3, 4, 11).press(5, 3, 4, 12, ControlMask).press(6, 3, 4, 13);
    p.press(2, 3, 4, 14).release(2, 3, 4, 15);
    EXPECT_EQ(p.sink.calls, (Calls{"wheel 3,4 d=1", "wheel 3,4 d=-1 ctrl"}));
}

TEST(X11EventTranslator, AReleaseWithoutItsPressIsIgnored)
{
    PointerScript p;
    // A release with no press before it produces no call.
    p.release(1, 3, 3, 10);
    EXPECT_TRUE(p.sink.calls.empty());
}

} // namespace
