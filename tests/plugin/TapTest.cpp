/*
 * Checks how OnParamChange turns the kTap parameter into tap requests. A rising edge of the value
 * sets tapRequested and stores the sample offset in tapOffset. tapWasDown keeps the last level, so
 * a repeated high value is no edge. The change source tells an editor press, a host change, a
 * preset recall and a reset apart.
 */
#include "PlugFixture.h"

namespace {

class TapTest : public PlugFixture {
protected:
    // A host change as the framework applies it: store, then the hook.
    void hostSets(int idx, double normalized, int offset)
    {
        // The value is stored before the hook runs, because the hook reads the stored value to
        // find the edge.
        plug->GetParam(idx)->SetNormalized(normalized);
        plug->OnParamChange(idx, iplug::kHost, offset);
    }
    // exchange clears the flag as it reads it, so each request is seen once, the way the
    // processing side would consume it.
    bool takeRequest() { return plug->tapRequested.exchange(false, std::memory_order_acquire); }
};

TEST_F(TapTest, AnEditorPressRaisesOneRequestAndTheHostsEchoNone)
{
    plug->BeginInformHostOfParamChange(kTap);
    plug->SendParameterValueFromUI(kTap, 1.0);
    plug->EndInformHostOfParamChange(kTap);
    ASSERT_TRUE(takeRequest());
    // An editor press carries no sample offset, so it stores -1.
    EXPECT_EQ(plug->tapOffset.load(), -1);
    hostSets(kTap, 1.0, 0);
    // The host sends the same high value back after the editor press. The level is already high,
    // so no second request follows.
    EXPECT_FALSE(takeRequest());
}

TEST_F(TapTest, HostAutomationRaisesOnTheRisingEdgeOnlyWithItsOffset)
{
    hostSets(kTap, 1.0, 100);
    ASSERT_TRUE(takeRequest());
    EXPECT_EQ(plug->tapOffset.load(), 100);
    // Further high values raise nothing and leave the first offset, 100, in place.
    hostSets(kTap, 1.0, 7);
    hostSets(kTap, 1.0, 9);
    EXPECT_FALSE(takeRequest());
    EXPECT_EQ(plug->tapOffset.load(), 100);
    hostSets(kTap, 0.0, 0);
    hostSets(kTap, 1.0, 3);
    EXPECT_TRUE(takeRequest());
    EXPECT_EQ(plug->tapOffset.load(), 3);
}

TEST_F(TapTest, RecallAndResetNeverTapButUpdateTheEdge)
{
    for (auto source : {iplug::kPresetRecall, iplug::kReset}) {
        plug->GetParam(kTap)->Set(1.0);
        // Recall and reset only record the level. The following host change at 1.0 therefore meets
        // a high level and raises nothing.
        plug->OnParamChange(kTap, source, -1);
        EXPECT_FALSE(takeRequest());
        hostSets(kTap, 1.0, 0); // still high: no edge
        EXPECT_FALSE(takeRequest());
        hostSets(kTap, 0.0, 0);
        hostSets(kTap, 1.0, 0);
        EXPECT_TRUE(takeRequest());
        hostSets(kTap, 0.0, 0);
    }
}

TEST_F(TapTest, HalfwayCountsAsDown)
{
    // Exactly 0.5 already counts as pressed.
    hostSets(kTap, 0.5, 12);
    EXPECT_TRUE(takeRequest());
    EXPECT_TRUE(plug->tapWasDown.load());
}

TEST_F(TapTest, OtherParametersLeaveTheTapFieldsAlone)
{
    plug->GetParam(kTap)->Set(1.0);
    for (int idx = 0; idx < kParamCount; ++idx)
        if (idx != kTap)
            plug->OnParamChange(idx, iplug::kHost, 5);
    EXPECT_FALSE(plug->tapWasDown.load());
    EXPECT_FALSE(takeRequest());
    // The tap fields keep their starting values: offset 0, level low and no request.
    EXPECT_EQ(plug->tapOffset.load(), 0);
}

} // namespace
