/*
 * Checks that Tape's stereo paths produce exactly the same bits as two stages run one sample at a
 * time. Each PairCase gives a per-sample input for both channels and the setting changes to make
 * at the start of each block. Rig applies the same changes to a pair of stages driven by tick and
 * to a pair driven together. TapePair runs 60 blocks of 64 samples through tick and tickPair.
 * TapeBlock runs blocks of varying length through runPair and run, also comparing the driven
 * values, on each supported instruction set. After every block the filter memories, rings, indices
 * and glide state are compared bit for bit, with the FlushDenormals flag both off and on.
 */
#include "InstructionSetScope.h"
#include "SignalHelpers.h"
#include "Tape.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using orvantadelay::dsp::InstructionSet;
using orvantadelay::dsp::Tape;
using namespace dsptest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Samples per block in TapePair only; TapeBlock takes its block lengths from its own list.
constexpr std::size_t kBlock = 64;

// Two stages run by tick and two run by tickPair, given the same inputs and the same
// setting changes; every output and every piece of state must match to the bit.
struct Rig {
    Tape left, right;           // by tick
    Tape pairLeft, pairRight;   // by tickPair

    // Each side's two stages share that side's rate, so the tick and paired results can only
    // differ through the code path. All four stages start in Oversampled mode before any case's
    // settings apply.
    Rig(double rateLeft, double rateRight)
    {
        left.prepare(rateLeft);
        pairLeft.prepare(rateLeft);
        right.prepare(rateRight);
        pairRight.prepare(rateRight);
        both([](Tape& l, Tape& r) {
            l.setMode(Tape::Mode::Oversampled);
            r.setMode(Tape::Mode::Oversampled);
        });
    }

    // The tick pair gets the change first, then the paired pair, so both pairs see identical calls
    // in identical order.
    void both(const std::function<void(Tape&, Tape&)>& change)
    {
        change(left, right);
        change(pairLeft, pairRight);
    }
};

using Bits = std::uint64_t;
// Raw bit patterns are compared because NaN never equals itself and -0.0 equals 0.0, so value
// comparison would hide a change in the sign of zero or in a NaN's bits.
Bits bits(double v) { return std::bit_cast<Bits>(v); }

// Covers every field a stage carries from one sample to the next. A difference here would show up
// in later outputs even if the current outputs agree.
void expectSameState(const Tape& a, const Tape& b, const std::string& where)
{
    EXPECT_EQ(bits(a.drive), bits(b.drive)) << where;
    EXPECT_EQ(bits(a.lastDriven), bits(b.lastDriven)) << where;
    for (std::size_t k = 0; k < a.before.size(); ++k) {
        EXPECT_EQ(bits(a.before[k].z1), bits(b.before[k].z1)) << where;
        EXPECT_EQ(bits(a.before[k].z2), bits(b.before[k].z2)) << where;
    }
    for (std::size_t k = 0; k < a.after.size(); ++k) {
        EXPECT_EQ(bits(a.after[k].z1), bits(b.after[k].z1)) << where;
        EXPECT_EQ(bits(a.after[k].z2), bits(b.after[k].z2)) << where;
    }
    for (std::size_t k = 0; k < a.upRing.size(); ++k)
        EXPECT_EQ(bits(a.upRing[k]), bits(b.upRing[k])) << where;
    for (std::size_t k = 0; k < a.downRing.size(); ++k)
        EXPECT_EQ(bits(a.downRing[k]), bits(b.downRing[k])) << where;
    EXPECT_EQ(a.upIndex, b.upIndex) << where;
    EXPECT_EQ(a.downIndex, b.downIndex) << where;
    EXPECT_EQ(bits(a.adaaPrevious), bits(b.adaaPrevious)) << where;
}

// One scenario: name labels the test instance, input fills both channels for sample n, block
// changes settings at the start of block b, and both rates default to 48 kHz.
struct PairCase {
    const char* name;
    // Input of both channels at sample n.
    std::function<void(std::size_t n, Noise& noise, double& l, double& r)> input;
    // Setting changes at the start of block b (drive, mode, resets).
    std::function<void(std::size_t b, Tape& l, Tape& r)> block;
    double rateLeft = 48000.0;
    double rateRight = 48000.0;
};

// Drive in dB, as the plug-in turns its parameter into a gain.
double gain(double db) { return std::pow(10.0, db / 20.0); }

const PairCase kCases[] = {
    {"noise_drive_glide",
     [](std::size_t, Noise& noise, double& l, double& r) {
         l = 0.5 * noise.next();
         r = 0.5 * noise.next();
     },
     [](std::size_t b, Tape& l, Tape& r) {
         // A new drive every few blocks, different on each side: the glides run mid-way.
         l.setDrive(gain(-18.0 + 6.0 * static_cast<double>(b % 7)));
         // The left drive steps through -18, -12, ... 18 dB, repeating every 7 blocks, and the
         // right through 18, 13, 8, 3, -2 dB, repeating every 5. At block 3, for example, the left
         // is at 0 dB and the right at 3 dB.
         r.setDrive(gain(18.0 - 5.0 * static_cast<double>(b % 5)));
     }},
    {"burst_then_silence",
     [](std::size_t n, Noise&, double& l, double& r) {
         // The bursts end at different samples (300 and 200), so the decaying tails after them
         // must match as well.
         l = n < 300 ? std::sin(0.05 * static_cast<double>(n)) : 0.0;
         r = n < 200 ? -0.8 * std::sin(0.031 * static_cast<double>(n)) : 0.0;
     },
     [](std::size_t, Tape& l, Tape& r) {
         l.setDrive(gain(12.0));
         r.setDrive(gain(12.0));
     }},
    {"tiny_and_subnormal",
     [](std::size_t n, Noise&, double& l, double& r) {
         // 4.9e-324 is the smallest positive subnormal double and 2.2e-308 is below the smallest
         // normal magnitude, so subnormals reach the filters under both flush settings. The two
         // signed zeros check that the sign of zero is carried alike.
         const double values[] = {1e-300, 4.9e-324, -2.2e-308, 1e-7, -3e-6, 1e-12, 0.0, -0.0};
         l = values[n % 8];
         // The right reads the table with a different stride and flips the sign on even samples,
         // so the sides see different values.
         r = values[(n * 3 + 1) % 8] * (n % 2 ? 1.0 : -1.0);
     },
     [](std::size_t b, Tape& l, Tape& r) {
         // The left drive alternates between -18 and +18 dB every block, so a new glide starts at
         // each block.
         l.setDrive(gain(b % 2 ? 18.0 : -18.0));
         r.setDrive(gain(0.0));
     }},
    {"huge",
     [](std::size_t n, Noise&, double& l, double& r) {
         // Past 1e6 the clipper takes its pow path; near the end one overflowing value
         // saturates the left stage's filters (to infinity, then NaN) as tick does.
         const double values[] = {1e12, -1e6, 2e6, 3e9, -1e10, 0.41, 64.0, -5e5};
         // With 64-sample blocks, sample 3600 falls in block 56 of TapePair, where 56 % 3 is 2 and
         // the left drive is 18 dB.
         l = n == 3600 ? 1.7e308 : values[n % 8];
         r = values[(n + 5) % 8];
     },
     [](std::size_t b, Tape& l, Tape& r) {
         l.setDrive(gain(b % 3 ? 18.0 : 0.0));
         r.setDrive(gain(-6.0));
     }},
    {"nan_and_infinity_count_as_zero",
     [](std::size_t n, Noise& noise, double& l, double& r) {
         const double a = noise.next(), b = noise.next();
         // n % 7 is tested first, so n = 77 gives NaN. At n = 0 the left gets NaN and the right
         // gets -infinity.
         l = n % 7 == 0 ? kNaN : n % 11 == 0 ? kInf : a;
         // -kNaN is a NaN with its sign bit set.
         r = n % 5 == 0 ? -kInf : n % 13 == 0 ? -kNaN : b;
     },
     [](std::size_t, Tape& l, Tape& r) {
         l.setDrive(gain(6.0));
         r.setDrive(gain(6.0));
     }},
    {"mode_changes_and_one_sided_resets",
     [](std::size_t, Noise& noise, double& l, double& r) {
         l = 0.9 * noise.next();
         r = 0.2 * noise.next();
     },
     [](std::size_t b, Tape& l, Tape& r) {
         const Tape::Mode modes[] = {Tape::Mode::Oversampled, Tape::Mode::Direct, Tape::Mode::Oversampled,
                                     Tape::Mode::Antiderivative, Tape::Mode::Oversampled};
         // The left moves to the next mode every block and the right every second block, so the
         // sides often run different modes in the same call.
         l.setMode(modes[b % 5]);
         r.setMode(modes[(b / 2) % 5]);
         // Runs at blocks 3, 9, 15, and so on, and resets only the right side.
         if (b % 6 == 3)
             r.reset(); // the rings' positions now differ between the sides
         l.setDrive(gain(3.0 * static_cast<double>(b % 4)));
         r.setDrive(gain(-3.0 * static_cast<double>(b % 3)));
     }},
    {"different_rates",
     [](std::size_t, Noise& noise, double& l, double& r) {
         l = 0.4 * noise.next();
         r = 0.7 * noise.next();
     },
     [](std::size_t b, Tape& l, Tape& r) {
         l.setDrive(gain(b % 2 ? 9.0 : 0.0));
         r.setDrive(gain(4.0));
     },
     44100.0, 96000.0},
};

// The bool selects whether FlushDenormals is active.
class TapePair : public ::testing::TestWithParam<std::tuple<PairCase, bool>> {};

} // namespace

TEST_P(TapePair, MatchesTwoSeparateTicksToTheBit)
{
    const PairCase& c = std::get<0>(GetParam());
    // Kept for the whole body, so every tick and tickPair call runs under the same flag.
    const FlushDenormals flush(std::get<1>(GetParam()));
    Rig rig(c.rateLeft, c.rateRight);
    Noise noise;

    constexpr std::size_t kBlocks = 60;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        // Settings change before the block's first sample, on both pairs alike.
        rig.both([&](Tape& l, Tape& r) { c.block(b, l, r); });
        for (std::size_t i = 0; i < kBlock; ++i) {
            const std::size_t n = b * kBlock + i;
            double xL = 0.0, xR = 0.0;
            c.input(n, noise, xL, xR);
            const double yL = rig.left.tick(xL);
            const double yR = rig.right.tick(xR);
            // tickPair works in place, so pL and pR start as copies of the inputs and hold the
            // outputs afterwards.
            double pL = xL, pR = xR;
            Tape::tickPair(rig.pairLeft, rig.pairRight, pL, pR);
            // ASSERT stops the test at the first differing sample; later samples would differ
            // anyway through the diverged state.
            ASSERT_EQ(bits(yL), bits(pL)) << "left, sample " << n << ": " << yL << " vs " << pL;
            ASSERT_EQ(bits(yR), bits(pR)) << "right, sample " << n << ": " << yR << " vs " << pR;
        }
        expectSameState(rig.left, rig.pairLeft, "left after block " + std::to_string(b));
        expectSameState(rig.right, rig.pairRight, "right after block " + std::to_string(b));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TapePair, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix records the flush flag, so each case gets two distinct
                             // names.
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_ftz" : "_no_ftz");
                         });

namespace {

// Adds the instruction set to TapePair's parameters.
class TapeBlock : public ::testing::TestWithParam<std::tuple<PairCase, bool, InstructionSet>> {};

} // namespace

// The block path (run, runPair) against tick sample by sample, in blocks of odd lengths around
// the block path's inner stretch, with the left pair's output written over its input.
TEST_P(TapeBlock, MatchesTickSampleBySampleToTheBit)
{
    const PairCase& c = std::get<0>(GetParam());
    const FlushDenormals flush(std::get<1>(GetParam()));
    const InstructionSet set = std::get<2>(GetParam());
    // A set the processor lacks is skipped rather than failed.
    if (!orvantadelay::dsp::instructionSetSupported(set))
        GTEST_SKIP() << nameOf(set) << " is not available on this processor";
    // Kept until the end of the body, so every call below runs with this set selected.
    const InstructionSetScope use(set);

    Rig rig(c.rateLeft, c.rateRight); // left, right by tick; pairLeft, pairRight by runPair
    // Both mono stages take the left input, checking run against tick for a single stage.
    Tape monoByTick, monoByRun;       // the left input through one stage by tick and by run
    for (Tape* t : {&monoByTick, &monoByRun}) {
        t->prepare(c.rateLeft);
        t->setMode(Tape::Mode::Oversampled);
    }
    Noise noise;

    // The lengths fall on both sides of 32 and 64 and include 1 and 2. One pass over the list
    // covers 335 samples.
    const std::size_t lengths[] = {64, 1, 31, 33, 7, 100, 32, 2, 65};
    std::size_t n = 0;
    // After ten passes n is 3350. Block 96 (length 32) covers samples 3586 to 3617, so it contains
    // the overflow, and blocks 97 to 99 follow it.
    for (std::size_t b = 0; b < 100; ++b) { // past the "huge" case's overflow at sample 3600
        rig.both([&](Tape& l, Tape& r) { c.block(b, l, r); });
        // Both arguments are the same stage, so the right-side change lands on top of the left
        // one. The mono stages therefore end with the right side's drive and mode, and are reset
        // whenever the right is. Both mono stages get identical calls, so they must still match.
        c.block(b, monoByTick, monoByTick);
        c.block(b, monoByRun, monoByRun);

        const std::size_t length = lengths[b % std::size(lengths)];
        std::vector<double> inL(length), inR(length), outR(length), drivenL(length), drivenR(length);
        std::vector<double> monoOut(length), monoDriven(length);
        for (std::size_t i = 0; i < length; ++i)
            c.input(n + i, noise, inL[i], inR[i]);
        // Copies are kept because runPair writes the left output over inL.
        const std::vector<double> xL = inL, xR = inR;

        // inL is passed as both input and left output, so this checks that in-place processing
        // gives the same bits.
        Tape::runPair(rig.pairLeft, rig.pairRight, inL.data(), inR.data(), inL.data(), outR.data(), drivenL.data(),
                      drivenR.data(), length);
        // The mono stage runs out of place, on the saved copy of the left input.
        monoByRun.run(xL.data(), monoOut.data(), monoDriven.data(), length);
        // n advances here, once per compared sample, so it stays the global sample index across
        // blocks of different lengths.
        for (std::size_t i = 0; i < length; ++i, ++n) {
            const double yL = rig.left.tick(xL[i]);
            ASSERT_EQ(bits(yL), bits(inL[i])) << "left, sample " << n << ": " << yL << " vs " << inL[i];
            // lastDriven after each tick must equal the per-sample driven value that the block
            // path wrote out.
            ASSERT_EQ(bits(rig.left.lastDriven), bits(drivenL[i])) << "left driven, sample " << n;
            const double yR = rig.right.tick(xR[i]);
            ASSERT_EQ(bits(yR), bits(outR[i])) << "right, sample " << n << ": " << yR << " vs " << outR[i];
            ASSERT_EQ(bits(rig.right.lastDriven), bits(drivenR[i])) << "right driven, sample " << n;
            const double yM = monoByTick.tick(xL[i]);
            ASSERT_EQ(bits(yM), bits(monoOut[i])) << "mono, sample " << n << ": " << yM << " vs " << monoOut[i];
            ASSERT_EQ(bits(monoByTick.lastDriven), bits(monoDriven[i])) << "mono driven, sample " << n;
        }
        const std::string after = " after block " + std::to_string(b);
        expectSameState(rig.left, rig.pairLeft, "left" + after);
        expectSameState(rig.right, rig.pairRight, "right" + after);
        expectSameState(monoByTick, monoByRun, "mono" + after);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TapeBlock,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool(),
                                            ::testing::ValuesIn(kInstructionSets)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_ftz_" : "_no_ftz_") + nameOf(std::get<2>(info.param));
                         });
