/*
 * Unit tests for the VST3 wrapper: each builds a `TestPlug`, hands it to the test host with
 * `Plugin::Adopt`, and then drives it through the host-facing interfaces: buses, setup, 32- and
 * 64-bit processing, parameter queues, bypass, state, editor gestures, channel context and idle
 * timers. The fixture creates a fresh `HostContext` and instance for every test. `plug` stays a
 * raw pointer so the tests can read the hook counters that `TestPlug` records. A few free-standing
 * tests cover the test host's attribute list, a run loop that does not count references, and the
 * shared class factory.
 */
#include "TestPlug.h"

#include "AllocationCounter.h"
#include "IPlugVST3Factory.h"
#include "AttributeList.h"
#include "Vst3Host.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace Steinberg;
namespace Vst = Steinberg::Vst;

// Builds deterministic pseudo-random audio, so every run and both sample sizes see the same input.
// Each sample advances a 32-bit linear congruential state, which wraps modulo 2^32 as unsigned
// arithmetic does.
std::vector<std::vector<double>> noise(int channels, int frames)
{
    std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    unsigned seed = 12345;
    for (auto& ch : out)
        for (auto& s : ch) {
            seed = seed * 1103515245u + 12345u;
            // The top 24 bits of the state, divided by 2^24, give a value in [0, 1); scaling by 2
            // and subtracting 1 maps it to [-1, 1). Values in this range stay within float
            // precision for the 32-bit comparisons.
            s = (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24)) * 2.0 - 1.0;
        }
    return out;
}

// A plug-in instance driven through the test host's interfaces.
class IPlugVST3Test : public testing::Test {
protected:
    // With `offerRunLoop` false the host context offers no run loop, which changes how the idle
    // timer is started. `ASSERT_TRUE` here only leaves this helper, so `SetUp` has no later steps
    // that could run on a null plugin.
    void open(bool offerRunLoop = true)
    {
        context = owned(new vst3host::HostContext(offerRunLoop));
        plug = new TestPlug();
        std::string error;
        // The test never deletes `plug` itself; the pointer is kept only to inspect the hook
        // counters after the host calls.
        plugin = vst3host::Plugin::Adopt(static_cast<Vst::IComponent*>(plug), context, error);
        ASSERT_TRUE(plugin) << error;
    }
    void SetUp() override { open(); }

    IPtr<vst3host::HostContext> context;
    TestPlug* plug = nullptr;
    std::unique_ptr<vst3host::Plugin> plugin;
};

TEST_F(IPlugVST3Test, DeclaresOneMainStereoBusEachWayAndOnlyTheThreeLayouts)
{
    auto* component = plugin->Component();
    EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(component->getBusCount(Vst::kEvent, Vst::kInput), 0);
    Vst::BusInfo info{};
    ASSERT_EQ(component->getBusInfo(Vst::kAudio, Vst::kInput, 0, info), kResultOk);
    EXPECT_EQ(vst3host::ToUtf8(info.name), "Input");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, Vst::kMain);
    ASSERT_EQ(component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, info), kResultOk);
    EXPECT_EQ(vst3host::ToUtf8(info.name), "Output");

    // The accepted pairs are exactly those in `TestPlug`'s channel string "1-1 1-2 2-2";
    // 2-in/1-out is not listed and is refused.
    EXPECT_TRUE(plugin->SetBuses(1, 1));
    EXPECT_TRUE(plugin->SetBuses(1, 2));
    EXPECT_TRUE(plugin->SetBuses(2, 2));
    EXPECT_FALSE(plugin->SetBuses(2, 1));
    Vst::SpeakerArrangement surround = Vst::SpeakerArr::k51, stereo = Vst::SpeakerArr::kStereo;
    // A 5.1 bus on either side is refused, even when the other side is stereo.
    EXPECT_EQ(plugin->Processor()->setBusArrangements(&surround, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(plugin->Processor()->setBusArrangements(&stereo, 1, &surround, 1), kResultFalse);

    EXPECT_EQ(plugin->Processor()->getLatencySamples(), 0u);
    EXPECT_EQ(plugin->Processor()->getTailSamples(), 0u);
    EXPECT_EQ(plugin->Processor()->canProcessSampleSize(Vst::kSample32), kResultTrue);
    EXPECT_EQ(plugin->Processor()->canProcessSampleSize(Vst::kSample64), kResultTrue);
    TUID none{};
    // The component reports no separate controller class; the tests reach the controller through
    // `plugin->Controller()` on the same instance.
    EXPECT_NE(component->getControllerClassId(none), kResultOk);
}

TEST_F(IPlugVST3Test, SetupStoresTheSettingsAndResetsAndSoDoesStopping)
{
    // The fourth argument asks for offline rendering, which `GetRenderingOffline` reports back.
    ASSERT_TRUE(plugin->Start(44100.0, 256, false, true));
    EXPECT_EQ(plug->GetSampleRate(), 44100.0);
    EXPECT_EQ(plug->GetBlockSize(), 256);
    EXPECT_TRUE(plug->GetRenderingOffline());
    int afterSetup = plug->resets;
    // Setup resets at least once. Stopping must add exactly one more `OnReset`, measured from the
    // count after setup.
    EXPECT_GE(afterSetup, 1);
    plugin->Stop();
    EXPECT_EQ(plug->resets, afterSetup + 1);
}

TEST_F(IPlugVST3Test, ThirtyTwoAndSixtyFourBitProcessingAgree)
{
    auto in = noise(2, 300);
    std::vector<std::vector<double>> out64, out32;
    ASSERT_TRUE(plugin->Start(48000.0, 128, true));
    // With a 128-frame maximum, the 300 frames reach `ProcessBlock` in several pieces. The output
    // must still be continuous and exact.
    ASSERT_TRUE(plugin->Process(in, out64, 300)); // larger than the announced block: split up
    ASSERT_TRUE(plugin->Start(48000.0, 512, false));
    ASSERT_TRUE(plugin->Process(in, out32, 300));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i) {
            // Multiplying by 0.5 is exact in binary floating point, so the 64-bit path must match
            // bit for bit. The 32-bit path rounds through float, hence the 1e-7 tolerance.
            EXPECT_EQ(out64[c][i], in[c][i] * 0.5);
            EXPECT_NEAR(out32[c][i], out64[c][i], 1e-7);
        }
}

// `ProcessBlock` always reads two input channels, so with one input connected the framework must
// hand it a silent second input. Output 1 is then 0 × 0.5 = 0 in both sample sizes.
TEST_F(IPlugVST3Test, UnconnectedInputsReadSilenceAndTheHookSeesTheConnectedCounts)
{
    ASSERT_TRUE(plugin->SetBuses(1, 2));
    for (bool use64 : {true, false}) {
        ASSERT_TRUE(plugin->Start(48000.0, 64, use64));
        std::vector<std::vector<double>> out;
        ASSERT_TRUE(plugin->Process(noise(1, 64), out, 64));
        EXPECT_EQ(plug->lastIn, 1);
        EXPECT_EQ(plug->lastOut, 2);
        for (double s : out[1])
            EXPECT_EQ(s, 0.0);
    }
}

TEST_F(IPlugVST3Test, HostBypassCopiesInputBitExactlyWithoutTheHook)
{
    for (bool use64 : {true, false}) {
        ASSERT_TRUE(plugin->Start(48000.0, 64, use64));
        vst3host::ProcessOptions options;
        // Each change is {parameter id, sample offset, normalized value}.
        options.changes = {{iplug::kBypassParamID, 0, 1.0}};
        auto in = noise(2, 64);
        // In the 32-bit run the input is first rounded to float, so the float round trip is
        // lossless and exact equality can be required.
        if (!use64)
            for (auto& ch : in)
                for (auto& s : ch)
                    s = static_cast<float>(s);
        std::vector<std::vector<double>> out;
        int blocksBefore = plug->blocks;
        ASSERT_TRUE(plugin->Process(in, out, 64, options));
        EXPECT_EQ(out, in);
        // An unchanged block count shows that bypass skips `ProcessBlock` entirely.
        EXPECT_EQ(plug->blocks, blocksBefore);
        EXPECT_TRUE(plug->GetBypassed());
        EXPECT_EQ(plugin->Controller()->getParamNormalized(iplug::kBypassParamID), 1.0);
        EXPECT_TRUE(plug->changes.empty()); // the bypass never reaches OnParamChange

        // Clearing the bypass restores normal processing, and it leaves the next loop pass
        // starting from an unbypassed state.
        options.changes = {{iplug::kBypassParamID, 0, 0.0}};
        ASSERT_TRUE(plugin->Process(in, out, 64, options));
        EXPECT_EQ(plug->blocks, blocksBefore + 1);
    }
}

TEST_F(IPlugVST3Test, TheLastPointOfEachQueueIsAppliedWithItsOffset)
{
    ASSERT_TRUE(plugin->Start(48000.0, 256, true));
    vst3host::ProcessOptions options;
    // Parameter 0 gets two points, at offsets 10 and 100; parameter 1 gets one. Id 99 matches no
    // parameter and must produce no change.
    options.changes = {{0, 10, 0.2}, {1, 5, 1.0}, {0, 100, 0.75}, {99, 0, 1.0}};
    std::vector<std::vector<double>> out;
    ASSERT_TRUE(plugin->Process(noise(2, 256), out, 256, options));
    ASSERT_EQ(plug->changes.size(), 2u);
    EXPECT_EQ(plug->changes[0].idx, 0);
    EXPECT_EQ(plug->changes[0].source, iplug::kHost);
    // Only the queue's last point (offset 100, value 0.75) reaches `OnParamChange`; the point at
    // offset 10 is never reported.
    EXPECT_EQ(plug->changes[0].offset, 100);
    EXPECT_EQ(plug->changes[1].idx, 1);
    EXPECT_EQ(plug->changes[1].offset, 5);
    // Gain runs from -10 to 10 dB, so normalized 0.75 gives -10 + 0.75 × 20 = 5.0.
    EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 5.0);
    EXPECT_DOUBLE_EQ(plugin->Controller()->getParamNormalized(0), 0.75);
}

TEST_F(IPlugVST3Test, EmptyBlocksAndParameterFlushesApplyChangesOnly)
{
    ASSERT_TRUE(plugin->Start(48000.0, 256, false));
    vst3host::ProcessOptions options;
    options.changes = {{1, 0, 1.0}};
    // The first call has no buffers at all; the second has a one-frame buffer but announces zero
    // samples. Both are flushes.
    options.noBuffers = true;
    std::vector<std::vector<double>> out;
    EXPECT_TRUE(plugin->Process({}, out, 0, options));
    options.noBuffers = false;
    options.changes = {{0, 0, 1.0}};
    EXPECT_TRUE(plugin->Process(noise(2, 1), out, 0, options));
    EXPECT_EQ(plug->blocks, 0);
    // Each flush applies its one change, but neither calls `ProcessBlock`.
    EXPECT_EQ(plug->changes.size(), 2u);
}

TEST_F(IPlugVST3Test, TempoComesFromAValidProcessContextElse120)
{
    ASSERT_TRUE(plugin->Start(48000.0, 32, true));
    std::vector<std::vector<double>> out;
    vst3host::ProcessOptions options;
    options.tempo = 90.0;
    plugin->Process(noise(2, 32), out, 32, options);
    EXPECT_EQ(plug->GetTempo(), 90.0);
    // An invalid tempo field or a missing process context both fall back to 120 BPM, rather than
    // keeping the previous 90.
    options.tempoValid = false;
    plugin->Process(noise(2, 32), out, 32, options);
    EXPECT_EQ(plug->GetTempo(), 120.0);
    options.tempoValid = true;
    options.hasContext = false;
    plugin->Process(noise(2, 32), out, 32, options);
    EXPECT_EQ(plug->GetTempo(), 120.0);
}

// Builds the `ProcessData` by hand, so that only the processor's own work runs inside the
// allocation-counting scope; the test host's helper would allocate its vectors.
TEST_F(IPlugVST3Test, TheAudioPathAllocatesNothing)
{
    ASSERT_TRUE(plugin->Start(48000.0, 64, false));
    std::vector<float> l(64, 0.25f), r(64, -0.25f), outL(64), outR(64);
    float* ins[] = {l.data(), r.data()};
    float* outs[] = {outL.data(), outR.data()};
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 64;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    testsupport::AllocationScope scope;
    plugin->Processor()->process(data);
    EXPECT_EQ(scope.count(), 0u);
    // 0.25 × 0.5 = 0.125 confirms that the block really ran.
    EXPECT_EQ(outL[0], 0.125f);
}

TEST_F(IPlugVST3Test, StateIsTheChunkThenTheBypassWordAndRestoresIt)
{
    ASSERT_TRUE(plugin->Start(48000.0, 32, true));
    plug->GetParam(0)->Set(-2.5);
    std::vector<std::vector<double>> out;
    vst3host::ProcessOptions options;
    options.changes = {{iplug::kBypassParamID, 0, 1.0}};
    plugin->Process(noise(2, 32), out, 32, options);

    std::vector<char> state;
    ASSERT_TRUE(plugin->GetState(state));
    // Two 8-byte parameter values followed by a 4-byte bypass word: 2 × 8 + 4 = 20 bytes. Byte 16
    // is the first byte of the bypass word.
    ASSERT_EQ(state.size(), 2 * 8 + 4u);
    EXPECT_EQ(state[16], 1);

    plug->GetParam(0)->Set(0.0);
    options.changes = {{iplug::kBypassParamID, 0, 0.0}};
    plugin->Process(noise(2, 32), out, 32, options);
    int updates = plug->controlUpdates;
    ASSERT_EQ(plugin->SetState(state), kResultOk);
    EXPECT_EQ(plug->GetParam(0)->Value(), -2.5);
    EXPECT_TRUE(plug->GetBypassed());
    // The two parameter values are each pushed to the editor once on restore.
    EXPECT_EQ(plug->controlUpdates, updates + 2); // every value pushed to the editor

    // A restore that fails applies nothing, not even the values it could read.
    plug->GetParam(0)->Set(1.0);
    // This process call reuses the bypass-off change, so the instance is unbypassed before the
    // failing restores.
    plugin->Process(noise(2, 32), out, 32, options);
    state.resize(17); // the bypass word cut short
    EXPECT_NE(plugin->SetState(state), kResultOk);
    state.resize(8); // the values cut short
    EXPECT_NE(plugin->SetState(state), kResultOk);
    // Neither truncated stream changed anything: parameter 0 keeps 1.0 and bypass stays off.
    EXPECT_EQ(plug->GetParam(0)->Value(), 1.0);
    EXPECT_FALSE(plug->GetBypassed());
}

TEST_F(IPlugVST3Test, TheControllersOwnStateCallsReadAndWriteNothing)
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    // The controller's own state is empty both ways: `getState` writes 0 bytes, and `setState` and
    // `setComponentState` accept 20 junk bytes without touching parameter 0.
    EXPECT_EQ(plugin->Controller()->getState(stream), kResultOk);
    EXPECT_EQ(stream->getSize(), 0);
    plug->GetParam(0)->Set(4.0);
    char junk[20] = {1, 2, 3};
    IPtr<MemoryStream> input = owned(new MemoryStream(junk, sizeof(junk)));
    EXPECT_EQ(plugin->Controller()->setState(input), kResultOk);
    EXPECT_EQ(plugin->Controller()->setComponentState(input), kResultOk);
    EXPECT_EQ(plug->GetParam(0)->Value(), 4.0);
}

TEST_F(IPlugVST3Test, EditorGesturesReachTheComponentHandlerOnce)
{
    // Gestures are nested twice. Only the outermost begin and end reach the component handler,
    // giving three edits: begin, perform, end.
    plug->BeginInformHostOfParamChange(0);
    plug->BeginInformHostOfParamChange(0);
    plug->SendParameterValueFromUI(0, 0.25);
    plug->EndInformHostOfParamChange(0);
    plug->EndInformHostOfParamChange(0);
    using E = vst3host::HostContext::Edit;
    ASSERT_EQ(context->edits.size(), 3u);
    EXPECT_EQ(context->edits[0].kind, E::Begin);
    EXPECT_EQ(context->edits[1].kind, E::Perform);
    EXPECT_DOUBLE_EQ(context->edits[1].value, 0.25);
    EXPECT_EQ(context->edits[2].kind, E::End);
    ASSERT_EQ(plug->changes.size(), 1u);
    EXPECT_EQ(plug->changes[0].source, iplug::kUI);
    // A value from the UI is reported with offset -1, since it has no sample position.
    EXPECT_EQ(plug->changes[0].offset, -1);
}

TEST_F(IPlugVST3Test, HostTextsAndValuesGoThroughTheParameter)
{
    Vst::String128 text{};
    ASSERT_EQ(plugin->Controller()->getParamStringByValue(0, 0.75, text), kResultOk);
    // Normalized 0.75 shows as 5.0 dB, with one decimal to match the 0.1 step.
    EXPECT_EQ(vst3host::ToUtf8(text), "5.0");
    Vst::ParamValue n = 0.0;
    const char16_t typed[] = u"-5 dB";
    ASSERT_EQ(plugin->Controller()->getParamValueByString(0, const_cast<Vst::TChar*>(typed), n), kResultOk);
    // "-5 dB" parses to -5, and (-5 + 10) / 20 = 0.25.
    EXPECT_DOUBLE_EQ(n, 0.25);
    EXPECT_DOUBLE_EQ(plugin->Controller()->normalizedParamToPlain(0, 0.25), -5.0);
    EXPECT_EQ(plugin->ValueText(iplug::kBypassParamID, 1.0), "on");
    auto params = plugin->Parameters();
    // The two plug-in parameters come first, with the wrapper's bypass parameter appended as the
    // third.
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[2].id, iplug::kBypassParamID);
    EXPECT_EQ(params[2].flags, 0x10009);
}

TEST_F(IPlugVST3Test, UnknownMessagesAreIgnored)
{
    Vst::IConnectionPoint* cp = nullptr;
    ASSERT_EQ(plugin->Component()->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&cp)), kResultOk);
    // A null message is accepted and ignored rather than rejected.
    EXPECT_EQ(cp->notify(nullptr), kResultOk);
    cp->release();
}

TEST_F(IPlugVST3Test, KeepsTheHostTracksNameIndexAndColour)
{
    Vst::ChannelContext::IInfoListener* listener = nullptr;
    ASSERT_EQ(plugin->Component()->queryInterface(Vst::ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)), kResultOk);
    vst3host::AttributeList list;
    // The name includes a non-ASCII character, so the UTF-16 to UTF-8 conversion is checked; the
    // colour must survive as an unsigned 32-bit value.
    list.strings[Vst::ChannelContext::kChannelNameKey] = u"Vocals \u00e9";
    list.ints[Vst::ChannelContext::kChannelIndexKey] = 3;
    list.ints[Vst::ChannelContext::kChannelColorKey] = 0xFF102030;
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultTrue);
    listener->release();
    WDL_String name;
    plug->GetTrackName(name);
    EXPECT_STREQ(name.Get(), "Vocals \xc3\xa9");
    EXPECT_EQ(plug->GetTrackIndex(), 3);
    EXPECT_EQ(plug->GetTrackColor(), 0xFF102030u);
}

// The test host's list answers like a host's: never past the buffer it is given.
TEST(TestHostAttributeList, GivesStringsWithinTheBufferOnly)
{
    // The size passed to `getString` is in bytes: `sizeof buffer` is 8 bytes, or four UTF-16
    // units.
    vst3host::AttributeList list;
    list.strings["name"] = u"Bass";
    Vst::TChar buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(list.getString("name", buffer + 1, 0), kResultFalse);
    // With 0 or 1 byte there is no room even for the terminator, so the call fails. Starting at
    // `buffer + 1` shows that no unit is written before the given start.
    EXPECT_EQ(list.getString("name", buffer + 1, 1), kResultFalse);
    EXPECT_EQ(buffer[0], u'x') << "nothing written before the buffer";
    EXPECT_EQ(list.getString("name", buffer, sizeof buffer), kResultTrue);
    // Four units hold "Bas" plus the terminator; the final 's' is cut off.
    EXPECT_EQ(std::u16string(buffer), u"Bas");
}

// A hook that fails, or memory that runs out, comes back to the host as an
// error result: nothing unwinds across the interface.
TEST_F(IPlugVST3Test, FailuresInsideHostCallsComeBackAsErrors)
{
    ASSERT_TRUE(plugin->Start(48000.0, 32, true));
    // From here `ProcessBlock` and `SendParameterValueFromDelegate` throw `std::bad_alloc`.
    plug->throwFromHooks = true;
    std::vector<std::vector<double>> out;
    bool processed = true;
    EXPECT_NO_THROW(processed = plugin->Process(noise(2, 32), out, 32));
    EXPECT_FALSE(processed);
    tresult edited = kResultOk;
    EXPECT_NO_THROW(edited = plugin->Controller()->setParamNormalized(0, 0.25));
    EXPECT_EQ(edited, kInternalError);
    // The value is stored even though the call reports `kInternalError`, because the throw comes
    // after the value is set.
    EXPECT_DOUBLE_EQ(plug->GetParam(0)->GetNormalized(), 0.25);
    plug->throwFromHooks = false;

    Vst::ChannelContext::IInfoListener* listener = nullptr;
    ASSERT_EQ(plugin->Component()->queryInterface(Vst::ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)), kResultOk);
    vst3host::AttributeList list;
    // Both strings are long enough to need heap memory when converted, so each call hits the
    // failing allocator and must report `kOutOfMemory` instead of throwing.
    list.strings[Vst::ChannelContext::kChannelNameKey] = u"A track name too long to fit without the heap";
    const char16_t typed[] = u"-5 dB, as typed by someone careful";
    Vst::String128 text {};
    Vst::ParamValue value = 0.0;
    tresult named = kResultOk, shown = kResultOk, read = kResultOk;
    auto calls = [&] {
        testsupport::AllocationFailureScope noMemory;
        named = listener->setChannelContextInfos(&list);
        shown = plugin->Controller()->getParamStringByValue(0, 0.75, text);
        read = plugin->Controller()->getParamValueByString(0, const_cast<Vst::TChar*>(typed), value);
    };
    EXPECT_NO_THROW(calls());
    listener->release();
    EXPECT_EQ(named, kOutOfMemory);
    EXPECT_EQ(shown, kOutOfMemory);
    EXPECT_EQ(read, kOutOfMemory);
}

TEST_F(IPlugVST3Test, IdleRunsOnTheHostContextsRunLoopUntilTerminate)
{
    // The host context's run loop holds exactly one timer, registered while the instance was
    // opened.
    EXPECT_EQ(context->TimerCount(), 1u);
    context->TickTimers();
    context->TickTimers();
    EXPECT_EQ(plug->idles, 2);
    plugin->Component()->terminate();
    // `terminate` unregisters the idle timer.
    EXPECT_EQ(context->TimerCount(), 0u);
}

// A run loop that keeps handler pointers without references, as some hosts do.
class CarelessRunLoop : public Linux::IRunLoop {
public:
    std::vector<Linux::ITimerHandler*> seen;
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) override
    {
        seen.push_back(h);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

TEST(IPlugVST3RunLoopTest, WithoutARunLoopIdleWaitsForTheViewsFrame)
{
    IPtr<vst3host::HostContext> context = owned(new vst3host::HostContext(false));
    auto* plug = new TestPlug();
    std::string error;
    auto plugin = vst3host::Plugin::Adopt(static_cast<Vst::IComponent*>(plug), context, error);
    ASSERT_TRUE(plugin);
    // Without a host run loop no idle timer runs until a view supplies one.
    EXPECT_FALSE(plug->IdleTimerRunning());

    CarelessRunLoop frameLoop;
    plug->AttachViewRunLoop(&frameLoop);
    ASSERT_EQ(frameLoop.seen.size(), 1u);
    frameLoop.seen[0]->onTimer();
    EXPECT_EQ(plug->idles, 1);
    plug->DetachViewRunLoop();
    EXPECT_FALSE(plug->IdleTimerRunning());
    // The stale pointer is called after unregistering; `OnIdle` must not run again.
    frameLoop.seen[0]->onTimer(); // after unregistering: reaches nothing
    EXPECT_EQ(plug->idles, 1);
    plugin.reset();
    // The handler is called once more after the instance is destroyed; nothing is checked
    // afterwards, so the test only requires that the call completes.
    frameLoop.seen[0]->onTimer(); // after the instance is gone
}

TEST(IPlugVST3FactoryTest, OneSharedFactoryAndConstructionFailuresBecomeErrors)
{
    PFactoryInfo info("Maker", "", "", PFactoryInfo::kUnicode);
    TUID cid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    PClassInfo2 cls(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, "A maker that throws", 0, "Fx", "", "1", "VST");
    // The class's create function always throws, to show that construction failures turn into
    // error results.
    auto thrower = [](void*) -> FUnknown* { throw std::bad_alloc(); };
    std::vector<iplug::IPlugVST3Factory::ClassEntry> classes {{cls, thrower}};

    IPluginFactory* first = iplug::IPlugVST3Factory::GetShared(info, classes);
    IPluginFactory* second = iplug::IPlugVST3Factory::GetShared(info, classes);
    EXPECT_EQ(first, second);
    // Both calls return one object, which holds a reference for each call.
    EXPECT_EQ(static_cast<iplug::IPlugVST3Factory*>(first)->RefCountForTesting(), 2u);

    // `obj` starts non-null so the test can see that a failed `createInstance` clears it.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_NE(first->createInstance(cid, Vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);

    // The class information needs no memory, so it cannot fail for want of it.
    IPluginFactory3* unicode = nullptr;
    ASSERT_EQ(first->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&unicode)), kResultOk);
    PClassInfoW wide {};
    tresult described = kResultFalse;
    {
        testsupport::AllocationFailureScope noMemory;
        described = unicode->getClassInfoUnicode(0, &wide);
    }
    unicode->release();
    EXPECT_EQ(described, kResultOk);
    EXPECT_EQ(vst3host::ToUtf8(wide.name), "A maker that throws");
    second->release();
    first->release();
    IPluginFactory* fresh = iplug::IPlugVST3Factory::GetShared(info, classes);
    // Once both earlier references are released, a new `GetShared` call starts again at one
    // reference.
    EXPECT_EQ(static_cast<iplug::IPlugVST3Factory*>(fresh)->RefCountForTesting(), 1u);
    fresh->release();
}

} // namespace
