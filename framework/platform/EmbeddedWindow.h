#pragma once

#include "PlatformInput.h"

namespace iplug::platform {

// An editor window embedded in a host's window, as a plug-in format's view
// drives it: the host's run loop watches its descriptor and calls its frame
// timer; keys the host hands to the view are passed on. UI thread only.
class IEmbeddedWindow {
public:
    virtual ~IEmbeddedWindow() = default;

    // The descriptor to watch for input (-1: none) and the frame interval.
    virtual int EventFd() const = 0;
    virtual int FrameIntervalMs() const = 0;
    // The descriptor is readable.
    virtual void OnEventsReady() = 0;
    // Every frame: handles pending input (a host may never call
    // OnEventsReady), then draws what changed.
    virtual void OnFrameTimer() = 0;
    // A key the host passed to the view; true only when it was used.
    virtual bool OnHostKeyDown(const KeyInput& key) = 0;
    // The host's content scale (pixels per window unit).
    virtual void SetContentScale(float scale) = 0;
    // The size the host gave the view (host pixels): the window takes it exactly.
    virtual void SetHostSize(int width, int height) = 0;
    // Some hosts read their X connection only when new data arrives on it, and
    // miss a window made while they were busy. True when the host has taken
    // the window in; otherwise false, after sending the host one harmless event.
    virtual bool WakeHostUnlessEmbedded() = 0;
    // The window's size in host pixels.
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
};

// The open windows by the handle their OpenWindow returned, so that a view
// that only saw the handle finds the window behind it (null when none).
void RegisterEmbeddedWindow(void* handle, IEmbeddedWindow* window);
void UnregisterEmbeddedWindow(void* handle);
IEmbeddedWindow* FindEmbeddedWindow(void* handle);

} // namespace iplug::platform
