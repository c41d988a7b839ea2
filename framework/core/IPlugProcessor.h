#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace iplug {

enum ERoute { kInput = 0, kOutput = 1 };

// The audio side of a plug-in as the format layer drives it: processing
// settings, host time information and the audio hooks.
class IPlugProcessor {
public:
    // channelIO: space-separated "in-out" pairs such as "1-1 1-2 2-2".
    explicit IPlugProcessor(const char* channelIO, int latency = 0);
    virtual ~IPlugProcessor() = default;

    // Audio thread: the block after the host's parameter changes were applied.
    // Two inputs and two outputs always; unconnected inputs read silence,
    // unconnected outputs go to scratch memory. The default passes audio through.
    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
    // Host's setup thread: processing was set up or stopped; never during a block.
    virtual void OnReset() {}

    // Any thread.
    double GetSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    int GetBlockSize() const { return blockSize.load(std::memory_order_relaxed); }
    bool GetRenderingOffline() const { return renderingOffline.load(std::memory_order_relaxed); }
    // The host's bypass (not a plug-in parameter): while on, the framework passes audio through.
    bool GetBypassed() const { return bypassed.load(std::memory_order_relaxed); }
    // The host tempo of the current block when it reported one, else 120.
    double GetTempo() const { return tempo.load(std::memory_order_relaxed); }
    int GetLatency() const { return latency; }
    int GetTailSize() const { return 0; }
    // Audio thread: connected channels of the current block.
    int NChannelsConnected(ERoute route) const { return route == kInput ? nInConnected : nOutConnected; }
    int NInChansConnected() const { return nInConnected; }
    int NOutChansConnected() const { return nOutConnected; }

    // The accepted (inputs, outputs) channel pairs.
    const std::vector<std::pair<int, int>>& GetChannelIOConfigs() const { return channelIOConfigs; }
    bool IsChannelIOSupported(int nIn, int nOut) const;
    int MaxNChannels(ERoute route) const;

protected:
    // Set by the format layer.
    void SetSampleRate(double rate) { sampleRate.store(rate, std::memory_order_relaxed); }
    void SetBlockSize(int size) { blockSize.store(size, std::memory_order_relaxed); }
    void SetRenderingOffline(bool offline) { renderingOffline.store(offline, std::memory_order_relaxed); }
    void SetBypassed(bool on) { bypassed.store(on, std::memory_order_relaxed); }
    void SetTempo(double bpm) { tempo.store(bpm, std::memory_order_relaxed); }
    void SetChannelsConnected(int nIn, int nOut)
    {
        nInConnected = nIn;
        nOutConnected = nOut;
    }

private:
    std::atomic<double> sampleRate{48000.0};
    std::atomic<int> blockSize{1024};
    std::atomic<bool> renderingOffline{false};
    std::atomic<bool> bypassed{false};
    std::atomic<double> tempo{120.0};
    int nInConnected = 2;
    int nOutConnected = 2;
    int latency = 0;
    std::vector<std::pair<int, int>> channelIOConfigs;
};

} // namespace iplug
