// The editor size rules as the plug-in applies them, with or without a window.
#include "OrvantaDelay.h"

#include "EditorSize.h"
#include "IGraphics.h"

#include <algorithm>
#include <cmath>

using namespace orvantadelay::plugin;
using iplug::igraphics::IGraphics;

namespace {

// The draw scale that shows a fitted window size (host pixels) whole.
float scaleForFittedSize(const EditorSize& fitted, float platformScale)
{
    return std::min(static_cast<float>(fitted.width) / (kDesignWidth * platformScale),
        static_cast<float>(fitted.height) / (kDesignHeight * platformScale));
}

} // namespace

// Main thread.
float OrvantaDelay::platformScale() const
{
    // Without a window the scale last noted stands in for the window's own.
    if (const IGraphics* ui = GetUI())
        return ui->GetPlatformWindowScale();
    return cachedPlatformScale.load(std::memory_order_relaxed);
}

// Main thread.
float OrvantaDelay::editorScale() const
{
    if (const IGraphics* ui = GetUI())
        return static_cast<float>(ui->WindowWidth()) / kDesignWidth;
    return storedEditorScale(GetEditorWidth(), cachedPlatformScale.load(std::memory_order_relaxed));
}

// Main thread: the settings menu, a user preset.
void OrvantaDelay::applyEditorScale(float scale)
{
    IGraphics* ui = GetUI();
    if (!ui)
        return; // not remembered: the next window opens at the stored size
    // Fitted in host pixels, so the limits mean the same at every platform scale.
    const float p = ui->GetPlatformWindowScale();
    const EditorSize fitted = fitEditorSize(std::llround(kDesignWidth * scale * p), std::llround(kDesignHeight * scale * p), p);
    ui->Resize(kDesignWidth, kDesignHeight, scaleForFittedSize(fitted, p), true);
}

// Main thread: the view's size-constraint check.
bool OrvantaDelay::ConstrainEditorResize(int& width, int& height) const
{
    return constrainEditorSize(width, height, platformScale());
}

// Main thread: the host has set the view's size (host pixels).
void OrvantaDelay::OnParentWindowResize(int width, int height)
{
    IGraphics* ui = GetUI();
    if (!ui)
        return;
    const float p = ui->GetPlatformWindowScale();
    cachedPlatformScale.store(p, std::memory_order_relaxed);
    const EditorSize fitted = fitEditorSize(width, height, p);
    const float scale = scaleForFittedSize(fitted, p);
    // The host already has its size; it is not asked again.
    if (std::fabs(scale - ui->GetDrawScale()) > 0.001f)
        ui->Resize(kDesignWidth, kDesignHeight, scale, false);
    SetEditorSize(fitted.width, fitted.height);
}

// Main thread: a host that tells its content scale before the window opens.
void OrvantaDelay::OnPlatformScaleWithoutWindow(float scale)
{
    const float previous = cachedPlatformScale.exchange(scale, std::memory_order_relaxed);
    if (previous == scale)
        return;
    // The stored size keeps its window units and takes the new host pixels.
    const EditorSize units = storedSizeInUnits(GetEditorWidth(), GetEditorHeight(), previous);
    const EditorSize fitted = fitStoredEditorSize(units.width, units.height, scale);
    SetEditorSize(fitted.width, fitted.height);
}

// Main thread: the editor factory, each time the view opens.
IGraphics* OrvantaDelay::makeEditorGraphics()
{
    const float scale = editorFactoryScale(GetEditorWidth(), GetEditorHeight(), cachedPlatformScale.load(std::memory_order_relaxed));
    return iplug::igraphics::MakeGraphics(*this, kDesignWidth, kDesignHeight, 60, scale);
}

// Any thread: the size a state chunk records.
EditorSize OrvantaDelay::chunkEditorSize() const
{
    const WindowState window = PublishedWindowState();
    if (window.open)
        return {IGraphics::UnitsAtScale(kDesignWidth, window.drawScale), IGraphics::UnitsAtScale(kDesignHeight, window.drawScale)};
    return storedSizeInUnits(GetEditorWidth(), GetEditorHeight(), cachedPlatformScale.load(std::memory_order_relaxed));
}
