// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "IGEditorDelegate.h"
#include "IGraphicsX11.h"
#include "TestLayout.h"

#include "EmbeddedWindow.h"
#include "TestDisplay.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace iplug::igraphics;
using iplug::platform::FindEmbeddedWindow;
using iplug::platform::IEmbeddedWindow;
using platformtest::HostWindow;

namespace {

// The editor side of a plug-in with two parameters that records the edits
// its controls send.
class TestDelegate : public IGEditorDelegate {
public:
    TestDelegate() : IGEditorDelegate(2)
    {
        GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.1, "dB");
        GetParam(1)->InitDouble("Amount", 0.0, 0.0, 100.0, 1.0, "%");
        mMakeGraphicsFunc = [this] { return new IGraphicsX11(*this, editortest::kWidth, editortest::kHeight); };
        mLayoutFunc = editortest::Layout;
    }
    void BeginInformHostOfParamChange(int idx) override { edits.push_back("begin " + std::to_string(idx)); }
    void SendParameterValueFromUI(int idx, double normalized) override
    {
        GetParam(idx)->SetNormalized(normalized);
        edits.push_back("send " + std::to_string(idx));
    }
    void EndInformHostOfParamChange(int idx) override { edits.push_back("end " + std::to_string(idx)); }
    void OnUIOpen() override { lifecycle.push_back("open"); }
    void OnUIClose() override { lifecycle.push_back("close"); }

    std::vector<std::string> edits;
    std::vector<std::string> lifecycle;
};

class IGraphicsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TEST_DISPLAY();
        host = std::make_unique<HostWindow>(800, 400);
        ASSERT_NE(host->display(), nullptr);
        d = host->display();
    }

    IGraphicsX11* open()
    {
        handle = delegate.OpenWindow(reinterpret_cast<void*>(host->window()));
        window = FindEmbeddedWindow(handle);
        return static_cast<IGraphicsX11*>(delegate.GetUI());
    }

    // Runs frames as the host's timer would, for a while.
    void frames(int count = 5)
    {
        for (int i = 0; i < count; ++i) {
            XSync(d, False);
            window->OnFrameTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Runs frames until `done` holds; false after a generous deadline.
    bool framesUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            frames(1);
        }
        return true;
    }
    void clickAt(float x, float y, unsigned button = 1)
    {
        XTestFakeMotionEvent(d, 0, static_cast<int>(x), static_cast<int>(y), 0);
        XTestFakeButtonEvent(d, button, True, 0);
        XTestFakeButtonEvent(d, button, False, 0);
        XSync(d, False);
    }

    std::unique_ptr<HostWindow> host;
    Display* d = nullptr;
    TestDelegate delegate;
    void* handle = nullptr;
    IEmbeddedWindow* window = nullptr;
};


TEST_F(IGraphicsX11Test, OpensDrawnInTheParentAndClosesWithoutATrace)
{
    IGraphicsX11* g = open();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(window, nullptr) << "the handle leads to the window";
    EXPECT_EQ(delegate.lifecycle, (std::vector<std::string>{"open"}));
    EXPECT_EQ(host->childCount(), 1);
    EXPECT_EQ(reinterpret_cast<Window>(handle), host->firstChild());
    EXPECT_EQ(window->PixelWidth(), 400);
    // Drawn at once, before any frame timer: a host without a run loop shows this.
    EXPECT_EQ(host->pixel(5, 195), editortest::kBackground);
    EXPECT_EQ(host->pixel(200, 75), editortest::kHandPatch);

    delegate.CloseWindow();
    EXPECT_EQ(delegate.lifecycle, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(host->childCount(), 0);
    EXPECT_EQ(FindEmbeddedWindow(handle), nullptr);
    EXPECT_FALSE(delegate.HasWindow());
}

TEST_F(IGraphicsX11Test, PointerInputReachesTheControlsInDesignUnits)
{
    IGraphicsX11* g = open();
    ASSERT_NE(window, nullptr);
    g->Resize(editortest::kWidth, editortest::kHeight, 2.f, false); // window pixels are twice the units
    frames(1);
    ASSERT_EQ(window->PixelWidth(), 800);

    // Drag the knob up by 40 pixels = 20 units.
    XTestFakeMotionEvent(d, 0, 140, 140, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeMotionEvent(d, 0, 140, 120, 0);
    XTestFakeMotionEvent(d, 0, 140, 100, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    ASSERT_TRUE(framesUntil([&] { return !delegate.edits.empty() && delegate.edits.back() == "end 0"; }));
    EXPECT_EQ(delegate.edits.front(), "begin 0");
    EXPECT_EQ(delegate.edits.back(), "end 0");
    // 20 units up over a 200-unit travel from the knob's start at 0: -10 dB + 2 dB.
    EXPECT_NEAR(delegate.GetParam(0)->Value(), -8.0, 1e-9);

    // One wheel notch up over the knob: one step of a continuous parameter.
    XTestFakeMotionEvent(d, 0, 140, 140, 0);
    XTestFakeButtonEvent(d, 4, True, 0);
    XTestFakeButtonEvent(d, 4, False, 0);
    framesUntil([&] { return delegate.GetParam(0)->GetNormalized() > 0.1 + 1e-9; });
    EXPECT_NEAR(delegate.GetParam(0)->GetNormalized(), 0.11, 1e-9);

    // The hand over its patch, and what was there before when the pointer leaves it.
    XTestFakeMotionEvent(d, 0, 450, 150, 0);
    EXPECT_TRUE(framesUntil([&] { return g->GetMouseCursor() == HAND; }));
    XTestFakeMotionEvent(d, 0, 450, 300, 0);
    EXPECT_TRUE(framesUntil([&] { return g->GetMouseCursor() == ARROW; }));
}

TEST_F(IGraphicsX11Test, ATextFieldTakesTheKeyboardUntilItCloses)
{
    open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->OnHostKeyDown(iplug::platform::KeyInput{iplug::platform::NamedKey::Return}))
        << "no key is used while nothing takes keys";

    clickAt(200, 35);
    IGraphics* g = delegate.GetUI();
    ASSERT_TRUE(framesUntil([&] { return g->IsInTextEntry(); }));
    EXPECT_EQ(platformtest::inputFocus(d), reinterpret_cast<Window>(handle));

    // Keys from the X server and from the host's view both count.
    platformtest::typeKey(d, XK_4);
    frames(1); // the key is already on the editor's connection: one pass takes it
    iplug::platform::KeyInput two;
    two.utf8[0] = '2';
    EXPECT_TRUE(window->OnHostKeyDown(two));
    platformtest::typeKey(d, XK_Return);
    EXPECT_TRUE(framesUntil([&] { return !g->IsInTextEntry(); }));
    EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 42.0);
    EXPECT_NE(platformtest::inputFocus(d), reinterpret_cast<Window>(handle)) << "the focus goes back to the host";
}

TEST_F(IGraphicsX11Test, AMessageBoxWaitsForItsAnswerWithTheKeyboard)
{
    IGraphicsX11* g = open();
    ASSERT_NE(window, nullptr);
    // Answered from outside while the box runs its own loop on this thread.
    // The user answers once the box holds the keyboard.
    std::thread user([name = platformtest::testDisplayName(), editor = reinterpret_cast<Window>(handle)] {
        Display* other = XOpenDisplay(name.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (platformtest::inputFocus(other) != editor && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platformtest::typeKey(other, XK_Escape);
        XCloseDisplay(other);
    });
    const EMsgBoxResult answer = g->ShowMessageBox("Replace it?", "Preset", kMB_YESNO);
    user.join();
    EXPECT_EQ(answer, kNO);
    EXPECT_FALSE(g->IsMessageBoxOpen());
}

TEST_F(IGraphicsX11Test, TheContentScaleSizesTheWindowInHostPixels)
{
    IGraphicsX11* g = open();
    ASSERT_NE(window, nullptr);
    window->SetContentScale(2.f);
    EXPECT_EQ(g->GetPlatformWindowScale(), 2.f);
    EXPECT_EQ(window->PixelWidth(), 800);
    EXPECT_EQ(window->PixelHeight(), 400);
    frames(1);
    EXPECT_EQ(host->pixel(790, 390), editortest::kBackground);
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    EXPECT_TRUE(host->savePng(std::string(TEST_OUTPUT_DIR) + "/x11-editor-scale2.png"));
}

} // namespace
