// The module's factory: the one class it offers and how instances are made.
#include "IPlugVST3Factory.h"
#include "OrvantaDelay.h"
#include "UpdateCheck.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstring>

namespace {

using namespace Steinberg;

// Host's creation thread. Never lets an exception reach the host.
FUnknown* createInstance(void* /*context*/)
{
    try {
        return static_cast<Vst::IAudioProcessor*>(iplug::MakePlug(iplug::InstanceInfo{}));
    } catch (...) {
        return nullptr;
    }
}

PFactoryInfo factoryInfo()
{
    return PFactoryInfo("Velmorandi", velmorandi::updates::kWebOrigin, "", PFactoryInfo::kUnicode);
}

const std::vector<iplug::IPlugVST3Factory::ClassEntry>& classes()
{
    static const std::vector<iplug::IPlugVST3Factory::ClassEntry> entries = [] {
        const FUID cid(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(iplug::FourCharCode("Vlmd")),
            static_cast<uint32>(iplug::FourCharCode("OvDl")));
        TUID tuid;
        cid.toTUID(tuid);
        PClassInfo2 info(tuid, PClassInfo::kManyInstances, kVstAudioEffectClass, "Orvanta-delay",
            Vst::kSimpleModeSupported, "Fx|Delay", "", "1.0.0", "VST 3.8.1");
        return std::vector<iplug::IPlugVST3Factory::ClassEntry> {{info, &createInstance}};
    }();
    return entries;
}

} // namespace

// Host's loading thread. Building the class list needs memory; a failure
// gives the host no factory instead of an exception.
extern "C" __attribute__((visibility("default"))) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    try {
        return iplug::IPlugVST3Factory::GetShared(factoryInfo(), classes());
    } catch (...) {
        return nullptr;
    }
}
