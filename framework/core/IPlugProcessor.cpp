/*
 * Parses the channel I/O text into accepted (inputs, outputs) pairs and supplies the default
 * pass-through block. Each word must read as a number, a dash and a number, both non-negative;
 * other words are dropped, and an empty result becomes one 2-2 pair.
 */
#include "IPlugProcessor.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace iplug {

IPlugProcessor::IPlugProcessor(const char* channelIO, int latency) : latency(latency)
{
    std::istringstream words(channelIO ? channelIO : "");
    std::string word;
    while (words >> word) {
        int nIn = 0, nOut = 0;
        char dash = 0;
        std::istringstream pair(word);
        // Example: "1-2 x 2-2" keeps (1,2) and (2,2). Text after the second number is not checked,
        // so "2-2abc" still counts.
        if (pair >> nIn >> dash >> nOut && dash == '-' && nIn >= 0 && nOut >= 0)
            channelIOConfigs.emplace_back(nIn, nOut);
    }
    if (channelIOConfigs.empty())
        channelIOConfigs.emplace_back(2, 2);
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
    int nIn = MaxNChannels(kInput), nOut = MaxNChannels(kOutput);
    for (int c = 0; c < nOut; ++c) {
        // Channel counts come from the widest config: with "1-1 1-2", output 0 copies input 0 and
        // output 1 is zeroed; memmove tolerates an output that shares its input's memory.
        if (c < nIn)
            std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
        else
            std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(nFrames));
    }
}

bool IPlugProcessor::IsChannelIOSupported(int nIn, int nOut) const
{
    return std::find(channelIOConfigs.begin(), channelIOConfigs.end(), std::make_pair(nIn, nOut))
        != channelIOConfigs.end();
}

int IPlugProcessor::MaxNChannels(ERoute route) const
{
    int most = 0;
    for (const auto& [nIn, nOut] : channelIOConfigs)
        most = std::max(most, route == kInput ? nIn : nOut);
    return most;
}

} // namespace iplug
