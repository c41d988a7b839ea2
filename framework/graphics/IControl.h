#pragma once

#include "IGraphicsStructs.h"
#include "IPlugConstants.h"

#include <functional>
#include <string>

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

class IGraphics;
class IGEditorDelegate;
class IPopupMenu;
class IControl;

using IActionFunction = std::function<void(IControl*)>;

constexpr int kNoValIdx = -1;
constexpr int kNoTag = -1;

// A rectangle of the editor that draws itself and may take the mouse; it may be
// bound to a parameter, whose normalised value it keeps. All of it runs on the UI thread.
class IControl {
public:
    IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
    virtual ~IControl();
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    virtual void Draw(IGraphics& g) = 0;

    // Mouse events, coordinates in design units.
    virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
    virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
    virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    // The second press of a double click; by default a bound control returns to its default.
    virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
    // Set or clear the mouse-over state and redraw when it changes.
    virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
    virtual void OnMouseOut();
    virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

    // Completions of a menu or a text field that this control opened.
    virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
    virtual void OnTextEntryCompletion(const char* str, int valIdx);

    virtual void OnAttached() {}

    // Polled once per frame: true when the control wants to be redrawn.
    virtual bool IsDirty() { return mDirty; }
    // Marks the control for redrawing; with triggerAction a bound control also
    // sends its value to the parameter (and its peers), and the action runs.
    virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
    void ClearDirty() { mDirty = false; }

    // A value pushed from the plug-in: stored and redrawn when it changed.
    virtual void SetValueFromDelegate(double value, int valIdx = 0);
    virtual void SetValueToDefault(int valIdx = kNoValIdx);
    virtual void Hide(bool hide);

    void SetValue(double value, int valIdx = 0);
    double GetValue(int valIdx = 0) const;
    int GetParamIdx(int valIdx = 0) const;
    void SetParamIdx(int paramIdx, int valIdx = 0);
    const IParam* GetParam(int valIdx = 0) const;

    const IRECT& GetRECT() const { return mRECT; }
    void SetRECT(const IRECT& r);
    const IRECT& GetTargetRECT() const { return mTargetRECT; }
    void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
    // Moves the control: both rectangles, the mouse-over state cleared, then OnResize.
    void SetTargetAndDrawRECTs(const IRECT& r)
    {
        SetRECT(r);
        mTargetRECT = r;
        mMouseIsOver = false;
        OnResize();
    }
    // Called after SetTargetAndDrawRECTs gave the control new rectangles.
    virtual void OnResize() {}

    bool IsHidden() const { return mHide; }
    bool GetIgnoreMouse() const { return mIgnoreMouse; }
    void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
    bool GetMouseIsOver() const { return mMouseIsOver; }
    const IBlend& GetBlend() const { return mBlend; }
    void SetBlend(const IBlend& blend)
    {
        mBlend = blend;
        SetDirty(false);
    }
    const IText& GetText() const { return mText; }
    // A control that lays itself out by its text style overrides this.
    virtual void SetText(const IText& text)
    {
        mText = text;
        SetDirty(false);
    }
    int GetTag() const { return mTag; }
    const std::string& GetGroup() const { return mGroup; }
    int GetTextEntryLength() const { return mTextEntryLength; }
    void SetTextEntryLength(int length) { mTextEntryLength = length; }
    void SetActionFunction(IActionFunction f) { mActionFunc = std::move(f); }

    IGraphics* GetUI() const { return mGraphics; }
    IGEditorDelegate* GetDelegate() const;

    // Called by the graphics object when it takes the control.
    void SetAttached(IGraphics* graphics, int tag, const char* group);

protected:
    // The host edit gesture around a change the control makes itself.
    void BeginGesture();
    void EndGesture();

    IRECT mRECT;
    IRECT mTargetRECT;
    int mParamIdx = kNoParameter;
    double mValue = 0.0;
    IBlend mBlend;
    IText mText;
    bool mHide = false;
    bool mIgnoreMouse = false;
    bool mMouseIsOver = false;
    bool mDirty = true;
    int mTag = kNoTag;
    std::string mGroup;
    int mTextEntryLength = 16;
    IActionFunction mActionFunc;
    IGraphics* mGraphics = nullptr;
};

} // namespace iplug::igraphics
