#pragma once

#include <chrono>
#include <functional>

namespace iplug::igraphics {

// The steady clock the UI thread reads for animations, meters and double clicks.
// Tests inject their own source so that time-based behaviour is deterministic.
class UIClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using Source = std::function<time_point()>;

    static time_point now() { return source() ? source()() : std::chrono::steady_clock::now(); }
    // An empty source goes back to the real steady clock.
    static void inject(Source s) { source() = std::move(s); }

private:
    static Source& source()
    {
        static Source s;
        return s;
    }
};

} // namespace iplug::igraphics
