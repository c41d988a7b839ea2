#pragma once

#include "IParam.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace iplug {

// One of the plug-in's parameters as the host sees it. Its value lives in the
// IParam (the controller half reads it from there); this object only describes
// the parameter and converts values and texts.
class IPlugVST3Parameter : public Steinberg::Vst::Parameter {
public:
    IPlugVST3Parameter(const IParam& param, Steinberg::Vst::ParamID id);

    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

private:
    const IParam& param;
};

// The framework's own host bypass: "Bypass", "off"/"on", automatable, list and bypass flags.
class IPlugVST3BypassParameter : public Steinberg::Vst::StringListParameter {
public:
    explicit IPlugVST3BypassParameter(Steinberg::Vst::ParamID id);
};

} // namespace iplug
