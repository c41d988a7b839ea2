// The built plug-in's editor in an X11 host window, driven through the VST 3
// view and real X input, as a Linux host uses it.
// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "AttributeList.h"
#include "HostedEditorTest.h"
#include "TestFiles.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

using namespace Steinberg;
using Edit = vst3host::HostContext::Edit;

namespace {

constexpr Vst::ParamID kFeedback = 7;
constexpr Vst::ParamID kTimeL = 1;

// The settings menu's window sizes, as steps down from its top.
constexpr int kWindow075 = 10;
constexpr int kWindow1 = 11;
constexpr int kWindow15 = 12;

class PluginEditorTest : public platformtest::HostedEditorTest {
protected:
    void SetUp() override
    {
        load(ORVANTA_BUNDLE, 2100, 1000);
        if (IsSkipped() || HasFatalFailure())
            return;
        // Free, unlinked times, so the TIME knobs show.
        controller()->setParamNormalized(5, 0.0);
        controller()->setParamNormalized(6, 0.0);
    }

    Vst::IEditController* controller() const { return plugin->Controller(); }

    // Creates the view, optionally sets the content scale, and attaches it as a host opens an editor.
    void open(float contentScale = 0.f)
    {
        createView();
        if (contentScale > 0.f)
            setContentScale(contentScale);
        ViewRect before;
        ASSERT_EQ(view->getSize(&before), kResultOk);
        sizeBeforeAttach = {before.getWidth(), before.getHeight()};
        attach();
        run(80);
    }
    void setContentScale(float scale)
    {
        IPlugViewContentScaleSupport* scaling = nullptr;
        ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
        EXPECT_EQ(scaling->setContentScaleFactor(scale), kResultTrue);
        scaling->release();
    }
    std::pair<int, int> viewSize() const
    {
        ViewRect r;
        view->getSize(&r);
        return {r.getWidth(), r.getHeight()};
    }
    // Pointer positions are in the host window's pixels.
    void press(int x, int y)
    {
        moveTo(x, y);
        XTestFakeButtonEvent(d, 1, True, 0);
    }
    void moveTo(int x, int y)
    {
        const auto [screenX, screenY] = host->onScreen(x, y);
        XTestFakeMotionEvent(d, 0, screenX, screenY, 0);
    }
    void release() { XTestFakeButtonEvent(d, 1, False, 0); }
    void click(int x, int y)
    {
        press(x, y);
        release();
    }
    // Drags in small steps, as a hand does, giving the editor a moment at each.
    void drag(int x, int y, int dx, int dy, int steps = 10)
    {
        press(x, y);
        run(15);
        for (int i = 1; i <= steps; ++i) {
            moveTo(x + dx * i / steps, y + dy * i / steps);
            run(15);
        }
        release();
    }
    void typeKey(KeySym keysym) { platformtest::typeKey(d, keysym); }
    void type(const std::string& letters)
    {
        for (char c : letters)
            typeKey(XStringToKeysym(std::string(1, c).c_str()));
    }
    // The cursor the server shows at the pointer: its size and hot spot tell
    // the arrow and the diagonal resize cursor apart.
    std::tuple<int, int, int, int> cursorShape() const
    {
        XSync(d, False);
        XFixesCursorImage* image = XFixesGetCursorImage(d);
        if (!image)
            return {};
        std::tuple<int, int, int, int> shape {image->width, image->height, image->xhot, image->yhot};
        XFree(image);
        return shape;
    }
    // Pictures of the runs under a window manager are kept apart.
    static std::string pngPath(const std::string& name)
    {
        const char* manager = std::getenv("ORVANTA_TEST_WINDOW_MANAGER");
        return std::string(TEST_OUTPUT_DIR) + "/" + name + (manager && *manager ? "-wm" : "") + ".png";
    }
    // The host tells the track's colour, which the editor's accent follows by default.
    void setTrackColour(Steinberg::int64 argb)
    {
        Vst::ChannelContext::IInfoListener* listener = nullptr;
        ASSERT_EQ(plugin->Component()->queryInterface(Vst::ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)), kResultOk);
        vst3host::AttributeList list;
        list.ints[Vst::ChannelContext::kChannelColorKey] = argb;
        EXPECT_EQ(listener->setChannelContextInfos(&list), kResultTrue);
        listener->release();
    }
    // The host-side trace of one parameter's edits, e.g. "BPPE".
    std::string editsOf(Vst::ParamID id) const
    {
        std::string out;
        for (const auto& e : context->edits)
            if (e.id == id)
                out += e.kind == Edit::Begin ? 'B' : e.kind == Edit::Perform ? 'P' : 'E';
        return out;
    }
    // Runs the host until a gesture on the parameter has ended.
    bool runUntilGestureEnds(Vst::ParamID id)
    {
        return runUntil([&] {
            const std::string trace = editsOf(id);
            return !trace.empty() && trace.back() == 'E';
        });
    }
    bool runUntilFocusIs(Window window, bool is = true)
    {
        return runUntil([&] { return (platformtest::inputFocus(d) == window) == is; });
    }
    // The view, the editor's window and the host's window all have one size.
    bool sizesAgree() const { return childSize() == viewSize() && hostSize() == viewSize(); }
    // A point of the editor in design units, in the host's pixels at the editor's size.
    std::pair<int, int> at(double x, double y) const
    {
        const double pixelsPerUnit = viewSize().first / 1000.0;
        return {static_cast<int>(std::lround(x * pixelsPerUnit)), static_cast<int>(std::lround(y * pixelsPerUnit))};
    }
    // Opens the settings menu, moves down to the item `downs` steps away from
    // the top ("Window 0.75x" is 10, then 1x, 1.5x and 2x) and chooses it.
    void chooseFromSettingsMenu(int downs)
    {
        const Window editor = host->firstChild();
        const auto [x, y] = at(967, 16);
        click(x, y);
        ASSERT_TRUE(runUntilFocusIs(editor));
        for (int i = 0; i < downs; ++i)
            typeKey(XK_Down);
        typeKey(XK_Return);
        ASSERT_TRUE(runUntilFocusIs(editor, false));
    }
    // Drags the corner handle right and down by `travel` host pixels (left
    // and up when negative), in small steps.
    void dragHandle(int travel)
    {
        const auto [x, y] = at(992, 448);
        drag(x, y, travel, travel);
    }
    std::pair<int, int> hostSize() const
    {
        XWindowAttributes a {};
        XGetWindowAttributes(d, host->window(), &a);
        return {a.width, a.height};
    }

    std::pair<int, int> sizeBeforeAttach;
};

} // namespace

TEST_F(PluginEditorTest, KnobsReachTheHostAndTheCornerHandleResizesTheWindow)
{
    open();
    EXPECT_EQ(sizeBeforeAttach, std::make_pair(1000, 456));
    EXPECT_EQ(childSize(), std::make_pair(1000, 456));
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    EXPECT_TRUE(host->savePng(pngPath("plugin-editor-x11")));

    // Drag FEEDBACK up by 40 pixels: one gesture, and the value moved by 40 / 200 of its travel.
    const double before = controller()->getParamNormalized(kFeedback);
    press(416, 316);
    moveTo(416, 296);
    moveTo(416, 276);
    release();
    ASSERT_TRUE(runUntilGestureEnds(kFeedback)) << editsOf(kFeedback);
    const std::string trace = editsOf(kFeedback);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace.front(), 'B');
    EXPECT_EQ(trace.back(), 'E');
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'B'), 1) << trace;
    EXPECT_NEAR(controller()->getParamNormalized(kFeedback), before + 0.2, 1e-6);

    // Drag the corner handle down-right: the host is asked to resize and the window follows.
    press(992, 448);
    moveTo(1092, 498);
    release();
    runUntil([&] { return !frame->resizeRequests.empty() && frame->resizeRequests.back().getWidth() == 1100 && childSize().first == 1100; });
    ASSERT_FALSE(frame->resizeRequests.empty());
    const ViewRect asked = frame->resizeRequests.back();
    EXPECT_EQ(asked.getWidth(), 1100);
    EXPECT_EQ(childSize(), std::make_pair(asked.getWidth(), asked.getHeight()));
    EXPECT_EQ(viewSize(), childSize());

    // Closed and opened again, the editor comes back at the same size.
    const auto last = viewSize();
    close();
    open();
    EXPECT_EQ(sizeBeforeAttach, last);
    EXPECT_EQ(childSize(), last);
}

TEST_F(PluginEditorTest, AResetByDoubleClickAndTheDragAfterItAreOneGesture)
{
    open();
    controller()->setParamNormalized(kTimeL, 0.9);
    run();
    press(270, 316);
    release();
    run(30);
    press(270, 316); // the second click: Time L back to its default
    moveTo(270, 306);
    moveTo(270, 296);
    release();
    ASSERT_TRUE(runUntilGestureEnds(kTimeL)) << editsOf(kTimeL);
    const std::string trace = editsOf(kTimeL);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace.front(), 'B');
    EXPECT_EQ(trace.back(), 'E');
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'B'), 1) << trace;
    // Default 500 ms, then 20 pixels up on a cubic scale: the drag started from the default.
    const double defaultNormalized = std::cbrt((500.0 - 1.0) / 1999.0);
    EXPECT_NEAR(controller()->getParamNormalized(kTimeL), defaultNormalized + 0.1, 1e-6);
}

// The host's UI thread is busy while the user clicks: the editor gets all the
// input at once, late, and must still see two clicks as two clicks.
TEST_F(PluginEditorTest, AnEditorThatHandlesInputLateSeesClicksAsTheyWereMade)
{
    open();
    controller()->setParamNormalized(kTimeL, 0.9);
    run();
    click(270, 316);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // no double click
    press(270, 316);
    moveTo(270, 306);
    moveTo(270, 296);
    release();
    ASSERT_TRUE(runUntilGestureEnds(kTimeL)) << editsOf(kTimeL);
    EXPECT_EQ(editsOf(kTimeL).front(), 'B');
    // 20 pixels up from where the knob was, not from its default.
    EXPECT_NEAR(controller()->getParamNormalized(kTimeL), 0.9 + 0.1, 1e-6);
}

TEST_F(PluginEditorTest, ClickingAValueCaptionSendsNoEmptyGesture)
{
    open();
    click(416, 375);
    // The click opened the typed-value field, which takes the keys.
    ASSERT_TRUE(runUntilFocusIs(host->firstChild()));
    EXPECT_EQ(editsOf(kFeedback), "");
}

TEST_F(PluginEditorTest, AContentScaleSetBeforeTheWindowOpensSizesItFromTheStart)
{
    open(2.f);
    EXPECT_EQ(sizeBeforeAttach, std::make_pair(2000, 912));
    EXPECT_EQ(viewSize(), std::make_pair(2000, 912));
    EXPECT_EQ(childSize(), std::make_pair(2000, 912));
    EXPECT_TRUE(frame->resizeRequests.empty());
    EXPECT_TRUE(host->savePng(pngPath("plugin-editor-x11-scale2")));
}

TEST_F(PluginEditorTest, AtAFractionalScaleTheWindowHasExactlyTheSizeTheHostSet)
{
    open(1.5f);
    EXPECT_EQ(viewSize(), childSize());
    for (const auto& [w, h] : {std::pair {1700, 775}, std::pair {800, 400}, std::pair {2000, 912}}) {
        ViewRect proposal(0, 0, w, h);
        view->checkSizeConstraint(&proposal);
        for (ViewRect set : {proposal, ViewRect(0, 0, w, h)}) {
            XResizeWindow(d, host->window(), static_cast<unsigned>(set.getWidth()), static_cast<unsigned>(set.getHeight()));
            ASSERT_EQ(view->onSize(&set), kResultOk);
            run(40);
            EXPECT_EQ(viewSize(), std::make_pair(set.getWidth(), set.getHeight()));
            EXPECT_EQ(childSize(), viewSize());
        }
    }
    // The smallest window at this scale still shows the editor at 0.75.
    ViewRect tiny(0, 0, 10, 10);
    view->checkSizeConstraint(&tiny);
    EXPECT_EQ(tiny.getWidth(), 1125);
    EXPECT_EQ(tiny.getHeight(), 513);
}

// A host without a run loop keeps the editor's first frame, and a busy host
// shows it until its loop runs: it shows the parameters' values.
TEST_F(PluginEditorTest, TheFirstFrameShowsTheParametersValues)
{
    controller()->setParamNormalized(kFeedback, 1.0);
    createView(false);
    attach();
    // FEEDBACK at its top: its ring is lit in the accent colour at 3 o'clock.
    const unsigned long ring = host->pixel(438, 316);
    EXPECT_GT((ring >> 8) & 0xff, 160u) << std::hex << ring;
    EXPECT_LT(ring >> 16, 80u) << std::hex << ring;
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    EXPECT_TRUE(host->savePng(pngPath("plugin-editor-first-frame")));
}

// A drag on the corner handle in many small steps, each of which rescales the
// window under the pointer.
struct CornerDrag {
    const char* name;
    float contentScale;
    int dx, dy;
    int expectedWidth; // of the view, in the host's pixels
};

void PrintTo(const CornerDrag& c, std::ostream* os) { *os << c.name; }

class CornerHandleDrag : public PluginEditorTest, public ::testing::WithParamInterface<CornerDrag> {};

TEST_P(CornerHandleDrag, TheWindowWidthFollowsThePointer)
{
    const CornerDrag& c = GetParam();
    open(c.contentScale);
    // The handle's middle, in the host's pixels.
    drag(static_cast<int>(std::lround(992 * c.contentScale)), static_cast<int>(std::lround(448 * c.contentScale)), c.dx, c.dy);
    runUntil([&] { return std::abs(viewSize().first - c.expectedWidth) <= 1 && childSize() == viewSize(); });
    EXPECT_NEAR(viewSize().first, c.expectedWidth, 1);
    EXPECT_EQ(childSize(), viewSize());
}

INSTANTIATE_TEST_SUITE_P(Drags, CornerHandleDrag,
    ::testing::Values(CornerDrag {"GrowDiagonally", 1.f, 100, 100, 1100}, CornerDrag {"GrowToTheRight", 1.f, 200, 0, 1200},
        CornerDrag {"ShrinkDiagonally", 1.f, -50, -50, 950}, CornerDrag {"GrowAtContentScaleTwo", 2.f, 200, 200, 2200},
        CornerDrag {"StopAtTwice", 1.f, 1100, 1100, 2000}, CornerDrag {"StopAtThreeQuarters", 1.f, -400, -400, 750}),
    [](const ::testing::TestParamInfo<CornerDrag>& info) { return std::string(info.param.name); });

// A host that fits the plug-in's own requests and then sets the request once
// more when the view's size differs from it (Qtractor): after each size the
// editor asks for, the host's window, the editor's window and getSize agree.
struct FittedDrag {
    int travel;        // pointer travel right and down from 0.75, host pixels
    int expectedWidth; // within 1 of 750 plus the travel
};

TEST_F(PluginEditorTest, AHostThatFitsTheRequestsKeepsOneSizeWithTheEditor)
{
    hostResizeStyle = vst3host::EditorFrame::ResizeStyle::FitsRequests;
    open();
    for (const FittedDrag& drag : {FittedDrag {40, 790}, FittedDrag {60, 810}, FittedDrag {80, 830},
             FittedDrag {130, 880}, FittedDrag {150, 900}}) {
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow075));
        ASSERT_TRUE(runUntil([&] { return viewSize() == std::make_pair(750, 342) && sizesAgree(); })) << viewSize().first;

        dragHandle(drag.travel);
        runUntil([&] { return std::abs(viewSize().first - drag.expectedWidth) <= 1 && sizesAgree(); });
        EXPECT_NEAR(viewSize().first, drag.expectedWidth, 1) << drag.travel;
        EXPECT_EQ(childSize(), viewSize()) << drag.travel;
        EXPECT_EQ(hostSize(), viewSize()) << drag.travel;
    }

    // A new content scale, then a drag of the handle there: in host pixels the
    // canvas's sizes mostly lack the aspect, and the host is asked for fitted
    // ones (the canvas ends at 1389 x 633, the host is asked for 1388 x 633).
    // The handle can trail the pointer by up to 2 pixels at such scales.
    setContentScale(1.5f);
    EXPECT_TRUE(runUntil([&] { return sizesAgree(); })) << viewSize().first << " " << hostSize().first;
    const int before = viewSize().first;
    dragHandle(40);
    EXPECT_TRUE(runUntil([&] { return std::abs(viewSize().first - (before + 40)) <= 2 && sizesAgree(); }))
        << viewSize().first << " " << childSize().first << " " << hostSize().first;
    EXPECT_EQ(childSize(), viewSize());
    EXPECT_EQ(hostSize(), viewSize());

    // The user drags the host's own frame.
    ViewRect proposal(0, 0, 1700, 700);
    view->checkSizeConstraint(&proposal);
    XResizeWindow(d, host->window(), static_cast<unsigned>(proposal.getWidth()), static_cast<unsigned>(proposal.getHeight()));
    ASSERT_EQ(view->onSize(&proposal), kResultOk);
    EXPECT_TRUE(runUntil([&] { return sizesAgree(); })) << viewSize().first << " " << hostSize().first;
    EXPECT_EQ(viewSize(), std::make_pair(proposal.getWidth(), proposal.getHeight()));
}

TEST_F(PluginEditorTest, TheCornerHandlesCursorIsPutBackAfterARelayoutAndWhenTheWindowReopens)
{
    open();
    moveTo(500, 200);
    const auto arrow = cursorShape(); // the server shows the window's own cursor at once
    moveTo(992, 448);
    ASSERT_TRUE(runUntil([&] { return cursorShape() != arrow; }));
    const auto diagonal = cursorShape();

    // A new track colour lays the editor out again while the pointer rests on
    // the handle; the ACTIVE pill's dot then shows the new accent.
    setTrackColour(0xFF2060C0);
    ASSERT_TRUE(runUntil([&] { return host->pixel(877, 62) == 0x2060C0; })) << std::hex << host->pixel(877, 62);
    moveTo(993, 449);
    ASSERT_TRUE(runUntil([&] { return cursorShape() == diagonal; }));
    moveTo(500, 200);
    EXPECT_TRUE(runUntil([&] { return cursorShape() == arrow; }));

    moveTo(992, 448);
    EXPECT_TRUE(runUntil([&] { return cursorShape() == diagonal; }));
    close();
    open();
    EXPECT_EQ(cursorShape(), arrow);
    moveTo(993, 449);
    ASSERT_TRUE(runUntil([&] { return cursorShape() == diagonal; }));
    moveTo(500, 200);
    EXPECT_TRUE(runUntil([&] { return cursorShape() == arrow; }));
}

// A window manager grabs every click on its clients and replays it: the
// editor sees the pointer leave and come back before each press.
TEST_F(PluginEditorTest, UnderAWindowManagerSaveAsThenDeleteTwiceRemovesThePreset)
{
    platformtest::WindowManagerGrab windowManager(host->window());
    open();
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const std::string name = "grabbed" + std::to_string(getpid());
    const auto file = std::filesystem::path(data) / "Orvanta-delay" / "Presets" / (name + ".ovdpreset");

    click(390, 16); // Save as: the name field takes the keys
    ASSERT_TRUE(runUntilFocusIs(host->firstChild()));
    type(name);
    typeKey(XK_Return);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(file); })) << file;

    click(464, 16); // Delete: now "Sure?"
    run(500);       // slower than a double click
    click(464, 16);
    EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(file); })) << file;
    if (windowManager.emulating()) {
        EXPECT_EQ(windowManager.clicksReplayed(), 3);
    }
}

// Our menus stand in for system menus, which take the keyboard while open.
TEST_F(PluginEditorTest, AnOpenMenuTakesTheKeysUntilEscapeClosesIt)
{
    open();
    const Window editor = host->firstChild();
    for (const auto& [x, y] : {std::pair {967, 16}, std::pair {147, 16}}) { // the settings menu, the preset list
        click(x, y);
        EXPECT_TRUE(runUntilFocusIs(editor)) << x;
        typeKey(XK_Escape);
        EXPECT_TRUE(runUntilFocusIs(editor, false)) << x;
    }
}

// Hosts answer the editor's own requests for a size in different ways (see
// EditorFrame). Whoever starts the resize (the settings menu, the corner
// handle, a user preset, the host's content scale), the host's window, the
// editor's window and getSize end at one size, the one asked for.
struct HostResizing {
    const char* name;
    vst3host::EditorFrame::ResizeStyle style;
};

void PrintTo(const HostResizing& h, std::ostream* os) { *os << h.name; }

class EditorResizeInHost : public PluginEditorTest, public ::testing::WithParamInterface<HostResizing> {
protected:
    void SetUp() override
    {
        hostResizeStyle = GetParam().style;
        // Presets go to a folder of this test's own, so the preset list holds
        // only the one it saves. Set before the plug-in starts its threads.
        dataHomeSetting.emplace("XDG_DATA_HOME", dataHome.path().string());
        PluginEditorTest::SetUp();
    }
    void TearDown() override
    {
        PluginEditorTest::TearDown();
        dataHomeSetting.reset();
    }

    // Waits until the host has answered in full and all three sizes agree on
    // a width within `tolerance` of the one given (and, without a tolerance,
    // on the height too), a size the plug-in's own size check keeps.
    ::testing::AssertionResult settlesAt(int width, int height, int tolerance = 0)
    {
        auto settled = [&] {
            const auto [w, h] = viewSize();
            return frame->PendingOnSizeCount() == 0 && sizesAgree() && std::abs(w - width) <= tolerance
                && (tolerance > 0 || h == height);
        };
        if (!runUntil(settled))
            return ::testing::AssertionFailure() << "getSize " << viewSize().first << "x" << viewSize().second
                << ", editor " << childSize().first << "x" << childSize().second << ", host " << hostSize().first
                << "x" << hostSize().second << ", wanted " << width << "x" << height;
        ViewRect kept(0, 0, viewSize().first, viewSize().second);
        view->checkSizeConstraint(&kept);
        if (std::make_pair(kept.getWidth(), kept.getHeight()) != viewSize())
            return ::testing::AssertionFailure() << "an unfitted size " << viewSize().first << "x" << viewSize().second;
        return ::testing::AssertionSuccess();
    }

    testsupport::TempFolder dataHome;
    std::optional<testsupport::ScopedEnv> dataHomeSetting;
};

TEST_P(EditorResizeInHost, EveryResizeTheEditorStartsEndsAtOneSize)
{
    using Style = vst3host::EditorFrame::ResizeStyle;
    open();
    // The host gives its window the size getSize told it.
    XResizeWindow(d, host->window(), 1000, 456);
    ASSERT_TRUE(settlesAt(1000, 456));
    const ViewRect opened(0, 0, 1000, 456);
    const Window editor = host->firstChild();

    {
        SCOPED_TRACE("the settings menu");
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow15));
        EXPECT_TRUE(settlesAt(1500, 684));
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow075));
        EXPECT_TRUE(settlesAt(750, 342));
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow1));
        EXPECT_TRUE(settlesAt(1000, 456));
    }
    {
        SCOPED_TRACE("the corner handle");
        for (int travel : {40, -40, 150, -150}) {
            const int width = viewSize().first;
            dragHandle(travel);
            EXPECT_TRUE(settlesAt(width + travel, 0, 1)) << travel;
        }
        dragHandle(150);
        EXPECT_TRUE(settlesAt(1150, 0, 1));
        const auto [x, y] = at(992, 448);
        click(x, y);
        click(x, y);
        EXPECT_TRUE(settlesAt(1000, 456)) << "a double click on the handle";
    }
    {
        SCOPED_TRACE("a user preset saved at 1.5x");
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow15));
        ASSERT_TRUE(settlesAt(1500, 684));
        const auto file = dataHome.path() / "Orvanta-delay" / "Presets" / "wide.ovdpreset";
        const auto [saveX, saveY] = at(390, 16); // Save as: the name field takes the keys
        click(saveX, saveY);
        ASSERT_TRUE(runUntilFocusIs(editor));
        type("wide");
        typeKey(XK_Return);
        ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(file); })) << file;
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow1));
        ASSERT_TRUE(settlesAt(1000, 456));
        // The preset list: "Factory presets", a separator, then the one saved.
        const auto [listX, listY] = at(147, 16);
        click(listX, listY);
        ASSERT_TRUE(runUntilFocusIs(editor));
        typeKey(XK_Down);
        typeKey(XK_Down);
        typeKey(XK_Return);
        EXPECT_TRUE(settlesAt(1500, 684)) << "loaded at 1x";
        ASSERT_NO_FATAL_FAILURE(chooseFromSettingsMenu(kWindow1));
        ASSERT_TRUE(settlesAt(1000, 456));
    }
    {
        SCOPED_TRACE("the host's content scale");
        setContentScale(1.5f);
        EXPECT_TRUE(settlesAt(1500, 684));
        setContentScale(1.f);
        EXPECT_TRUE(settlesAt(1000, 456));
    }

    if (GetParam().style == Style::ComparesFirst) {
        // Inside each call getSize first answered the size the host had: the
        // one it opened with, then each one it was asked for.
        ASSERT_EQ(frame->sizesAnsweredFirst.size(), frame->resizeRequests.size());
        for (size_t k = 0; k < frame->resizeRequests.size(); ++k) {
            const ViewRect& had = k == 0 ? opened : frame->resizeRequests[k - 1];
            const ViewRect& answered = frame->sizesAnsweredFirst[k];
            EXPECT_EQ(std::make_pair(answered.getWidth(), answered.getHeight()), std::make_pair(had.getWidth(), had.getHeight()))
                << "request " << k << " of " << frame->resizeRequests[k].getWidth();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorResizeInHost,
    ::testing::Values(HostResizing {"Follows", vst3host::EditorFrame::ResizeStyle::Follows},
        HostResizing {"FitsRequests", vst3host::EditorFrame::ResizeStyle::FitsRequests},
        HostResizing {"ComparesFirst", vst3host::EditorFrame::ResizeStyle::ComparesFirst},
        HostResizing {"NeverCallsOnSize", vst3host::EditorFrame::ResizeStyle::NeverCallsOnSize},
        HostResizing {"CallsOnSizeLater", vst3host::EditorFrame::ResizeStyle::CallsOnSizeLater}),
    [](const ::testing::TestParamInfo<HostResizing>& info) { return std::string(info.param.name); });

// A host that reads its X connection only when new data arrives (JUCE's): the
// editor's window was made while the host was busy, and the host read its
// creation into its queue without handling it.
TEST_F(PluginEditorTest, AHostThatMissedTheEditorsWindowIsWokenAndShowsIt)
{
    platformtest::LazyEmbedder embedder(host->window(), 1000, 456);
    createView();
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(embedder.window()), kPlatformTypeX11EmbedWindowID), kResultTrue);
    ASSERT_TRUE(embedder.busyUntilAChildIsCreated());
    const Window editor = platformtest::firstChildOf(d, embedder.window());
    ASSERT_NE(editor, 0u);
    EXPECT_FALSE(platformtest::isViewable(d, editor));

    // No input: the view wakes the host, which then takes the window in.
    EXPECT_TRUE(runUntil([&] {
        embedder.serviceIfWoken();
        return platformtest::isViewable(d, editor);
    }, 1200));
    EXPECT_TRUE(embedder.tookAWindow());
    // Told through XEmbed, the view stops watching: frames and idle remain.
    EXPECT_TRUE(runUntil([&] { return frame->TimerCount() == 2u; }));
    run();
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    EXPECT_TRUE(host->savePng(pngPath("plugin-editor-woken-host")));
    close();
}

TEST_F(PluginEditorTest, AHostThatTookTheEditorsWindowIsSentNothing)
{
    platformtest::clientMessagesFor(d, host->window()); // what came before the editor
    open();
    // The view stops watching once it sees the window taken.
    EXPECT_TRUE(runUntil([&] { return frame->TimerCount() == 2u; }));
    EXPECT_EQ(platformtest::clientMessagesFor(d, host->window()), 0);
}
