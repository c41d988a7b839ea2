#pragma once

#include "Accents.h"
#include "EditorSize.h"
#include "InputMode.h"
#include "Parameters.h"
#include "ReaperHost.h"
#include "ThreadRaisedFlag.h"

#include "Duck.h"
#include "RepeatsWorker.h"
#include "Tape.h"
#include "TapeDelay.h"
#include "Width.h"

#include "IPlugVST3.h"
#include "IGraphicsStructs.h"

#include "UpdateCheck.h"
#include "UpdateWorker.h"

#include "PresetHooks.h"
#include "PresetLibrary.h"

#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics {
class IControl;
class IGraphics;
}

// The plug-in: a stereo tape echo. One object per instance is the VST 3
// component, processor and edit controller.
class OrvantaDelay : public iplug::IPlugVST3 {
public:
    // Host's creation thread, under the construction mutex (iplug::MakePlug).
    explicit OrvantaDelay(const iplug::InstanceInfo& info);
    // The thread on which the host releases the instance.
    ~OrvantaDelay() override;

    // UI thread: the host set the view's size (host pixels).
    void OnParentWindowResize(int width, int height) override;
    // UI thread: a window was opened and laid out; it is about to close.
    void OnUIOpen() override;
    void OnUIClose() override;
    // Audio thread (host changes) or UI thread (editor, presets, resets), after
    // the value was stored: turns a rising edge of Tap into a tap request.
    void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
    // UI thread: the view's size-constraint check.
    bool ConstrainEditorResize(int& width, int& height) const override;
    // Host's state thread, or the UI thread for presets.
    bool SerializeState(iplug::IByteChunk& chunk) const override;
    int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
    int CheckState(const iplug::IByteChunk& chunk, int startPos) const override;
    // UI thread, every 20 ms from construction on, window or not.
    void OnIdle() override;
    // UI thread: the host's content scale while no window exists.
    void OnPlatformScaleWithoutWindow(float scale) override;
    // Host's main thread: looks up REAPER's extension interface when offered.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    // Host's setup thread, never during a block.
    void OnReset() override;
    // Audio thread.
    void ProcessBlock(double** inputs, double** outputs, int frames) override;

    // Any thread: the engine settings for the current parameters and a tempo.
    orvantadelay::dsp::TapeDelay::Settings delaySettings(double tempo) const;

    // Main thread: host track information and the accent colour.
    void trackLabel(WDL_String& label) const;
    bool trackColour(int& r, int& g, int& b) const;
    orvantadelay::plugin::Rgb resolvedAccentRgb() const;
    // The accent colour with the given alpha, resolved once per layout.
    iplug::igraphics::IColor resolvedAccent(int alpha = 255) const;
    void setAccentIndex(int index);

    // Main thread: the editor scale rules.
    float platformScale() const;
    float editorScale() const;
    void applyEditorScale(float scale);

    // UI thread: the editor's controls on an empty graphics object, and the
    // TIME and NOTE controls switched by Sync and Link.
    void layout(iplug::igraphics::IGraphics* g);
    void showTimeControls();

    // UI thread: the preset commands. Failures become message boxes while a
    // window is open and are dropped without one.
    std::filesystem::path presetDirectory() const;
    std::vector<velmorandi::presets::SavedPreset> savedPresets() const;
    std::string presetName() const;
    bool presetIsFactory() const;
    bool presetModified() const;
    std::vector<double> soundSnapshot() const;
    void retakePresetSnapshot(bool pendingModifiedFlag);
    void applyPreset(const velmorandi::presets::SavedPreset& preset, bool factory);
    void loadPresetFile(const velmorandi::presets::SavedPreset& preset);
    void loadPreset(const velmorandi::presets::SavedPreset& preset);
    void loadFactoryPreset(const std::string& name);
    // With intoFile, the preset is written there instead of the file its name chooses.
    void savePresetFile(const std::string& name, bool confirm, const std::filesystem::path& intoFile = {});
    void savePreset(const std::string& name, bool confirm, const std::filesystem::path& intoFile = {});
    void removePresetFile(const velmorandi::presets::SavedPreset& preset);
    void removePreset(const velmorandi::presets::SavedPreset& preset);
    void tell(const std::string& text, const std::string& title);
    bool ask(const std::string& text, const std::string& title);
    // The preset bar's save: over the current user preset at once, otherwise
    // after the replace question when the name is taken.
    void saveFromPresetBar(const std::string& name);
    // The nine callbacks the preset bar reaches the commands through.
    velmorandi::controls::PresetHooks presetHooks();

private:
    // UI thread: the editor factory.
    iplug::igraphics::IGraphics* makeEditorGraphics();
    // Any thread: the framework's stored editor size converted for a state
    // chunk, or the open window's size.
    orvantadelay::plugin::EditorSize chunkEditorSize() const;
    // UI thread: a parameter set from the editor's own code through the host
    // gesture (value in the parameter's units), then its controls refreshed.
    void setParameterFromUI(int paramIdx, double value);
    // UI thread: every parameter's value pushed to the window's controls.
    void pushAllValuesToControls();
    // UI thread: the idle loop's steps that serve an open window.
    void serveRepeats(iplug::igraphics::IGraphics& ui);
    void serveMeter(iplug::igraphics::IGraphics& ui);
    void refreshTitle(iplug::igraphics::IGraphics* ui);
    void refreshStatus(iplug::igraphics::IGraphics& ui);
    // UI thread: the idle loop's preset steps.
    void runPendingSave();
    void judgePresetSnapshot(iplug::igraphics::IGraphics* ui);
    // UI thread: the host and the controls told every parameter's value.
    void informHostOfEveryParameter();
    // UI thread: the file behind the current user preset.
    void rememberPresetFile(const std::string& name, const std::filesystem::path& file, const std::vector<std::uint8_t>& state);
    bool presetFileUnchanged() const;
    void clearEngine();
    void passThrough(double** inputs, double** outputs, int frames, int nIn, int nOut);

public:
    // Members in declaration order; destruction runs in reverse, so the workers
    // (declared after the data they use) stop first.
    orvantadelay::dsp::TapeDelay tapeDelay;
    orvantadelay::dsp::Tape tapeLeft;
    orvantadelay::dsp::Tape tapeRight;
    velmorandi::dsp::Width echoWidth;
    velmorandi::dsp::Width inputDetector;
    orvantadelay::dsp::Duck duck;
    double mixCoefficient = 1.0;
    double mixSmoothed = 1.0;
    double mixTarget = 1.0;
    bool mixFirst = true;
    std::atomic<int> inputMode {static_cast<int>(InputMode::Auto)};
    // Raised by a preset load around its own call of the state reader.
    orvantadelay::plugin::ThreadRaisedFlag applyingPreset;
    orvantadelay::plugin::ThreadRaisedFlag applyingFactoryPreset;
    std::atomic<bool> tapRequested {false};
    std::atomic<bool> tapWasDown {false};
    std::atomic<std::int32_t> tapOffset {0};
    std::atomic<double> tapPeriod {-1.0};
    std::array<double, 5> tapTimes {};
    std::uint64_t tapCount = 0;
    std::int64_t sampleCounter = 0;
    bool prevLeftOnly = false;
    std::atomic<bool> redetectRequest {false};
    std::atomic<bool> monoInput {false};
    double bypassRampStep = 1.0 / 960.0;
    double bypassRamp = 1.0;
    bool effectActive = true;
    bool effectWasActive = true;
    std::atomic<bool> resetRequest {false};
    std::int64_t lastBlockEnd = 0; // steady-clock nanoseconds; 0 before the first block
    double preparedRate = 0.0;
    std::atomic<float> cachedPlatformScale {1.0f};
    mutable std::mutex presetMutex;
    std::string currentPresetName;
    bool currentPresetIsFactory = false;
    std::vector<double> presetSnapshot;
    std::atomic<bool> modified {false};
    std::atomic<bool> pendingModified {false};
    std::atomic<bool> retakeSnapshot {false};
    std::optional<std::string> pendingSave;
    // Where the current user preset was loaded from or last saved to, and the
    // state that file held then, so that a preset saved there since by someone
    // else is not replaced without a question. UI thread.
    struct PresetFileRecord {
        std::string presetName; // the current name it belongs to
        std::filesystem::path path;
        std::vector<std::uint8_t> state;
    };
    PresetFileRecord presetFile;
    std::atomic<int> requestedEditorWidth {0}; // written by the state reader on any thread
    std::atomic<int> requestedEditorHeight {0};
    std::shared_ptr<velmorandi::updates::UpdateCheck> updateCheck;
    std::unique_ptr<velmorandi::updates::UpdateWorker> updateWorker;
    std::atomic<int> accentIndex {0};
    std::atomic<bool> accentChanged {false};
    int lastDawColour = -1;
    WDL_String titleText;
    std::string statusText;
    std::array<iplug::igraphics::IControl*, 8> timeControls {};
    int shownTimeMode = -1;
    std::atomic<bool> editorOpen {false};
    std::atomic<double> tempoInUse {120.0};
    std::unique_ptr<RepeatsWorker> repeatsWorker; // created by the idle loop when the editor shows repeats
    std::atomic<float> meterPeak {0.0f};
    std::atomic<double> meterSumSquares {0.0};
    std::atomic<int> meterCount {0};
    IReaperHostApplication* reaperHost = nullptr;
    orvantadelay::plugin::ReaperGetSetMediaTrackInfoString reaperGetSetMediaTrackInfoString = nullptr;
    orvantadelay::plugin::ReaperGetMediaTrackInfoValue reaperGetMediaTrackInfoValue = nullptr;
    orvantadelay::plugin::ReaperColorFromNative reaperColorFromNative = nullptr;
};

namespace orvantadelay::plugin {
// The framework configuration every instance is built with.
iplug::Config makeConfig();
} // namespace orvantadelay::plugin
