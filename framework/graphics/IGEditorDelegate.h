#pragma once

#include "IEditorDelegate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace iplug::igraphics {

class IGraphics;

// The plug-in's editor side: it keeps the functions that make the graphics object
// and lay out its controls, owns the graphics object while a window is open, and
// routes value refreshes to the bound controls. UI thread only.
class IGEditorDelegate : public IEditorDelegate {
public:
    explicit IGEditorDelegate(int nParams);
    ~IGEditorDelegate() override;

    std::function<IGraphics*()> mMakeGraphicsFunc;
    std::function<void(IGraphics*)> mLayoutFunc;

    // Opening: make the graphics, lay it out, open the platform window, then
    // OnUIOpen, then the first frame.
    void* OpenWindow(void* parent) override;
    // Closing: OnUIClose, then the window and every control go.
    void CloseWindow() override;
    // UI thread.
    bool HasWindow() const override { return graphics != nullptr; }
    IGraphics* GetUI() const { return graphics.get(); }

    // Any thread: whether a window is open and its draw scale, as the UI thread
    // last published them. The host's state calls read these instead of the
    // window, which only the UI thread may touch.
    struct WindowState {
        bool open = false;
        float drawScale = 1.f;
    };
    WindowState PublishedWindowState() const;
    // UI thread: the graphics layer publishes after every open, close and resize.
    void PublishWindowState();

    // Runs the stored layout function on the open graphics object.
    void LayoutUI();

    // Refreshes every control bound to the parameter; changes no value.
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

    // The editor's own gestures, counted per parameter so that nested pairs
    // (a control's own begin/end inside the framework's press gesture) reach the host once.
    void BeginInformHostOfParamChangeFromUI(int paramIdx);
    void EndInformHostOfParamChangeFromUI(int paramIdx);
    int OpenGestureCount(int paramIdx) const;
    // Ends every gesture the editor still holds open (the window or its controls are going).
    void EndAllGesturesFromUI();

    // A press on a control bound to a parameter: its host gesture opens with the
    // first value the press sends (a press that only opens a text field or a
    // menu sends none, and the host sees no empty gesture) and closes with the release.
    void ArmPressGesture(int paramIdx);
    void OpenArmedGesture(int paramIdx);
    void ReleasePressGesture();

private:
    std::unique_ptr<IGraphics> graphics;
    std::map<int, int> gestureDepth;
    int armedParam = -1;
    bool armedOpen = false;
    // The open flag in bit 32, the draw scale's bits below: one load reads both.
    std::atomic<std::uint64_t> windowState{0};
};

} // namespace iplug::igraphics
