#pragma once

#include "RunLoopEventHandler.h"
#include "RunLoopTimer.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <atomic>

namespace iplug {

class IPlugVST3;
namespace platform {
class IEmbeddedWindow;
}

// The editor as a VST 3 host sees it on Linux ("X11EmbedWindowID"): attached
// opens the plug-in's editor window inside the host's parent window and runs
// its frames and input from the host's run loop, taken from the plug frame;
// removed closes it. Size negotiation goes through the plug-in's resize hooks,
// and the host's content scale becomes the platform window scale. All calls
// arrive on the host's UI thread. The view keeps the plug-in alive.
class IPlugVST3View : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport {
public:
    explicit IPlugVST3View(IPlugVST3& plug);
    virtual ~IPlugVST3View();
    IPlugVST3View(const IPlugVST3View&) = delete;
    IPlugVST3View& operator=(const IPlugVST3View&) = delete;

    // UI thread: the editor asks the host to give the view a new size (host
    // pixels), fitted first by the plug-in's size check; true when the host
    // agreed. The host calls onSize in the call, later or never; until it does
    // within the call, getSize answers the size the host last knew.
    bool RequestResize(int width, int height);
    bool IsAttached() const { return window != nullptr; }

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    // The bodies of attached and setContentScaleFactor, which keep every
    // exception from reaching the host.
    Steinberg::tresult attachWindow(void* parent, Steinberg::FIDString type);
    Steinberg::tresult applyContentScale(ScaleFactor factor);
    // The open window's size in host pixels.
    Steinberg::ViewRect windowSize() const;
    // The embed watch's tick: see embedWatch.
    void watchEmbedding();

    IPlugVST3& plug;
    Steinberg::IPtr<Steinberg::IPlugFrame> frame;
    platform::IEmbeddedWindow* window = nullptr; // the open editor window, owned by the plug-in's graphics
    vst3::RunLoopTimer frameTimer;
    vst3::RunLoopEventHandler windowEvents;
    // Some hosts (those on JUCE) read their X connection only when new data
    // arrives on it: a window made while they were busy is never taken in. For
    // a few seconds after attached, the window is checked and such a host woken.
    vst3::RunLoopTimer embedWatch;
    int embedWatchTicks = 0;
    // The size the host last set or was told, and whether the host is inside
    // our resizeView without having called onSize yet.
    Steinberg::ViewRect hostKnownSize;
    bool awaitingHostSize = false;
    float contentScale = 1.f;
    std::atomic<Steinberg::uint32> refCount{1};
};

} // namespace iplug
