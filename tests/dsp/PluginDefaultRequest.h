#pragma once

#include "RepeatsModel.h"

namespace dsptest {

// What the plug-in asks the repeats model for with every parameter at its
// default (1/4 at 120 bpm).
inline orvantadelay::dsp::RepeatsModel::Request pluginDefaultRequest()
{
    using orvantadelay::dsp::TapeDelay;
    orvantadelay::dsp::RepeatsModel::Request r;
    r.settings.timeLeft = 0.5;
    r.settings.timeRight = 0.5;
    r.settings.feedback = 0.3;
    r.settings.pingPong = 0;
    r.settings.character = TapeDelay::kMedium;
    r.settings.lowCut = 20.0;
    r.settings.highCut = 20000.0;
    r.settings.bandwidth = 16000.0;
    r.settings.slope = TapeDelay::Slope::Slope6dB;
    r.settings.wobble = 1.0;
    r.driveDb = 0.0;
    return r;
}

} // namespace dsptest
