// The state chunk as the host and the preset commands exchange it.
#include "OrvantaDelay.h"

#include "EditorSize.h"
#include "StateChunk.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace orvantadelay::plugin;

// Host state thread, or the UI thread for a preset save.
bool OrvantaDelay::SerializeState(iplug::IByteChunk& chunk) const
{
    StateRecord state;
    state.accent = static_cast<std::uint32_t>(accentIndex.load());
    const EditorSize size = chunkEditorSize();
    state.editorWidth = size.width;
    state.editorHeight = size.height;
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        state.presetName = currentPresetName;
    }
    state.modified = modified.load(std::memory_order_relaxed) || pendingModified.load(std::memory_order_relaxed);
    for (int i = 0; i < kStateValueCount; ++i)
        state.values[static_cast<std::size_t>(i)] = GetParam(i)->Value();
    state.hostBypass = GetBypassed() ? 1u : 0u;
    state.inputMode = inputMode.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        state.factory = currentPresetIsFactory;
    }

    std::vector<std::uint8_t> bytes;
    appendStateChunk(bytes, state);
    const int before = chunk.Size();
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    // A chunk that failed to grow is left empty.
    return chunk.Size() == before + static_cast<int>(bytes.size());
}

// Host state thread, or the UI thread for a preset load: where the reader
// would stop, so that the host's restore can refuse before anything changes.
int OrvantaDelay::CheckState(const iplug::IByteChunk& chunk, int startPos) const
{
    const DecodedState state = decodeStateChunk(chunk.GetData(), chunk.Size(), startPos);
    if (state.kind == DecodedState::Kind::Foreign)
        return ParamsEnd(chunk, startPos);
    if (state.kind == DecodedState::Kind::Damaged)
        return -1;
    return static_cast<int>(state.bypassPosition);
}

// Host state thread, or the UI thread for a preset load. Applies a chunk
// whole or not at all: a damaged one changes nothing, and nothing after the
// first change can fail.
int OrvantaDelay::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
    DecodedState state = decodeStateChunk(chunk.GetData(), chunk.Size(), startPos);
    if (state.kind == DecodedState::Kind::Foreign)
        return UnserializeParams(chunk, startPos);
    if (state.kind == DecodedState::Kind::Damaged)
        return -1;

    if (!applyingFactoryPreset)
        setAccentIndex(static_cast<int>(std::min<std::uint32_t>(state.accent, 6u)));

    int w = state.editorWidth;
    int h = state.editorHeight;
    if (w > 0 && h > 0 && std::fabs(static_cast<float>(w) / static_cast<float>(h) - kEditorAspect) > 0.01f) {
        w = kDesignWidth;
        h = kDesignHeight;
    }
    if (!applyingFactoryPreset) {
        requestedEditorWidth = w;
        requestedEditorHeight = h;
    }
    // The published window state: this may run on the host's state thread.
    if (!PublishedWindowState().open && w >= 1 && h >= 1) {
        const float p = cachedPlatformScale.load(std::memory_order_relaxed);
        // A stored size that already stands for w x h stays: the units round
        // the pixels, so refitting could move the window at every save and reopen.
        if (!(storedSizeInUnits(GetEditorWidth(), GetEditorHeight(), p) == EditorSize {w, h})) {
            const EditorSize fitted = fitStoredEditorSize(w, h, p);
            SetEditorSize(fitted.width, fitted.height);
        }
    }

    // Missing values (a short count) and non-finite ones take their defaults.
    for (int i = 0; i < kStateValueCount; ++i) {
        iplug::IParam* param = GetParam(i);
        const double v = state.values[static_cast<std::size_t>(i)];
        param->Set(i < state.valueCount && std::isfinite(v) ? v : param->GetDefault());
    }

    if (state.hasInputMode && !applyingPreset) {
        const int m = state.inputMode;
        if (m <= 0 && inputMode.load(std::memory_order_relaxed) != 0)
            redetectRequest.store(true);
        inputMode.store(std::clamp(m, 0, 2), std::memory_order_relaxed);
    }

    {
        std::lock_guard<std::mutex> lock(presetMutex);
        currentPresetName = std::move(state.presetName); // a move cannot fail half-way
        currentPresetIsFactory = state.factory;
    }
    pendingModified.store(state.modified, std::memory_order_relaxed);
    modified.store(false, std::memory_order_relaxed);
    retakeSnapshot.store(true);

    for (int i = 0; i < kStateValueCount; ++i) {
        OnParamChange(i, iplug::kPresetRecall, -1);
        OnParamChangeUI(i, iplug::kPresetRecall);
    }
    return static_cast<int>(state.bypassPosition);
}
