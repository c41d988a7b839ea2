/*
 * Implements the base control's defaults: mouse hooks that do nothing, hover tracking, the dirty
 * flag that the frame loop polls, and the link from a control's normalised value to its parameter.
 * A change the control makes itself goes through SetDirty(true). That call opens the delegate's
 * armed press gesture, sends the value to the parameter, refreshes the other controls bound to it,
 * then runs the action function. A value pushed from the plug-in goes through SetValueFromDelegate
 * and only redraws. Every route to the delegate passes through mGraphics, so the parameter side
 * does nothing until SetAttached has set it.
 */
#include "IControl.h"

#include "IGEditorDelegate.h"
#include "IGraphics.h"
#include "IParam.h"

namespace iplug::igraphics {

// The draw and hit rectangles start equal; SetTargetRECT can later change the area that takes the
// mouse without moving where the control draws.
IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds), mTargetRECT(bounds), mParamIdx(paramIdx), mActionFunc(std::move(actionFunc))
{
}

IControl::~IControl() = default;

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}
void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}
void IControl::OnTextEntryCompletion(const char*, int) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod& mod)
{
    // The reset joins the press's own gesture, so a drag after it continues in the same one.
    if (!mod.L || GetParamIdx() < 0)
        return;
    // Trace when the press armed this parameter: Begin takes the depth from 0 to 1 and the host
    // begins, SetDirty opens the armed gesture (depth 2), and End drops it back to 1, so the host
    // gesture ends only with the release.
    BeginGesture();
    SetValueToDefault(kNoValIdx);
    EndGesture();
}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
    // Redraws only when the state changes, because setMouseOver calls this again on every move
    // over the same control.
    if (!mMouseIsOver) {
        mMouseIsOver = true;
        SetDirty(false);
    }
}

void IControl::OnMouseOut()
{
    if (mMouseIsOver) {
        mMouseIsOver = false;
        SetDirty(false);
    }
}

void IControl::SetRECT(const IRECT& r)
{
    // ProcessFrame unions only the dirty controls' current rectangles, so the area the control
    // leaves is marked separately or it would keep the old drawing.
    if (mGraphics)
        mGraphics->SetAreaDirty(mRECT); // the place it leaves
    mRECT = r;
    SetDirty(false);
}

void IControl::SetDirty(bool triggerAction, int)
{
    // The flag alone makes the next frame redraw; the valIdx argument is not used.
    mDirty = true;
    if (!triggerAction)
        return;
    // A control that is unbound or unattached skips the parameter path but still runs its action
    // below.
    if (mParamIdx >= 0 && mGraphics) {
        if (IGEditorDelegate* dlg = mGraphics->GetDelegate()) {
            // The armed gesture opens before the value is sent, so the host sees the begin first;
            // with no armed press on this parameter, or one already open, this does nothing.
            dlg->OpenArmedGesture(mParamIdx);
            dlg->SendParameterValueFromUI(mParamIdx, mValue);
        }
        // Peers get the value through SetValueFromDelegate, which only redraws, so they neither
        // send it again nor run their actions.
        mGraphics->UpdatePeers(this, mParamIdx, mValue);
    }
    if (mActionFunc)
        mActionFunc(this);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
    // An equal value leaves the control clean, so repeated pushes of the same value cost no
    // redraw.
    if (GetValue(valIdx) != value) {
        SetValue(value, valIdx);
        SetDirty(false);
    }
}

void IControl::SetValueToDefault(int)
{
    const IParam* param = GetParam();
    // An unbound or unattached control has no parameter to take a default from and is left
    // unchanged.
    if (!param)
        return;
    SetValue(param->GetDefault(true));
    // Sent with triggerAction, so the default reaches the host and the peers as if the user had
    // moved the control.
    SetDirty(true);
}

void IControl::Hide(bool hide)
{
    if (mHide != hide) {
        mHide = hide;
        // Only the flag is set: ProcessFrame still unions this control's rectangle, and drawArea
        // skips hidden controls, so hiding clears the control's area.
        mDirty = true;
    }
}

void IControl::SetValue(double value, int)
{
    // Every stored value lies in 0..1 (1.2 becomes 1.0); the index is ignored, so a control holds
    // one value.
    mValue = std::clamp(value, 0.0, 1.0);
}

double IControl::GetValue(int) const
{
    return mValue;
}

int IControl::GetParamIdx(int) const
{
    return mParamIdx;
}

void IControl::SetParamIdx(int paramIdx, int)
{
    mParamIdx = paramIdx;
}

const IParam* IControl::GetParam(int) const
{
    IGEditorDelegate* dlg = GetDelegate();
    // Null without a graphics object or delegate; otherwise whatever the delegate returns for
    // mParamIdx, even for an unbound control.
    return dlg ? dlg->GetParam(mParamIdx) : nullptr;
}

IGEditorDelegate* IControl::GetDelegate() const
{
    return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

void IControl::SetAttached(IGraphics* graphics, int tag, const char* group)
{
    mGraphics = graphics;
    mTag = tag;
    // A null group becomes the empty string, so GetGroup always has a string to return.
    mGroup = group ? group : "";
    // Dirty so the control draws in the first frame after it is attached.
    mDirty = true;
}

void IControl::BeginGesture()
{
    // An unbound control, or one with no delegate, opens no gesture; EndGesture checks the same
    // conditions, so the pair stays balanced.
    if (IGEditorDelegate* dlg = GetDelegate(); dlg && mParamIdx >= 0)
        dlg->BeginInformHostOfParamChangeFromUI(mParamIdx);
}

void IControl::EndGesture()
{
    if (IGEditorDelegate* dlg = GetDelegate(); dlg && mParamIdx >= 0)
        dlg->EndInformHostOfParamChangeFromUI(mParamIdx);
}

} // namespace iplug::igraphics
