/*
 * A parameter keeps its value constrained to its range and step, and maps it to and from the
 * host's 0..1 through a Shape it owns and replaces on each InitDouble. Constrain is the common
 * gate: Set, ToNormalized, FromNormalized, StringToValue and the stored default all pass through
 * it. Display looks up an exact-value table of texts first, then an optional display function,
 * then a fixed-decimal format whose width comes from the step. StringToValue runs the other way.
 */
#include "IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace iplug {

namespace {
// Decimals needed to show a multiple of the step exactly (0.1 -> 1, 1 -> 0).
int decimalsOfStep(double step)
{
    // The negated test also sends NaN to 0. Example: 0.25 fails at 0 and 1 decimals (0.25, 2.5)
    // and passes at 2 (25).
    if (!(step > 0.0))
        return 0;
    for (int decimals = 0; decimals < 6; ++decimals) {
        double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled))
            return decimals;
    }
    return 6;
}

// The shapes pin both ends so that min and max are reached exactly.
bool atEnd(double normalized, double min, double max, double& value)
{
    if (normalized <= 0.0) {
        value = min;
        return true;
    }
    if (normalized >= 1.0) {
        value = max;
        return true;
    }
    return false;
}
} // namespace

IParam::Shape* IParam::ShapeLinear::Clone() const { return new ShapeLinear(*this); }

double IParam::ShapeLinear::NormalizedToValue(double normalized, double min, double max) const
{
    double value;
    if (atEnd(normalized, min, max, value))
        return value;
    return min + normalized * (max - min);
}

double IParam::ShapeLinear::ValueToNormalized(double value, double min, double max) const
{
    // An empty range has no position to map to, and returning 0 also avoids dividing by zero.
    if (max <= min)
        return 0.0;
    return (value - min) / (max - min);
}

IParam::Shape* IParam::ShapePowCurve::Clone() const { return new ShapePowCurve(*this); }

double IParam::ShapePowCurve::NormalizedToValue(double normalized, double min, double max) const
{
    double value;
    if (atEnd(normalized, min, max, value))
        return value;
    // With exponent 2 on 0..100, 0.5 gives 25; ValueToNormalized takes the 1/exponent root, so 25
    // maps back to 0.5.
    return min + std::pow(normalized, exponent) * (max - min);
}

double IParam::ShapePowCurve::ValueToNormalized(double value, double min, double max) const
{
    if (max <= min || value <= min)
        return 0.0;
    if (value >= max)
        return 1.0;
    return std::pow((value - min) / (max - min), 1.0 / exponent);
}

IParam::Shape* IParam::ShapeExp::Clone() const { return new ShapeExp(*this); }

double IParam::ShapeExp::NormalizedToValue(double normalized, double min, double max) const
{
    double value;
    if (atEnd(normalized, min, max, value))
        return value;
    // The path is geometric between min and max, so both must be positive: on 20..20000, 0.5 gives
    // sqrt(20 × 20000) ≈ 632.
    return std::exp(normalized * std::log(max / min) + std::log(min));
}

double IParam::ShapeExp::ValueToNormalized(double value, double min, double max) const
{
    if (max <= min || value <= min)
        return 0.0;
    if (value >= max)
        return 1.0;
    return (std::log(value) - std::log(min)) / std::log(max / min);
}

IParam::IParam() : shape(new ShapeLinear()) {}

// The parameter owns its shape through a raw pointer, deleted here and replaced in InitDouble.
IParam::~IParam() { delete shape; }

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
    const char* offText, const char* onText)
{
    // InitDouble clears the display texts, so the off and on texts are added after it; the type is
    // set and the default applied again in between.
    InitDouble(name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags, group);
    type = kTypeBool;
    SetToDefault();
    SetDisplayText(0.0, offText);
    SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group)
{
    // An nEnums of 0 or less still gives the range 0..0, and a default past the last entry is
    // clamped: 7 with 4 entries becomes 3.
    InitDouble(name, defaultValue, 0.0, std::max(0, nEnums - 1), 1.0, label, flags, group);
    type = kTypeEnum;
    SetToDefault();
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
    const char* label, int flags, const char* group, const Shape& shape, EParamUnit /*unit*/, DisplayFunc displayFunc)
{
    type = kTypeDouble;
    this->name = name ? name : "";
    this->label = label ? label : "";
    this->group = group ? group : "";
    this->minValue = minValue;
    // Min and max are set before the default is constrained, and a max below min collapses the
    // range onto min.
    this->maxValue = std::max(minValue, maxValue);
    this->step = step > 0.0 ? step : 1.0;
    this->precision = decimalsOfStep(this->step);
    this->flags = flags;
    // The shape is cloned before the old one is deleted, so passing this parameter's own shape
    // still works.
    Shape* copy = shape.Clone();
    delete this->shape;
    this->shape = copy;
    this->displayFunc = std::move(displayFunc);
    displayTexts.clear();
    this->defaultValue = Constrain(defaultValue);
    SetToDefault();
}

void IParam::SetDisplayText(double value, const char* text)
{
    // Values match exactly, so a second text for the same value replaces the first.
    for (auto& entry : displayTexts) {
        if (entry.value == value) {
            entry.text = text ? text : "";
            return;
        }
    }
    displayTexts.push_back({value, text ? text : ""});
}

void IParam::Set(double newValue) { value.store(Constrain(newValue), std::memory_order_relaxed); }

double IParam::Constrain(double v) const
{
    // A value that is not a number would poison everything downstream; it reads as the minimum.
    if (std::isnan(v))
        return minValue;
    // Rounds to multiples of step counted from zero, not from minValue, before clamping.
    if (GetStepped())
        v = std::round(v / step) * step; // std::round takes halves away from zero
    return std::clamp(v, minValue, maxValue);
}

double IParam::ToNormalized(double v) const
{
    double n = shape->ValueToNormalized(Constrain(v), minValue, maxValue);
    if (std::isnan(n))
        return 0.0;
    return std::clamp(n, 0.0, 1.0);
}

double IParam::FromNormalized(double n) const
{
    if (std::isnan(n))
        n = 0.0;
    n = std::clamp(n, 0.0, 1.0);
    return Constrain(shape->NormalizedToValue(n, minValue, maxValue));
}

int IParam::GetStepCount() const
{
    if (!GetStepped())
        return 0;
    // This counts steps, one fewer than the positions: 0..3 with step 1 gives 3.
    return static_cast<int>(std::lround((maxValue - minValue) / step));
}

void IParam::GetDisplay(double valueOrNormalized, bool normalized, WDL_String& display, bool withDisplayText) const
{
    double v = normalized ? FromNormalized(valueOrNormalized) : valueOrNormalized;
    if (withDisplayText) {
        if (const char* text = GetDisplayText(v)) {
            display.Set(text);
            return;
        }
    }
    if (displayFunc) {
        displayFunc(v, display);
        return;
    }
    int decimals = GetStepped() ? 0 : precision;
    display.SetFormatted(64, "%.*f", decimals, v);
    // A value that rounds to zero shows as "0", never "-0".
    const char* text = display.Get();
    // Example: -0.001 with two decimals formats as "-0.00"; everything after the sign is zeros and
    // dots, so it becomes "0.00".
    if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
        std::string positive(text + 1);
        display.Set(positive.c_str());
    }
}

const char* IParam::GetDisplayText(double v) const
{
    for (const auto& entry : displayTexts)
        if (entry.value == v)
            return entry.text.c_str();
    return nullptr;
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* pValue) const
{
    if (idx < 0 || idx >= NDisplayTexts())
        return nullptr;
    const auto& entry = displayTexts[static_cast<size_t>(idx)];
    if (pValue)
        *pValue = entry.value;
    return entry.text.c_str();
}

bool IParam::MapDisplayText(const char* text, double* pValue) const
{
    if (!text)
        return false;
    // The first entry whose text matches exactly, case included, wins.
    for (const auto& entry : displayTexts) {
        if (entry.text == text) {
            if (pValue)
                *pValue = entry.value;
            return true;
        }
    }
    return false;
}

double IParam::StringToValue(const char* text) const
{
    double mapped = 0.0;
    if (MapDisplayText(text, &mapped))
        return Constrain(mapped);
    // A stepped parameter takes only its display texts: any other text, or a null one, reads as
    // the constrained 0. Otherwise strtod reads the leading number and ignores the rest, giving 0
    // when there is none.
    if (GetStepped() || !text)
        return Constrain(0.0);
    return Constrain(std::strtod(text, nullptr));
}

} // namespace iplug
