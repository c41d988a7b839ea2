/*
 * Tests the state chunk writer and reader through TestDelay: byte size and layout, round trips,
 * versions 0 to 2, short and long value counts, non-finite values, and plain doubles from another
 * format. It also covers damaged chunks that must change nothing, host restores refused by the
 * VST3 setState, the preset load flags, and editor sizes scaled by the platform scale. Chunks are
 * written with serialise, damaged in place with putU32At and putF64At at fixed offsets, and read
 * back through chunkOf.
 */
#include "EditorSize.h"
#include "StateChunk.h"
#include "TestDelay.h"

#include "ChunkBytes.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

using namespace orvantadelay::plugin;

namespace {

// Copies raw bytes into a fresh chunk so that damaged bytes can be fed to UnserializeState.
iplug::IByteChunk chunkOf(const Bytes& bytes)
{
    iplug::IByteChunk chunk;
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return chunk;
}

Bytes bytesOf(const iplug::IByteChunk& chunk)
{
    return Bytes(chunk.GetData(), chunk.GetData() + chunk.Size());
}

// Writes v's in-memory bytes at pos; callers keep pos + 8 within b.
void putF64At(Bytes& b, std::size_t pos, double v)
{
    std::memcpy(b.data() + pos, &v, sizeof v);
}

// A sound and settings that differ from the defaults everywhere.
void customise(TestDelay& d)
{
    // The 4-byte name "Tape" makes a customised chunk 200 bytes, with its values starting at
    // offset 36 instead of 32.
    d.setValue(kTimeL, 512.3456);
    d.setValue(kNoteR, 9);
    d.setValue(kSync, 0);
    d.setValue(kFeedback, 55.5);
    d.setValue(kLowCut, 240);
    d.setValue(kMix, 35);
    d.setAccentIndex(3);
    d.inputMode.store(2);
    d.currentPresetName = "Tape";
    d.currentPresetIsFactory = true;
    d.modified.store(true);
    d.SetEditorSize(1500, 684);
}

// A failed write fails the calling test; the written bytes are returned either way.
Bytes serialise(const TestDelay& d)
{
    iplug::IByteChunk chunk;
    EXPECT_TRUE(d.SerializeState(chunk));
    return bytesOf(chunk);
}

TEST(StateChunkIO, DefaultChunkIs196Bytes)
{
    TestDelay d;
    const Bytes b = serialise(d);
    // A default instance writes 196 bytes; width and height, read little-endian at offsets 12 and
    // 16, hold the scale-1 design size.
    EXPECT_EQ(b.size(), 196u);
    EXPECT_EQ(b[8], 5);                  // "DAW color"
    EXPECT_EQ(b[12] | (b[13] << 8), 1000); // editor size at scale 1
    EXPECT_EQ(b[16] | (b[17] << 8), 456);
}

TEST(StateChunkIO, RoundTripRestoresEverything)
{
    TestDelay source;
    customise(source);
    const Bytes b = serialise(source);
    ASSERT_EQ(b.size(), 196u + 4u);

    TestDelay target;
    // The reader returns 196 for this 200-byte chunk.
    const int pos = target.UnserializeState(chunkOf(b), 0);
    EXPECT_EQ(pos, 196);
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(target.value(i), source.value(i)) << i;
    EXPECT_EQ(target.accentIndex.load(), 3);
    EXPECT_TRUE(target.accentChanged.load());
    EXPECT_EQ(target.inputMode.load(), 2);
    EXPECT_EQ(target.currentPresetName, "Tape");
    EXPECT_TRUE(target.currentPresetIsFactory);
    // The saved modified state arrives in pendingModified while modified stays false, and
    // retakeSnapshot is raised.
    EXPECT_TRUE(target.pendingModified.load());
    EXPECT_FALSE(target.modified.load());
    EXPECT_TRUE(target.retakeSnapshot.load());
    EXPECT_EQ(target.requestedEditorWidth, 1500);
    EXPECT_EQ(target.GetEditorWidth(), 1500);
    EXPECT_EQ(target.GetEditorHeight(), 684);
    // Writing the restored instance again yields the identical bytes.
    EXPECT_EQ(serialise(target), b);
}

TEST(StateChunkIO, Version2ReturnsTheSecondBypassWord)
{
    TestDelay source;
    customise(source);
    Bytes b = serialise(source);
    // Marked version 2 and cut by 8 bytes, the chunk reads to 36 + 144 + 8 = 188; the input mode
    // is taken, the factory flag is not.
    putU32At(b, 4, 2);
    b.resize(b.size() - 8);
    TestDelay target;
    EXPECT_EQ(target.UnserializeState(chunkOf(b), 0), 36 + 8 * 18 + 8);
    EXPECT_FALSE(target.currentPresetIsFactory);
    EXPECT_EQ(target.inputMode.load(), 2);
}

TEST(StateChunkIO, Versions0And1KeepTheInputModeAndReturnTheEndOfTheValues)
{
    TestDelay source;
    customise(source);
    Bytes b = serialise(source);
    // At version 1 the reader returns the end of the values, 36 + 144 = 180, takes the values (Mix
    // 35) and leaves the input mode at 1.
    putU32At(b, 4, 1);
    TestDelay target;
    target.inputMode.store(1);
    EXPECT_EQ(target.UnserializeState(chunkOf(b), 0), 36 + 8 * 18);
    EXPECT_EQ(target.inputMode.load(), 1);
    EXPECT_EQ(target.value(kMix), 35);
}

TEST(StateChunkIO, ShortCountTakesDefaultsAndLongCountSkipsTheRest)
{
    TestDelay source;
    customise(source);
    source.setValue(kMix, 20);
    Bytes b = serialise(source);
    // A count of 17 reads values up to Duck Release, so Mix, the 18th, keeps its default of 100.
    putU32At(b, 32, 17); // after the 4-byte name "Tape"
    TestDelay target;
    EXPECT_GE(target.UnserializeState(chunkOf(b), 0), 0);
    EXPECT_EQ(target.value(kMix), 100);        // default
    EXPECT_EQ(target.value(kDuckRelease), 400); // read (it was the default there too)
    EXPECT_EQ(target.value(kFeedback), 55.5);
}

TEST(StateChunkIO, NonFiniteValuesTakeTheirDefaults)
{
    TestDelay source;
    customise(source);
    Bytes b = serialise(source);
    const std::size_t values = 36;
    // Parameter i lives at 36 + 8 * i; NaN and both infinities give way to the parameter default,
    // while a finite value such as Low Cut's 240 is kept.
    putF64At(b, values + 8 * kFeedback, std::numeric_limits<double>::quiet_NaN());
    putF64At(b, values + 8 * kTimeL, std::numeric_limits<double>::infinity());
    putF64At(b, values + 8 * kMix, -std::numeric_limits<double>::infinity());
    TestDelay target;
    ASSERT_EQ(target.UnserializeState(chunkOf(b), 0), 196);
    EXPECT_EQ(target.value(kFeedback), 30);
    EXPECT_EQ(target.value(kTimeL), 500);
    EXPECT_EQ(target.value(kMix), 100);
    EXPECT_EQ(target.value(kLowCut), 240);
}

TEST(StateChunkIO, ForeignDataGoesToThePlainReader)
{
    TestDelay target;
    iplug::IByteChunk chunk;
    // Eighteen bare doubles with no header are read as plain values: the reader returns 18 * 8 =
    // 144, takes Feedback 70, gives Mix its default for NaN, and the accent index reads 5.
    for (int i = 0; i < kParamCount; ++i) {
        double v = target.GetParam(i)->GetDefault();
        if (i == kFeedback)
            v = 70;
        if (i == kMix)
            v = std::numeric_limits<double>::quiet_NaN();
        chunk.Put(&v);
    }
    target.setValue(kMix, 10);
    EXPECT_EQ(target.UnserializeState(chunk, 0), 18 * 8);
    EXPECT_EQ(target.value(kFeedback), 70);
    EXPECT_EQ(target.value(kMix), 100); // not a number: the default
    EXPECT_EQ(target.accentIndex.load(), 5);
}

// Damaged chunks of our own format: nothing at all may change.
class DamagedState : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedState, ReturnsMinusOneAndChangesNothing)
{
    TestDelay source;
    customise(source);
    // The source editor is 2000 x 912, so any size the reader applied would show against the
    // target's 1000.
    source.SetEditorSize(2000, 912);
    Bytes b = serialise(source);
    GetParam().apply(b);

    TestDelay target;
    target.setValue(kFeedback, 12.5);
    target.setValue(kMix, 60);
    target.setAccentIndex(1);
    target.accentChanged.store(false);
    target.inputMode.store(1);
    target.currentPresetName = "Mine";
    // An untouched default instance, compared against for Time L, which target never sets.
    const TestDelay reference;
    // Every damage must give -1 with each target field, accentChanged and requestedEditorWidth
    // included, as it was.
    EXPECT_EQ(target.UnserializeState(chunkOf(b), 0), -1);
    EXPECT_EQ(target.value(kFeedback), 12.5);
    EXPECT_EQ(target.value(kMix), 60);
    EXPECT_EQ(target.value(kTimeL), reference.value(kTimeL));
    EXPECT_EQ(target.accentIndex.load(), 1);
    EXPECT_FALSE(target.accentChanged.load());
    EXPECT_EQ(target.inputMode.load(), 1);
    EXPECT_EQ(target.currentPresetName, "Mine");
    EXPECT_EQ(target.GetEditorWidth(), 1000);
    EXPECT_EQ(target.requestedEditorWidth, 0);
    EXPECT_FALSE(target.retakeSnapshot.load());
}

// Offset 20 holds the name length and 32 the value count; lengths near 2^31, or with the top bit
// set, must give -1 instead of reads past the end.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedState,
    ::testing::Values(Damage {"header cut", [](Bytes& b) { b.resize(20); }},
        Damage {"name runs past the end", [](Bytes& b) { b.resize(26); }},
        Damage {"name length near 2^31", [](Bytes& b) { putU32At(b, 20, 0x7FFFFFF8u); }},
        Damage {"negative name length", [](Bytes& b) { putU32At(b, 20, 0xFFFFFFF0u); }},
        Damage {"negative count", [](Bytes& b) { putU32At(b, 32, 0x80000000u); }},
        Damage {"values stop after 10", [](Bytes& b) { b.resize(36 + 8 * 10); }}));

// The host's restore decides before it applies: whatever makes it fail, the
// instance keeps every field, the hand-over flags included.
class RefusedRestore : public ::testing::TestWithParam<Damage> {};

TEST_P(RefusedRestore, LeavesTheInstanceExactlyAsItWas)
{
    TestDelay source;
    customise(source);
    Bytes b = serialise(source);
    GetParam().apply(b);

    TestDelay target;
    target.setValue(kFeedback, 12.5);
    target.setAccentIndex(1);
    target.accentChanged.store(false);
    target.inputMode.store(1);
    target.currentPresetName = "Mine";
    target.pendingModified.store(true);
    target.modified.store(true);
    target.requestedEditorWidth = 1200;
    target.requestedEditorHeight = 547;
    target.SetEditorSize(1200, 547);
    // The target's own serialised state, so a single comparison covers every stored field.
    const Bytes before = serialise(target);

    // setState on the component half is the host's restore path; owned hands the new stream to the
    // IPtr, which releases it.
    Steinberg::IPtr<Steinberg::MemoryStream> stream
        = Steinberg::owned(new Steinberg::MemoryStream(b.data(), static_cast<Steinberg::TSize>(b.size())));
    // After each refusal bypass stays off, and pendingModified, modified, accentChanged,
    // retakeSnapshot and redetectRequest keep their values.
    EXPECT_NE(target.iplug::vst3detail::ComponentHalf::setState(stream), Steinberg::kResultOk);
    EXPECT_EQ(serialise(target), before);
    EXPECT_FALSE(target.GetBypassed());
    EXPECT_FALSE(target.accentChanged.load());
    EXPECT_TRUE(target.pendingModified.load());
    EXPECT_TRUE(target.modified.load());
    EXPECT_FALSE(target.retakeSnapshot.load());
    EXPECT_FALSE(target.redetectRequest.load());
    EXPECT_EQ(target.requestedEditorWidth, 1200);
    EXPECT_EQ(target.requestedEditorHeight, 547);
}

// Eighteen bare doubles are read by UnserializeState alone as foreign data, yet setState refuses
// them without a following bypass word.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRestore,
    ::testing::Values(Damage {"one double 1.0", [](Bytes& b) { b.assign({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}); }},
        Damage {"18 doubles, no bypass word", [](Bytes& b) { b.assign(b.begin() + 36, b.begin() + 36 + 8 * 18); }},
        Damage {"version 3 without its last bypass word", [](Bytes& b) { b.resize(b.size() - 4); }},
        Damage {"version 1 ending after its values",
            [](Bytes& b) {
                putU32At(b, 4, 1);
                b.resize(36 + 8 * 18);
            }},
        Damage {"name cut short", [](Bytes& b) { b.resize(26); }}));

// Going from mode 2 to Auto (0) raises redetectRequest; exchange clears it, and restoring Auto
// again raises nothing.
TEST(StateChunkIO, InputModeRestartsTheDetectorOnlyWhenItBecomesAuto)
{
    TestDelay source;
    const Bytes autoChunk = serialise(source);
    TestDelay target;
    target.inputMode.store(2);
    target.UnserializeState(chunkOf(autoChunk), 0);
    EXPECT_TRUE(target.redetectRequest.exchange(false));
    EXPECT_EQ(target.inputMode.load(), 0);
    target.UnserializeState(chunkOf(autoChunk), 0);
    EXPECT_FALSE(target.redetectRequest.load());

    Bytes odd = autoChunk;
    // In the default chunk the name is empty, so values run from 32 to 176; an input mode of 9
    // written at 180 is not taken and the mode stays 2.
    putU32At(odd, 32 + 8 * 18 + 4, 9); // no name: values end at 176
    target.UnserializeState(chunkOf(odd), 0);
    EXPECT_EQ(target.inputMode.load(), 2);
}

struct PresetFlags {
    bool preset, factory;
    bool takesAccentAndSize, takesInputMode;
};

void PrintTo(const PresetFlags& f, std::ostream* os) { *os << (f.factory ? "factory" : f.preset ? "user" : "host"); }

class ReaderFlags : public ::testing::TestWithParam<PresetFlags> {};

// A host restore takes accent, editor size and input mode; a user preset takes accent and size but
// keeps the input mode; a factory preset keeps all three.
TEST_P(ReaderFlags, DecideWhatAChunkMayChange)
{
    TestDelay source;
    customise(source);
    const Bytes b = serialise(source);
    TestDelay target;
    target.setAccentIndex(1);
    target.inputMode.store(1);
    target.applyingPreset = GetParam().preset;
    target.applyingFactoryPreset = GetParam().factory;
    target.UnserializeState(chunkOf(b), 0);
    EXPECT_EQ(target.accentIndex.load(), GetParam().takesAccentAndSize ? 3 : 1);
    EXPECT_EQ(target.requestedEditorWidth, GetParam().takesAccentAndSize ? 1500 : 0);
    EXPECT_EQ(target.inputMode.load(), GetParam().takesInputMode ? 2 : 1);
    EXPECT_EQ(target.value(kMix), 35); // the sound always comes along
}

INSTANTIATE_TEST_SUITE_P(Loads, ReaderFlags,
    ::testing::Values(PresetFlags {false, false, true, true}, PresetFlags {true, false, true, false},
        PresetFlags {true, true, false, false}));

TEST(StateChunkIO, EditorSizeUsesThePlatformScaleWithoutAWindow)
{
    TestDelay source;
    source.SetEditorSize(1500, 684);
    Bytes b = serialise(source);
    TestDelay target;
    // With no window the stored units are scaled by cachedPlatformScale: 1500 x 684 becomes 3000 x
    // 1368 pixels, and writing divides back to 1500.
    target.cachedPlatformScale = 2.0f;
    target.UnserializeState(chunkOf(b), 0);
    EXPECT_EQ(target.GetEditorWidth(), 3000);
    EXPECT_EQ(target.GetEditorHeight(), 1368);
    const Bytes back = serialise(target);
    EXPECT_EQ(back[12] | (back[13] << 8), 1500); // stored size back in window units

    putU32At(b, 12, 800);
    putU32At(b, 16, 456); // off the aspect: the design size
    target.UnserializeState(chunkOf(b), 0);
    // The requested size stays in units, so it reads 1000 x 456 even at platform scale 2.
    EXPECT_EQ(target.requestedEditorWidth, 1000);
    EXPECT_EQ(target.requestedEditorHeight, 456);
}

// Saving and restoring again gives the same bytes, also where the units in
// the chunk round the pixels of a fractional or large platform scale.
TEST(StateChunkIO, ASavedEditorSizeRestoresToItself)
{
    // Widths step by 3 from the minimum to the maximum at each scale; the saved units must re-fit
    // to the same pixels and write the same bytes, and the reader returns 192 for these 196-byte
    // chunks.
    for (float p : {1.0f, 1.75f, 3.0f}) {
        TestDelay d;
        d.cachedPlatformScale = p;
        const EditorSize least = minEditorSize(p), limit = maxEditorSize(p);
        for (int w = least.width; w <= limit.width; w += 3) {
            const EditorSize stored = fitEditorSize(w, limit.height, p);
            d.SetEditorSize(stored.width, stored.height);
            const Bytes saved = serialise(d);
            ASSERT_EQ(d.UnserializeState(chunkOf(saved), 0), 192);
            ASSERT_EQ(serialise(d), saved) << stored.width << " x " << stored.height << " at " << p;
        }
    }
}

// A saved Tap of 1 comes back as held in tapWasDown without raising tapRequested.
TEST(StateChunkIO, PresetRecallRaisesNoTap)
{
    TestDelay source;
    source.setValue(kTap, 1);
    source.setValue(kSync, 0);
    const Bytes b = serialise(source);
    TestDelay target;
    target.UnserializeState(chunkOf(b), 0);
    EXPECT_FALSE(target.tapRequested.load());
    EXPECT_TRUE(target.tapWasDown.load());
}

} // namespace
