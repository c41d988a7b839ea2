// The editor size rules as the plug-in applies them, with or without a window.
#include "OrvantaDelay.h"

#include "EditorSize.h"
#include "IGraphics.h"

using namespace orvantadelay::plugin;

// Main thread.
float OrvantaDelay::platformScale() const
{
    // Without a window the scale last noted stands in for the window's own.
    if (const iplug::igraphics::IGraphics* ui = GetUI())
        return ui->GetPlatformWindowScale();
    return cachedPlatformScale;
}

// Main thread.
float OrvantaDelay::editorScale() const
{
    if (const std::optional<float> drawScale = windowDrawScale())
        return static_cast<float>(static_cast<int>(kDesignWidth * *drawScale)) / kDesignWidth;
    return storedEditorScale(GetEditorWidth(), cachedPlatformScale);
}

// Main thread: the view's size-constraint check.
bool OrvantaDelay::ConstrainEditorResize(int& width, int& height) const
{
    return constrainEditorSize(width, height, platformScale());
}

// Any thread.
EditorSize OrvantaDelay::chunkEditorSize() const
{
    if (const std::optional<float> drawScale = windowDrawScale())
        return {static_cast<int>(kDesignWidth * *drawScale), static_cast<int>(kDesignHeight * *drawScale)};
    return storedSizeInUnits(GetEditorWidth(), GetEditorHeight(), cachedPlatformScale);
}

std::optional<float> OrvantaDelay::windowDrawScale() const
{
    if (const iplug::igraphics::IGraphics* ui = GetUI())
        return ui->GetDrawScale();
    return std::nullopt;
}
