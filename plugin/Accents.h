#pragma once

#include <array>
#include <cstdint>

namespace orvantadelay::plugin {

struct Accent {
    const char* name;
    int r, g, b;
};

// The accent colours offered in the settings menu; the last follows the host
// track colour and falls back to the green values when there is none.
inline constexpr std::array<Accent, 6> kAccents {{
    {"Green", 21, 232, 121},
    {"Red", 233, 21, 90},
    {"Orange", 255, 122, 0},
    {"Blue", 0, 184, 255},
    {"Purple", 134, 0, 255},
    {"DAW color", 21, 232, 121},
}};
inline constexpr int kDawColourAccent = 5;

// An index outside the table (negative ones included) becomes 0.
constexpr int validAccentIndex(int index)
{
    return static_cast<unsigned>(index) < kAccents.size() ? index : 0;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A track colour made usable on the dark editor: its luma is lifted to at least
// 47 or lowered to at most 200, keeping the hue; near-black gives the green.
Rgb accentFromTrackColour(Rgb track);

// The colour for an accent index, with the track colour when the index is
// "DAW color" and the host reports one.
Rgb accentColour(int accentIndex, const Rgb* trackColour);

} // namespace orvantadelay::plugin
