#include "OrvantaDelay.h"

#include "MakePlug.h"

#include <cstring>

namespace orvantadelay::plugin {

iplug::Config makeConfig()
{
    iplug::Config config;
    config.nParams = kParamCount;
    config.nPresets = 1;
    config.channelIOStr = "1-1 1-2 2-2";
    config.pluginName = "Orvanta-delay";
    config.productName = "Orvanta-delay";
    config.mfrName = "Velmorandi";
    config.vendorVersion = 0x00010000;
    config.uniqueID = iplug::FourCharCode("OvDl");
    config.mfrID = iplug::FourCharCode("Vlmd");
    config.latency = 0;
    config.plugDoesMidiIn = false;
    config.plugDoesMidiOut = false;
    config.plugDoesMPE = false;
    config.plugDoesChunks = true;
    config.plugType = 0;
    config.plugHasUI = true;
    config.plugWidth = 1000;
    config.plugHeight = 456;
    config.plugMinWidth = 750;
    config.plugMaxWidth = 2000;
    config.plugMinHeight = 342;
    config.plugMaxHeight = 912;
    config.plugHostResize = true;
    config.bundleID = "com.velmorandi.vst3.orvanta-delay";
    config.appGroupID = "com.velmorandi.shared";
    return config;
}

} // namespace orvantadelay::plugin

OrvantaDelay::OrvantaDelay(const iplug::InstanceInfo& info) : iplug::IPlugVST3(info, orvantadelay::plugin::makeConfig())
{
    orvantadelay::plugin::defineParameters(*this);
}

void OrvantaDelay::OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset)
{
    if (paramIdx != kTap)
        return;
    const bool down = GetParam(kTap)->Value() >= 0.5;
    const bool wasDown = tapWasDown.exchange(down);
    if ((source == iplug::kHost || source == iplug::kUI) && down && !wasDown) {
        tapOffset.store(sampleOffset, std::memory_order_relaxed);
        tapRequested.store(true, std::memory_order_release);
    }
}

void OrvantaDelay::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
    // Passes audio through until the engine is wired in; a mono input feeds both sides.
    const size_t bytes = sizeof(double) * static_cast<size_t>(nFrames);
    const bool monoIn = NInChansConnected() == 1;
    std::memmove(outputs[0], inputs[0], bytes);
    std::memmove(outputs[1], inputs[monoIn ? 0 : 1], bytes);
}

iplug::IPlugVST3* iplug::MakePlug(const iplug::InstanceInfo& info)
{
    return iplug::MakePlugLocked<OrvantaDelay>(info);
}
