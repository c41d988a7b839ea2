#include "OrvantaDelay.h"

#include "AppSupportPath.h"
#include "MakePlug.h"

#include <cmath>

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

    // The engine as OnReset prepares it for 48 kHz; preparedRate stays 0 so the
    // first OnReset prepares the delay lines again whatever the host's rate.
    constexpr double kRate = 48000.0;
    tapeDelay.prepare(kRate);
    tapeLeft.prepare(kRate);
    tapeRight.prepare(kRate);
    echoWidth.prepare(kRate);
    inputDetector.prepare(kRate);
    duck.prepare(kRate);
    mixCoefficient = 1.0 - std::exp(-1.0 / (0.02 * kRate));
    mixFirst = true;

    accentIndex.store(orvantadelay::plugin::kDawColourAccent);

    // The update check reloads the shared record at once; its worker's first run
    // comes 4 to 10 seconds later, on its own thread.
    WDL_String appSupport;
    iplug::AppSupportPath(appSupport, false);
    velmorandi::updates::Config updateConfig {"orvanta-delay", "1.0.0",
        velmorandi::updates::supportDirectory(appSupport.Get()),
        std::string(velmorandi::updates::kWebOrigin) + "/updates.json", {}, {}, {}};
    updateCheck = std::make_shared<velmorandi::updates::UpdateCheck>(std::move(updateConfig));
    updateWorker = std::make_unique<velmorandi::updates::UpdateWorker>(velmorandi::updates::makeUpdateHook(updateCheck));

    // No window exists yet: the view makes one with these when the host opens it.
    mMakeGraphicsFunc = [this] { return makeEditorGraphics(); };
    mLayoutFunc = [this](iplug::igraphics::IGraphics* g) { layout(g); };
}

OrvantaDelay::~OrvantaDelay()
{
    // The instance owns the reference that initialize obtained.
    if (reaperHost)
        reaperHost->release();
    // The members go in reverse order of declaration: the repeats worker, then
    // the update worker are stopped and joined before the data they use goes,
    // and the update check ends with the worker's hook that co-owned it.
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

iplug::IPlugVST3* iplug::MakePlug(const iplug::InstanceInfo& info)
{
    return iplug::MakePlugLocked<OrvantaDelay>(info);
}
