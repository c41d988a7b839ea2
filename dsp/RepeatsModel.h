#pragma once

#include "Tape.h"
#include "TapeDelay.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvantadelay::dsp {

// One measured echo, as the repeats display draws it.
struct Repeat {
    double time = 0.0;       // seconds after the input at which the repeat is due
    std::uint8_t channel = 0; // 0 left, 1 right
    std::int32_t index = 0;   // from 1; in ping-pong the number of the left-right pair
    double levelDb = 0.0;     // echo energy relative to the burst energy
    double upperHz = 0.0;     // -3 dB point of the accumulated high cut and bandwidth
    double lowerHz = 0.0;     // -3 dB point of the accumulated low cut; 0 when it is off
};

// Simulates the echo train of a delay setting off-line: a short noise burst runs through a tape
// stage and a tape delay of the model's own at 48 kHz, and the energy of every echo is measured
// in a window around its expected time. Used by one thread, reused for every measurement.
class RepeatsModel {
public:
    struct Request {
        TapeDelay::Settings settings{};
        double driveDb = 0.0;
    };

    static constexpr double kRate = 48000.0;
    // Repeats below this level end the measurement.
    static constexpr double kFloorDb = -48.0;
    // The simulation never runs beyond 60 s of signal.
    static constexpr std::int64_t kMaxSamples = 2880000;
    // How often, in simulated samples, the cancel callable is asked.
    static constexpr std::int64_t kPollInterval = 4096;

    // Allocates the delay buffers; the model is ready to measure afterwards.
    RepeatsModel();

    // Worker thread. Fills `out` in time order. Returns false, with the repeats finished so far in
    // `out`, when `cancelled` (polled every kPollInterval samples; never called when empty) says so.
    bool measure(const Request& request, std::vector<Repeat>& out,
                 const std::function<bool()>& cancelled);

    // Half-power points of `index` passes through the line filters.
    static double upperHz(const TapeDelay::Settings& settings, int index);
    static double lowerHz(const TapeDelay::Settings& settings, int index);

    // The band-limited noise burst of n samples at -18 dBFS RMS.
    static std::vector<double> burst(int n);

    TapeDelay delay;
    Tape tape;
    bool prepared = false;

private:
    void prepare();
};

} // namespace orvantadelay::dsp
