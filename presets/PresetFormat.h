#pragma once

#include "PresetLibrary.h"

namespace orvantadelay::offline {

// How Orvanta-delay's preset files look and where they live.
inline constexpr velmorandi::presets::Format kPresetFormat{
    ".ovdpreset",
    "Orvanta-delay preset 1",
    "Orvanta-delay",
    "Orvanta-delay",
};

} // namespace orvantadelay::offline
