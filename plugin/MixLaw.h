#pragma once

namespace orvantadelay::plugin {

struct MixGains {
    double dry;
    double wet;
};

// Dry stays at full level up to a mix of 0.5 while the echoes rise; above it
// the dry signal falls while the echoes stay at full level.
constexpr MixGains mixGains(double mix)
{
    return {mix <= 0.5 ? 1.0 : 2.0 * (1.0 - mix), mix >= 0.5 ? 1.0 : 2.0 * mix};
}

// The Bypass crossfade between the input x and the processed output o;
// exact at both ends so a settled state is bit-exact.
constexpr double bypassCrossfade(double x, double o, double ramp)
{
    if (ramp >= 1.0)
        return o;
    if (ramp <= 0.0)
        return x;
    return x + (o - x) * ramp;
}

} // namespace orvantadelay::plugin
