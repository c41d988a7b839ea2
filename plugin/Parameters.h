#pragma once

#include <cstdint>

namespace iplug {
class IPluginBase;
}

// The plug-in's parameters; each one's VST 3 ID is its index.
enum EParamIndex : int32_t {
    kBypass = 0,
    kTimeL,
    kTimeR,
    kNoteL,
    kNoteR,
    kSync,
    kLink,
    kFeedback,
    kPingPong,
    kDrive,
    kLowCut,
    kHighCut,
    kWobble,
    kWidth,
    kTap,
    kDuck,
    kDuckRelease,
    kMix,
    kParamCount
};

namespace orvantadelay::plugin {

// Constructor thread: defines every parameter in index order, each at its default.
void defineParameters(iplug::IPluginBase& plug);

} // namespace orvantadelay::plugin
