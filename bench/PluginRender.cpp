// Renders fixed test signals through the plug-in's audio routine and writes every output sample
// to stdout as raw doubles (native byte order), left then right for each block, case after case.
// bench/compare.sh renders with an older build and this one and reports the largest difference;
// it also counts the instructions of the audio routine here (under callgrind), a figure that the
// load of a shared machine does not disturb.
//
//   plugin_render [seconds per case (default 2)] [baseline]
//
// "baseline" runs the baseline build of the engine's block routines, whatever this processor
// could run.
#if __has_include("InstructionSet.h")
#include "InstructionSet.h"
#endif
#include "SignalHelpers.h"
#include "TestDelay.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Case {
    bool sine;            // a loud sine pair, else noise at -10 dBFS
    double drive = 0.0;   // dB
    double feedback = 30; // %
    double wobble = 100;  // %
    double width = 0.0;
    double duck = 0.0; // dB
    bool pingPong = false;
};

const Case kCases[] = {
    {false},                                     // every parameter at its default, noise
    {true},                                      // defaults, a loud sine
    {true, 18.0},                                // the sine driven hard
    {false, 6.0, 95.0, 200.0, 100.0, 12.0, true}, // everything turned up, noise
};

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (argc > 2 && std::strcmp(argv[2], "baseline") == 0) {
#if __has_include("InstructionSet.h")
        orvantadelay::dsp::useInstructionSet(orvantadelay::dsp::InstructionSet::Baseline);
#endif
    }
    constexpr int kBlock = 512;
    const int blocks = static_cast<int>(seconds * 48000.0 / kBlock);
    std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    double* ins[] = {inL.data(), inR.data()};
    double* outs[] = {outL.data(), outR.data()};

    for (const Case& c : kCases) {
        auto delay = std::make_unique<TestDelay>();
        delay->SetSampleRate(48000.0);
        delay->SetRenderingOffline(true);
        delay->SetChannelsConnected(2, 2);
        delay->setValue(kDrive, c.drive);
        delay->setValue(kFeedback, c.feedback);
        delay->setValue(kWobble, c.wobble);
        delay->setValue(kWidth, c.width);
        delay->setValue(kDuck, c.duck);
        delay->setValue(kPingPong, c.pingPong ? 1.0 : 0.0);
        delay->OnReset();

        dsptest::Noise noise;
        std::int64_t n = 0;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlock; ++i, ++n) {
                const double t = static_cast<double>(n) / 48000.0;
                inL[static_cast<std::size_t>(i)] = c.sine ? 0.95 * std::sin(kTwoPi * 220.0 * t) : 0.3 * noise.next();
                inR[static_cast<std::size_t>(i)] = c.sine ? -0.9 * std::sin(kTwoPi * 331.0 * t) : 0.3 * noise.next();
            }
            delay->ProcessBlock(ins, outs, kBlock);
            std::fwrite(outL.data(), sizeof(double), outL.size(), stdout);
            std::fwrite(outR.data(), sizeof(double), outR.size(), stdout);
        }
    }
    return 0;
}
