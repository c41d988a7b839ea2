/*
 * Turns tap events into seconds and keeps a series of taps whose recent intervals are averaged
 * into a period. The caller owns the five-slot ring and the count, and passes both to every
 * registerTap call.
 */
#include "TapTempo.h"

#include <algorithm>

namespace orvantadelay::plugin {

double tapTimestamp(int offset, int frames, std::int64_t sampleCounter, double sampleRate)
{
    const int d = offset < 0 ? 0 : std::min(offset, std::max(frames, 1) - 1);
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return static_cast<double>(std::int64_t {d} + sampleCounter) / rate;
}

double registerTap(std::array<double, 5>& tapTimes, std::uint64_t& tapCount, double t)
{
    if (tapCount == 0) {
        tapTimes[0] = t;
        tapCount = 1;
        return -1.0;
    }
    // The previous tap of the series sits at slot (tapCount - 1) mod 5. A bounce returns early, so
    // it is neither stored nor counted.
    const double dt = t - tapTimes[(tapCount - 1) % 5];
    if (dt >= 0.0 && dt < 0.06)
        return -1.0;
    if (dt < 0.0 || dt > 2.0) {
        tapTimes[0] = t;
        tapCount = 1;
        return -1.0;
    }
    // k is the number of intervals averaged. With taps at 0, 0.5 and 1.0 s, k is 2 and the period
    // is (1.0 - 0) / 2 = 0.5 s.
    const std::uint64_t k = std::min<std::uint64_t>(tapCount, 4);
    tapTimes[tapCount % 5] = t;
    const double period = (t - tapTimes[(tapCount - k) % 5]) / static_cast<double>(k);
    tapCount += 1;
    return period > 0.0 ? period : -1.0;
}

} // namespace orvantadelay::plugin
