#pragma once

#include <pluginterfaces/base/funknown.h>

// REAPER's VST 3 extension interface, offered by its host context. Only the
// two operations after FUnknown's are used: look a REAPER function up by name,
// and get a parent object (1 asks for the plug-in's track).
class IReaperHostApplication : public Steinberg::FUnknown {
public:
    virtual void* PLUGIN_API getReaperApi(Steinberg::FIDString name) = 0;
    virtual void* PLUGIN_API getReaperParent(Steinberg::uint32 which) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID(IReaperHostApplication, 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C)

namespace orvantadelay::plugin {

inline constexpr Steinberg::uint32 kReaperParentTrack = 1;

// REAPER's functions, found by name through getReaperApi.
using ReaperGetSetMediaTrackInfoString = bool (*)(void* track, const char* key, char* buffer, bool set);
using ReaperGetMediaTrackInfoValue = double (*)(void* track, const char* key);
using ReaperColorFromNative = void (*)(int colour, int* r, int* g, int* b);

} // namespace orvantadelay::plugin
