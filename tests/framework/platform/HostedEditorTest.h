#pragma once

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "EditorFrame.h"
#include "TestDisplay.h"
#include "Vst3Host.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platformtest {

// A host with a bundle loaded, one instance of it and a parent window on the
// test display, opening the instance's editor view as a Linux host does: the
// plug frame offers the run loop, the instance's context none. The frame goes
// before the module unloads.
class HostedEditorTest : public ::testing::Test {
protected:
    void load(const char* bundle, int hostWidth, int hostHeight)
    {
        REQUIRE_TEST_DISPLAY();
        std::string error;
        module = vst3host::Module::Load(bundle, error);
        ASSERT_NE(module, nullptr) << error;
        context = new vst3host::HostContext(false);
        plugin = vst3host::Plugin::Create(*module, context, error);
        ASSERT_NE(plugin, nullptr) << error;
        host = std::make_unique<HostWindow>(hostWidth, hostHeight);
        ASSERT_TRUE(host->managed()) << "the window manager did not frame and show the host's window";
        d = host->display();
    }
    void TearDown() override
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        if (frame)
            frame->release();
        host.reset();
        plugin.reset();
        if (context)
            context->release();
        module.reset();
    }

    // Creates the view and hands it the frame (made on first use; a host's
    // resize of the frame resizes the parent window).
    void createView(bool offerRunLoop = true)
    {
        view = plugin->Controller()->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        if (!frame) {
            frame = new vst3host::EditorFrame(offerRunLoop);
            frame->resizeStyle = hostResizeStyle;
            frame->onResize = [this](int w, int h) { XResizeWindow(d, host->window(), w, h); };
        }
        ASSERT_EQ(view->setFrame(frame), Steinberg::kResultOk);
    }
    void attach()
    {
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window()), Steinberg::kPlatformTypeX11EmbedWindowID),
            Steinberg::kResultTrue);
    }
    void close()
    {
        EXPECT_EQ(view->removed(), Steinberg::kResultOk);
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
    // The host's run loop for a while, after the server has seen every request.
    void run(int ms = 60)
    {
        XSync(d, False);
        frame->RunFor(ms);
    }
    // The host's run loop until `done` holds, or false after the deadline. Input
    // can reach the editor late: a window manager holds each click until it
    // has looked at it, and a loaded machine runs every process late.
    bool runUntil(const std::function<bool()>& done, int deadlineMs = 10000)
    {
        XSync(d, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            frame->RunFor(10);
            XSync(d, False);
        }
        return true;
    }
    // The editor's window as the X server sees it.
    std::pair<int, int> childSize() const
    {
        XWindowAttributes a {};
        XGetWindowAttributes(d, host->firstChild(), &a);
        return {a.width, a.height};
    }

    vst3host::EditorFrame::ResizeStyle hostResizeStyle = vst3host::EditorFrame::ResizeStyle::Follows;
    std::unique_ptr<vst3host::Module> module;
    vst3host::HostContext* context = nullptr;
    std::unique_ptr<vst3host::Plugin> plugin;
    std::unique_ptr<HostWindow> host;
    Display* d = nullptr;
    Steinberg::IPlugView* view = nullptr;
    vst3host::EditorFrame* frame = nullptr;
};

} // namespace platformtest
