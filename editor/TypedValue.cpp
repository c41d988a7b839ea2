/*
 * Turns text typed into a caption into a parameter edit. parseTypedValue reads the number with a
 * hand-written scanner, and normalise fits it onto the parameter's step, range and shape.
 * sendTypedValue wraps the send in a host gesture, then pushes the value the parameter kept to
 * every control bound to it. TypedCaptionControl opens the text field on a left press and hands
 * the finished text to sendTypedValue.
 */
#include "TypedValue.h"

#include "IGEditorDelegate.h"
#include "IGraphics.h"
#include "IParam.h"

#include <cmath>

using namespace iplug::igraphics;

namespace velmorandi::controls {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The normalised value as the parameter makes it: stepped values onto the step, clamped, shaped.
double normalise(const iplug::IParam& param, double value)
{
    // Step multiples count from zero, not from the minimum: with step 0.5, the value 1.3 gives
    // round(2.6) = 3 steps, so 1.5.
    if (param.GetStepped() && param.GetStep() > 0.0)
        value = roundHalfAway(value / param.GetStep()) * param.GetStep();
    value = std::clamp(value, param.GetMin(), param.GetMax());
    return std::clamp(param.ToNormalized(value), 0.0, 1.0);
}

} // namespace

// The grammar is a sign, optional blanks, then digits with '.' or ',' as the decimal mark.
// Anything after the number is ignored, except that with kilo a following 'k' or 'K', after
// optional blanks, multiplies by 1000. Traces: ".5" gives 0.5, "1.5 k" with kilo gives 1500,
// "12abc" gives 12, and "." or "abc" give nothing. A value outside the range comes back as the
// nearer bound, never as empty.
std::optional<double> parseTypedValue(std::string_view text, double minimum, double maximum, bool kilo)
{
    size_t pos = 0;
    const size_t n = text.size();
    auto skipBlanks = [&]() {
        while (pos < n && isBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    if (pos == n)
        return std::nullopt;

    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        ++pos;
    } else if (n - pos >= 3 && static_cast<unsigned char>(text[pos]) == 0xE2 && static_cast<unsigned char>(text[pos + 1]) == 0x88
        && static_cast<unsigned char>(text[pos + 2]) == 0x92) {
        negative = true; // U+2212 MINUS SIGN
        pos += 3;
    }
    if (pos == n)
        return std::nullopt;
    skipBlanks();
    if (pos == n)
        return std::nullopt;

    double value = 0.0;
    bool digits = false;
    bool ended = false;
    while (pos < n && isDigit(text[pos])) {
        value = value * 10.0 + (text[pos] - '0');
        digits = true;
        ++pos;
    }
    if (pos == n && digits) {
        ended = true;
    } else if (pos < n && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        double weight = 0.1;
        while (pos < n && isDigit(text[pos])) {
            value += (text[pos] - '0') * weight;
            weight *= 0.1;
            digits = true;
            ++pos;
        }
        ended = pos == n;
    }
    if (!digits)
        return std::nullopt;
    if (!ended) {
        skipBlanks();
        if (kilo && pos < n && (text[pos] == 'k' || text[pos] == 'K'))
            value *= 1000.0;
    }
    if (negative)
        value = -value;
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

namespace typed_value {

bool sendTypedValue(IControl& control, int paramIdx, const char* text, bool kilo)
{
    if (!text || paramIdx < 0)
        return false;
    IGEditorDelegate* dlg = control.GetDelegate();
    const iplug::IParam* param = dlg ? dlg->GetParam(paramIdx) : nullptr;
    if (!param)
        return false;
    const auto value = parseTypedValue(text, param->GetMin(), param->GetMax(), kilo);
    if (!value)
        return false;
    dlg->BeginInformHostOfParamChangeFromUI(paramIdx);
    dlg->SendParameterValueFromUI(paramIdx, normalise(*param, *value));
    dlg->EndInformHostOfParamChangeFromUI(paramIdx);
    // Reads back what the parameter stored after the send, so every bound control shows the kept
    // value rather than the typed one.
    const double now = normalise(*param, param->Value());
    if (IGraphics* ui = control.GetUI()) {
        ui->ForControlWithParam(paramIdx, [now](IControl* c) {
            c->SetValue(now, 0);
            c->SetDirty(false);
        });
    }
    return true;
}

TypedCaptionControl::TypedCaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IColor& bgColour,
    bool showParamLabel, const IText& entryText)
    : ICaptionControl(bounds, paramIdx, text, bgColour, showParamLabel), entryText(entryText)
{
}

TypedCaptionControl::~TypedCaptionControl() = default;

void TypedCaptionControl::openEntry(const IMouseMod& mod)
{
    if (!mod.L)
        return;
    WDL_String initial;
    if (const iplug::IParam* param = GetParam())
        param->GetDisplay(param->Value(), false, initial, true);
    // The field spans the caption's width and is 2 × kEntryHalfHeight = 18 units tall, centred on
    // the caption's middle.
    const float mid = (mRECT.T + mRECT.B) / 2;
    const IRECT field(mRECT.L, mid - kEntryHalfHeight, mRECT.R, mid + kEntryHalfHeight);
    IGraphics* ui = GetUI();
    // Only one text field exists at a time: a press while another control is editing does nothing.
    if (!ui || ui->GetControlInTextEntry())
        return;
    SetTextEntryLength(kEntryLength);
    ui->CreateTextEntry(*this, entryText, field, initial.Get(), -1);
}

void TypedCaptionControl::OnMouseDown(float, float, const IMouseMod& mod)
{
    openEntry(mod);
}

void TypedCaptionControl::OnMouseDblClick(float, float, const IMouseMod& mod)
{
    openEntry(mod); // never a reset to the default
}

void TypedCaptionControl::OnTextEntryCompletion(const char* str, int)
{
    sendTypedValue(*this, GetParamIdx(), str, false);
    // Redraws even when the text was rejected, so the caption goes back to showing the parameter's
    // value.
    SetDirty(false);
}

void TypedCaptionControl::Draw(IGraphics& g)
{
    if (!mMouseIsOver) {
        ICaptionControl::Draw(g);
        return;
    }
    // While hovered, the caption borrows the entry text's colour for one draw and then restores
    // its own.
    const IColor own = mText.mFGColor;
    mText.mFGColor = entryText.mFGColor;
    ICaptionControl::Draw(g);
    mText.mFGColor = own;
}

} // namespace typed_value
} // namespace velmorandi::controls
