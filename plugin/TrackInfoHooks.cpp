// Host track name and colour, and the accent colour that may follow it.
#include "OrvantaDelay.h"

#include "TrackInfo.h"

using namespace orvantadelay::plugin;

// Main thread.
Steinberg::tresult PLUGIN_API OrvantaDelay::initialize(Steinberg::FUnknown* context)
{
    IReaperHostApplication* reaper = nullptr;
    // A successful queryInterface hands over one reference, which reaperHost then holds.
    if (context && context->queryInterface(IReaperHostApplication::iid, reinterpret_cast<void**>(&reaper)) == Steinberg::kResultOk
        && reaper) {
        if (reaperHost) // initialised twice: keep one reference only
            reaperHost->release();
        reaperHost = reaper;
        // getReaperApi may return null for any of the three names, so trackLabel and trackColour
        // check each pointer before using it.
        reaperGetSetMediaTrackInfoString
            = reinterpret_cast<ReaperGetSetMediaTrackInfoString>(reaper->getReaperApi("GetSetMediaTrackInfo_String"));
        reaperGetMediaTrackInfoValue = reinterpret_cast<ReaperGetMediaTrackInfoValue>(reaper->getReaperApi("GetMediaTrackInfo_Value"));
        reaperColorFromNative = reinterpret_cast<ReaperColorFromNative>(reaper->getReaperApi("ColorFromNative"));
    }
    // The base initialisation runs whether or not the host is REAPER.
    return iplug::IPlugVST3::initialize(context);
}

// Main thread.
void OrvantaDelay::trackLabel(WDL_String& label) const
{
    label.Set("");
    // REAPER's own track data wins when it is available. Otherwise, or when REAPER answers
    // nothing, the label comes from the channel context.
    if (reaperHost && reaperGetSetMediaTrackInfoString && reaperGetMediaTrackInfoValue) {
        void* track = reaperHost->getReaperParent(kReaperParentTrack);
        if (reaperTrackLabel(label, track, reaperGetSetMediaTrackInfoString, reaperGetMediaTrackInfoValue))
            return;
    }
    // The label was cleared first, so it stays empty if the channel context has no name either.
    WDL_String name;
    GetTrackName(name);
    channelContextTrackLabel(label, name.Get(), GetTrackIndex());
}

// Main thread.
bool OrvantaDelay::trackColour(int& r, int& g, int& b) const
{
    Rgb colour {};
    bool found = false;
    if (reaperHost && reaperGetMediaTrackInfoValue && reaperColorFromNative) {
        void* track = reaperHost->getReaperParent(kReaperParentTrack);
        found = reaperTrackColour(track, reaperGetMediaTrackInfoValue, reaperColorFromNative, colour);
    }
    // The channel-context colour is tried only when REAPER gave none. On false, r, g and b are
    // left untouched.
    if (!found)
        found = channelContextTrackColour(GetTrackColor(), colour);
    if (found) {
        r = colour.r;
        g = colour.g;
        b = colour.b;
    }
    return found;
}

// Any thread (the state reader stores it from the host's state thread).
void OrvantaDelay::setAccentIndex(int index)
{
    const int a = validAccentIndex(index);
    // exchange returns the previous index, so the change flag is raised only when the stored index
    // actually differs.
    if (accentIndex.exchange(a) != a)
        accentChanged.store(true);
}

// Main thread.
Rgb OrvantaDelay::resolvedAccentRgb() const
{
    const int index = accentIndex.load();
    Rgb track {};
    // Because of the short circuit, the host's track colour is queried only for the accent that
    // follows the track. For any other index, accentColour receives null.
    const bool hasTrack = index == kDawColourAccent && trackColour(track.r, track.g, track.b);
    return accentColour(index, hasTrack ? &track : nullptr);
}

// Main thread.
iplug::igraphics::IColor OrvantaDelay::resolvedAccent(int alpha) const
{
    const Rgb rgb = resolvedAccentRgb();
    return iplug::igraphics::IColor(alpha, rgb.r, rgb.g, rgb.b);
}
