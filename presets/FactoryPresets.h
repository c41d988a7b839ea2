#pragma once

#include "PresetLibrary.h"

#include <vector>

namespace orvantadelay::offline {

// The built-in presets as whole preset texts, ended by a null entry.
extern const char* const kFactoryPresetTexts[];

// The built-in presets, parsed on first use and sorted by name; read in place.
// Any thread may call it; the list never changes once built.
const std::vector<velmorandi::presets::SavedPreset>& factoryPresets();

} // namespace orvantadelay::offline
