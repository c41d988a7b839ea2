// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "HostedEditorTest.h"
#include "TestLayoutGeometry.h"
#include "Vst3Host.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dirent.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace Steinberg;
using platformtest::HostWindow;
using vst3host::EditorFrame;

namespace {

int openDescriptorCount()
{
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++count;
        closedir(d);
    }
    return count;
}

// The test module's editor in a host window.
class EditorViewTest : public platformtest::HostedEditorTest {
protected:
    void SetUp() override { load(EDITOR_TEST_BUNDLE, 800, 400); }

    // Creates the view and attaches it to the host window, as a host opens an editor.
    void open(bool offerRunLoop = true)
    {
        createView(offerRunLoop);
        attach();
    }
    bool hasEdit(vst3host::HostContext::Edit::Kind kind, Vst::ParamID id) const
    {
        for (const auto& e : context->edits)
            if (e.kind == kind && e.id == id)
                return true;
        return false;
    }

};

TEST_F(EditorViewTest, OpensInTheHostWindowAnimatesAndAnswersMouseAndKeys)
{
    open();
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), editortest::kWidth);
    EXPECT_EQ(size.getHeight(), editortest::kHeight);
    // Frames, input and the plug-in's idle timer all run on the frame's loop,
    // with a watch that ends at its first tick in a host that took the window.
    EXPECT_EQ(frame->EventHandlerCount(), 1u);
    EXPECT_EQ(frame->TimerCount(), 3u);
    EXPECT_EQ(host->childCount(), 1);
    EXPECT_TRUE(runUntil([&] { return frame->TimerCount() == 2u; }));
    EXPECT_EQ(host->pixel(5, 195), editortest::kBackground);
    EXPECT_EQ(host->pixel(editortest::kHand.midX(), editortest::kHand.midY()), editortest::kHandPatch);

    // Drag the knob up: one gesture on parameter 0 reaches the host.
    const int kx = editortest::kKnob.midX(), ky = editortest::kKnob.midY();
    XTestFakeMotionEvent(d, 0, kx, ky, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeMotionEvent(d, 0, kx, ky - 30, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    ASSERT_TRUE(runUntil([&] { return hasEdit(vst3host::HostContext::Edit::End, 0); }));
    EXPECT_TRUE(hasEdit(vst3host::HostContext::Edit::Begin, 0));
    EXPECT_TRUE(hasEdit(vst3host::HostContext::Edit::Perform, 0));
    EXPECT_TRUE(hasEdit(vst3host::HostContext::Edit::End, 0));
    EXPECT_NEAR(plugin->Controller()->getParamNormalized(0), 0.65, 1e-6); // 0.5 + 30 / 200

    // Keys the host does not pass on are not claimed while no field is open.
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);

    // A text field takes the keyboard: X keys and the host's keys both type.
    XTestFakeMotionEvent(d, 0, editortest::kEntry.midX(), editortest::kEntry.midY(), 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    ASSERT_TRUE(runUntil([&] { return platformtest::inputFocus(d) == host->firstChild(); }));
    platformtest::typeKey(d, XK_4);
    run(); // the key is already on the editor's connection: one pass of the loop takes it
    EXPECT_EQ(view->onKeyDown('2', 0, 0), kResultTrue);
    run();
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    EXPECT_TRUE(host->savePng(std::string(TEST_OUTPUT_DIR) + "/editor-view.png"));
    EXPECT_EQ(view->onKeyDown(0, 4 /* return */, 0), kResultTrue);
    EXPECT_NEAR(plugin->Controller()->getParamNormalized(1), 0.42, 1e-6);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk) << "a second detach finds nothing left to do";
    EXPECT_EQ(host->childCount(), 0);
    EXPECT_EQ(frame->EventHandlerCount(), 0u);
    EXPECT_EQ(frame->TimerCount(), 0u);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
}

TEST_F(EditorViewTest, NegotiatesItsSizeWithTheHostBothWays)
{
    open();
    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect proposal(0, 0, 1000, 300);
    EXPECT_EQ(view->checkSizeConstraint(&proposal), kResultTrue);
    EXPECT_EQ(proposal.getWidth(), 800);
    EXPECT_EQ(proposal.getHeight(), 400);

    // The host sets a size: the editor scales to it.
    ViewRect hostSize(0, 0, 600, 300);
    ASSERT_EQ(view->onSize(&hostSize), kResultOk);
    run();
    int w = 0, h = 0;
    std::tie(w, h) = childSize();
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
    ViewRect now;
    view->getSize(&now);
    EXPECT_EQ(now.getWidth(), 600);
    EXPECT_TRUE(frame->resizeRequests.empty()) << "the host is not asked back";

    // The editor asks: a double click on the scale patch toggles 1.5 -> 1.
    const int sx = editortest::kScale.midX() * 3 / 2, sy = editortest::kScale.midY() * 3 / 2;
    XTestFakeMotionEvent(d, 0, sx, sy, 0);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
    }
    runUntil([&] { return !frame->resizeRequests.empty(); });
    ASSERT_EQ(frame->resizeRequests.size(), 1u);
    EXPECT_EQ(frame->resizeRequests[0].getWidth(), 400);
    EXPECT_EQ(frame->resizeRequests[0].getHeight(), 200);
    std::tie(w, h) = childSize();
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);

    // The host's content scale doubles the window in host pixels and asks the frame to follow.
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    EXPECT_EQ(scaling->setContentScaleFactor(2.f), kResultTrue);
    scaling->release();
    run();
    std::tie(w, h) = childSize();
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 400);
    ASSERT_EQ(frame->resizeRequests.size(), 2u);
    EXPECT_EQ(frame->resizeRequests[1].getWidth(), 800);
}

TEST_F(EditorViewTest, RepeatedOpeningAndClosingLeavesNothingBehind)
{
    // A first cycle settles what stays for the process (the font cache, Xlib's own state).
    open();
    run(20);
    close();
    frame->release();
    frame = nullptr;
    const int descriptors = openDescriptorCount();
    for (int i = 0; i < 5; ++i) {
        open();
        run(20);
        close();
        EXPECT_EQ(frame->EventHandlerCount(), 0u);
        EXPECT_EQ(frame->TimerCount(), 0u);
        // A careless host calls what was unregistered: nothing runs, nothing breaks.
        frame->CallUnregisteredHandlers();
        frame->release();
        frame = nullptr;
        EXPECT_EQ(host->childCount(), 0);
    }
    EXPECT_EQ(openDescriptorCount(), descriptors) << "every X connection was closed";
}

TEST_F(EditorViewTest, AHostWithoutARunLoopGetsAStillWindow)
{
    open(false);
    EXPECT_EQ(host->childCount(), 1);
    EXPECT_EQ(host->pixel(5, 195), editortest::kBackground);
    XTestFakeMotionEvent(d, 0, 50, 50, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    run(30);
    close();
    EXPECT_EQ(host->childCount(), 0);
}

// A hook that fails while the host resizes or closes the editor comes back
// as an error result, never as an exception unwinding into the host.
TEST_F(EditorViewTest, FailingHooksComeBackAsErrors)
{
    open();
    ViewRect failing(0, 0, editortest::kFailingHostWidth, editortest::kFailingHostWidth / 2);
    tresult resized = kResultOk;
    EXPECT_NO_THROW(resized = view->onSize(&failing));
    EXPECT_EQ(resized, kInternalError);

    plugin->Controller()->setParamNormalized(1, 1.0); // the close and scale hooks now fail
    tresult removed = kResultOk;
    EXPECT_NO_THROW(removed = view->removed());
    EXPECT_EQ(removed, kInternalError);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    tresult scaled = kResultOk;
    EXPECT_NO_THROW(scaled = scaling->setContentScaleFactor(2.f));
    scaling->release();
    EXPECT_EQ(scaled, kInternalError);
    plugin->Controller()->setParamNormalized(1, 0.0);
}

TEST_F(EditorViewTest, RefusesOtherPlatformsAndASecondView)
{
    view = plugin->Controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(plugin->Controller()->createView(Vst::ViewType::kEditor), nullptr);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(host->window()), "HWND"), kResultTrue);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(0x7ffffff), kPlatformTypeX11EmbedWindowID), kResultTrue)
        << "a parent that is no window";
    EXPECT_EQ(host->childCount(), 0);
}

} // namespace
