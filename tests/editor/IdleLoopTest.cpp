// The 20 ms idle tick: tap tempo into the times, the momentary Tap, the meter,
// the repeats, the host track's colour and name, the status line and the
// window's life, with and without a window.
#include "EditorWindowFixture.h"

#include "public.sdk/source/common/memorystream.h"
#include "OutputMeterControl.h"
#include "PresetBarControl.h"
#include "RepeatsDisplayControl.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

using namespace editortest;
using velmorandi::controls::limiter_panel::OutputMeterControl;

namespace {

class IdleLoopTest : public EditorWindowTest {
protected:
    // Sync and Link start off, so a tapped period becomes both times unless a test turns them on.
    IdleLoopTest()
    {
        plug->setValue(kSync, 0);
        plug->setValue(kLink, 0);
    }
    // Tag 1 is the status line and tag 3 the repeats display; these tests use tag 0 for the title
    // and tag 2 for the meter.
    std::string status() const { return dynamic_cast<ITextControl*>(plug->GetUI()->GetControlWithTag(1))->GetStr(); }
    RepeatsDisplayControl* display() const { return dynamic_cast<RepeatsDisplayControl*>(plug->GetUI()->GetControlWithTag(3)); }
};

struct TapCase {
    const char* what;
    bool sync, link;
    double left, right; // expected after a 0.375 s period from 500 / 250 ms
};

class TappedPeriod : public IdleLoopTest, public ::testing::WithParamInterface<TapCase> {};

} // namespace

TEST_P(TappedPeriod, BecomesTheTimesUnlessSynced)
{
    const TapCase& c = GetParam();
    plug->setValue(kSync, c.sync);
    plug->setValue(kLink, c.link);
    plug->setValue(kTimeL, 500);
    plug->setValue(kTimeR, 250);
    plug->tapPeriod.store(0.375);
    tick();
    EXPECT_NEAR(plug->value(kTimeL), c.left, 1e-9);
    EXPECT_NEAR(plug->value(kTimeR), c.right, 1e-9);
    EXPECT_EQ(plug->tapPeriod.load(), -1.0); // consumed either way
}

// Free keeps the old ratio: 0.375 s gives 375 ms on the left and 375 * 250 / 500 = 187.5 on the
// right. Linked changes only the left time, and synced leaves both at 500 and 250.
INSTANTIATE_TEST_SUITE_P(Modes, TappedPeriod,
    ::testing::Values(TapCase {"free", false, false, 375, 187.5}, TapCase {"linked", false, true, 375, 250},
        TapCase {"synced", true, false, 500, 250}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(IdleLoopTest, TappedTimesReachTheHostInGesturesAndTapFallsBackWithinOneTick)
{
    IGraphicsOffscreen& g = open();
    plug->hostLog.clear();
    g.Click(510, 330); // TAP
    EXPECT_DOUBLE_EQ(plug->value(kTap), 1.0);
    EXPECT_TRUE(plug->tapRequested.load());
    tick();
    EXPECT_DOUBLE_EQ(plug->value(kTap), 0.0);
    // One gesture per value on parameter 14: begin, set to 1 and end from the click, then begin,
    // set to 0 and end from the tick that releases Tap.
    EXPECT_EQ(plug->hostLog, (std::vector<std::string> {"B14", "S14=1", "E14", "B14", "S14=0", "E14"}));

    // Host automation of Tap is released the same way.
    plug->setValue(kTap, 1);
    tick();
    EXPECT_DOUBLE_EQ(plug->value(kTap), 0.0);

    plug->hostLog.clear();
    plug->tapPeriod.store(0.25);
    // A 0.25 s period writes both times, each in its own begin, set, end gesture: parameter 1
    // first, then parameter 2.
    tick();
    EXPECT_EQ(plug->hostLog.front(), "B1");
    EXPECT_EQ(plug->hostLog.at(2), "E1");
    EXPECT_EQ(plug->hostLog.at(3), "B2");
    // The controls show the new time at once.
    EXPECT_DOUBLE_EQ(controlsOn(kTimeL).at(0)->GetValue(), plug->GetParam(kTimeL)->GetNormalized());
}

TEST_F(IdleLoopTest, HostBypassAsksForAnEngineReset)
{
    tick();
    EXPECT_FALSE(plug->resetRequest.load());
    // The host's bypass alone raises the reset request at the next tick; the tick before it had
    // left the flag down.
    plug->SetBypassed(true);
    tick();
    EXPECT_TRUE(plug->resetRequest.load());
}

TEST_F(IdleLoopTest, MeterTakesWhatTheBlocksSummedWhileTheWindowIsOpen)
{
    auto block = [&] {
        // One 480-sample stereo block, 10 ms at 48 kHz, of a sine at half amplitude.
        std::vector<std::vector<double>> in(2, std::vector<double>(480));
        for (std::size_t i = 0; i < 480; ++i)
            in[0][i] = in[1][i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
        plug->run(in, 480);
    };
    block();
    EXPECT_EQ(plug->meterCount.load(), 0); // no window: nothing summed

    open();
    EXPECT_TRUE(plug->editorOpen.load());
    block();
    EXPECT_GT(plug->meterCount.load(), 0);
    tick();
    // The tick hands the sums to the meter and clears the count and the peak for the next
    // interval.
    EXPECT_EQ(plug->meterCount.load(), 0);
    EXPECT_EQ(plug->meterPeak.load(), 0.f);
    auto* meter = dynamic_cast<OutputMeterControl*>(plug->GetUI()->GetControlWithTag(2));
    ASSERT_NE(meter, nullptr);
    // A level above the floor and a positive mean square show that the block's sums arrived.
    EXPECT_GT(meter->levelDb, OutputMeterControl::kFloorDb);
    EXPECT_GT(meter->meanSquare, 0.f);

    plug->CloseWindow();
    // Closing the window clears the flag, so later blocks are not summed.
    EXPECT_FALSE(plug->editorOpen.load());
}

TEST_F(IdleLoopTest, RepeatsAreShownAtTheFirstTickOfAWindowOpenedAfterTheyExist)
{
    open();
    // Opening the window creates no worker; the first tick with a window does.
    EXPECT_EQ(plug->repeatsWorker, nullptr);
    tick();
    ASSERT_NE(plug->repeatsWorker, nullptr);
    // The repeats are computed on another thread, so the loop ticks every 20 ms for up to 20
    // seconds until the display has them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!display()->hasRepeats && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tick();
    }
    ASSERT_TRUE(display()->hasRepeats);
    const auto shown = display()->repeats.size();
    EXPECT_GT(shown, 0u);

    plug->CloseWindow();
    tick();
    open();
    // A new window starts without repeats, and its first tick fills it with the same count from
    // what already exists.
    EXPECT_FALSE(display()->hasRepeats);
    tick();
    EXPECT_TRUE(display()->hasRepeats);
    EXPECT_EQ(display()->repeats.size(), shown);
}

TEST_F(IdleLoopTest, AWorkerThatCannotStartIsAskedAgainAndTheTickGoesOn)
{
    int starts = 0;
    plug->repeatsWorker = std::make_unique<RepeatsWorker>();
    // The injected starter throws resource_unavailable_try_again on its first call only and starts
    // a real thread after that.
    plug->repeatsWorker->startThread = [&starts](std::function<void()> run) {
        if (++starts == 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(run));
    };
    open();
    plug->SetTrackName("Bass");
    plug->SetTrackIndex(2);
    tick();
    EXPECT_EQ(starts, 1);
    // The later steps ran and the worker's lock is free.
    EXPECT_STREQ(plug->titleText.Get(), "#2: Bass");
    EXPECT_EQ(status(), "Orvanta-delay 1.0.0 \u00b7 0 samples latency \u00b7 stereo in");
    // try_lock succeeds only if the failed start left the mutex unlocked.
    ASSERT_TRUE(plug->repeatsWorker->mutex.try_lock());
    plug->repeatsWorker->mutex.unlock();
    // No thread was created by the failed start.
    EXPECT_FALSE(plug->repeatsWorker->worker.joinable());

    tick(); // the same request again: this time the thread starts
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(plug->repeatsWorker->worker.joinable());
}

TEST_F(IdleLoopTest, AccentChangesLayTheOpenWindowOutAgain)
{
    // No window: the change is consumed and nothing is laid out; the next window has the accent.
    plug->setAccentIndex(3);
    // With no window the tick consumes accentChanged, and the window opened afterwards draws with
    // accent 3.
    tick();
    EXPECT_FALSE(plug->accentChanged.load());
    IGraphicsOffscreen& g = open();
    g.Frame();
    EXPECT_TRUE(Near(g.ProbeDesign(877, 62), IColor(255, 0, 184, 255), 40)) << Describe(g.ProbeDesign(877, 62));

    // The DAW colour follows the host track within one tick; the same colour again changes nothing.
    plug->setAccentIndex(5);
    tick();
    IControl* before = plug->GetUI()->GetControl(0);
    plug->SetTrackColor(0xFF804020u);
    tick();
    IControl* after = plug->GetUI()->GetControl(0);
    EXPECT_NE(before, after);
    // The top byte of the track colour is dropped: 0xFF804020 is kept as 0x804020.
    EXPECT_EQ(plug->lastDawColour, 0x804020);
    tick();
    // A tick with the colour unchanged keeps the same controls.
    EXPECT_EQ(plug->GetUI()->GetControl(0), after);
    // Every control shows the current values after the new layout.
    plug->setValue(kFeedback, 80);
    plug->SetTrackColor(0xFF204080u);
    tick();
    // Feedback set before this relayout must show in the rebuilt control.
    EXPECT_DOUBLE_EQ(controlsOn(kFeedback).at(0)->GetValue(), plug->GetParam(kFeedback)->GetNormalized());
}

TEST_F(IdleLoopTest, TitleFollowsTheHostTrackWithOrWithoutAWindow)
{
    plug->SetTrackName("Vox");
    plug->SetTrackIndex(3);
    tick();
    // The title is "#index: name" even without a window; an empty name falls back to the
    // upper-case default title.
    EXPECT_STREQ(plug->titleText.Get(), "#3: Vox");
    open();
    EXPECT_STREQ(dynamic_cast<ITextControl*>(plug->GetUI()->GetControlWithTag(0))->GetStr(), "#3: Vox");
    plug->SetTrackName("");
    tick();
    EXPECT_STREQ(dynamic_cast<ITextControl*>(plug->GetUI()->GetControlWithTag(0))->GetStr(), "ORVANTA-DELAY");
}

TEST_F(IdleLoopTest, StatusLineTellsTheInputAndIsRefilledAfterARelayout)
{
    open();
    // The status line is empty until the first tick fills it.
    EXPECT_EQ(status(), "");
    tick();
    EXPECT_EQ(status(), "Orvanta-delay 1.0.0 \u00b7 0 samples latency \u00b7 stereo in");
    plug->monoInput.store(true);
    tick();
    EXPECT_EQ(status(), "Orvanta-delay 1.0.0 \u00b7 0 samples latency \u00b7 mono in");
    plug->inputMode.store(static_cast<int>(InputMode::LeftOnly));
    tick();
    EXPECT_EQ(status(), "Orvanta-delay 1.0.0 \u00b7 0 samples latency \u00b7 left channel only");
    plug->setAccentIndex(1);
    tick();
    // The accent relayout rebuilds the status control, and the same tick refills its text.
    EXPECT_EQ(status(), "Orvanta-delay 1.0.0 \u00b7 0 samples latency \u00b7 left channel only");
}

TEST_F(IdleLoopTest, ARestoreOnAnotherThreadReachesTheControlsAtTheNextTick)
{
    open();
    IControl* feedback = controlsOn(kFeedback).at(0);
    const double before = feedback->GetValue();

    // A host project saved with Feedback at 80 %, restored on the host's own thread.
    auto source = makeDelay();
    source->setValue(kFeedback, 80);
    Steinberg::MemoryStream project;
    ASSERT_EQ(static_cast<Steinberg::Vst::IComponent*>(source.get())->getState(&project), Steinberg::kResultOk);
    project.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    // setState runs on a separate thread. The value lands at once, but the control keeps its old
    // value until the next tick.
    std::thread restore([&] { EXPECT_EQ(static_cast<Steinberg::Vst::IComponent*>(plug.get())->setState(&project), Steinberg::kResultOk); });
    restore.join();
    EXPECT_DOUBLE_EQ(plug->value(kFeedback), 80.0);
    EXPECT_DOUBLE_EQ(feedback->GetValue(), before);
    // Clearing every dirty flag first makes the IsDirty check below prove that the tick itself
    // marked the preset bar.
    plug->GetUI()->ForAllControls([](IControl* c) { c->ClearDirty(); });
    tick();
    EXPECT_DOUBLE_EQ(feedback->GetValue(), plug->GetParam(kFeedback)->GetNormalized());
    // The preset bar redraws with whatever name and mark the project brought.
    EXPECT_TRUE(findControl<velmorandi::controls::PresetBarControl>()->IsDirty());
}

TEST_F(IdleLoopTest, StateTakenOnAnotherThreadRecordsTheOpenWindowsSize)
{
    plug->SetEditorSize(1500, 684);
    open();
    iplug::IByteChunk chunk;
    std::thread save([&] { EXPECT_TRUE(plug->SerializeState(chunk)); });
    save.join();
    const auto* bytes = chunk.GetData();
    auto i32 = [&](int at) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    // The chunk holds 32-bit integers at byte offsets 12 and 16, read in host byte order. A save
    // on another thread must record the open window's 1500 by 684.
    EXPECT_EQ(i32(12), 1500);
    EXPECT_EQ(i32(16), 684);
}
