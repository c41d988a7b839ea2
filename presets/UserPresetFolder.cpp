/*
 * Finds the user preset folder from iPlug's application-support path and this product's preset
 * format.
 */
#include "UserPresetFolder.h"

#include "AppSupportPath.h"
#include "PresetFormat.h"

namespace orvantadelay::offline {

std::filesystem::path userPresetFolder()
{
    WDL_String base;
    iplug::AppSupportPath(base, false);
    return velmorandi::presets::userPresetDirectory(kPresetFormat, base.Get());
}

} // namespace orvantadelay::offline
