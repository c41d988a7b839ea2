/*
 * Checks the free functions behind the track label and colour. reaperTrackLabel and
 * reaperTrackColour call host functions, passed in as pointers, on an opaque track.
 * channelContextTrackLabel and channelContextTrackColour work from a name and index or a packed
 * ARGB value. A false return tells the caller to use the other source.
 */
#include "TrackInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace orvantadelay::plugin;

namespace {

// A fake REAPER track: what its name and number calls answer.
struct FakeTrack {
    std::string name;
    bool nameCallSucceeds = true;
    double number = 3;
    double customColour = 0;
};

bool fakeGetSetString(void* track, const char* key, char* buffer, bool set)
{
    auto* t = static_cast<FakeTrack*>(track);
    if (set || std::strcmp(key, "P_NAME") != 0 || !t->nameCallSucceeds)
        return false;
    // REAPER writes without knowing the buffer length; a very long name fills it.
    std::memcpy(buffer, t->name.data(), std::min<std::size_t>(t->name.size(), 4096));
    return true;
}

double fakeGetValue(void* track, const char* key)
{
    auto* t = static_cast<FakeTrack*>(track);
    if (std::strcmp(key, "IP_TRACKNUMBER") == 0)
        return t->number;
    if (std::strcmp(key, "I_CUSTOMCOLOR") == 0)
        return t->customColour;
    // Any other key returns 0.
    return 0;
}

void fakeColorFromNative(int colour, int* r, int* g, int* b)
{
    // Windows-style native colour: 0x00BBGGRR.
    *r = colour & 0xFF;
    *g = (colour >> 8) & 0xFF;
    *b = (colour >> 16) & 0xFF;
}

TEST(TrackLabel, ReaperNumberAndName)
{
    FakeTrack track {"Vocals"};
    WDL_String label;
    ASSERT_TRUE(reaperTrackLabel(label, &track, fakeGetSetString, fakeGetValue));
    EXPECT_STREQ(label.Get(), "#3: Vocals");

    track.name.clear();
    // The fractional track number is cut to 12, and an empty name leaves only "#12".
    track.number = 12.9;
    ASSERT_TRUE(reaperTrackLabel(label, &track, fakeGetSetString, fakeGetValue));
    EXPECT_STREQ(label.Get(), "#12");
}

TEST(TrackLabel, ReaperFallsBackWhenItAnswersNothing)
{
    FakeTrack track {"Vocals"};
    track.nameCallSucceeds = false;
    WDL_String label;
    // Failure comes from a failing name call, a null track or a null function pointer, and each
    // returns false.
    EXPECT_FALSE(reaperTrackLabel(label, &track, fakeGetSetString, fakeGetValue));
    EXPECT_FALSE(reaperTrackLabel(label, nullptr, fakeGetSetString, fakeGetValue));
    EXPECT_FALSE(reaperTrackLabel(label, &track, nullptr, fakeGetValue));
}

TEST(TrackLabel, ReaperNameFillingTheWholeBufferStaysTerminated)
{
    FakeTrack track {std::string(5000, 'x')};
    WDL_String label;
    ASSERT_TRUE(reaperTrackLabel(label, &track, fakeGetSetString, fakeGetValue));
    // However much the host wrote, the label stops at 560 characters, 4 of them the "#3: " prefix.
    EXPECT_EQ(label.GetLength(), 560);
    EXPECT_EQ(std::string(label.Get(), 5), "#3: x");
}

TEST(TrackLabel, ChannelContext)
{
    // Starts from old text to show that each call replaces the label.
    WDL_String label("old");
    channelContextTrackLabel(label, "Bass", 2);
    EXPECT_STREQ(label.Get(), "#2: Bass");
    channelContextTrackLabel(label, "", 2);
    EXPECT_STREQ(label.Get(), "");
}

TEST(TrackColour, ReaperCustomColourNeedsBit24)
{
    FakeTrack track;
    Rgb colour {};
    track.customColour = 0x1000000 | 0x00FF8040;
    ASSERT_TRUE(reaperTrackColour(&track, fakeGetValue, fakeColorFromNative, colour));
    EXPECT_EQ(colour, (Rgb {0x40, 0x80, 0xFF}));
    track.customColour = 0x00FF8040;
    EXPECT_FALSE(reaperTrackColour(&track, fakeGetValue, fakeColorFromNative, colour));
}

TEST(TrackColour, ChannelContextZeroAlphaIsNoColour)
{
    Rgb colour {};
    // The packed value is 0xAARRGGBB. An alpha of 0 means no colour even with red set, while
    // 0xFF102030 gives 0x10, 0x20, 0x30.
    EXPECT_FALSE(channelContextTrackColour(0x00FF0000u, colour));
    ASSERT_TRUE(channelContextTrackColour(0xFF102030u, colour));
    EXPECT_EQ(colour, (Rgb {0x10, 0x20, 0x30}));
}

} // namespace
