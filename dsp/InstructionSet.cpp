#include "InstructionSet.h"

#include <atomic>

namespace orvantadelay::dsp {

namespace {

bool processorHasAvx2() noexcept
{
#if ORVANTA_HAS_AVX2_BUILD
    // Runs while the module loads, possibly before the runtime's own processor probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

InstructionSet widestSupported() noexcept
{
    return processorHasAvx2() ? InstructionSet::Avx2 : InstructionSet::Baseline;
}

// Chosen when the module loads, so that the audio thread only ever reads it.
std::atomic<InstructionSet> active {widestSupported()};

} // namespace

bool instructionSetSupported(InstructionSet set) noexcept
{
    switch (set) {
    case InstructionSet::Baseline:
        return true;
    case InstructionSet::Avx2:
        return processorHasAvx2();
    }
    return false;
}

InstructionSet activeInstructionSet() noexcept
{
    return active.load(std::memory_order_relaxed);
}

InstructionSet useInstructionSet(InstructionSet set) noexcept
{
    if (!instructionSetSupported(set))
        return activeInstructionSet();
    return active.exchange(set, std::memory_order_relaxed);
}

} // namespace orvantadelay::dsp
