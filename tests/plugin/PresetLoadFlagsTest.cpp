// The flags a preset load raises around the state reader reach only that
// load's own call: a host restore on another thread meanwhile is read whole.
#include "TestDelay.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

iplug::IByteChunk chunkWithAccentSizeAndInputMode()
{
    TestDelay source;
    source.setAccentIndex(3);
    source.inputMode.store(static_cast<int>(InputMode::LeftOnly));
    source.SetEditorSize(1500, 684);
    iplug::IByteChunk chunk;
    EXPECT_TRUE(source.SerializeState(chunk));
    return chunk;
}

class PresetLoadFlags : public ::testing::TestWithParam<bool> {};

TEST_P(PresetLoadFlags, ReachOnlyTheThreadThatRaisedThem)
{
    const bool factory = GetParam();
    const iplug::IByteChunk chunk = chunkWithAccentSizeAndInputMode();
    TestDelay target;
    target.setAccentIndex(1);
    target.inputMode.store(static_cast<int>(InputMode::Stereo));

    // As a preset load on this (the UI) thread raises them.
    target.applyingPreset = true;
    target.applyingFactoryPreset = factory;

    // A host restore at that moment on its own thread takes everything.
    std::thread host([&] { EXPECT_GE(target.UnserializeState(chunk, 0), 0); });
    host.join();
    EXPECT_EQ(target.accentIndex.load(), 3);
    EXPECT_EQ(target.requestedEditorWidth, 1500);
    EXPECT_EQ(target.inputMode.load(), static_cast<int>(InputMode::LeftOnly));

    // The load's own call keeps what a preset may not change.
    target.setAccentIndex(1);
    target.requestedEditorWidth = 0;
    target.inputMode.store(static_cast<int>(InputMode::Stereo));
    EXPECT_GE(target.UnserializeState(chunk, 0), 0);
    EXPECT_EQ(target.accentIndex.load(), factory ? 1 : 3);
    EXPECT_EQ(target.requestedEditorWidth, factory ? 0 : 1500);
    EXPECT_EQ(target.inputMode.load(), static_cast<int>(InputMode::Stereo));

    // Lowered, they keep nothing on any thread.
    target.applyingPreset = false;
    target.applyingFactoryPreset = false;
    target.inputMode.store(static_cast<int>(InputMode::Stereo));
    EXPECT_GE(target.UnserializeState(chunk, 0), 0);
    EXPECT_EQ(target.inputMode.load(), static_cast<int>(InputMode::LeftOnly));
}

INSTANTIATE_TEST_SUITE_P(Loads, PresetLoadFlags, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "FactoryPreset" : "UserPreset"; });

} // namespace
