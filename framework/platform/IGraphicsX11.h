#pragma once

#include "EmbeddedWindow.h"
#include "IGraphics.h"
#include "PlatformInput.h"

#include <memory>

namespace iplug::platform {
class X11EmbedWindow;
}

namespace iplug::igraphics {

// The canvas in an X11 child window of the host's window (Linux hosts).
// OpenWindow takes the parent's X window id and returns ours; frames and
// input then run from the host's run loop through platform::IEmbeddedWindow.
// Menus, text fields and message boxes are the canvas's own; each takes the
// keyboard focus while it is open. UI thread only.
class IGraphicsX11 final : public IGraphics,
                           public platform::IEmbeddedWindow,
                           private platform::InputSink {
public:
    IGraphicsX11(IGEditorDelegate& dlg, int width, int height, int fps = 60, float scale = 1.f);
    ~IGraphicsX11() override;

    void* OpenWindow(void* parent) override;
    void CloseWindow() override;

    // platform::IEmbeddedWindow
    int EventFd() const override;
    int FrameIntervalMs() const override;
    void OnEventsReady() override;
    void OnFrameTimer() override;
    bool OnHostKeyDown(const platform::KeyInput& key) override;
    void SetContentScale(float scale) override;
    void SetHostSize(int width, int height) override;
    bool WakeHostUnlessEmbedded() override;
    int PixelWidth() const override;
    int PixelHeight() const override;

protected:
    void PlatformPresent(const IRECT& dirtyDesignArea) override;
    void PlatformResize(int pixelWidth, int pixelHeight) override;
    void PlatformSetCursor(ECursor cursor) override;
    bool PlatformOpenURL(const char* url) override;
    void PlatformRunModal(const std::function<bool()>& done) override;

private:
    // platform::InputSink: window pixels in, design units out.
    void onMouseDown(float x, float y, const platform::PointerState& state) override;
    void onMouseUp(float x, float y, const platform::PointerState& state) override;
    void onMouseDrag(float x, float y, float dX, float dY, const platform::PointerState& state) override;
    void onMouseMove(float x, float y, const platform::PointerState& state) override;
    void onMouseLeave() override;
    void onMouseWheel(float x, float y, const platform::PointerState& state, float d) override;
    bool onKeyDown(const platform::KeyInput& key) override;
    void onExpose(int x, int y, int width, int height) override;

    void followKeyboardUse();

    std::unique_ptr<platform::X11EmbedWindow> window;
    void* handle = nullptr;
    bool holdsKeyboardFocus = false;
};

} // namespace iplug::igraphics
