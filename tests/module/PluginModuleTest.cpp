// The plug-in's own behaviour through the real bundle and a VST 3 host's calls:
// state chunks as a host stores them, echo timing, the Bypass parameter and an
// audio path that allocates nothing.
#include "AllocationCounter.h"
#include "LoadedInstance.h"
#include "Vst3Host.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;
using Signal = std::vector<std::vector<double>>;

// The stored value list is indexed by these same IDs (kValues + 8 * kMixId). The host bypass ID
// lies far outside the 18 stored values.
constexpr Vst::ParamID kBypassId = 0, kTimeLId = 1, kSyncId = 5, kNoteLId = 3, kFeedbackId = 7, kWobbleId = 12,
                       kMixId = 17, kHostBypassId = 65536;

// Inverts a cube-law time taper over 1 to 2000 ms. 1 ms gives 0 and 2000 ms gives 1. For 250 ms it
// gives cbrt(249 / 1999), about 0.4994.
double timeNormalized(double ms) { return std::cbrt((ms - 1.0) / 1999.0); }

class PluginModule : public LoadedInstance {
protected:
    double normalized(Vst::ParamID id) const { return plugin->Controller()->getParamNormalized(id); }
    std::vector<char> state() const
    {
        std::vector<char> bytes;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function. A failed
        // save records a failure and returns whatever bytes were written.
        EXPECT_TRUE(plugin->GetState(bytes));
        return bytes;
    }

    // Runs a signal in blocks; the first block carries the changes.
    Signal run(const Signal& in, int block, vst3host::ProcessOptions options = {})
    {
        // The frame count comes from the first channel, so every channel must be at least that
        // long.
        const int frames = static_cast<int>(in[0].size());
        Signal out(in.size(), std::vector<double>(static_cast<size_t>(frames)));
        for (int start = 0; start < frames; start += block) {
            // The last block is shorter when frames is not a multiple of block. For example, 16000
            // frames in 512-sample blocks end with a 128-sample block.
            const int n = std::min(block, frames - start);
            Signal part(in.size()), got;
            for (size_t c = 0; c < in.size(); ++c)
                part[c].assign(in[c].begin() + start, in[c].begin() + start + n);
            EXPECT_TRUE(plugin->Process(part, got, n, options));
            // Without this, every later block would apply the same changes again at its own offset
            // 0.
            options.changes.clear();
            // Only channels the plug-in returned are copied. Any others stay at zero.
            for (size_t c = 0; c < out.size() && c < got.size(); ++c)
                std::copy(got[c].begin(), got[c].end(), out[c].begin() + start);
        }
        return out;
    }
};

// A stereo signal of silence with a single 0.5 sample on both channels at index at.
Signal impulse(int frames, int at)
{
    Signal in(2, std::vector<double>(static_cast<size_t>(frames)));
    in[0][static_cast<size_t>(at)] = in[1][static_cast<size_t>(at)] = 0.5;
    return in;
}

// Returns the index of the first sample with the greatest magnitude. Ties keep the earlier index,
// and an empty vector gives 0.
int loudest(const std::vector<double>& x)
{
    int best = 0;
    for (int i = 0; i < static_cast<int>(x.size()); ++i)
        if (std::fabs(x[static_cast<size_t>(i)]) > std::fabs(x[static_cast<size_t>(best)]))
            best = i;
    return best;
}

// Overwrites four bytes at pos, least significant first, so chunk words are little-endian. pos + 4
// must not pass the end of b.
void putU32(std::vector<char>& b, size_t pos, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Copies the double's native bytes over the eight bytes at pos.
void putF64(std::vector<char>& b, size_t pos, double v) { std::memcpy(b.data() + pos, &v, sizeof v); }

// Offsets in a chunk without a preset name.
constexpr size_t kValues = 32, kEnd = kValues + 8 * 18;

// A default chunk is 200 bytes: 176 up to the end of the 18 values (32-byte header plus 18 × 8)
// and six 4-byte words after them. The changed state is then restored into a fresh instance from
// the same module, which must show the three changed values and save back byte for byte.
TEST_F(PluginModule, DefaultStateIs200BytesAndRoundTrips)
{
    const std::vector<char> defaults = state();
    ASSERT_EQ(defaults.size(), 200u);
    EXPECT_EQ(std::memcmp(defaults.data(), "1SVO", 4), 0);

    // The changes reach the plug-in as offset-0 parameter changes with one 64-sample block of
    // silence, before the state is read.
    ASSERT_TRUE(plugin->Start(48000.0, 64, true));
    vst3host::ProcessOptions options;
    options.changes = {{kTimeLId, 0, 0.5}, {kMixId, 0, 0.25}, {kHostBypassId, 0, 1.0}};
    Signal out;
    ASSERT_TRUE(plugin->Process(Signal(2, std::vector<double>(64)), out, 64, options));
    const std::vector<char> changed = state();

    std::string error;
    auto fresh = vst3host::Plugin::Create(*module, context, error);
    ASSERT_TRUE(fresh) << error;
    ASSERT_EQ(fresh->SetState(changed), kResultOk);
    EXPECT_NEAR(fresh->Controller()->getParamNormalized(kTimeLId), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(fresh->Controller()->getParamNormalized(kMixId), 0.25);
    EXPECT_EQ(fresh->Controller()->getParamNormalized(kHostBypassId), 1.0);
    std::vector<char> again;
    ASSERT_TRUE(fresh->GetState(again));
    EXPECT_EQ(again, changed);
}

// The chunk is cut at kEnd + 12 = 188 bytes and relabelled version 2, with its second bypass word
// at 184 set to on. The zero word appended after byte 188 must not override that word. Mix stored
// as plain 50 reads back as normalized 0.5.
TEST_F(PluginModule, Version2ChunkRestoresItsSecondBypassWord)
{
    std::vector<char> v2 = state();
    v2.resize(kEnd + 12); // bypass word, input mode, bypass word: a version-2 chunk ends here
    putU32(v2, 4, 2);
    putU32(v2, kEnd + 8, 1); // its second bypass word: on
    putF64(v2, kValues + 8 * kMixId, 50.0);
    v2.insert(v2.end(), 4, 0); // the word a framework appended after it: off
    ASSERT_EQ(plugin->SetState(v2), kResultOk);
    EXPECT_EQ(normalized(kHostBypassId), 1.0);
    EXPECT_DOUBLE_EQ(normalized(kMixId), 0.5);
}

// For versions 0 and 1 the chunk ends at kEnd (176). The single word 1 that follows must switch
// the host bypass on.
TEST_F(PluginModule, Versions0And1ReadTheWordAfterTheValues)
{
    for (std::uint32_t version : {0u, 1u}) {
        std::vector<char> old = state();
        putU32(old, 4, version);
        old.resize(kEnd);
        old.insert(old.end(), {1, 0, 0, 0});
        ASSERT_EQ(plugin->SetState(old), kResultOk) << version;
        EXPECT_EQ(normalized(kHostBypassId), 1.0);
    }
}

// A known mix of 40 is applied first so that any partial restore would show. Three damaged chunks
// must each be refused: one cut to 100 bytes, inside the values; one whose name length at offset
// 20 is 0x7FFFFFF8; and one whose value count at offset 28 reads as -1 when signed.
TEST_F(PluginModule, DamagedChunksChangeNothing)
{
    std::vector<char> custom = state();
    putF64(custom, kValues + 8 * kMixId, 40.0);
    ASSERT_EQ(plugin->SetState(custom), kResultOk);
    const double mix = normalized(kMixId);

    std::vector<char> cut = custom;
    cut.resize(100);
    EXPECT_NE(plugin->SetState(cut), kResultOk);
    std::vector<char> hugeName = state();
    putU32(hugeName, 20, 0x7FFFFFF8u);
    EXPECT_NE(plugin->SetState(hugeName), kResultOk);
    std::vector<char> negativeCount = state();
    putU32(negativeCount, 28, 0xFFFFFFFFu);
    EXPECT_NE(plugin->SetState(negativeCount), kResultOk);
    EXPECT_EQ(normalized(kMixId), mix);
}

TEST_F(PluginModule, ForeignDataIsAPlainValueList)
{
    // There is no header: 18 raw doubles in ID order, then a zero word, 148 bytes in all.
    std::vector<char> plain(18 * 8 + 4, 0);
    for (int i = 0; i < 18; ++i)
        putF64(plain, static_cast<size_t>(8 * i), i == kMixId ? 60.0 : std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(plugin->SetState(plain), kResultOk);
    // Only Mix carries a number, so plain 60 becomes 0.6, and every NaN entry falls back to its
    // default.
    EXPECT_DOUBLE_EQ(normalized(kMixId), 0.6);
    EXPECT_DOUBLE_EQ(normalized(kFeedbackId), 30.0 / 95.0); // not a number: the default
}

// At 48 kHz, 250 ms is 12,000 samples, so the impulse at 300 peaks at 12,300 on both channels.
// Wobble and feedback are set to 0 so the loudest sample is that first echo.
TEST_F(PluginModule, EchoesAtTheFreeTimeAndAtTheSyncedTime)
{
    ASSERT_TRUE(plugin->Start(48000.0, 512, true, true));
    vst3host::ProcessOptions free;
    free.changes = {{kSyncId, 0, 0.0}, {kTimeLId, 0, timeNormalized(250.0)}, {kWobbleId, 0, 0.0}, {kFeedbackId, 0, 0.0}};
    Signal out = run(impulse(16000, 300), 512, free);
    EXPECT_EQ(loudest(out[0]), 300 + 12000);
    EXPECT_EQ(loudest(out[1]), 300 + 12000);

    // Starting again gives the synced run a fresh engine. An eighth at 100 bpm is 0.3 s, which
    // puts the echo 14,400 samples after the impulse. The normalized 10/18 is step 10, the value
    // the in-process test sets as plain 10.
    ASSERT_TRUE(plugin->Start(48000.0, 512, true, true));
    vst3host::ProcessOptions synced;
    synced.changes = {{kSyncId, 0, 1.0}, {kNoteLId, 0, 10.0 / 18.0}}; // 1/8
    synced.tempo = 100.0;                                          // 0.3 s
    out = run(impulse(20000, 300), 512, synced);
    EXPECT_EQ(loudest(out[0]), 300 + 14400);
}

// The first run plays the sine with echoes on, so bypass starts from an active engine. The second
// run replays the same input from its start with Bypass on in its first block. 960 samples is 20
// ms at 48 kHz: sample 958 is still mixed, and from 959 on both channels equal the input exactly.
TEST_F(PluginModule, BypassFadesIn960SamplesThenPassesThroughBitExact)
{
    ASSERT_TRUE(plugin->Start(48000.0, 2048, true, true));
    Signal in(2, std::vector<double>(8192));
    for (size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = in[1][i] = 0.4 * std::sin(0.03 * static_cast<double>(i));
    run(Signal {in[0], in[1]}, 2048);
    vst3host::ProcessOptions bypass;
    bypass.changes = {{kBypassId, 0, 1.0}};
    const Signal out = run(in, 2048, bypass);
    EXPECT_NE(out[0][958], in[0][958]);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 959; i < in[0].size(); ++i)
            ASSERT_EQ(out[c][i], in[c][i]) << c << " " << i;
}

// Builds ProcessData by hand and calls the processor's process() directly: 64-bit samples, one
// stereo bus in and out, and a context with a valid tempo. The first call runs before the scope
// opens, so first-block work is not counted. The next 50 calls must allocate nothing.
TEST_F(PluginModule, ProcessAllocatesNothing)
{
    ASSERT_TRUE(plugin->Start(48000.0, 256, true));
    std::vector<double> l(256), r(256), oL(256), oR(256);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = std::sin(0.05 * static_cast<double>(i));
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {oL.data(), oR.data()};
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers64 = ins;
    outBus.channelBuffers64 = outs;
    Vst::ProcessContext timing {};
    timing.sampleRate = 48000.0;
    timing.tempo = 128.0;
    timing.state = Vst::ProcessContext::kTempoValid;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = 256;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &timing;
    ASSERT_EQ(plugin->Processor()->process(data), kResultOk);

    testsupport::AllocationScope scope;
    for (int b = 0; b < 50; ++b)
        ASSERT_EQ(plugin->Processor()->process(data), kResultOk);
    EXPECT_EQ(scope.count(), 0u);

    // The counter does see the module's allocations.
    testsupport::AllocationScope stateScope;
    std::vector<char> bytes;
    plugin->GetState(bytes);
    EXPECT_GT(stateScope.count(), 0u);
}

} // namespace
