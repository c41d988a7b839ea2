#include "IPlugVST3View.h"

#include "EmbeddedWindow.h"
#include "IGraphics.h"
#include "IPlugVST3.h"
#include "ModuleEntry.h"

#include <cmath>
#include <cstring>

namespace iplug {

using namespace Steinberg;

namespace {

// The SDK's virtual key codes and key modifiers (keycodes.h, which the
// Debian copy of the SDK does not carry).
enum VstKey : int16 {
    kVstKeyBack = 1,
    kVstKeyTab = 2,
    kVstKeyReturn = 4,
    kVstKeyEscape = 6,
    kVstKeySpace = 7,
    kVstKeyEnd = 9,
    kVstKeyHome = 10,
    kVstKeyLeft = 11,
    kVstKeyUp = 12,
    kVstKeyRight = 13,
    kVstKeyDown = 14,
    kVstKeyPageUp = 15,
    kVstKeyPageDown = 16,
    kVstKeyEnter = 19,
    kVstKeyInsert = 21,
    kVstKeyDelete = 22,
};
constexpr int16 kVstShift = 1 << 0;
constexpr int16 kVstAlternate = 1 << 1;
constexpr int16 kVstCommand = 1 << 2; // Ctrl outside macOS
constexpr int16 kVstControl = 1 << 3;

platform::NamedKey namedKey(int16 keyCode)
{
    using platform::NamedKey;
    switch (keyCode) {
    case kVstKeyBack: return NamedKey::Backspace;
    case kVstKeyTab: return NamedKey::Tab;
    case kVstKeyReturn: return NamedKey::Return;
    case kVstKeyEnter: return NamedKey::Enter;
    case kVstKeyEscape: return NamedKey::Escape;
    case kVstKeySpace: return NamedKey::Space;
    case kVstKeyEnd: return NamedKey::End;
    case kVstKeyHome: return NamedKey::Home;
    case kVstKeyLeft: return NamedKey::Left;
    case kVstKeyUp: return NamedKey::Up;
    case kVstKeyRight: return NamedKey::Right;
    case kVstKeyDown: return NamedKey::Down;
    case kVstKeyPageUp: return NamedKey::PageUp;
    case kVstKeyPageDown: return NamedKey::PageDown;
    case kVstKeyInsert: return NamedKey::Insert;
    case kVstKeyDelete: return NamedKey::Delete;
    default: return platform::NamedKey::NoKey;
    }
}

// One UTF-16 unit as UTF-8; surrogate halves and control characters give no text.
void appendUtf8(char16 unit, char (&out)[8])
{
    const auto c = static_cast<uint32>(unit);
    if (c < 0x20 || c == 0x7f || (c >= 0xd800 && c <= 0xdfff))
        return;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[0] = static_cast<char>(0xc0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out[0] = static_cast<char>(0xe0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The embed watch ticks every 50 ms and looks at the window on ticks 1, 2, 4
// ... 64: from 50 ms to 3.2 s after attached, while a busy host may still be loading.
constexpr int kEmbedWatchIntervalMs = 50;
constexpr int kEmbedWatchLastTick = 64;

platform::KeyInput keyFromHost(char16 key, int16 keyCode, int16 modifiers)
{
    platform::KeyInput input;
    input.key = namedKey(keyCode);
    input.shift = (modifiers & kVstShift) != 0;
    input.alt = (modifiers & kVstAlternate) != 0;
    input.ctrl = (modifiers & (kVstCommand | kVstControl)) != 0;
    if (input.key == platform::NamedKey::Space)
        input.utf8[0] = ' ';
    else if (input.key == platform::NamedKey::NoKey)
        appendUtf8(key, input.utf8);
    return input;
}

} // namespace

IPlugVST3View::IPlugVST3View(IPlugVST3& plug_)
    : plug(plug_)
    , frameTimer([this] {
        if (window)
            window->OnFrameTimer();
    })
    , windowEvents([this] {
        if (window)
            window->OnEventsReady();
    })
    , embedWatch([this] { watchEmbedding(); })
{
    plug.addRef();
}

IPlugVST3View::~IPlugVST3View()
{
    if (window)
        removed();
    plug.ViewDestroyed(this);
    plug.release();
}

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
    try {
        return attachWindow(parent, type);
    } catch (...) {
        removed(); // whatever opened is closed again
        return kResultFalse;
    }
}

tresult IPlugVST3View::attachWindow(void* parent, FIDString type)
{
    if (!parent || isPlatformTypeSupported(type) != kResultTrue)
        return kInvalidArgument;
    if (window)
        return kResultFalse;

    // Handlers that earlier editors unregistered are surely no longer called.
    vst3::RunLoopTimer::ReleaseRetiredHandlers();
    vst3::RunLoopEventHandler::ReleaseRetiredHandlers();

    // Fonts and images come from the bundle this code was loaded from.
    const std::string bundle = vst3::GetBundlePath();
    if (!bundle.empty())
        igraphics::IGraphics::SetBundleResourcePath(bundle + "/Contents/Resources");

    IPtr<Linux::IRunLoop> runLoop = vst3::QueryRunLoop(frame);
    plug.AttachViewRunLoop(runLoop);
    try {
        window = platform::FindEmbeddedWindow(plug.OpenWindow(parent));
    } catch (...) {
        window = nullptr;
    }
    if (!window) {
        if (plug.HasWindow())
            plug.CloseWindow();
        plug.DetachViewRunLoop();
        return kResultFalse;
    }
    if (contentScale != 1.f)
        window->SetContentScale(contentScale);
    // The host sized its frame from getSize: the window takes exactly that size,
    // should the canvas at its scale have come out a pixel apart.
    if (plug.GetEditorWidth() > 0 && plug.GetEditorHeight() > 0)
        window->SetHostSize(plug.GetEditorWidth(), plug.GetEditorHeight());
    hostKnownSize = windowSize();
    awaitingHostSize = false;
    // Without a run loop the window shows its first frame and stays still.
    if (runLoop) {
        frameTimer.Start(runLoop, window->FrameIntervalMs());
        windowEvents.Start(runLoop, window->EventFd());
        embedWatchTicks = 0;
        embedWatch.Start(runLoop, kEmbedWatchIntervalMs);
    }
    return kResultTrue;
}

void IPlugVST3View::watchEmbedding()
{
    ++embedWatchTicks;
    if ((embedWatchTicks & (embedWatchTicks - 1)) != 0)
        return; // not a power of two
    // Stops for good once the host has the window, or after the last wake.
    if (!window || window->WakeHostUnlessEmbedded() || embedWatchTicks >= kEmbedWatchLastTick)
        embedWatch.Stop();
}

tresult PLUGIN_API IPlugVST3View::removed()
{
    frameTimer.Stop();
    windowEvents.Stop();
    embedWatch.Stop();
    awaitingHostSize = false;
    window = nullptr;
    tresult result = kResultOk;
    try {
        if (plug.HasWindow())
            plug.CloseWindow();
    } catch (...) {
        result = kInternalError;
    }
    plug.DetachViewRunLoop();
    return result;
}

tresult PLUGIN_API IPlugVST3View::onWheel(float)
{
    return kResultFalse; // the window receives the wheel itself
}

tresult PLUGIN_API IPlugVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    if (!window)
        return kResultFalse;
    try {
        return window->OnHostKeyDown(keyFromHost(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API IPlugVST3View::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    if (window) {
        // Inside our own resizeView the host is told the size it knows until it
        // sets the new one with onSize: a host that compares getSize with the
        // request first then still resizes.
        if (!awaitingHostSize)
            hostKnownSize = windowSize();
        *size = hostKnownSize;
        return kResultOk;
    }
    int width = plug.GetEditorWidth();
    int height = plug.GetEditorHeight();
    if (width <= 0 || height <= 0) {
        width = plug.GetConfig().plugWidth;
        height = plug.GetConfig().plugHeight;
    }
    *size = ViewRect(0, 0, width, height);
    return kResultOk;
}

ViewRect IPlugVST3View::windowSize() const
{
    return ViewRect(0, 0, window->PixelWidth(), window->PixelHeight());
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    awaitingHostSize = false; // a resize we asked for has arrived
    try {
        if (window && plug.GetConfig().plugHostResize) {
            plug.OnParentWindowResize(newSize->getWidth(), newSize->getHeight());
            // The host's frame has this size now: the window fills it exactly, the
            // editor drawn at its scale inside, so getSize reports what the host set.
            window->SetHostSize(newSize->getWidth(), newSize->getHeight());
        }
    } catch (...) {
        return kInternalError;
    }
    if (window)
        hostKnownSize = windowSize();
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::onFocus(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::setFrame(IPlugFrame* newFrame)
{
    frame = newFrame;
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::canResize()
{
    return plug.GetConfig().plugHostResize ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::checkSizeConstraint(ViewRect* rect)
{
    if (!rect)
        return kInvalidArgument;
    int width = rect->getWidth();
    int height = rect->getHeight();
    // The plug-in fits the proposal in place; the host gets the fitted size back either way.
    plug.ConstrainEditorResize(width, height);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::setContentScaleFactor(ScaleFactor factor)
{
    try {
        return applyContentScale(factor);
    } catch (...) {
        return kInternalError;
    }
}

tresult IPlugVST3View::applyContentScale(ScaleFactor factor)
{
    if (!(factor > 0.f) || !std::isfinite(factor))
        return kInvalidArgument;
    contentScale = factor;
    if (!window) {
        // getSize and the window that opens next both use the new scale.
        plug.OnPlatformScaleWithoutWindow(factor);
        return kResultTrue;
    }
    window->SetContentScale(factor);
    // The window changed its size in host pixels: the host's frame follows.
    const int width = window->PixelWidth();
    const int height = window->PixelHeight();
    if (width != plug.GetEditorWidth() || height != plug.GetEditorHeight()) {
        plug.SetEditorSize(width, height);
        RequestResize(width, height);
    }
    return kResultTrue;
}

bool IPlugVST3View::RequestResize(int width, int height)
{
    if (!frame || !window)
        return false;
    // The host is asked only for a size that the plug-in's own size check keeps
    // as it is. Hosts that fit every request through checkSizeConstraint then
    // set exactly the size asked for, and the host's window, ours and getSize
    // stay one size; the host's onSize rescales the editor to it.
    if (!plug.ConstrainEditorResize(width, height)) {
        window->SetHostSize(width, height);
        plug.SetEditorSize(width, height);
    }
    // The window has its new size already, for hosts that never call onSize;
    // the host still learns of it only through the call (see getSize).
    ViewRect rect(0, 0, width, height);
    awaitingHostSize = true;
    const bool agreed = frame->resizeView(this, &rect) == kResultTrue;
    awaitingHostSize = false;
    if (agreed && window)
        hostKnownSize = windowSize();
    return agreed;
}

tresult PLUGIN_API IPlugVST3View::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
        addRef();
        *obj = static_cast<IPlugView*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        addRef();
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API IPlugVST3View::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API IPlugVST3View::release()
{
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

} // namespace iplug
