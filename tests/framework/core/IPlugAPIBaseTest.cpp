/*
 * Checks the shared plug-in base with RecordingPlug, which turns every host call, hook call and
 * control update into a line of text in log. The tests cover how nested edit gestures reach the
 * host and in what order the hook runs. They also check that unknown parameter indices are
 * ignored, that plain state round trips and that a pending restore runs on the next timer tick.
 */
#include "IPlugAPIBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what reaches the host and the plug-in's hook.
class RecordingPlug : public iplug::IPlugAPIBase {
public:
    // Two parameters: Gain, from -10 to 10 in steps of 0.1, and On, a bool that starts off.
    RecordingPlug() : IPlugAPIBase(makeConfig())
    {
        GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.1);
        GetParam(1)->InitBool("On", false);
    }
    static iplug::Config makeConfig()
    {
        iplug::Config c;
        c.nParams = 2;
        return c;
    }
    void OnParamChange(int idx, iplug::EParamSource source, int offset) override
    {
        log.push_back("change " + std::to_string(idx) + " src " + std::to_string(source) + " at " + std::to_string(offset));
    }
    void SendParameterValueFromDelegate(int idx, double value, bool normalized) override
    {
        log.push_back("control " + std::to_string(idx) + " " + std::to_string(value) + (normalized ? " n" : ""));
    }
    void HostBeginEdit(int idx) override { log.push_back("begin " + std::to_string(idx)); }
    void HostPerformEdit(int idx, double v) override { log.push_back("perform " + std::to_string(idx) + " " + std::to_string(v)); }
    void HostEndEdit(int idx) override { log.push_back("end " + std::to_string(idx)); }
    void OnIdle() override { log.push_back("idle"); }
    // Exposes the protected restore request so a test can trigger it.
    void requestRestore() { RequestRestoreStateOnIdle(); }

    std::vector<std::string> log;
};

TEST(IPlugAPIBaseTest, NestedGesturesReachTheHostOnceAndEditsCallTheHookAfterTheHost)
{
    RecordingPlug plug;
    plug.BeginInformHostOfParamChange(0);
    // Only the outermost begin and end reach the host, and the third end has no begin to match.
    // The UI value 0.75 is normalised, so Gain becomes -10 + 0.75 × 20 = 5. The host hears of the
    // edit before the hook runs.
    plug.BeginInformHostOfParamChange(0);
    plug.SendParameterValueFromUI(0, 0.75);
    plug.EndInformHostOfParamChange(0);
    plug.EndInformHostOfParamChange(0);
    plug.EndInformHostOfParamChange(0); // unbalanced: ignored
    EXPECT_EQ(plug.log, (std::vector<std::string> {"begin 0", "perform 0 0.750000", "change 0 src 3 at -1", "end 0"}));
    EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 5.0);
}

TEST(IPlugAPIBaseTest, EditsOfUnknownParametersAreIgnored)
{
    RecordingPlug plug;
    plug.BeginInformHostOfParamChange(7);
    // Index 7 is beyond the two parameters and -1 is negative, so nothing is logged.
    plug.SendParameterValueFromUI(-1, 1.0);
    plug.EndInformHostOfParamChange(7);
    EXPECT_TRUE(plug.log.empty());
}

TEST(IPlugAPIBaseTest, PlainStateRoundTripsAndShortDataFails)
{
    RecordingPlug plug;
    plug.GetParam(0)->Set(3.3);
    plug.GetParam(1)->Set(1.0);
    iplug::IByteChunk chunk;
    ASSERT_TRUE(plug.SerializeState(chunk));
    // Two parameters take 16 bytes here, so cutting the chunk to 12 bytes leaves the second one
    // incomplete.
    EXPECT_EQ(chunk.Size(), 16);

    RecordingPlug other;
    EXPECT_EQ(other.UnserializeState(chunk, 0), 16);
    EXPECT_DOUBLE_EQ(other.GetParam(0)->Value(), 3.3);
    EXPECT_EQ(other.GetParam(1)->Value(), 1.0);
    // Restoring runs the hook once per parameter, in index order, with source 2 and offset -1.
    EXPECT_EQ(other.log, (std::vector<std::string> {"change 0 src 2 at -1", "change 1 src 2 at -1"}));

    chunk.Resize(12);
    EXPECT_EQ(other.UnserializeParams(chunk, 0), -1);
}

TEST(IPlugAPIBaseTest, TimerTickRunsAPendingRestoreBeforeIdle)
{
    RecordingPlug plug;
    // The first tick pushes each parameter's normalised value to the controls and only then idles.
    // Gain 0 in -10..10 sends 0.5, and On sends 0. The second tick only idles, so the restore runs
    // once.
    plug.requestRestore();
    plug.OnTimer();
    plug.OnTimer();
    EXPECT_EQ(plug.log, (std::vector<std::string> {"control 0 0.500000 n", "control 1 0.000000 n", "idle", "idle"}));
}

} // namespace
