// The engine's block paths (several frames per call, in passes, in every build of the block
// routines) against its frame-by-frame calls: the same bits.
#include "AllocationCounter.h"
#include "EngineChain.h"
#include "InstructionSetScope.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using orvantadelay::dsp::InstructionSet;
using orvantadelay::dsp::Tape;
using orvantadelay::dsp::TapeDelay;
using namespace dsptest;

namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Block lengths around the block paths' inner stretch of 32 frames.
constexpr std::size_t kLengths[] = {64, 1, 31, 33, 7, 100, 32, 2, 65};

bool skipUnsupported(InstructionSet set)
{
    return !orvantadelay::dsp::instructionSetSupported(set);
}

// A test over a table of cases, run once in each build of the block routines that this processor
// can run, with flush-to-zero on as in the plug-in.
template <class Case>
class EachBuild : public ::testing::TestWithParam<std::tuple<Case, InstructionSet>> {
protected:
    void SetUp() override
    {
        if (skipUnsupported(set()))
            GTEST_SKIP() << nameOf(set()) << " is not available on this processor";
        scope = std::make_unique<InstructionSetScope>(set());
    }
    const Case& testCase() const { return std::get<0>(this->GetParam()); }
    InstructionSet set() const { return std::get<1>(this->GetParam()); }

private:
    std::unique_ptr<InstructionSetScope> scope;
    FlushDenormals flush {true};
};

std::string caseName(const char* name, InstructionSet set) { return std::string(name) + "_" + nameOf(set); }

// `length` frames of input(n, ...) from sample n on, through block(inL, inR, outL, outR, length)
// and frame by frame through tick(inL, inR, l, r): every output must be the same bits. Moves n on
// and returns the largest magnitude on the left.
template <class Input, class Block, class Tick>
double expectSameFrames(std::size_t& n, std::size_t length, Input input, Block block, Tick tick)
{
    std::vector<double> inL(length), inR(length), outL(length), outR(length);
    for (std::size_t i = 0; i < length; ++i)
        input(n + i, inL[i], inR[i]);
    block(inL.data(), inR.data(), outL.data(), outR.data(), length);
    double peak = 0.0;
    for (std::size_t i = 0; i < length; ++i, ++n) {
        double l = 0.0, r = 0.0;
        tick(inL[i], inR[i], l, r);
        EXPECT_EQ(bits(l), bits(outL[i])) << "left, sample " << n << ": " << l << " vs " << outL[i];
        EXPECT_EQ(bits(r), bits(outR[i])) << "right, sample " << n << ": " << r << " vs " << outR[i];
        if (bits(l) != bits(outL[i]) || bits(r) != bits(outR[i]))
            return peak; // one report is enough
        peak = std::fmax(peak, std::fabs(l));
    }
    return peak;
}

struct DelayCase {
    const char* name;
    double rate;
    std::uint64_t latency;
    // Settings at the start of block b (the delay is reset where it returns true).
    std::function<bool(std::size_t b, TapeDelay::Settings& s)> block;
    // Input of both channels at sample n.
    std::function<void(std::size_t n, Noise& noise, double& l, double& r)> input;
};

void noiseInput(std::size_t, Noise& noise, double& l, double& r)
{
    l = 0.3 * noise.next();
    r = 0.3 * noise.next();
}

const DelayCase kDelayCases[] = {
    {"plugin_settings", 48000.0, Tape::kLatency,
     [](std::size_t, TapeDelay::Settings& s) {
         s = EngineChain::pluginDefaults();
         s.timeLeft = 0.01; // echoes within the test's 2,200 samples
         s.timeRight = 0.013;
         return false;
     },
     noiseInput},
    {"settings_moving", 44100.0, Tape::kLatency,
     [](std::size_t b, TapeDelay::Settings& s) {
         // Times down to the shortest delay, feedback up to its limit, wobble switched off and
         // back (exactly 0 leaves the lines unmodulated), ping-pong, every slope, a reset.
         s = EngineChain::pluginDefaults();
         s.timeLeft = b % 4 == 1 ? 0.0002 : 0.003 + 0.002 * static_cast<double>(b % 5);
         s.timeRight = 0.004 + 0.003 * static_cast<double>(b % 3);
         s.feedback = b % 3 == 0 ? 0.99 : 0.2 * static_cast<double>(b % 4);
         s.wobble = b % 5 == 2 ? 0.0 : 0.4 * static_cast<double>(b % 6);
         s.pingPong = static_cast<std::uint32_t>(b / 3 % 2);
         s.slope = static_cast<TapeDelay::Slope>(b % 3);
         s.lowCut = b % 2 ? 300.0 : 20.0;
         s.highCut = 2000.0 + 1000.0 * static_cast<double>(b % 7);
         s.character = b % 4 == 3 ? TapeDelay::kPlain : TapeDelay::kMedium;
         return b == 17;
     },
     noiseInput},
    {"broken_input", 48000.0, Tape::kLatency,
     [](std::size_t, TapeDelay::Settings& s) {
         s = EngineChain::pluginDefaults();
         s.timeLeft = s.timeRight = 0.002;
         return false;
     },
     [](std::size_t n, Noise& noise, double& l, double& r) {
         noiseInput(n, noise, l, r);
         if (n % 17 == 3)
             l = std::numeric_limits<double>::quiet_NaN();
         if (n % 23 == 5)
             r = -std::numeric_limits<double>::infinity();
         if (n % 29 == 7)
             l = 1e300;
     }},
    // No latency to hide and the shortest delay (8 samples at 8 kHz): the input lands on the
    // sample just written, and the echoes come back within a few frames.
    {"no_latency_shortest_delay", 8000.0, 0,
     [](std::size_t b, TapeDelay::Settings& s) {
         s = EngineChain::pluginDefaults();
         s.timeLeft = 0.0;
         s.timeRight = b % 2 ? 0.0 : 0.004;
         s.feedback = 0.9;
         s.wobble = 2.0;
         s.pingPong = static_cast<std::uint32_t>(b / 4 % 2);
         return false;
     },
     noiseInput},
    // At 1 Hz the wobble phases climb past the range of the paired sine within a second.
    {"phases_beyond_the_sine_kernel", 1.0, Tape::kLatency,
     [](std::size_t, TapeDelay::Settings& s) {
         s = EngineChain::pluginDefaults();
         s.wobble = 2.0;
         return false;
     },
     noiseInput},
};

using TapeDelayBlock = EachBuild<DelayCase>;

} // namespace

TEST_P(TapeDelayBlock, MatchesTickSampleBySampleToTheBit)
{
    const DelayCase& c = testCase();
    auto byTick = std::make_unique<TapeDelay>(), byBlock = std::make_unique<TapeDelay>();
    for (TapeDelay* d : {byTick.get(), byBlock.get()}) {
        d->prepare(c.rate);
        d->latencyCompensation = c.latency;
    }
    Noise noise;
    std::size_t n = 0;
    for (std::size_t b = 0; b < 60; ++b) {
        TapeDelay::Settings s;
        const bool reset = c.block(b, s);
        for (TapeDelay* d : {byTick.get(), byBlock.get()}) {
            if (reset)
                d->reset();
            d->set(s);
        }
        expectSameFrames(
            n, kLengths[b % std::size(kLengths)], [&](std::size_t at, double& l, double& r) { c.input(at, noise, l, r); },
            [&](auto&&... args) { byBlock->process(args...); }, [&](auto&&... args) { byTick->tick(args...); });
        if (HasFailure())
            return;
        EXPECT_EQ(bits(byTick->feedback), bits(byBlock->feedback)) << b;
        EXPECT_EQ(bits(byTick->wobble), bits(byBlock->wobble)) << b;
        EXPECT_EQ(bits(byTick->flutterPhase), bits(byBlock->flutterPhase)) << b;
        EXPECT_EQ(bits(byTick->tremoloPhase), bits(byBlock->tremoloPhase)) << b;
        EXPECT_EQ(bits(byTick->left.delay), bits(byBlock->left.delay)) << b;
        EXPECT_EQ(bits(byTick->right.delay), bits(byBlock->right.delay)) << b;
        EXPECT_EQ(bits(byTick->outputEnvelope), bits(byBlock->outputEnvelope)) << b;
    }
    if (c.rate == 1.0) {
        EXPECT_GT(byTick->flutterPhase, 65536.0) << "the phases should have left the paired sine's range";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TapeDelayBlock,
                         ::testing::Combine(::testing::ValuesIn(kDelayCases), ::testing::ValuesIn(kInstructionSets)),
                         [](const auto& info) { return caseName(std::get<0>(info.param).name, std::get<1>(info.param)); });

namespace {

struct ChainSignal {
    const char* name;
    double driveDb;
    std::function<void(std::size_t n, Noise& noise, double& l, double& r)> input;
};

const ChainSignal kChainSignals[] = {
    {"noise", 0.0, noiseInput},
    // Full scale, driven hard: deep into the clipper, echoes included.
    {"loud_sine", 18.0,
     [](std::size_t n, Noise&, double& l, double& r) {
         l = 0.95 * std::sin(2.0 * kPi * 220.0 * static_cast<double>(n) / 48000.0);
         r = -0.9 * std::sin(2.0 * kPi * 331.0 * static_cast<double>(n) / 48000.0);
     }},
};

using ChainPaths = EachBuild<ChainSignal>;

} // namespace

// Two seconds of the whole chain with the plug-in's settings, width and ducking on: the block
// path (tape stages and delay by blocks, in the chosen build) against the frame-by-frame calls.
TEST_P(ChainPaths, BlockPathRendersWhatTheFrameByFramePathRenders)
{
    const ChainSignal& signal = testCase();
    auto scalar = std::make_unique<EngineChain>(), blocks = std::make_unique<EngineChain>();
    scalar->prepare(48000.0);
    blocks->prepare(48000.0);
    Noise noise;
    std::size_t n = 0;
    double peak = 0.0;
    for (std::size_t b = 0; n < 96000; ++b) {
        for (EngineChain* chain : {scalar.get(), blocks.get()})
            chain->setBlock(EngineChain::pluginDefaults(), signal.driveDb, 0.5f, 6.0, 200.0);
        const double blockPeak = expectSameFrames(
            n, kLengths[b % std::size(kLengths)] * 8,
            [&](std::size_t at, double& l, double& r) { signal.input(at, noise, l, r); },
            [&](auto&&... args) { blocks->process(args...); }, [&](auto&&... args) { scalar->tick(args...); });
        if (HasFailure())
            return;
        peak = std::fmax(peak, blockPeak);
    }
    EXPECT_GT(peak, 0.05) << "the echoes came through";
}

INSTANTIATE_TEST_SUITE_P(Signals, ChainPaths,
                         ::testing::Combine(::testing::ValuesIn(kChainSignals), ::testing::ValuesIn(kInstructionSets)),
                         [](const auto& info) { return caseName(std::get<0>(info.param).name, std::get<1>(info.param)); });

TEST(BlockPaths, AllocateNothingAfterPrepare)
{
    for (const InstructionSet set : kInstructionSets) {
        if (skipUnsupported(set))
            continue;
        const InstructionSetScope use(set);
        auto chain = std::make_unique<EngineChain>();
        chain->prepare(48000.0);
        TapeDelay::Settings s = EngineChain::pluginDefaults();
        std::vector<double> inL(700), inR(700), outL(700), outR(700);
        Noise noise;
        for (std::size_t i = 0; i < inL.size(); ++i) {
            inL[i] = 0.5 * noise.next();
            inR[i] = -inL[i];
        }
        std::size_t allocations = 0;
        {
            testsupport::AllocationScope scope;
            for (int block = 0; block < 8; ++block) {
                s.timeLeft = block % 2 ? 0.0002 : 0.1 + 0.05 * block; // short stretches too
                s.pingPong = static_cast<std::uint32_t>(block % 2);
                chain->setBlock(s, -18.0 + 5.0 * block, 0.5f, 3.0 * block, 100.0);
                chain->process(inL.data(), inR.data(), outL.data(), outR.data(), inL.size());
            }
            allocations = scope.count();
        }
        EXPECT_EQ(allocations, 0u) << nameOf(set);
    }
}
