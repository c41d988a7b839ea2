#pragma once

#include <cstdint>

namespace iplug {

// Everything a plug-in tells the framework about itself at construction.
struct Config {
    int nParams = 0;
    int nPresets = 1;
    const char* channelIOStr = "2-2"; // space-separated "in-out" pairs, e.g. "1-1 1-2 2-2"
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int vendorVersion = 0x00010000; // major in the upper 16 bits, minor and patch below
    int uniqueID = 0;
    int mfrID = 0;
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesMPE = false;
    bool plugDoesChunks = true;
    int plugType = 0; // 0: effect
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    int plugMinWidth = 0;
    int plugMaxWidth = 0;
    int plugMinHeight = 0;
    int plugMaxHeight = 0;
    bool plugHostResize = false;
    const char* bundleID = "";
    const char* appGroupID = "";
};

// Four characters as one 32-bit word, the first in the most significant byte.
constexpr int FourCharCode(const char (&code)[5])
{
    return static_cast<int>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24)
        | (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16)
        | (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8)
        | static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

// What the host handed over when it asked for the instance; nothing on Linux yet.
struct InstanceInfo {};

} // namespace iplug
