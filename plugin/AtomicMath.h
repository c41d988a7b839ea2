#pragma once

#include <atomic>

namespace orvantadelay::plugin {

// Lock-free read-modify-write on floating-point atomics for the meter sums
// that the audio thread publishes and the idle loop takes by exchange.
inline void atomicMax(std::atomic<float>& target, float value)
{
    float current = target.load(std::memory_order_relaxed);
    while (value > current && !target.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

inline void atomicAdd(std::atomic<double>& target, double value)
{
    double current = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(current, current + value, std::memory_order_relaxed)) {
    }
}

} // namespace orvantadelay::plugin
