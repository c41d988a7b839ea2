/*
 * Parses the built-in preset texts once and keeps them as a name-sorted list. Each text goes
 * through the same preset parser as user files, and kFactoryPresetTexts ends with a null pointer,
 * which stops the walk.
 */
#include "FactoryPresets.h"

#include "PresetFormat.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace orvantadelay::offline {

// Each state is a version-2 state chunk; accent, editor size and input mode in
// it are ignored when a factory preset is applied.
const char* const kFactoryPresetTexts[] = {
    "Orvanta-delay preset 1\n"
    "name=Ping and pong\n"
    "state="
    "MVNWTwIAAAAFAAAA6AMAAMgBAAANAAAAUGluZyBhbmQgcG9uZwAAAAASAAAAAAAAAAAAAAAAAAAAAHCIQAIAAAAAQH9AAAAAAAAAHEAA"
    "AAAAAAAqQAAAAAAAAPA/AAAAAAAA8D8UzPfIJO8tQAAAAAAAAPA/VVl2hEA1EUCIDPuV2Qx7QF317F0fgbZA5t/3OVFYZUAAAAAAAAAA"
    "AAAAAAAAAAAA1JdWrMspAED+//////94QAAAAAAAAFlAAAAAAAAAAAAAAAAA\n",

    "Orvanta-delay preset 1\n"
    "name=Warm and wide delay\n"
    "state="
    "MVNWTwIAAAAFAAAA6AMAAMgBAAATAAAAV2FybSBhbmQgd2lkZSBkZWxheQAAAAASAAAAAAAAAAAAAAAAAAAAAHCIQAIAAAAAQH9AAAAA"
    "AAAAKkAAAAAAAAAqQAAAAAAAAPA/AAAAAAAA8D/r1ZlgTRs7QAAAAAAAAAAA/BS33QMBKECT+qSDoHZmQAEAAAAAlLFAjfIG4yufXkAX"
    "0gqri+lIQAAAAAAAAAAA4pxIhnxYCkD+//////94QAAAAAAAAFlAAAAAAAAAAAAAAAAA\n",

    nullptr,
};

namespace {

std::vector<velmorandi::presets::SavedPreset> parseFactoryPresets()
{
    std::vector<velmorandi::presets::SavedPreset> presets;
    // Stops at the null entry, so the array needs no separate length.
    for (const char* const* text = kFactoryPresetTexts; *text; ++text) {
        std::istringstream in{std::string(*text)};
        velmorandi::presets::SavedPreset preset;
        std::string error;
        // A text that fails to parse, or that has an empty name, is dropped silently. The error
        // text is not used.
        if (velmorandi::presets::parsePreset(kPresetFormat, in, preset, error, "factory preset")
            && !preset.name.empty())
            presets.push_back(std::move(preset));
    }
    std::sort(presets.begin(), presets.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return presets;
}

} // namespace

const std::vector<velmorandi::presets::SavedPreset>& factoryPresets()
{
    // The function-local static is built on the first call, and C++ makes that first
    // initialisation thread-safe. Later calls return the same list.
    static const std::vector<velmorandi::presets::SavedPreset> presets = parseFactoryPresets();
    return presets;
}

} // namespace orvantadelay::offline
