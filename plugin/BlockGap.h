#pragma once

#include <cstdint>

namespace orvantadelay::plugin {

inline constexpr std::int64_t kMaxBlockGapNs = 200'000'000;

// Whether the pause before a block means playback stopped and restarted, so
// old echoes must not come back. The time between two blocks of a real-time
// host is up to one block long, so the pause counts only beyond the block's
// own duration (large blocks would otherwise clear the echoes every block).
// Offline rendering has no real-time meaning and never counts.
constexpr bool isPlaybackGap(std::int64_t lastBlockEndNs, std::int64_t nowNs, int frames, double sampleRate, bool offline)
{
    if (lastBlockEndNs == 0 || offline)
        return false;
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double blockNs = frames > 0 ? static_cast<double>(frames) * 1e9 / rate : 0.0;
    return static_cast<double>(nowNs - lastBlockEndNs) > static_cast<double>(kMaxBlockGapNs) + blockNs;
}

} // namespace orvantadelay::plugin
