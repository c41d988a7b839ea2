/*
 * Copies the configuration's texts into owned strings and keeps parameter state as one double per
 * parameter in index order. ParamsEnd computes the span that list needs, and UnserializeParams
 * checks it before storing any value.
 */
#include "IPluginBase.h"

#include <cmath>

namespace iplug {

namespace {
std::string copyOf(const char* text) { return text ? text : ""; }
} // namespace

IPluginBase::IPluginBase(const Config& config)
    : IGEditorDelegate(config.nParams)
    , config(config)
    , pluginName(copyOf(config.pluginName))
    , productName(copyOf(config.productName))
    , mfrName(copyOf(config.mfrName))
    , channelIO(copyOf(config.channelIOStr))
    , bundleID(copyOf(config.bundleID))
    , appGroupID(copyOf(config.appGroupID))
{
    // The kept Config still points at the caller's texts until these lines re-point it at the
    // member copies.
    this->config.pluginName = pluginName.c_str();
    this->config.productName = productName.c_str();
    this->config.mfrName = mfrName.c_str();
    this->config.channelIOStr = channelIO.c_str();
    this->config.bundleID = bundleID.c_str();
    this->config.appGroupID = appGroupID.c_str();
    SetEditorSize(config.plugWidth, config.plugHeight);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
    for (int i = 0; i < NParams(); ++i) {
        double v = GetParam(i)->Value();
        if (chunk.Put(&v) == 0)
            return false;
    }
    return true;
}

int IPluginBase::ParamsEnd(const IByteChunk& chunk, int startPos) const
{
    // Computed in 64 bits at 8 bytes per parameter: 3 parameters from position 16 end at 40,
    // returned only if the chunk holds at least 40 bytes; a negative start gives -1.
    const long long end = static_cast<long long>(startPos) + 8LL * NParams();
    return startPos < 0 || end > chunk.Size() ? -1 : static_cast<int>(end);
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
    // All or nothing: a list cut short must not leave the first values applied.
    if (ParamsEnd(chunk, startPos) < 0)
        return -1;
    int pos = startPos;
    for (int i = 0; i < NParams(); ++i) {
        double v = 0.0;
        pos = chunk.Get(&v, pos);
        if (pos < 0)
            return -1;
        // Infinities and NaNs carry no intent: they read as the default.
        IParam* param = GetParam(i);
        // Set constrains, so a stored value outside the range is clamped to it.
        param->Set(std::isfinite(v) ? v : param->GetDefault());
    }
    return pos;
}

} // namespace iplug
