#pragma once

#include <filesystem>

namespace orvantadelay::offline {

// <application-support folder>/Orvanta-delay/Presets for the current user;
// empty when the support folder is unknown, which leaves preset files
// unavailable rather than writing into the host's working directory.
// Nothing is created. UI thread.
std::filesystem::path userPresetFolder();

} // namespace orvantadelay::offline
