#pragma once

#include "Accents.h"
#include "EditorSize.h"
#include "InputMode.h"
#include "Parameters.h"
#include "ReaperHost.h"

#include "Duck.h"
#include "RepeatsWorker.h"
#include "Tape.h"
#include "TapeDelay.h"
#include "Width.h"

#include "IPlugVST3.h"
#include "IGraphicsStructs.h"

#include "UpdateCheck.h"
#include "UpdateWorker.h"

#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics {
class IControl;
}

// The plug-in: a stereo tape echo. One object per instance is the VST 3
// component, processor and edit controller.
class OrvantaDelay : public iplug::IPlugVST3 {
public:
    // Host's creation thread, under the construction mutex (iplug::MakePlug).
    explicit OrvantaDelay(const iplug::InstanceInfo& info);
    // The thread on which the host releases the instance.
    ~OrvantaDelay() override;

    // Audio thread (host changes) or UI thread (editor, presets, resets), after
    // the value was stored: turns a rising edge of Tap into a tap request.
    void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
    // UI thread: the view's size-constraint check.
    bool ConstrainEditorResize(int& width, int& height) const override;
    // Host's state thread, or the UI thread for presets.
    bool SerializeState(iplug::IByteChunk& chunk) const override;
    int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
    int CheckState(const iplug::IByteChunk& chunk, int startPos) const override;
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

private:
    // The framework's stored editor size converted for a state chunk, or the
    // open window's size.
    orvantadelay::plugin::EditorSize chunkEditorSize() const;
    // The draw scale of an open window; empty while none exists.
    std::optional<float> windowDrawScale() const;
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
    bool applyingPreset = false;
    bool applyingFactoryPreset = false;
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
    float cachedPlatformScale = 1.0f;
    mutable std::mutex presetMutex;
    std::string currentPresetName;
    bool currentPresetIsFactory = false;
    std::vector<double> presetSnapshot;
    std::atomic<bool> modified {false};
    std::atomic<bool> pendingModified {false};
    std::atomic<bool> retakeSnapshot {false};
    std::optional<std::string> pendingSave;
    int requestedEditorWidth = 0;
    int requestedEditorHeight = 0;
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
