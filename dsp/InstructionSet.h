#pragma once

#include <cstdint>

namespace orvantadelay::dsp {

// Which build of the engine's block routines runs. Every routine keeps a baseline build that runs
// on any processor of the architecture; on x86_64 a second build uses AVX2 where the processor
// has it. Both builds do the same operations in the same order (no contraction to FMA), so they
// give the same bits: the choice changes the speed only.
enum class InstructionSet : std::uint32_t { Baseline = 0, Avx2 = 1 };

// Whether this processor can run the given build.
bool instructionSetSupported(InstructionSet set) noexcept;

// The build in use: the widest supported one, chosen when the module loads. Any thread.
InstructionSet activeInstructionSet() noexcept;

// Tests and benchmarks: runs the given build from now on, when supported (otherwise nothing
// changes). Returns the build that was in use.
InstructionSet useInstructionSet(InstructionSet set) noexcept;

} // namespace orvantadelay::dsp

// Marks a function as the AVX2 build of a routine; the macro is empty where no such build exists.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVANTA_HAS_AVX2_BUILD 1
#define ORVANTA_AVX2_BUILD [[gnu::target("avx2")]]
#else
#define ORVANTA_HAS_AVX2_BUILD 0
#define ORVANTA_AVX2_BUILD
#endif
