#include "EditorSize.h"

#include <algorithm>
#include <cmath>

namespace orvantadelay::plugin {

namespace {

// lroundf kept inside int range, so absurd stored sizes cannot overflow.
std::int64_t roundToInt64(float value)
{
    if (!(value > -1e15f))
        return std::int64_t{-1000000000000000};
    if (value > 1e15f)
        return std::int64_t{1000000000000000};
    return std::llround(value);
}

int widthForHeight(int height) { return static_cast<int>(std::lround(static_cast<float>(height) * kEditorAspect)); }

// Above platform scale 1 the minima are rounded on their own and need not
// have the aspect: restoring it can leave a pixel short of them. The next
// heights up then give the smallest size with the aspect that reaches both,
// which fits to itself unchanged.
EditorSize raisedToMinimum(EditorSize fitted, const EditorSize& least)
{
    if (fitted.width >= least.width && fitted.height >= least.height)
        return fitted;
    int height = std::max(fitted.height, least.height);
    while (widthForHeight(height) < least.width)
        ++height;
    return {widthForHeight(height), height};
}

} // namespace

EditorSize maxEditorSize(float platformScale)
{
    if (platformScale > 1.0f)
        return {static_cast<int>(std::lround(kMaxEditorWidth * platformScale)),
            static_cast<int>(std::lround(kMaxEditorHeight * platformScale))};
    return {kMaxEditorWidth, kMaxEditorHeight};
}

EditorSize minEditorSize(float platformScale)
{
    // Above platform scale 1 the minimum grows with it: a 750 x 342 window
    // there would need a draw scale below the smallest the editor draws at.
    if (platformScale > 1.0f)
        return {static_cast<int>(std::lround(kMinEditorWidth * platformScale)),
            static_cast<int>(std::lround(kMinEditorHeight * platformScale))};
    return {kMinEditorWidth, kMinEditorHeight};
}

EditorSize fitEditorSize(std::int64_t width, std::int64_t height, float platformScale)
{
    const EditorSize least = minEditorSize(platformScale);
    const EditorSize limit = maxEditorSize(platformScale);
    const int w = width < least.width ? least.width : static_cast<int>(std::min<std::int64_t>(width, limit.width));
    const int h = height < least.height ? least.height : static_cast<int>(std::min<std::int64_t>(height, limit.height));
    if (static_cast<float>(w) / static_cast<float>(h) > kEditorAspect)
        return raisedToMinimum({widthForHeight(h), h}, least);
    // Widths are finer than heights (the aspect is above 1), so the rounded
    // height can leave the size a little too wide; the width then follows that
    // height, which makes every fitted size fit to itself unchanged.
    const int fittedHeight = static_cast<int>(std::lround(static_cast<float>(w) / kEditorAspect));
    if (static_cast<float>(w) / static_cast<float>(fittedHeight) > kEditorAspect)
        return raisedToMinimum({widthForHeight(fittedHeight), fittedHeight}, least);
    return raisedToMinimum({w, fittedHeight}, least);
}

EditorSize fitStoredEditorSize(int width, int height, float platformScale)
{
    return fitEditorSize(roundToInt64(static_cast<float>(width) * platformScale),
        roundToInt64(static_cast<float>(height) * platformScale), platformScale);
}

bool constrainEditorSize(int& width, int& height, float platformScale)
{
    const EditorSize least = minEditorSize(platformScale);
    const EditorSize limit = maxEditorSize(platformScale);
    const bool inRange = width >= least.width && width <= limit.width && height >= least.height && height <= limit.height;
    const EditorSize clamped {std::clamp(width, least.width, limit.width), std::clamp(height, least.height, limit.height)};
    const EditorSize fitted = fitEditorSize(width, height, platformScale);
    width = fitted.width;
    height = fitted.height;
    return inRange && fitted == clamped;
}

float editorFactoryScale(int storedWidth, int storedHeight, float platformScale)
{
    const float scale = std::min(static_cast<float>(storedWidth) / (kDesignWidth * platformScale),
        static_cast<float>(storedHeight) / (kDesignHeight * platformScale));
    if (!(scale > 0.0f))
        return 1.0f;
    return scale;
}

float storedEditorScale(int storedWidth, float platformScale)
{
    if (storedWidth > 0)
        return static_cast<float>(storedWidth) / (kDesignWidth * platformScale);
    return 1.0f;
}

EditorSize storedSizeInUnits(int storedWidth, int storedHeight, float platformScale)
{
    return {static_cast<int>(std::lroundf(static_cast<float>(storedWidth) / platformScale)),
        static_cast<int>(std::lroundf(static_cast<float>(storedHeight) / platformScale))};
}

} // namespace orvantadelay::plugin
