/*
 * Builds a track label and colour from REAPER's track calls, or from the host's channel-context
 * name, index and ARGB colour. Each REAPER variant returns false so that the caller can fall back
 * to the channel-context variant.
 */
#include "TrackInfo.h"

#include <array>

namespace orvantadelay::plugin {

bool reaperTrackLabel(WDL_String& label, void* track, ReaperGetSetMediaTrackInfoString getSetString,
    ReaperGetMediaTrackInfoValue getValue)
{
    if (!track || !getSetString || !getValue)
        return false;
    // REAPER's name call takes no buffer length: a generous buffer, and the
    // terminator forced afterwards in case a name filled it.
    std::array<char, 4096> name {};
    // The final argument false makes this call a read of the name, not a write.
    if (!getSetString(track, "P_NAME", name.data(), false))
        return false;
    name.back() = '\0';
    // The track number comes back as a double and is truncated to an int for the label.
    const int number = static_cast<int>(getValue(track, "IP_TRACKNUMBER"));
    if (name[0] == '\0')
        label.SetFormatted(32, "#%d", number);
    else
        label.SetFormatted(560, "#%d: %s", number, name.data());
    return true;
}

void channelContextTrackLabel(WDL_String& label, const char* name, int index)
{
    if (!name || name[0] == '\0') {
        label.Set("");
        return;
    }
    label.SetFormatted(560, "#%d: %s", index, name);
}

bool reaperTrackColour(void* track, ReaperGetMediaTrackInfoValue getValue, ReaperColorFromNative colorFromNative, Rgb& colour)
{
    if (!track || !getValue || !colorFromNative)
        return false;
    const int native = static_cast<int>(getValue(track, "I_CUSTOMCOLOR"));
    // Only a value with this bit set is treated as a custom colour. The low 24 bits carry the
    // native colour, which ColorFromNative splits into channels.
    if ((native & 0x1000000) == 0)
        return false;
    colorFromNative(native & 0xFFFFFF, &colour.r, &colour.g, &colour.b);
    return true;
}

bool channelContextTrackColour(std::uint32_t argb, Rgb& colour)
{
    // Any value below 0x1000000 has a zero alpha byte. For 0xFF336699, the colour is r 0x33, g
    // 0x66 and b 0x99.
    if (argb < 0x1000000u)
        return false;
    colour = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
    return true;
}

} // namespace orvantadelay::plugin

// Defines the interface id that initialize passes to queryInterface.
DEF_CLASS_IID(IReaperHostApplication)
