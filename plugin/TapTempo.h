#pragma once

#include <array>
#include <cstdint>

namespace orvantadelay::plugin {

// Seconds of the tap clock for a tap at `offset` in a block of `frames`
// samples that starts at `sampleCounter`. A negative offset (from the editor)
// counts as the first sample, one past the block as its last; a non-positive
// rate counts as 48 kHz.
double tapTimestamp(int offset, int frames, std::int64_t sampleCounter, double sampleRate);

// Adds a tap at time t to the ring of the last tap times. Returns the new
// period in seconds (the mean of up to the last four intervals), or -1 when the
// tap publishes none: the first of a series, a bounce under 60 ms, or an
// interval outside 0..2 s that starts a new series.
double registerTap(std::array<double, 5>& tapTimes, std::uint64_t& tapCount, double t);

} // namespace orvantadelay::plugin
