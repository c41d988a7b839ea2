#pragma once

#include "IParam.h"
#include "IPlugConstants.h"

#include <atomic>
#include <memory>
#include <vector>

namespace iplug {

// The plug-in as its editor sees it: parameters, the host edit gesture, the
// editor's lifecycle hooks and the editor size the framework keeps while no
// window exists. The graphics layer derives from this (igraphics::IGEditorDelegate)
// to own the window and its controls; the VST 3 layer implements the host calls.
class IEditorDelegate {
public:
    explicit IEditorDelegate(int nParams)
    {
        params.reserve(static_cast<size_t>(nParams));
        for (int i = 0; i < nParams; ++i)
            params.push_back(std::make_unique<IParam>());
    }
    virtual ~IEditorDelegate() = default;
    IEditorDelegate(const IEditorDelegate&) = delete;
    IEditorDelegate& operator=(const IEditorDelegate&) = delete;

    // Any thread.
    IParam* GetParam(int paramIdx) { return validIndex(paramIdx) ? params[static_cast<size_t>(paramIdx)].get() : nullptr; }
    const IParam* GetParam(int paramIdx) const { return validIndex(paramIdx) ? params[static_cast<size_t>(paramIdx)].get() : nullptr; }
    int NParams() const { return static_cast<int>(params.size()); }

    // UI thread: an edit made in the editor. Begin/End wrap a gesture and are
    // counted per parameter, so nested pairs reach the host once. Send stores
    // the value, tells the host, then calls OnParamChange(idx, kUI, -1).
    virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
    virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
    virtual void EndInformHostOfParamChange(int paramIdx) = 0;

    // UI thread: refreshes the controls bound to a parameter; changes no value.
    virtual void SendParameterValueFromDelegate(int /*paramIdx*/, double /*value*/, bool /*normalized*/) {}

    // Any thread: called after a parameter's value was stored.
    virtual void OnParamChange(int /*paramIdx*/, EParamSource /*source*/, int /*sampleOffset*/) {}
    // Calls OnParamChange(i, source, -1) for every parameter.
    void OnParamReset(EParamSource source)
    {
        for (int i = 0; i < NParams(); ++i)
            OnParamChange(i, source, -1);
    }

    // UI thread: editor lifecycle hooks.
    virtual void OnUIOpen() {}
    virtual void OnUIClose() {}
    // UI thread: the host set the view's size (host pixels).
    virtual void OnParentWindowResize(int /*width*/, int /*height*/) {}
    // UI thread: fit a size the host proposes in place; true when it needed no change.
    virtual bool ConstrainEditorResize(int& /*width*/, int& /*height*/) const { return true; }

    // UI thread: the window. The graphics layer opens it as a child of the
    // platform parent (an X11 window id) and returns its platform handle.
    virtual void* OpenWindow(void* /*parent*/) { return nullptr; }
    virtual void CloseWindow() {}
    virtual bool HasWindow() const { return false; }

    // UI thread: the editor asks the host to resize its view (host pixels).
    // The VST 3 layer forwards this to the plug frame; true when the host agreed.
    virtual bool EditorResizeFromUI(int width, int height)
    {
        SetEditorSize(width, height);
        return false;
    }

    // The stored editor size in host pixels; kept while no window exists. Any
    // thread: the host's state calls read and write it beside the UI thread.
    int GetEditorWidth() const { return editorWidth.load(std::memory_order_relaxed); }
    int GetEditorHeight() const { return editorHeight.load(std::memory_order_relaxed); }
    void SetEditorSize(int width, int height)
    {
        editorWidth.store(width, std::memory_order_relaxed);
        editorHeight.store(height, std::memory_order_relaxed);
    }

    // UI thread: the host announced its content scale while no window exists;
    // the window that opens next will use it.
    virtual void OnPlatformScaleWithoutWindow(float /*scale*/) {}

private:
    bool validIndex(int idx) const { return idx >= 0 && idx < static_cast<int>(params.size()); }

    std::vector<std::unique_ptr<IParam>> params;
    std::atomic<int> editorWidth{0};
    std::atomic<int> editorHeight{0};
};

} // namespace iplug
