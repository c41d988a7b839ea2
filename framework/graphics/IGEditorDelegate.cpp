/*
 * Implements the editor delegate's window lifetime and its count of host gestures. OpenWindow
 * makes the graphics object on demand through mMakeGraphicsFunc, lays it out and shows it;
 * CloseWindow tears it down. Each publishes a packed word holding the open flag and the draw
 * scale, which other threads can read. UI gestures are counted per parameter in gestureDepth, so
 * only the outermost begin and end reach the host. The armed press gesture adds one level that
 * opens with the first value a press sends and closes at release.
 */
#include "IGEditorDelegate.h"

#include "IGraphics.h"
#include "IParam.h"

#include <cstring>

namespace iplug::igraphics {

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate()
{
    // A window still open at destruction goes without calling back into the
    // plug-in, whose own part is already gone here.
    gestureDepth.clear();
    graphics.reset();
}

void* IGEditorDelegate::OpenWindow(void* parent)
{
    // An existing graphics object is reused, so only the platform window is opened again.
    if (!graphics) {
        if (!mMakeGraphicsFunc)
            return nullptr;
        graphics.reset(mMakeGraphicsFunc());
        if (!graphics)
            return nullptr;
        PublishWindowState();
        LayoutUI();
    }
    // OnUIOpen runs even if the platform window was not made, but the first frame is drawn only
    // when there is a handle.
    void* handle = graphics->OpenWindow(parent);
    OnUIOpen();
    // The first frame shows the values OnUIOpen has just pushed: a host
    // without a run loop keeps it, and a busy one shows it until its loop runs.
    if (handle)
        graphics->DrawAll();
    return handle;
}

void IGEditorDelegate::CloseWindow()
{
    if (!graphics)
        return;
    OnUIClose();
    graphics->CloseWindow();
    // Removing the controls ends every open gesture and the hover state while the delegate and
    // graphics object still exist.
    graphics->RemoveAllControls();
    graphics.reset();
    // Published after the reset, so the stored word is 0 and reads as closed.
    PublishWindowState();
}

IGEditorDelegate::WindowState IGEditorDelegate::PublishedWindowState() const
{
    const std::uint64_t bits = windowState.load(std::memory_order_acquire);
    WindowState state;
    // Any nonzero upper half means open. The low 32 bits are the float's bit pattern, copied back
    // with memcpy rather than converted. A closed window reads as scale 1.
    state.open = (bits >> 32) != 0;
    if (state.open) {
        const auto scaleBits = static_cast<std::uint32_t>(bits);
        std::memcpy(&state.drawScale, &scaleBits, sizeof scaleBits);
    }
    return state;
}

void IGEditorDelegate::PublishWindowState()
{
    std::uint64_t bits = 0;
    if (graphics) {
        const float scale = graphics->GetDrawScale();
        std::uint32_t scaleBits = 0;
        std::memcpy(&scaleBits, &scale, sizeof scaleBits);
        bits = (std::uint64_t{1} << 32) | scaleBits;
    }
    // One 64-bit store, so a reader never pairs the flag of one publish with the scale of another.
    windowState.store(bits, std::memory_order_release);
}

void IGEditorDelegate::LayoutUI()
{
    if (graphics && mLayoutFunc)
        mLayoutFunc(graphics.get());
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
    if (!graphics)
        return;
    // A plain value is normalised through its parameter; a value for an unknown parameter is
    // dropped.
    if (!normalized) {
        const IParam* param = GetParam(paramIdx);
        if (!param)
            return;
        value = param->ToNormalized(value);
    }
    // Each bound control redraws only if its stored value differs.
    graphics->ForControlWithParam(paramIdx, [value](IControl* control) { control->SetValueFromDelegate(value, 0); });
}

void IGEditorDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
    if (paramIdx < 0)
        return;
    // Only the step from 0 to 1 tells the host. The press gesture plus a nested Begin/EndGesture
    // go 1 → 2 → 1, which is one host begin.
    if (gestureDepth[paramIdx]++ == 0)
        BeginInformHostOfParamChange(paramIdx);
}

void IGEditorDelegate::EndInformHostOfParamChangeFromUI(int paramIdx)
{
    auto it = gestureDepth.find(paramIdx);
    if (it == gestureDepth.end() || it->second <= 0)
        return; // an end without its begin never reaches the host
    // The entry is erased at zero, so OpenGestureCount and EndAllGesturesFromUI see only
    // parameters that are still open.
    if (--it->second == 0) {
        gestureDepth.erase(it);
        EndInformHostOfParamChange(paramIdx);
    }
}

int IGEditorDelegate::OpenGestureCount(int paramIdx) const
{
    auto it = gestureDepth.find(paramIdx);
    return it == gestureDepth.end() ? 0 : it->second;
}

void IGEditorDelegate::ArmPressGesture(int paramIdx)
{
    // A new press first ends any gesture the previous press left open.
    ReleasePressGesture();
    armedParam = paramIdx;
}

void IGEditorDelegate::OpenArmedGesture(int paramIdx)
{
    // Opens at most once per press, and only for the armed parameter.
    if (paramIdx < 0 || paramIdx != armedParam || armedOpen)
        return;
    armedOpen = true;
    BeginInformHostOfParamChangeFromUI(paramIdx);
}

void IGEditorDelegate::ReleasePressGesture()
{
    // Copied and reset before the end is sent, so the armed state is already clear when the host
    // hears it.
    const bool open = armedOpen;
    const int param = armedParam;
    armedParam = -1;
    armedOpen = false;
    if (open)
        EndInformHostOfParamChangeFromUI(param);
}

void IGEditorDelegate::EndAllGesturesFromUI()
{
    armedParam = -1;
    armedOpen = false;
    // Moved out first, so the map is empty before the host hears the ends. Each open parameter
    // gets one end, whatever its depth.
    auto open = std::move(gestureDepth);
    gestureDepth.clear();
    for (const auto& [idx, depth] : open)
        if (depth > 0)
            EndInformHostOfParamChange(idx);
}

} // namespace iplug::igraphics
