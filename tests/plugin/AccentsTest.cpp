/*
 * Checks the accent table's order and names, that indices outside 0 to 5 become 0, and how the DAW
 * colour accent derives from a track colour while fixed accents ignore it.
 */
#include "Accents.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace orvantadelay::plugin;

namespace {

TEST(Accents, TableRowsInMenuOrder)
{
    ASSERT_EQ(kAccents.size(), 6u);
    EXPECT_STREQ(kAccents[0].name, "Green");
    EXPECT_STREQ(kAccents[2].name, "Orange");
    EXPECT_STREQ(kAccents[5].name, "DAW color");
    // The DAW color row stores the same green that black tracks and invalid indices get below.
    EXPECT_EQ((Rgb {kAccents[5].r, kAccents[5].g, kAccents[5].b}), (Rgb {21, 232, 121}));
}

TEST(Accents, InvalidIndicesBecomeGreen)
{
    EXPECT_EQ(validAccentIndex(7), 0);
    EXPECT_EQ(validAccentIndex(-1), 0);
    EXPECT_EQ(validAccentIndex(6), 0);
    EXPECT_EQ(validAccentIndex(5), 5);
}

struct TrackCase {
    Rgb track;
    Rgb expected;
};

void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.track.r << "," << c.track.g << "," << c.track.b; }

class TrackAccent : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackAccent, KeepsHueWhileLumaIsLiftedOrLowered)
{
    const Rgb track = GetParam().track;
    EXPECT_EQ(accentColour(kDawColourAccent, &track), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Colours, TrackAccent,
    ::testing::Values(TrackCase {{0, 0, 0}, {21, 232, 121}}, TrackCase {{255, 255, 255}, {200, 200, 200}},
        TrackCase {{128, 128, 128}, {128, 128, 128}}, TrackCase {{40, 40, 40}, {47, 47, 47}},
        TrackCase {{0, 0, 255}, {0, 0, 255}}));

TEST(Accents, FixedAccentIgnoresTheTrackAndDawColourFallsBackToGreen)
{
    const Rgb track {10, 20, 30};
    EXPECT_EQ(accentColour(2, &track), (Rgb {255, 122, 0}));
    EXPECT_EQ(accentColour(9, &track), (Rgb {21, 232, 121}));
    EXPECT_EQ(accentColour(kDawColourAccent, nullptr), (Rgb {21, 232, 121}));
}

} // namespace
