/*
 * Gives the windowless canvas its pixel probes and platform hooks, working over the Cairo image
 * surface that IGraphics draws into. Pixel reads flush the surface, load one 32-bit word with
 * alpha in the top byte, and divide the premultiplied colour back out. Design-point probes first
 * multiply by the total scale. Platform requests are only recorded for later inspection. Modal
 * runs draw a frame and call the message-box handler, repeating until the box has an answer or
 * eight turns have passed.
 */
#include "IGraphicsOffscreen.h"

#include "IGraphicsOverlays.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace iplug::igraphics {

IGraphicsOffscreen::IGraphicsOffscreen(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
    : IGraphics(dlg, width, height, fps, scale)
{
}

bool IGraphicsOffscreen::WritePNG(const std::string& path) const
{
    return cairo_surface_write_to_png(GetSurface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

int IGraphicsOffscreen::PixelWidth() const
{
    return cairo_image_surface_get_width(GetSurface());
}

int IGraphicsOffscreen::PixelHeight() const
{
    return cairo_image_surface_get_height(GetSurface());
}

IColor IGraphicsOffscreen::PixelAt(int px, int py) const
{
    cairo_surface_t* s = GetSurface();
    // Out-of-range pixels, including negative ones, return transparent instead of reading outside
    // the buffer.
    if (px < 0 || py < 0 || px >= PixelWidth() || py >= PixelHeight())
        return COLOR_TRANSPARENT;
    // Flushing makes any pending drawing land in the data before it is read.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    uint32_t v = 0;
    // Rows are stride bytes apart and pixels are 4 bytes, so with stride 400, px 3 and py 2 the
    // offset is 812.
    std::memcpy(&v, data + static_cast<size_t>(py) * static_cast<size_t>(stride) + static_cast<size_t>(px) * 4, 4);
    const int a = static_cast<int>(v >> 24);
    // Cairo stores premultiplied colour, for example a=128 with a stored 64 gives
    // lround(64*255/128)=128. A zero alpha yields 0 so nothing is divided by zero.
    auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0 : static_cast<int>(std::lround(c * 255.0 / a)); };
    return IColor(a, unpremultiply((v >> 16) & 0xFF), unpremultiply((v >> 8) & 0xFF), unpremultiply(v & 0xFF));
}

IColor IGraphicsOffscreen::ProbeDesign(float x, float y) const
{
    const float s = GetTotalScale();
    // With a total scale of 2, the design point 10.3 becomes 20.6 and floors to device pixel 20.
    return PixelAt(static_cast<int>(std::floor(x * s)), static_cast<int>(std::floor(y * s)));
}

void IGraphicsOffscreen::ClickMessageBoxButton(size_t index)
{
    // Button rectangles are in design units, and each click lands on the button's centre. An
    // out-of-range index does nothing.
    const auto buttons = MessageBoxButtons();
    if (index < buttons.size())
        Click(buttons[index].MW(), buttons[index].MH());
}

std::string IGraphicsOffscreen::MessageBoxText() const
{
    const MessageBoxState* box = CurrentMessageBox();
    return box ? box->title + "\n" + box->text : std::string();
}

void IGraphicsOffscreen::PlatformPresent(const IRECT&)
{
    ++presents;
}

bool IGraphicsOffscreen::PlatformOpenURL(const char* url)
{
    urls.emplace_back(url);
    // The URL is only recorded, and the call always reports success.
    return true;
}

void IGraphicsOffscreen::PlatformRunModal(const std::function<bool()>& done)
{
    // The handler may need several turns (look, then click); a few are plenty.
    for (int turn = 0; turn < 8 && messageBoxHandler && !done(); ++turn) {
        Frame();
        messageBoxHandler(*this);
    }
}

void IGraphicsOffscreen::PlatformHostParamMenu(int paramIdx, float, float)
{
    hostParamMenus.push_back(paramIdx);
}

} // namespace iplug::igraphics
