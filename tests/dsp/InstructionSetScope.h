#pragma once

#include "InstructionSet.h"

#include <array>
#include <string>

namespace dsptest {

// Runs one build of the engine's block routines for its lifetime.
class InstructionSetScope {
public:
    explicit InstructionSetScope(orvantadelay::dsp::InstructionSet set) : previous(orvantadelay::dsp::useInstructionSet(set))
    {
    }
    ~InstructionSetScope() { orvantadelay::dsp::useInstructionSet(previous); }
    InstructionSetScope(const InstructionSetScope&) = delete;
    InstructionSetScope& operator=(const InstructionSetScope&) = delete;

private:
    orvantadelay::dsp::InstructionSet previous;
};

// Every build there is, whether or not this processor runs it (tests skip the ones it cannot).
inline constexpr std::array<orvantadelay::dsp::InstructionSet, 2> kInstructionSets = {
    orvantadelay::dsp::InstructionSet::Baseline, orvantadelay::dsp::InstructionSet::Avx2};

inline std::string nameOf(orvantadelay::dsp::InstructionSet set)
{
    return set == orvantadelay::dsp::InstructionSet::Avx2 ? "avx2" : "baseline";
}

} // namespace dsptest
