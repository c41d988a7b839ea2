#pragma once

#include "IPlugVST3.h"
#include "Parameters.h"

#include <atomic>
#include <cstdint>

// The plug-in: one object per instance that the host creates.
class OrvantaDelay : public iplug::IPlugVST3 {
public:
    // Host's creation thread, under the construction mutex (iplug::MakePlug).
    explicit OrvantaDelay(const iplug::InstanceInfo& info);

    // Audio thread (host changes) or UI thread (editor, presets, resets), after
    // the value was stored: turns a rising edge of Tap into a tap request.
    void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
    // Audio thread.
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;

    // Tap hand-over from OnParamChange (either thread) to the audio routine.
    std::atomic<bool> tapWasDown{false};  // Tap was at or above 0.5 at the last call for it
    std::atomic<int32_t> tapOffset{0};    // sample offset of the last request (relaxed)
    std::atomic<bool> tapRequested{false}; // taken by the audio routine with exchange(false)
};

namespace orvantadelay::plugin {
// The framework configuration every instance is built with.
iplug::Config makeConfig();
} // namespace orvantadelay::plugin
