#pragma once

#include "Accents.h"
#include "ReaperHost.h"
#include "WDL_String.h"

#include <cstdint>

namespace orvantadelay::plugin {

// "#3: Vocals" from REAPER's track, "#3" for a track without a name. False
// when REAPER answers nothing, so the caller falls back to the host's
// channel-context data.
bool reaperTrackLabel(WDL_String& label, void* track, ReaperGetSetMediaTrackInfoString getSetString,
    ReaperGetMediaTrackInfoValue getValue);

// "#2: Bass" from the channel context; empty when the host reports no name.
void channelContextTrackLabel(WDL_String& label, const char* name, int index);

// REAPER's custom track colour; false when the track has none.
bool reaperTrackColour(void* track, ReaperGetMediaTrackInfoValue getValue, ReaperColorFromNative colorFromNative, Rgb& colour);

// The channel context's 0xAARRGGBB colour; zero alpha means no colour.
bool channelContextTrackColour(std::uint32_t argb, Rgb& colour);

} // namespace orvantadelay::plugin
