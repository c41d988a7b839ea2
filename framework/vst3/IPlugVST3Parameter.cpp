/*
 * Adapts the framework's IParam to the VST 3 SDK's Parameter. The constructor copies name, label,
 * step count, default and flags into the ParameterInfo that hosts read, and the text and value
 * conversions are handed back to the IParam. A separate two-entry list parameter serves as the
 * host bypass switch.
 */
#include "IPlugVST3Parameter.h"

#include "Vst3Strings.h"

namespace iplug {

namespace Vst = Steinberg::Vst;

IPlugVST3Parameter::IPlugVST3Parameter(const IParam& param, Vst::ParamID id) : param(param)
{
    info.id = id;
    vst3::CopyToTChar(info.title, 128, param.GetName());
    vst3::CopyToTChar(info.shortTitle, 128, param.GetName());
    vst3::CopyToTChar(info.units, 128, param.GetLabel());
    info.stepCount = param.GetStepCount();
    // GetDefault(true) gives the default already normalized, and it also becomes the starting
    // valueNormalized below.
    info.defaultNormalizedValue = param.GetDefault(true);
    info.unitId = Vst::kRootUnitId;
    info.flags = 0;
    if (param.GetCanAutomate())
        info.flags |= Vst::ParameterInfo::kCanAutomate;
    // Enum parameters are marked as lists so hosts offer their step values as choices.
    if (param.Type() == IParam::kTypeEnum)
        info.flags |= Vst::ParameterInfo::kIsList;
    valueNormalized = info.defaultNormalizedValue;
    precision = param.GetDisplayPrecision();
}

void IPlugVST3Parameter::toString(Vst::ParamValue valueNormalized, Vst::String128 string) const
{
    WDL_String display;
    param.GetDisplay(valueNormalized, true, display);
    vst3::CopyToTChar(string, 128, display.Get());
}

bool IPlugVST3Parameter::fromString(const Vst::TChar* string, Vst::ParamValue& valueNormalized) const
{
    if (!string)
        return false;
    std::string text = vst3::Utf16ToUtf8(string, 128);
    // Any non-null text returns true; the parsed plain value is normalized through the IParam.
    valueNormalized = param.ToNormalized(param.StringToValue(text.c_str()));
    return true;
}

Vst::ParamValue IPlugVST3Parameter::toPlain(Vst::ParamValue valueNormalized) const
{
    return param.FromNormalized(valueNormalized);
}

Vst::ParamValue IPlugVST3Parameter::toNormalized(Vst::ParamValue plainValue) const
{
    return param.ToNormalized(plainValue);
}

// A two-entry string list has one step, so normalized 0 shows "off" and 1 shows "on"; kIsBypass
// marks it as the parameter hosts use for their own bypass.
IPlugVST3BypassParameter::IPlugVST3BypassParameter(Vst::ParamID id)
    : StringListParameter(u"Bypass", id, nullptr,
          Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList | Vst::ParameterInfo::kIsBypass,
          Vst::kRootUnitId)
{
    appendString(u"off");
    appendString(u"on");
}

} // namespace iplug
