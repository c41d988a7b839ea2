/*
 * Resolves the editor accent: a fixed table row, or, for the DAW-colour index, the host track
 * colour scaled by one factor chosen from its Rec. 709 luma.
 */
#include "Accents.h"

#include <algorithm>

namespace orvantadelay::plugin {

namespace {

Rgb rowColour(int index)
{
    const Accent& row = kAccents[static_cast<std::size_t>(validAccentIndex(index))];
    return {row.r, row.g, row.b};
}

int scaledChannel(int value, float k)
{
    const float scaled = static_cast<float>(value) * k;
    // A negative or NaN product gives 0, and a product above 255 is capped.
    if (!(scaled > 0.0f))
        return 0;
    return std::min(static_cast<int>(scaled), 255);
}

} // namespace

Rgb accentFromTrackColour(Rgb track)
{
    const float luma = 0.0722f * static_cast<float>(track.b)
        + (0.2126f * static_cast<float>(track.r) + 0.7152f * static_cast<float>(track.g));
    if (luma < 1.0f)
        return rowColour(0);
    float k = 1.0f;
    // For example, track (10, 10, 10) has luma 10, so k is 4.7 and the accent is (47, 47, 47); for
    // (0, 0, 40) the blue channel would reach 650 and is capped at 255.
    if (luma < 47.0f)
        k = 47.0f / luma;
    else if (luma > 200.0f)
        k = 200.0f / luma;
    return {scaledChannel(track.r, k), scaledChannel(track.g, k), scaledChannel(track.b, k)};
}

Rgb accentColour(int accentIndex, const Rgb* trackColour)
{
    if (accentIndex != kDawColourAccent)
        return rowColour(accentIndex);
    if (!trackColour)
        return rowColour(kDawColourAccent);
    return accentFromTrackColour(*trackColour);
}

} // namespace orvantadelay::plugin
