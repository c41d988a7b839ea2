/*
 * Drives a TestDelay through initialize with a fake host context that hands out function pointers
 * by name. It checks the track label and colour the instance builds from them. When the fake has
 * no track, or its colour lacks the custom flag, the instance falls back to the name, index and
 * colour set through the framework's channel-context setters. The fake's reference count shows
 * that terminate gives back what initialize took. The last test covers the accent index and the
 * colour it resolves to.
 */
#include "TestDelay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace orvantadelay::plugin;

namespace {

struct FakeTrack {
    std::string name = "Vocals";
    double number = 3;
    double customColour = 0;
};

bool getSetString(void* track, const char* key, char* buffer, bool set)
{
    // Only a read of P_NAME is answered; any write or other key fails.
    if (set || std::strcmp(key, "P_NAME") != 0)
        return false;
    std::strcpy(buffer, static_cast<FakeTrack*>(track)->name.c_str());
    return true;
}

double getValue(void* track, const char* key)
{
    auto* t = static_cast<FakeTrack*>(track);
    // Every key other than IP_TRACKNUMBER returns the custom colour.
    return std::strcmp(key, "IP_TRACKNUMBER") == 0 ? t->number : t->customColour;
}

// Unpacks the low byte as red, the next as green and the third as blue.
void colorFromNative(int colour, int* r, int* g, int* b)
{
    *r = colour & 0xFF;
    *g = (colour >> 8) & 0xFF;
    *b = (colour >> 16) & 0xFF;
}

// REAPER's host context as far as the plug-in uses it; counts its references.
class FakeReaper : public IReaperHostApplication {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        // Only the host interface is handed out. addRef runs first, so the caller holds its own
        // reference and must release it.
        if (Steinberg::FUnknownPrivate::iidEqual(iid, IReaperHostApplication::iid)) {
            addRef();
            *obj = static_cast<IReaperHostApplication*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }
    void* PLUGIN_API getReaperApi(Steinberg::FIDString name) override
    {
        if (std::strcmp(name, "GetSetMediaTrackInfo_String") == 0)
            return reinterpret_cast<void*>(&getSetString);
        if (std::strcmp(name, "GetMediaTrackInfo_Value") == 0)
            return reinterpret_cast<void*>(&getValue);
        // offerColour lets a test withhold the colour converter.
        if (std::strcmp(name, "ColorFromNative") == 0 && offerColour)
            return reinterpret_cast<void*>(&colorFromNative);
        return nullptr;
    }
    // Only parent kind 1 yields the track; every other kind gets nullptr.
    void* PLUGIN_API getReaperParent(Steinberg::uint32 which) override { return which == 1 ? track : nullptr; }

    // Starts at 1 for the test's own reference, which is why the count returns to 1 after the
    // instance is gone.
    Steinberg::uint32 refs = 1;
    FakeTrack* track = nullptr;
    bool offerColour = true;
};

TEST(TrackInfoHooks, ReaperTrackNumberAndName)
{
    FakeTrack track;
    FakeReaper reaper;
    reaper.track = &track;
    {
        TestDelay delay;
        delay.initialize(&reaper);
        // The fake counts at least 2 references while the instance holds one.
        EXPECT_GE(reaper.refs, 2u); // ours, and the framework may keep the context too
        WDL_String label;
        delay.trackLabel(label);
        EXPECT_STREQ(label.Get(), "#3: Vocals");
        track.name.clear();
        delay.trackLabel(label);
        // With the name empty, the label keeps only the number.
        EXPECT_STREQ(label.Get(), "#3");
        delay.terminate();
    }
    EXPECT_EQ(reaper.refs, 1u); // the instance released what it took
}

TEST(TrackInfoHooks, WithoutAReaperTrackTheChannelContextAnswers)
{
    FakeReaper reaper; // no track
    TestDelay delay;
    delay.initialize(&reaper);
    delay.SetTrackName("Bass");
    delay.SetTrackIndex(2);
    WDL_String label;
    delay.trackLabel(label);
    // Without a track from the fake, the label comes from SetTrackName and SetTrackIndex. There,
    // an empty name gives an empty label, not "#2".
    EXPECT_STREQ(label.Get(), "#2: Bass");
    delay.SetTrackName("");
    delay.trackLabel(label);
    EXPECT_STREQ(label.Get(), "");
    delay.terminate();
}

TEST(TrackInfoHooks, TrackColourFromReaperOrTheChannelContext)
{
    FakeTrack track;
    FakeReaper reaper;
    reaper.track = &track;
    TestDelay delay;
    delay.initialize(&reaper);
    delay.SetTrackColor(0xFF112233u);
    int r = 0, g = 0, b = 0;
    // Bit 24 marks a custom colour. The lower bits go through the converter, so 0x302010 becomes
    // red 0x10, green 0x20, blue 0x30.
    track.customColour = 0x1000000 | 0x00302010;
    ASSERT_TRUE(delay.trackColour(r, g, b));
    EXPECT_EQ((Rgb {r, g, b}), (Rgb {0x10, 0x20, 0x30}));
    // With the flag cleared, the colour set through SetTrackColor answers instead.
    track.customColour = 0x00302010; // no custom colour: the channel context's
    ASSERT_TRUE(delay.trackColour(r, g, b));
    EXPECT_EQ((Rgb {r, g, b}), (Rgb {0x11, 0x22, 0x33}));
    delay.SetTrackColor(0x00112233u);
    // That colour's alpha byte is 0, so there is no colour at all and the call returns false.
    EXPECT_FALSE(delay.trackColour(r, g, b));
    delay.terminate();
}

TEST(TrackInfoHooks, AccentIndexAndResolvedColour)
{
    TestDelay delay;
    // An out-of-range index, 7 or -1, is stored as 0. Setting the already stored 0 again leaves
    // accentChanged clear.
    delay.setAccentIndex(7);
    EXPECT_EQ(delay.accentIndex.load(), 0);
    EXPECT_TRUE(delay.accentChanged.exchange(false));
    delay.setAccentIndex(-1);
    EXPECT_EQ(delay.accentIndex.load(), 0);
    EXPECT_FALSE(delay.accentChanged.load()); // unchanged
    delay.setAccentIndex(2);
    EXPECT_EQ(delay.resolvedAccentRgb(), (Rgb {255, 122, 0}));

    delay.setAccentIndex(5);
    // Index 5 follows the track colour when there is one. Without one it resolves to fixed values,
    // and with a 0x28 grey it gives 47 per channel, derived from the colour rather than copied.
    EXPECT_EQ(delay.resolvedAccentRgb(), (Rgb {21, 232, 121})); // no track colour
    delay.SetTrackColor(0xFF282828u);
    EXPECT_EQ(delay.resolvedAccentRgb(), (Rgb {47, 47, 47}));
}

} // namespace
