#pragma once

#include "IPluginBase.h"
#include "WDL_String.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace iplug {

// The plug-in's side of the host conversation that every format shares: edits
// made in the editor, the state hooks, the idle timer and the host's track.
class IPlugAPIBase : public IPluginBase {
public:
    explicit IPlugAPIBase(const Config& config);

    // UI thread: gestures are counted per parameter; only the outermost
    // Begin/End pair reaches the host.
    void BeginInformHostOfParamChange(int paramIdx) override;
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
    void EndInformHostOfParamChange(int paramIdx) override;
    // UI thread: stores the normalised value, tells the host, then calls
    // OnParamChange(idx, kUI, -1).
    void SetParameterValue(int paramIdx, double normalizedValue);

    // Host's state thread (or the UI thread for presets): the plug-in's state.
    // The defaults are the plain list of parameter values.
    virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
    virtual int UnserializeState(const IByteChunk& chunk, int startPos);
    // Any thread: the position UnserializeState would return for this chunk, or
    // -1 when it would fail, without changing anything. The format layer asks
    // first, so that a restore that is going to fail applies nothing.
    virtual int CheckState(const IByteChunk& chunk, int startPos) const { return ParamsEnd(chunk, startPos); }
    // UI thread (or wherever a preset is read): a parameter changed outside the
    // editor; the plug-in may refresh what depends on it. Does nothing by default.
    virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/) {}
    // UI thread: after a restore, pushes every value to the editor's controls.
    virtual void OnRestoreState();

    // UI thread, every 20 ms from construction on, window or not.
    virtual void OnIdle() {}
    // UI thread: the framework's timer tick; runs deferred work, then OnIdle.
    void OnTimer();

    // The host track the instance sits on (any thread). The colour is
    // 0xAARRGGBB; alpha 0 means the host gave none.
    void GetTrackName(WDL_String& name) const;
    int GetTrackIndex() const { return trackIndex.load(std::memory_order_relaxed); }
    uint32_t GetTrackColor() const { return trackColor.load(std::memory_order_relaxed); }

    // True on the thread that constructed the instance, which hosts use as their UI thread.
    bool OnUIThread() const { return std::this_thread::get_id() == uiThread; }

protected:
    // UI thread: the format layer's route to the host.
    virtual void HostBeginEdit(int /*paramIdx*/) {}
    virtual void HostPerformEdit(int /*paramIdx*/, double /*normalizedValue*/) {}
    virtual void HostEndEdit(int /*paramIdx*/) {}

    // Set by the format layer from the host's track information.
    void SetTrackName(const char* name);
    void SetTrackIndex(int index) { trackIndex.store(index, std::memory_order_relaxed); }
    void SetTrackColor(uint32_t argb) { trackColor.store(argb, std::memory_order_relaxed); }

    // Any thread: asks the next timer tick to run OnRestoreState on the UI thread.
    void RequestRestoreStateOnIdle() { restorePending.store(true, std::memory_order_release); }

private:
    std::vector<int> gestureDepth; // UI thread only
    mutable std::mutex trackNameMutex;
    std::string trackName;
    std::atomic<int> trackIndex{0};
    std::atomic<uint32_t> trackColor{0};
    std::atomic<bool> restorePending{false};
    std::thread::id uiThread = std::this_thread::get_id();
};

} // namespace iplug
