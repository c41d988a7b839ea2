#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmorandi::controls {

// Everything the preset bar asks of its plug-in. An empty callback switches its
// feature off. All of them are called on the UI thread.
struct PresetHooks {
    std::function<std::vector<std::string>()> names; // user presets, in list order
    std::function<std::string()> current;            // empty when no preset is current
    std::function<void(const std::string&)> load;
    std::function<void(const std::string&)> save;
    std::function<void(const std::string&)> remove;
    std::function<bool()> modified;
    std::function<std::vector<std::string>()> factoryNames;
    std::function<void(const std::string&)> loadFactory;
    std::function<bool()> isFactory;
};

} // namespace velmorandi::controls
