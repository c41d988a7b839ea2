/*
 * Implements the stock controls. Panels, text and SVG images draw themselves and let the mouse
 * pass through. A caption shows a parameter's display text and, for a list parameter, offers its
 * values in a popup menu. A vector knob turns its normalised value into an angle and changes it by
 * relative drag or by the wheel. Every edit goes through SetValue and then SetDirty(true), the
 * base route to the parameter, its peers and the action. The caption's menu choice and the knob's
 * wheel wrap that edit in their own Begin/EndGesture pair, while the knob's drag relies on the
 * press gesture that the graphics object arms.
 */
#include "IControls.h"

#include "IGEditorDelegate.h"
#include "IGraphics.h"
#include "IParam.h"

#include <cmath>

namespace iplug::igraphics {

IPanelControl::IPanelControl(const IRECT& bounds, const IColor& colour, bool drawFrame)
    : IControl(bounds), colour(colour), drawFrame(drawFrame)
{
    // A panel takes no mouse, so hitTest passes it by and finds the controls beneath.
    mIgnoreMouse = true;
}

void IPanelControl::Draw(IGraphics& g)
{
    g.FillRect(colour, mRECT, &mBlend);
    if (drawFrame)
        g.DrawRect(COLOR_BLACK, mRECT.GetPadded(-0.5f), &mBlend);
}

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColour, bool)
    : IControl(bounds), str(str ? str : ""), bgColour(bgColour)
{
    mText = text;
    mIgnoreMouse = true;
}

void ITextControl::Draw(IGraphics& g)
{
    // A fully transparent background is skipped rather than painted.
    if (bgColour.A > 0)
        g.FillRect(bgColour, mRECT, &mBlend);
    g.DrawText(mText, str.c_str(), mRECT, &mBlend);
}

void ITextControl::SetStr(const char* s)
{
    // Null clears the text; an unchanged string causes no redraw.
    std::string next = s ? s : "";
    if (next != str) {
        str = std::move(next);
        SetDirty(false);
    }
}

ICaptionControl::ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IColor& bgColour, bool showParamLabel)
    : ITextControl(bounds, "", text, bgColour), showParamLabel(showParamLabel)
{
    // The ITextControl constructor takes no parameter index, so it is set here, and the mouse is
    // turned back on for the list menu.
    mParamIdx = paramIdx;
    mIgnoreMouse = false;
}

std::string ICaptionControl::CaptionText() const
{
    const IParam* param = GetParam();
    if (!param)
        return {};
    WDL_String display;
    param->GetDisplay(GetValue(), true, display, true);
    std::string out = display.Get();
    // A display text such as "Off" stands alone, and a parameter without a unit gets no trailing blank.
    const bool shownAsText = param->GetDisplayText(param->FromNormalized(GetValue())) != nullptr;
    const char* label = param->GetLabel();
    // Without showParamLabel, or with a null or empty label, the display string is returned
    // unchanged.
    if (showParamLabel && !shownAsText && label && *label) {
        out += ' ';
        out += label;
    }
    return out;
}

void ICaptionControl::Draw(IGraphics& g)
{
    // The text is rebuilt at each draw, so the caption follows value changes without SetStr; a
    // redraw still needs the control to be dirty.
    str = CaptionText();
    ITextControl::Draw(g);
}

void ICaptionControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    const IParam* param = GetParam();
    // Only a left press on an attached list parameter opens the menu; any other press does nothing
    // here.
    if (!mod.L || !param || param->Type() != IParam::kTypeEnum || !GetUI())
        return;
    // The member menu is reused, so the previous press's items are cleared first.
    listMenu.Clear();
    // Counts the values from min to max by step, rounded: min 0, max 3, step 1 gives 3 + 1 = 4
    // items. The 1e-9 floor keeps a zero step from dividing by zero.
    const int count = static_cast<int>(std::lround((param->GetMax() - param->GetMin()) / std::max(param->GetStep(), 1e-9))) + 1;
    const double current = param->FromNormalized(GetValue());
    for (int i = 0; i < count; ++i) {
        const double v = param->GetMin() + i * param->GetStep();
        WDL_String text;
        param->GetDisplay(v, false, text, true);
        // The item whose value lies within 1e-9 of the current value is the one checked.
        listMenu.AddItem(text.Get(), -1, std::fabs(v - current) < 1e-9 ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
    }
    // The chosen item comes back later through OnPopupMenuSelection.
    GetUI()->CreatePopupMenu(*this, listMenu, mRECT, 0);
}

void ICaptionControl::OnPopupMenuSelection(IPopupMenu* menu, int)
{
    const IParam* param = GetParam();
    // A negative chosen index means no choice was made, and nothing changes.
    if (!menu || !param || menu->GetChosenItemIdx() < 0)
        return;
    // The index maps back by the same min + i × step used to build the menu, so item 2 of min 0,
    // step 1 is 2.
    const double v = param->GetMin() + menu->GetChosenItemIdx() * param->GetStep();
    // The menu choice reaches the host as one edit of its own.
    BeginGesture();
    SetValue(param->ToNormalized(v));
    SetDirty(true);
    EndGesture();
}

ISVGControl::ISVGControl(const IRECT& bounds, const ISVG& svg, bool) : IControl(bounds), svg(svg)
{
    // Purely decorative, so the mouse passes through to the controls below.
    mIgnoreMouse = true;
}

void ISVGControl::Draw(IGraphics& g)
{
    g.DrawSVG(svg, mRECT, &mBlend);
}

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style, bool, bool, float a1,
    float a2, float aAnchor, EDirection direction, double gearing, float trackSize)
    : IControl(bounds, paramIdx), mLabel(label ? label : ""), mStyle(style), mAngle1(a1), mAngle2(a2), mAnchorAngle(aAnchor),
      mDirection(direction), mGearing(gearing > 0.0 ? gearing : 1.0), mTrackSize(trackSize)
{
}

IRECT IVKnobControl::WidgetRect() const
{
    IRECT area = mRECT;
    // The label strip at the top and the value strip at the bottom each take text size plus 4
    // units. A 100-high rectangle with 12-unit labels keeps 100 − 16 − 16 = 68 for the widget
    // square.
    if (mStyle.showLabel && !mLabel.empty())
        area.T += mStyle.labelText.mSize + 4.f;
    if (mStyle.showValue)
        area.B -= mStyle.valueText.mSize + 4.f;
    return area.GetCentredSquare(mStyle.widgetFrac);
}

void IVKnobControl::Draw(IGraphics& g)
{
    const auto& colours = mStyle.colorSpec;
    if (colours.GetColor(kBG).A > 0)
        g.FillRect(colours.GetColor(kBG), mRECT, &mBlend);
    const IRECT widget = WidgetRect();
    const float cx = widget.MW(), cy = widget.MH();
    // The track's stroke is centred on this radius, so half its width is taken off to keep it
    // inside the widget square.
    const float radius = widget.W() / 2 - mTrackSize / 2;
    // Example: value 0.5 with angles −135..135 gives 0 degrees, straight up.
    const float angle = ValueAngle();
    DrawIndicatorTrack(g, angle, cx, cy, radius);

    // The face sits inside the track with a small gap.
    const float faceR = std::max(1.f, radius - mTrackSize / 2 - std::max(2.f, 0.12f * radius));
    // The face keeps a gap of the larger of 2 units and 12% of the radius: radius 40 and track 2
    // give 40 − 1 − 4.8 = 34.2. The shadow is the same circle moved by shadowOffset on both axes.
    if (mStyle.drawShadows)
        g.FillCircle(colours.GetColor(kSH), cx + mStyle.shadowOffset, cy + mStyle.shadowOffset, faceR, &mBlend);
    g.FillCircle(colours.GetColor(mPressed ? kPR : kFG), cx, cy, faceR, &mBlend);
    // The hover highlight is laid over the face only while it is not pressed, so the pressed
    // colour shows alone.
    if (mMouseIsOver && !mPressed)
        g.FillCircle(colours.GetColor(kHL), cx, cy, faceR, &mBlend);
    if (mStyle.drawFrame)
        g.DrawCircle(colours.GetColor(kFR), cx, cy, faceR, &mBlend, mStyle.frameThickness);
    DrawPointer(g, angle, cx, cy, faceR);

    if (mStyle.showLabel && !mLabel.empty())
        g.DrawText(mStyle.labelText, mLabel.c_str(), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + mStyle.labelText.mSize + 4.f), &mBlend);
    if (mStyle.showValue) {
        if (const IParam* param = GetParam()) {
            WDL_String display;
            param->GetDisplay(GetValue(), true, display, true);
            g.DrawText(mStyle.valueText, display.Get(), IRECT(mRECT.L, mRECT.B - mStyle.valueText.mSize - 4.f, mRECT.R, mRECT.B), &mBlend);
        }
    }
}

void IVKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius)
{
    // A track size of 0 draws no arc. The arc runs between the anchor and the value angle, and
    // DrawArc swaps the ends when the value lies before the anchor.
    if (mTrackSize > 0.f)
        g.DrawArc(mStyle.colorSpec.GetColor(kX1), cx, cy, radius, mAnchorAngle, angle, &mBlend, mTrackSize);
}

void IVKnobControl::DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius)
{
    // The pointer runs from 42% to 86% of the face radius, leaving the centre and rim clear.
    g.DrawRadialLine(mStyle.colorSpec.GetColor(kFR), cx, cy, angle, 0.42f * radius, 0.86f * radius, &mBlend, 2.f);
}

double IVKnobControl::snapped(double normalized) const
{
    normalized = std::clamp(normalized, 0.0, 1.0);
    const IParam* param = GetParam();
    // A stepped parameter is snapped by converting to the parameter's value and back; a continuous
    // one keeps the clamped value.
    if (param && param->GetStepped())
        return param->ToNormalized(param->FromNormalized(normalized));
    return normalized;
}

void IVKnobControl::OnMouseDown(float, float, const IMouseMod&)
{
    // The drag adds up in mDragValue, not in the stored value, so small moves that snap back to
    // the same step still add up until they cross into the next one.
    mDragValue = GetValue();
    mPressed = true;
    SetDirty(false);
}

void IVKnobControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseDblClick(x, y, mod);
    // After the reset the drag base is the default, so a drag in the same press starts from there.
    mDragValue = GetValue();
    mPressed = true;
    SetDirty(false);
}

void IVKnobControl::OnMouseUp(float, float, const IMouseMod&)
{
    mPressed = false;
    SetDirty(false);
}

void IVKnobControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
    const double fine = (mod.S || mod.C) ? kFineFactor : 1.0;
    // Upward drags count as positive, since screen y grows downward.
    const double travel = mDirection == EDirection::Vertical ? -static_cast<double>(dY) : static_cast<double>(dX);
    // At gearing 4 the full 0..1 range takes 50 × 4 = 200 units of drag; with Shift or Ctrl it
    // takes 2000.
    mDragValue = std::clamp(mDragValue + travel / (kDragUnitsPerGearing * mGearing * fine), 0.0, 1.0);
    const double next = snapped(mDragValue);
    // Only a real change is sent, so moves inside one step send nothing and do not open the armed
    // gesture.
    if (next != GetValue()) {
        SetValue(next);
        SetDirty(true);
    }
}

void IVKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, float delta)
{
    const IParam* param = GetParam();
    double next;
    if (param && param->GetStepped()) {
        // One step of the parameter per notch.
        next = param->ToNormalized(param->FromNormalized(GetValue()) + delta * param->GetStep());
    } else {
        // A continuous value moves 0.01 per notch, or 0.001 when fine: value 0.5 with delta 3
        // becomes 0.53.
        const double step = (mod.S || mod.C) ? kWheelStep / kFineFactor : kWheelStep;
        next = std::clamp(GetValue() + delta * step, 0.0, 1.0);
    }
    // No change means no gesture, so the host never sees an empty begin and end.
    if (next == GetValue())
        return;
    // The wheel comes with no press, so the knob opens its own gesture around the edit.
    BeginGesture();
    SetValue(next);
    SetDirty(true);
    EndGesture();
}

} // namespace iplug::igraphics
