// The plug-in's preset commands: listing, loading, saving and deleting presets,
// the current preset's name and factory flag, and whether the sound still
// matches it. All of it runs on the UI thread.
#include "OrvantaDelay.h"

#include "FactoryPresets.h"
#include "IGraphics.h"
#include "PresetFormat.h"
#include "SafeFiles.h"
#include "StateChunk.h"
#include "UserPresetFolder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

using orvantadelay::offline::kPresetFormat;
using velmorandi::presets::SavedPreset;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLoadTitle = "Load preset";
constexpr const char* kSaveTitle = "Save preset";
constexpr const char* kDeleteTitle = "Delete preset";
constexpr const char* kLoadFailed = "Could not load the preset: ";
constexpr const char* kSaveFailed = "Could not save the preset: ";
constexpr const char* kDeleteFailed = "Could not delete the preset: ";

// Only spaces and tabs, as a typed name may carry them at its ends.
std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Something is at the path when its status is known and is not "missing".
bool somethingAt(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

bool beginsWithStateMagic(const std::vector<std::uint8_t>& state)
{
    if (state.size() < 4)
        return false;
    const std::uint32_t magic = std::uint32_t {state[0]} | (std::uint32_t {state[1]} << 8) | (std::uint32_t {state[2]} << 16)
        | (std::uint32_t {state[3]} << 24);
    return magic == orvantadelay::plugin::kStateMagic;
}

// Runs a command; an exception that ends it is told with its message.
template <class Command> void tellingExceptions(OrvantaDelay& plug, const char* failure, const char* title, Command&& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        plug.tell(std::string(failure) + e.what(), title);
    }
}

template <class Presets> std::vector<std::string> namesOf(const Presets& presets)
{
    std::vector<std::string> names;
    names.reserve(presets.size());
    for (const SavedPreset& preset : presets)
        names.push_back(preset.name);
    return names;
}

} // namespace

fs::path OrvantaDelay::presetDirectory() const
{
    return orvantadelay::offline::userPresetFolder();
}

std::vector<SavedPreset> OrvantaDelay::savedPresets() const
{
    try {
        return velmorandi::presets::listPresets(kPresetFormat, presetDirectory());
    } catch (const std::exception&) {
        return {};
    }
}

std::string OrvantaDelay::presetName() const
{
    std::lock_guard<std::mutex> lock(presetMutex);
    return currentPresetName;
}

bool OrvantaDelay::presetIsFactory() const
{
    std::lock_guard<std::mutex> lock(presetMutex);
    return currentPresetIsFactory;
}

bool OrvantaDelay::presetModified() const
{
    return modified.load() || pendingModified.load();
}

std::vector<double> OrvantaDelay::soundSnapshot() const
{
    std::vector<double> values(kParamCount);
    for (int i = 0; i < kParamCount; ++i)
        values[static_cast<std::size_t>(i)] = GetParam(i)->Value();
    return values;
}

void OrvantaDelay::retakePresetSnapshot(bool pendingModifiedFlag)
{
    pendingModified.store(pendingModifiedFlag);
    presetSnapshot.clear();
    modified.store(false);
    retakeSnapshot.store(true);
}

void OrvantaDelay::tell(const std::string& text, const std::string& title)
{
    if (iplug::igraphics::IGraphics* ui = GetUI())
        ui->ShowMessageBox(text.c_str(), title.c_str(), iplug::igraphics::kMB_OK, nullptr);
}

bool OrvantaDelay::ask(const std::string& text, const std::string& title)
{
    iplug::igraphics::IGraphics* ui = GetUI();
    return ui && ui->ShowMessageBox(text.c_str(), title.c_str(), iplug::igraphics::kMB_YESNO, nullptr) == iplug::igraphics::kYES;
}

void OrvantaDelay::informHostOfEveryParameter()
{
    for (int i = 0; i < kParamCount; ++i)
        BeginInformHostOfParamChange(i);
    for (int i = 0; i < kParamCount; ++i)
        SendParameterValueFromUI(i, GetParam(i)->GetNormalized());
    for (int i = 0; i < kParamCount; ++i)
        EndInformHostOfParamChange(i);
    pushAllValuesToControls();
}

void OrvantaDelay::applyPreset(const SavedPreset& preset, bool factory)
{
    // The reader would take foreign data for a plain parameter list.
    if (!beginsWithStateMagic(preset.state)) {
        tell("Could not load the preset: it does not hold an Orvanta-delay state.", kLoadTitle);
        return;
    }
    iplug::IByteChunk chunk;
    chunk.PutBytes(preset.state.data(), static_cast<int>(preset.state.size()));
    int result;
    {
        // Raised for this thread only, and lowered whatever the reader does.
        struct Lowered {
            OrvantaDelay& plug;
            ~Lowered()
            {
                plug.applyingPreset = false;
                plug.applyingFactoryPreset = false;
            }
        } lowered {*this};
        applyingPreset = true;
        applyingFactoryPreset = factory;
        result = UnserializeState(chunk, 0);
    }
    if (result < 0) {
        tell("Could not load the preset: its state is damaged.", kLoadTitle);
        return;
    }

    informHostOfEveryParameter();

    if (const int requested = requestedEditorWidth.load(); !factory && requested > 0) {
        const float scale = static_cast<float>(requested) / 1000.f;
        if (std::fabs(scale - editorScale()) > 0.01f)
            applyEditorScale(scale);
    }

    // A user preset is known by the name in its file, which may differ from the
    // name inside its chunk.
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        currentPresetName = preset.name;
        currentPresetIsFactory = factory;
    }
    rememberPresetFile(preset.name, preset.path, preset.state);
    retakePresetSnapshot(false);
}

void OrvantaDelay::loadPresetFile(const SavedPreset& preset)
{
    // The file as it is now, not as it was when the list was taken.
    SavedPreset fresh;
    std::string error;
    if (velmorandi::presets::readPreset(kPresetFormat, preset.path, fresh, error))
        applyPreset(fresh, false);
    else
        tell(kLoadFailed + error, kLoadTitle);
}

void OrvantaDelay::loadPreset(const SavedPreset& preset)
{
    tellingExceptions(*this, kLoadFailed, kLoadTitle, [&] { loadPresetFile(preset); });
}

void OrvantaDelay::loadFactoryPreset(const std::string& name)
{
    // The first use parses the factory texts, which may throw too.
    tellingExceptions(*this, kLoadFailed, kLoadTitle, [&] {
        const auto& presets = orvantadelay::offline::factoryPresets();
        const auto found = std::find_if(presets.begin(), presets.end(), [&](const SavedPreset& p) { return p.name == name; });
        if (found != presets.end())
            applyPreset(*found, true);
    });
}

void OrvantaDelay::savePresetFile(const std::string& name, bool confirm, const fs::path& intoFile)
{
    const std::string trimmed = trimBlanks(name);
    if (trimmed.empty())
        return;
    const fs::path folder = presetDirectory();
    if (confirm && somethingAt(velmorandi::presets::presetPathForName(kPresetFormat, folder, trimmed))
        && !ask("A preset named \"" + trimmed + "\" already exists. Replace it?", kSaveTitle))
        return;

    // The chunk taken next carries the new name, no factory flag and no modified flag.
    std::string previousName;
    bool previousFactory;
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        previousName = currentPresetName;
        previousFactory = currentPresetIsFactory;
    }
    const bool previousModified = presetModified();
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        currentPresetName = trimmed;
        currentPresetIsFactory = false;
    }
    retakePresetSnapshot(false);

    iplug::IByteChunk chunk;
    std::string error;
    fs::path written = intoFile;
    if (SerializeState(chunk)) {
        const std::vector<std::uint8_t> bytes(chunk.GetData(), chunk.GetData() + chunk.Size());
        const bool saved = intoFile.empty()
            ? velmorandi::presets::writePreset(kPresetFormat, folder, trimmed, bytes, error, &written)
            : velmorandi::presets::writePresetFile(kPresetFormat, intoFile, trimmed, bytes, error);
        if (saved) {
            rememberPresetFile(trimmed, written, bytes);
            return;
        }
    }

    {
        std::lock_guard<std::mutex> lock(presetMutex);
        currentPresetName = previousName;
        currentPresetIsFactory = previousFactory;
    }
    retakePresetSnapshot(previousModified);
    tell(kSaveFailed + (error.empty() ? std::string("the state could not be taken") : error), kSaveTitle);
}

void OrvantaDelay::savePreset(const std::string& name, bool confirm, const fs::path& intoFile)
{
    tellingExceptions(*this, kSaveFailed, kSaveTitle, [&] { savePresetFile(name, confirm, intoFile); });
}

void OrvantaDelay::removePresetFile(const SavedPreset& preset)
{
    // The current name, flag and modified state stay, even for the current preset.
    std::string error;
    if (!velmorandi::files::deleteNamedFile(preset.path, error))
        tell(kDeleteFailed + error, kDeleteTitle);
}

void OrvantaDelay::removePreset(const SavedPreset& preset)
{
    tellingExceptions(*this, kDeleteFailed, kDeleteTitle, [&] { removePresetFile(preset); });
}

void OrvantaDelay::rememberPresetFile(const std::string& name, const fs::path& file, const std::vector<std::uint8_t>& state)
{
    presetFile = PresetFileRecord {name, file, state};
}

bool OrvantaDelay::presetFileUnchanged() const
{
    // The same state means nothing is lost by writing over it; anything else
    // (gone, unreadable, another sound) was put there by someone else.
    SavedPreset now;
    std::string error;
    return velmorandi::presets::readPreset(kPresetFormat, presetFile.path, now, error) && now.state == presetFile.state;
}

void OrvantaDelay::saveFromPresetBar(const std::string& name)
{
    if (name == presetName() && !presetIsFactory()) {
        // Over the current user preset: into its own file without a question,
        // unless that file is gone or holds another sound by now; then, as for
        // any name, the question comes when another file carries the name.
        const bool fileKnown = presetFile.presetName == name && !presetFile.path.empty();
        if (!fileKnown) {
            savePreset(name, false);
            return;
        }
        if (presetFileUnchanged()) {
            savePreset(name, false, presetFile.path);
            return;
        }
    }
    if (somethingAt(velmorandi::presets::presetPathForName(kPresetFormat, presetDirectory(), name))) {
        pendingSave = name; // the next idle tick asks the replace question
        return;
    }
    savePreset(name, false);
}

velmorandi::controls::PresetHooks OrvantaDelay::presetHooks()
{
    velmorandi::controls::PresetHooks hooks;
    hooks.names = [this] { return namesOf(savedPresets()); };
    hooks.current = [this] { return presetName(); };
    hooks.load = [this](const std::string& name) {
        const std::vector<SavedPreset> presets = savedPresets();
        const auto found = std::find_if(presets.begin(), presets.end(), [&](const SavedPreset& p) { return p.name == name; });
        if (found != presets.end())
            loadPreset(*found);
    };
    hooks.save = [this](const std::string& name) { saveFromPresetBar(name); };
    hooks.remove = [this](const std::string& name) {
        const std::vector<SavedPreset> presets = savedPresets();
        const auto found = std::find_if(presets.begin(), presets.end(), [&](const SavedPreset& p) { return p.name == name; });
        if (found != presets.end())
            removePreset(*found);
    };
    hooks.modified = [this] { return presetModified(); };
    hooks.factoryNames = [] { return namesOf(orvantadelay::offline::factoryPresets()); };
    hooks.loadFactory = [this](const std::string& name) { loadFactoryPreset(name); };
    hooks.isFactory = [this] { return presetIsFactory(); };
    return hooks;
}

// Idle step: a save whose name was taken asks its question now.
void OrvantaDelay::runPendingSave()
{
    if (!pendingSave)
        return;
    const std::string name = std::move(*pendingSave);
    pendingSave.reset();
    savePreset(name, true);
}

// Idle step: a new snapshot when asked for, otherwise whether the sound left it.
void OrvantaDelay::judgePresetSnapshot(iplug::igraphics::IGraphics* ui)
{
    if (retakeSnapshot.exchange(false)) {
        presetSnapshot = soundSnapshot();
        modified.store(pendingModified.load());
        pendingModified.store(false);
        // A host restore may have brought another name or mark: the bar shows it now.
        if (ui)
            ui->SetAllControlsDirty();
        return;
    }
    // Once set, the mark stays until the next snapshot.
    if (modified.load())
        return;
    if (presetSnapshot.size() != static_cast<std::size_t>(kParamCount) || presetName().empty())
        return;
    for (int i = 0; i < kParamCount; ++i) {
        const double a = GetParam(i)->Value();
        const double b = presetSnapshot[static_cast<std::size_t>(i)];
        // Relative, so rounding noise in a stored value is no change.
        if (std::fabs(a - b) > 1e-6 * std::max(std::fabs(a), 1.0)) {
            modified.store(true);
            if (ui)
                ui->SetAllControlsDirty();
            return;
        }
    }
}
