#pragma once

#include "Config.h"
#include "IByteChunk.h"
#include "IGEditorDelegate.h"

#include <string>

namespace iplug {

// The plug-in's identity and parameter list, with the plain parameter state
// that any format falls back to. Its editor side is the graphics layer's
// delegate (editor factory, layout, window and controls).
class IPluginBase : public igraphics::IGEditorDelegate {
public:
    explicit IPluginBase(const Config& config);

    const Config& GetConfig() const { return config; }
    const char* GetPluginName() const { return pluginName.c_str(); }
    const char* GetMfrName() const { return mfrName.c_str(); }
    int GetPluginVersion() const { return config.vendorVersion; }

    // Any thread: appends one f64 per parameter.
    bool SerializeParams(IByteChunk& chunk) const;
    // Any thread: reads one f64 per parameter from startPos, each constrained and
    // stored (a non-finite value as its default); returns the end position, or -1
    // when the data runs out, and then stores nothing.
    int UnserializeParams(const IByteChunk& chunk, int startPos);
    // Any thread: the position UnserializeParams would return; changes nothing.
    int ParamsEnd(const IByteChunk& chunk, int startPos) const;

private:
    Config config;
    // The configuration's texts are copied, so a Config built from temporaries is safe.
    std::string pluginName, productName, mfrName, channelIO, bundleID, appGroupID;
};

} // namespace iplug
