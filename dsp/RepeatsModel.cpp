#include "RepeatsModel.h"

#include "Biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantadelay::dsp {

namespace {

// An expected repeat: when it is due, on which side, its number.
struct Slot {
    double time;
    std::uint8_t channel;
    std::int32_t index;
};

constexpr double kMinDriveDb = -18.0;
constexpr double kMaxDriveDb = 18.0;
constexpr double kBurstRms = 0.12589254117941673; // -18 dBFS
constexpr double kSilence = 1e-30;
// After the burst the tape stage runs 50 ms more; later its output counts as silence.
constexpr std::int64_t kTapeTail = 2400;

double driveGain(double driveDb)
{
    if (std::isnan(driveDb))
        driveDb = kMinDriveDb;
    return std::pow(10.0, std::clamp(driveDb, kMinDriveDb, kMaxDriveDb) / 20.0);
}

std::vector<Slot> makeSlots(bool pingPong, double tL, double tR)
{
    std::vector<Slot> slots;
    if (pingPong) {
        // L1, R1, L2, R2, ...: each side's time added in turn.
        slots.reserve(24);
        double t = 0.0;
        for (int k = 0; k < 24; ++k) {
            t += (k % 2 == 1) ? tR : tL;
            slots.push_back({t, static_cast<std::uint8_t>(k % 2), k / 2 + 1});
        }
        return slots;
    }
    slots.reserve(48);
    for (int i = 1; i <= 24; ++i) {
        slots.push_back({i * tL, 0, i});
        slots.push_back({i * tR, 1, i});
    }
    // Equal times keep the left slot first.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.time < b.time; });
    return slots;
}

} // namespace

RepeatsModel::RepeatsModel()
{
    prepare();
}

void RepeatsModel::prepare()
{
    delay.prepare(kRate);
    tape.prepare(kRate);
    tape.setMode(Tape::Mode::Oversampled);
    prepared = true;
}

std::vector<double> RepeatsModel::burst(int n)
{
    // White noise from a fixed generator, band-limited to 200 Hz .. 3 kHz (Cookbook high-pass and
    // low-pass, q 0.7071, at 48 kHz), so that every measurement sees the same burst.
    velmorandi::dsp::Biquad highPass;
    highPass.b0 = highPass.b2 = 0.9816580973135585;
    highPass.b1 = -1.963316194627117;
    highPass.a1 = -1.9629797472685724;
    highPass.a2 = 0.9636526419856618;
    velmorandi::dsp::Biquad lowPass;
    lowPass.b0 = lowPass.b2 = 0.02995452102890393;
    lowPass.b1 = 0.05990904205780786;
    lowPass.a1 = -1.454240616106919;
    lowPass.a2 = 0.5740587002225347;

    std::vector<double> samples(static_cast<std::size_t>(std::max(n, 0)));
    std::uint32_t state = 19088743u;
    double sumOfSquares = 0.0;
    for (double& sample : samples) {
        // The generator steps before each value is taken.
        state = state * 1664525u + 1013904223u;
        const double noise = state * 0x1p-31 - 1.0;
        sample = lowPass.process(highPass.process(noise));
        sumOfSquares += sample * sample;
    }
    if (sumOfSquares > 0.0) {
        const double scale = kBurstRms / std::sqrt(sumOfSquares / static_cast<double>(samples.size()));
        for (double& sample : samples)
            sample *= scale;
    }
    return samples;
}

double RepeatsModel::upperHz(const TapeDelay::Settings& settings, int index)
{
    const bool highCutOn = settings.highCut > 0.0 && settings.highCut < 19900.0;
    const bool bandwidthOn = settings.bandwidth > 0.0;
    if (!highCutOn && !bandwidthOn)
        return std::numeric_limits<double>::infinity();

    // Half-power point of m first-order low-passes at each corner, by geometric bisection.
    const double m = std::max(1, index);
    const auto loss = [&](double f) {
        double v = 0.0;
        if (highCutOn)
            v += std::log1p((f / settings.highCut) * (f / settings.highCut));
        if (bandwidthOn)
            v += std::log1p((f / settings.bandwidth) * (f / settings.bandwidth));
        return m * v;
    };
    double lo = 1.0;
    double hi = 1000000.0;
    for (int step = 0; step < 60; ++step) {
        const double f = std::sqrt(lo * hi);
        if (loss(f) < 0.6931471805599453)
            lo = f;
        else
            hi = f;
    }
    return std::sqrt(lo * hi);
}

double RepeatsModel::lowerHz(const TapeDelay::Settings& settings, int index)
{
    if (!(settings.lowCut > 20.0))
        return 0.0;
    // Half-power point of m second-order Butterworth high-passes.
    const double m = std::max(1, index);
    return settings.lowCut / std::pow(std::pow(2.0, 1.0 / m) - 1.0, 0.25);
}

bool RepeatsModel::measure(const Request& request, std::vector<Repeat>& out,
                           const std::function<bool()>& cancelled)
{
    // The oversampled tape stage's latency is hidden inside the echo timing.
    std::uint64_t compensation = Tape::kLatency;
    if (!prepared)
        prepare();
    else if (tape.mode != Tape::Mode::Oversampled)
        compensation = 0;

    out.clear();

    // The display animates the wobble itself; the measurement never sees it.
    TapeDelay::Settings settings = request.settings;
    settings.wobble = 0.0;

    delay.reset();
    tape.reset();
    tape.setDrive(driveGain(request.driveDb));
    delay.latencyCompensation = compensation;
    delay.set(settings);

    // The times actually used, after the delay's own clamping.
    const double tL = delay.left.delay / delay.sampleRate;
    const double tR = delay.right.delay / delay.sampleRate;
    const bool pingPong = settings.pingPong == 1;
    const std::vector<Slot> slots = makeSlots(pingPong, tL, tR);
    std::vector<std::int64_t> starts(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
        starts[i] = std::llround(slots[i].time * kRate);

    const double shortest = std::min(tL, tR);
    const auto n = static_cast<std::int64_t>(std::max(1.0, std::min(0.03, shortest / 2.0) * kRate));
    const std::vector<double> input = burst(static_cast<int>(n));
    double reference = 0.0;
    for (double sample : input)
        reference += sample * sample;

    // Same-side windows never overlap: the window is shorter than the shortest time.
    const auto window = static_cast<std::int64_t>(std::min(0.005, shortest / 4.0) * kRate
                                                  + static_cast<double>(n));

    double energy[2] = {0.0, 0.0};
    bool below[2] = {false, false};
    std::size_t next = 0; // the next slot to finish
    for (std::int64_t s = 0; s < kMaxSamples; ++s) {
        if (next >= slots.size())
            break;
        if (s % kPollInterval == 0 && cancelled && cancelled())
            return false;

        const double x = s < n ? input[static_cast<std::size_t>(s)] : 0.0;
        const double y = s < n + kTapeTail ? tape.tick(x) : 0.0;
        double echo[2] = {0.0, 0.0};
        delay.tick(y, y, echo[0], echo[1]);

        for (std::size_t i = next; i < slots.size() && starts[i] <= s; ++i) {
            if (s < starts[i] + window)
                energy[slots[i].channel] += echo[slots[i].channel] * echo[slots[i].channel];
        }

        while (next < slots.size() && s + 1 >= starts[next] + window) {
            const Slot& slot = slots[next];
            const double e = std::max(energy[slot.channel], kSilence);
            const double levelDb = 10.0 * std::log10(e / reference);
            out.push_back({slot.time, slot.channel, slot.index, levelDb,
                           upperHz(settings, slot.index), lowerHz(settings, slot.index)});
            energy[slot.channel] = 0.0;
            below[slot.channel] = levelDb < kFloorDb;
            ++next;
            const bool finished = pingPong ? below[slot.channel] : (below[0] && below[1]);
            if (finished)
                return true;
        }
    }
    return true;
}

} // namespace orvantadelay::dsp
