#pragma once

#include <cstdint>

namespace orvantadelay::plugin {

// The editor is drawn on a fixed 1000 x 456 canvas shown at a scale; every
// window size keeps that aspect and stays within 0.75x..2x (times the
// platform scale above 1, which high-density screens need).
inline constexpr int kDesignWidth = 1000;
inline constexpr int kDesignHeight = 456;
inline constexpr int kMinEditorWidth = 750;
inline constexpr int kMinEditorHeight = 342;
inline constexpr int kMaxEditorWidth = 2000;
inline constexpr int kMaxEditorHeight = 912;
inline constexpr float kEditorAspect = 1000.0f / 456.0f;

struct EditorSize {
    int width = 0;
    int height = 0;
    bool operator==(const EditorSize&) const = default;
};

// The smallest and the largest window for a platform scale (host pixels).
EditorSize minEditorSize(float platformScale);
EditorSize maxEditorSize(float platformScale);

// Fits a proposed window size (host pixels): limits, then the aspect restored.
EditorSize fitEditorSize(std::int64_t width, std::int64_t height, float platformScale);

// A size stored in the state chunk (window units) converted to host pixels and fitted.
EditorSize fitStoredEditorSize(int width, int height, float platformScale);

// The host's size-constraint check: fits in place; true only when the proposal
// was in range and needed no change.
bool constrainEditorSize(int& width, int& height, float platformScale);

// The scale a new window opens at for the stored size; 1 when that is unusable.
float editorFactoryScale(int storedWidth, int storedHeight, float platformScale);

// The editor scale while no window exists, from the stored width.
float storedEditorScale(int storedWidth, float platformScale);

// The size a chunk reports while no window exists (window units).
EditorSize storedSizeInUnits(int storedWidth, int storedHeight, float platformScale);

} // namespace orvantadelay::plugin
