// The plug-in's preset commands behind the preset bar of an open offscreen
// window, with the user's preset folder in a temporary folder.
#include "EditorWindowFixture.h"

#include "PresetBarControl.h"
#include "PresetFormat.h"
#include "PresetLibrary.h"
#include "StateChunk.h"
#include "TestFiles.h"

#include <deque>
#include <filesystem>
#include <ostream>

using namespace editortest;
using velmorandi::controls::PresetBarControl;
using velmorandi::presets::SavedPreset;
namespace fs = std::filesystem;

namespace {

SavedPreset readFile(const fs::path& file)
{
    SavedPreset preset;
    std::string error;
    // A failed read is reported with the reader's error text, and the default SavedPreset is
    // returned.
    EXPECT_TRUE(velmorandi::presets::readPreset(orvantadelay::offline::kPresetFormat, file, preset, error)) << error;
    return preset;
}

// The Drive value a preset file holds.
double driveIn(const fs::path& file)
{
    const SavedPreset preset = readFile(file);
    // Decodes the stored state bytes and takes Drive out of the decoded values.
    const auto state = orvantadelay::plugin::decodeStateChunk(preset.state.data(), static_cast<std::int64_t>(preset.state.size()), 0);
    return state.values[kDrive];
}

class PresetCommandsTest : public EditorWindowTest {
protected:
    testsupport::TempFolder home;
    // Points the user data folder at the temporary folder, so folder() lies inside it and
    // disappears with the test.
    testsupport::ScopedEnv dataHome {"XDG_DATA_HOME", home.path().string()};
    std::vector<std::string> boxes;   // title, a line break, then the text of every message box shown
    std::deque<bool> answers;         // Yes (true) or No for the questions to come; No when empty

    fs::path folder() const { return home / "Orvanta-delay" / "Presets"; }

    IGraphicsOffscreen& openWindow()
    {
        IGraphicsOffscreen& g = open();
        // Every box is recorded. A two-button box takes the next queued answer and clicks button 0
        // for Yes or 1 for No. Any other box, or one asked with no answer queued, gets button 0
        // only when it is not a two-button box, so questions default to No.
        g.SetMessageBoxHandler([this](IGraphicsOffscreen& ui) {
            boxes.push_back(ui.MessageBoxText());
            bool yes = false;
            if (ui.MessageBoxButtonRects().size() == 2 && !answers.empty()) {
                yes = answers.front();
                answers.pop_front();
            }
            ui.ClickMessageBoxButton(ui.MessageBoxButtonRects().size() == 2 && !yes ? 1 : 0);
        });
        // One tick after opening lets the idle loop run once before the test clicks.
        tick();
        return g;
    }
    PresetBarControl& bar() { return *findControl<PresetBarControl>(); }
    IGraphicsOffscreen& ui() { return *dynamic_cast<IGraphicsOffscreen*>(plug->GetUI()); }

    void click(const IRECT& r)
    {
        // Each click comes a second after the last on the manual clock, with the pointer moved
        // there first.
        clock.Advance(std::chrono::seconds(1));
        ui().Move(r.MW(), r.MH());
        ui().Click(r.MW(), r.MH());
    }
    void saveAs(const char* typed)
    {
        click(bar().layout().saveAs);
        ui().Type(typed);
        ui().Key(EKey::Return);
    }
    void clickSave() { click(bar().layout().save); }
    // Opens the list and chooses a user row; the factory submenu and a separator come first.
    void chooseFromList(int userRow)
    {
        click(bar().layout().name);
        const IRECT r = ui().MenuItemBounds(0, 2 + userRow);
        ui().Click(r.MW(), r.MH());
    }

    ManualClock clock;
};

TEST_F(PresetCommandsTest, SaveLoadAndTheModifiedMark)
{
    openWindow();
    const IRECT strip = bar().GetRECT();
    // The bar spans the full 1000 by 32 strip at the top.
    EXPECT_TRUE(strip.L == 0 && strip.T == 0 && strip.R == 1000 && strip.B == 32);
    EXPECT_FALSE(bar().layout().menu.Empty()); // the menu button opens the settings menu

    plug->setValue(kDrive, 3.0);
    // Leading spaces are dropped: both the file name and the preset name are "Warm one".
    saveAs("  Warm one");
    const fs::path file = folder() / "Warm one.ovdpreset";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readFile(file).name, "Warm one");
    EXPECT_EQ(plug->presetName(), "Warm one");
    EXPECT_FALSE(plug->presetIsFactory());
    tick();
    EXPECT_FALSE(plug->presetModified());

    // 0.1 dB is a change; the mark stays when the knob goes back.
    ui().Frame();
    plug->setValue(kDrive, 3.1);
    tick();
    // Drive 3.1 differs from the saved 3.0 by 0.1, enough to set the mark.
    EXPECT_TRUE(plug->presetModified());
    EXPECT_TRUE(bar().IsDirty()); // redrawn with "*"
    plug->setValue(kDrive, 3.0);
    tick();
    EXPECT_TRUE(plug->presetModified());

    // Save over the current preset: no question, the same file.
    plug->setValue(kDrive, 5.0);
    clickSave();
    tick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(plug->presetModified());
    EXPECT_DOUBLE_EQ(driveIn(file), 5.0);
    // The folder still holds exactly one file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);

    // Loading from the list: every parameter reaches the host in four passes.
    plug->setValue(kDrive, 9.0);
    tick();
    plug->hostLog.clear();
    chooseFromList(0);
    EXPECT_DOUBLE_EQ(plug->value(kDrive), 5.0);
    // Three entries per parameter: every begin, then every set, then every end, each group in
    // parameter order.
    ASSERT_EQ(plug->hostLog.size(), 3u * kParamCount);
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(plug->hostLog[static_cast<std::size_t>(i)], "B" + std::to_string(i));
        EXPECT_EQ(plug->hostLog[static_cast<std::size_t>(i + kParamCount)].rfind("S" + std::to_string(i) + "=", 0), 0u);
        EXPECT_EQ(plug->hostLog[static_cast<std::size_t>(i + 2 * kParamCount)], "E" + std::to_string(i));
    }
    tick();
    EXPECT_FALSE(plug->presetModified());
}

TEST_F(PresetCommandsTest, RoundingNoiseIsNoChange)
{
    plug->setValue(kTimeR, 500.0);
    plug->savePreset("Noise", false);
    tick();
    // A difference of 1e-13 on a time counts as no change, while 0.1 on Drive does.
    plug->setValue(kTimeR, 500.0000000000001);
    tick();
    EXPECT_FALSE(plug->presetModified());
    plug->setValue(kDrive, plug->value(kDrive) + 0.1);
    tick();
    EXPECT_TRUE(plug->presetModified());
}

TEST_F(PresetCommandsTest, NoPresetIsNeverJudged)
{
    tick();
    plug->setValue(kDrive, 10.0);
    // With no preset saved or loaded, changes never mark one modified.
    tick();
    EXPECT_FALSE(plug->presetModified());
}

class ReplaceQuestion : public PresetCommandsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplaceQuestion, ComesAtTheNextTickAndDecides)
{
    const bool yes = GetParam();
    openWindow();
    plug->setValue(kDrive, 3.0);
    saveAs("Echo");
    plug->setValue(kDrive, 7.0);
    saveAs("Other");
    tick();
    plug->setValue(kDrive, 8.0);
    tick();
    ASSERT_TRUE(plug->presetModified());
    // Echo's file text before the question, kept to compare against when the answer is No.
    const std::string before = testsupport::readText(folder() / "Echo.ovdpreset");

    answers.push_back(yes);
    saveAs("Echo");
    EXPECT_TRUE(boxes.empty()); // asked at the next tick, not from inside the click
    tick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save preset\nA preset named \"Echo\" already exists. Replace it?");
    tick();
    if (yes) {
        EXPECT_DOUBLE_EQ(driveIn(folder() / "Echo.ovdpreset"), 8.0);
        EXPECT_EQ(plug->presetName(), "Echo");
        EXPECT_FALSE(plug->presetModified());
    } else {
        EXPECT_EQ(testsupport::readText(folder() / "Echo.ovdpreset"), before);
        // On No, the current preset stays Other and stays modified.
        EXPECT_EQ(plug->presetName(), "Other");
        EXPECT_TRUE(plug->presetModified());
    }
    // Either way only Echo and Other exist.
    EXPECT_EQ(plug->savedPresets().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestion, ::testing::Values(true, false), [](const auto& info) { return info.param ? "Yes" : "No"; });

TEST_F(PresetCommandsTest, QuestionWithoutAWindowIsNo)
{
    plug->savePreset("Echo", false);
    const std::string before = testsupport::readText(folder() / "Echo.ovdpreset");
    plug->setValue(kDrive, 11.0);
    plug->savePreset("Other", false);
    // The hooks ask to save over Echo with no window open. The question then counts as No, and the
    // pending save is dropped.
    plug->presetHooks().save("Echo");
    tick();
    EXPECT_EQ(testsupport::readText(folder() / "Echo.ovdpreset"), before);
    EXPECT_EQ(plug->presetName(), "Other");
    EXPECT_FALSE(plug->pendingSave.has_value());
}

TEST_F(PresetCommandsTest, DeleteKeepsTheNameAndSaveWritesItAgain)
{
    openWindow();
    saveAs("Gone");
    const fs::path file = folder() / "Gone.ovdpreset";
    ASSERT_TRUE(fs::exists(file));
    click(bar().layout().remove);
    // After two clicks on delete the file is gone, but the bar keeps the name.
    click(bar().layout().remove);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(plug->presetName(), "Gone");
    EXPECT_TRUE(plug->savedPresets().empty());

    // Save under the kept name writes the file again without a question, because no file of that
    // name exists.
    clickSave();
    tick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(PresetCommandsTest, FailedSaveRestoresNameFlagAndModifiedState)
{
    openWindow();
    plug->loadFactoryPreset("Ping and pong");
    tick();
    plug->setValue(kDrive, 0.0);
    tick();
    ASSERT_TRUE(plug->presetModified());

    // A regular file where the preset folder should be: unwritable even for root.
    testsupport::writeText(folder(), "in the way");
    saveAs("Beta");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save preset\nCould not save the preset: could not write " + (folder() / "Beta.ovdpreset").string());
    // The name and the factory flag go back to what they were, and the modified mark survives the
    // ticks after the failure.
    EXPECT_EQ(plug->presetName(), "Ping and pong");
    EXPECT_TRUE(plug->presetIsFactory());
    tick();
    EXPECT_TRUE(plug->presetModified());
    tick();
    EXPECT_TRUE(plug->presetModified());
}

struct LoadFailure {
    const char* label;
    std::string fileText; // empty: the file is gone by the time it loads
    std::string message;
};

void PrintTo(const LoadFailure& f, std::ostream* os) { *os << f.label; }

class LoadFailures : public PresetCommandsTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailures, AreToldAndChangeNothing)
{
    openWindow();
    plug->savePreset("Kept", false);
    tick();
    const fs::path file = folder() / "Broken.ovdpreset";
    // A first version of Broken so the listing holds two presets; each case then overwrites or
    // removes this file before loading.
    testsupport::writeText(file, "Orvanta-delay preset 1\nname=Broken\nstate=Zm9v\n");
    const std::vector<SavedPreset> listed = plug->savedPresets();
    ASSERT_EQ(listed.size(), 2u);
    if (GetParam().fileText.empty())
        fs::remove(file);
    else
        testsupport::writeText(file, GetParam().fileText);
    plug->setValue(kDrive, 6.0);

    // listed[0] is Broken, the entry that fails; Kept, Drive and both apply flags must be left as
    // they were.
    plug->loadPreset(listed[0]);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Load preset\n" + GetParam().message);
    EXPECT_EQ(plug->presetName(), "Kept");
    EXPECT_DOUBLE_EQ(plug->value(kDrive), 6.0);
    EXPECT_FALSE(plug->applyingPreset);
    EXPECT_FALSE(plug->applyingFactoryPreset);
}

std::string presetText(const std::vector<std::uint8_t>& state)
{
    return "Orvanta-delay preset 1\nname=Broken\nstate=" + velmorandi::presets::toBase64(state) + "\n";
}

// A chunk of this product whose value count promises more values than it holds.
std::vector<std::uint8_t> damagedChunk()
{
    orvantadelay::plugin::StateRecord record;
    std::vector<std::uint8_t> bytes;
    orvantadelay::plugin::appendStateChunk(bytes, record);
    // Truncated to 32 + 8 * 10 bytes, fewer than the chunk's value count promises.
    bytes.resize(32 + 8 * 10);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, LoadFailures,
    ::testing::Values(LoadFailure {"foreign_state", presetText({'f', 'o', 'o', 'l', 'i', 's', 'h'}),
                          "Could not load the preset: it does not hold an Orvanta-delay state."},
        LoadFailure {"damaged_state", presetText(damagedChunk()), "Could not load the preset: its state is damaged."},
        LoadFailure {"file_gone", "", "Could not load the preset: not an Orvanta-delay preset: Broken.ovdpreset"}));

TEST_F(PresetCommandsTest, FactoryPresetKeepsAccentSizeAndInputMode)
{
    plug->SetEditorSize(1500, 684);
    plug->setAccentIndex(1);
    plug->inputMode.store(static_cast<int>(InputMode::Stereo));
    IGraphicsOffscreen& g = openWindow();
    // The window opens at scale 1.5 from the 1500 by 684 size.
    ASSERT_FLOAT_EQ(g.GetDrawScale(), 1.5f);

    // The factory rows sit in the list's submenu.
    click(bar().layout().name);
    // Hovering item 0 opens the factory submenu as menu 1, and its item 1 is clicked.
    const IRECT group = g.MenuItemBounds(0, 0);
    g.Move(group.MW(), group.MH());
    const IRECT warm = g.MenuItemBounds(1, 1);
    g.Click(warm.MW(), warm.MH());

    EXPECT_EQ(plug->presetName(), "Warm and wide delay");
    EXPECT_TRUE(plug->presetIsFactory());
    EXPECT_TRUE(bar().hooks.isFactory());
    EXPECT_NEAR(plug->value(kDrive), 12.001982620810388, 1e-9);
    // The factory load leaves the accent, the scale and the input mode as they were, and raises no
    // accent change.
    EXPECT_EQ(plug->accentIndex.load(), 1);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
    EXPECT_EQ(plug->inputMode.load(), static_cast<int>(InputMode::Stereo));
    EXPECT_FALSE(plug->applyingPreset);
    EXPECT_FALSE(plug->applyingFactoryPreset);
    tick();
    EXPECT_FALSE(plug->presetModified());
    EXPECT_FALSE(plug->accentChanged.load());
}

TEST_F(PresetCommandsTest, UserPresetSavedLargerResizesTheWindow)
{
    plug->SetEditorSize(1500, 684);
    plug->inputMode.store(static_cast<int>(InputMode::LeftOnly));
    openWindow();
    saveAs("Big");
    plug->CloseWindow();

    plug->SetEditorSize(1000, 456);
    plug->inputMode.store(static_cast<int>(InputMode::Stereo));
    IGraphicsOffscreen& g = openWindow();
    ASSERT_FLOAT_EQ(g.GetDrawScale(), 1.f);
    chooseFromList(0);
    // Loading Big brings back the 1.5 scale it was saved at, but not the left-only input mode it
    // was saved with.
    EXPECT_NEAR(g.GetDrawScale(), 1.5f, 1e-4);
    EXPECT_NEAR(plug->editorScale(), 1.5f, 1e-4);
    EXPECT_EQ(plug->inputMode.load(), static_cast<int>(InputMode::Stereo)); // never from a preset

    // Within 0.01 of the asked scale nothing is resized.
    const std::size_t requests = plug->resizeRequests.size();
    chooseFromList(0);
    // A second load at the same scale sends no resize request.
    EXPECT_EQ(plug->resizeRequests.size(), requests);

    // Without a window the size waits for the next opening.
    plug->CloseWindow();
    plug->SetEditorSize(1000, 456);
    plug->presetHooks().load("Big");
    // A load without a window keeps the scale, and the next opening uses it.
    EXPECT_NEAR(openWindow().GetDrawScale(), 1.5f, 1e-4);
}

TEST_F(PresetCommandsTest, SaveOverTheCurrentPresetWritesTheFileItCameFrom)
{
    // A preset in a file of another name than its own.
    plug->setValue(kDrive, 2.0);
    plug->savePreset("Alpha", false);
    // The file now has a name other than the preset's own.
    fs::rename(folder() / "Alpha.ovdpreset", folder() / "my alpha.ovdpreset");
    openWindow();
    chooseFromList(0);
    ASSERT_EQ(plug->presetName(), "Alpha");

    plug->setValue(kDrive, 4.0);
    clickSave();
    tick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_DOUBLE_EQ(driveIn(folder() / "my alpha.ovdpreset"), 4.0);
    // Save wrote the renamed file and created none under the preset's name.
    EXPECT_FALSE(fs::exists(folder() / "Alpha.ovdpreset"));
}

class ReplacedMeanwhile : public PresetCommandsTest, public ::testing::WithParamInterface<bool> {};

// Another instance saved its own "Alpha" after this one's file went away (or
// over it): a Save here asks before replacing that.
TEST_P(ReplacedMeanwhile, SaveOverTheCurrentPresetAsks)
{
    const bool sameFile = GetParam();
    openWindow();
    plug->setValue(kDrive, 2.0);
    saveAs("Alpha");
    if (!sameFile)
        fs::rename(folder() / "Alpha.ovdpreset", folder() / "my alpha.ovdpreset");
    chooseFromList(0);
    // The file this instance loaded from is removed, so no file of its own is left.
    fs::remove(folder() / (sameFile ? "Alpha.ovdpreset" : "my alpha.ovdpreset"));

    // A second instance saves its own Alpha with Drive at 9.
    auto other = std::make_unique<RecordingDelay>();
    other->setValue(kDrive, 9.0);
    other->savePreset("Alpha", false);
    const fs::path theirs = folder() / "Alpha.ovdpreset";
    ASSERT_DOUBLE_EQ(driveIn(theirs), 9.0);

    plug->setValue(kDrive, 4.0);
    clickSave();
    // The click alone writes nothing; the question comes at the tick, and the answer No leaves the
    // other instance's file alone.
    EXPECT_DOUBLE_EQ(driveIn(theirs), 9.0);
    answers.push_back(false);
    tick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save preset\nA preset named \"Alpha\" already exists. Replace it?");
    EXPECT_DOUBLE_EQ(driveIn(theirs), 9.0);

    answers.push_back(true);
    clickSave();
    tick();
    EXPECT_EQ(boxes.size(), 2u);
    // With Yes, the other instance's file now holds this instance's Drive.
    EXPECT_DOUBLE_EQ(driveIn(theirs), 4.0);

    // From now on that file is this instance's own again.
    plug->setValue(kDrive, 5.0);
    clickSave();
    tick();
    // No new box: the third save writes without asking.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(driveIn(theirs), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Files, ReplacedMeanwhile, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "SameFileName" : "OtherFileName"; });

} // namespace
