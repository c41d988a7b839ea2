#pragma once

#include "IGraphics.h"

#include <string>
#include <vector>

namespace iplug::igraphics {

// The canvas drawn into a Cairo image surface with no window: frames are drawn
// on demand, input is injected, and the image can be probed or written as PNG.
// Tests and tools use it; it answers message boxes through a handler.
class IGraphicsOffscreen : public IGraphics {
public:
    IGraphicsOffscreen(IGEditorDelegate& dlg, int width, int height, int fps = 60, float scale = 1.f);

    // Draws whatever is dirty (as a frame of the window would).
    bool Frame() { return ProcessFrame(); }
    bool WritePNG(const std::string& path) const;
    int PixelWidth() const;
    int PixelHeight() const;
    // The colour (straight alpha) at a device pixel, and at a design point.
    IColor PixelAt(int px, int py) const;
    IColor ProbeDesign(float x, float y) const;

    // Injected input, in design units.
    void Press(float x, float y, const IMouseMod& mod = IMouseMod(true)) { OnMouseDown(x, y, mod); }
    void Release(float x, float y, const IMouseMod& mod = IMouseMod(true)) { OnMouseUp(x, y, mod); }
    void Click(float x, float y, const IMouseMod& mod = IMouseMod(true))
    {
        Press(x, y, mod);
        Release(x, y, mod);
    }
    void Drag(float x, float y, const IMouseMod& mod = IMouseMod(true)) { OnMouseDrag(x, y, mod); }
    void Move(float x, float y) { OnMouseMove(x, y, IMouseMod()); }
    void Key(EKey key) { OnKeyDown(key); }
    void Type(const char* utf8) { OnTextInput(utf8); }

    // Called while a message box waits; it answers with AnswerMessageBox or input.
    // Without a handler the box keeps its default answer (OK, or No).
    void SetMessageBoxHandler(std::function<void(IGraphicsOffscreen&)> handler) { messageBoxHandler = std::move(handler); }
    std::vector<IRECT> MessageBoxButtonRects() const { return MessageBoxButtons(); }
    void ClickMessageBoxButton(size_t index);
    std::string MessageBoxText() const;
    IRECT MenuItemBounds(int level, int item) const { return MenuItemRect(level, item); }

    // What the platform would have been asked.
    const std::vector<std::string>& OpenedURLs() const { return urls; }
    const std::vector<int>& HostParamMenus() const { return hostParamMenus; }
    int PresentCount() const { return presents; }

protected:
    void PlatformPresent(const IRECT& area) override;
    bool PlatformOpenURL(const char* url) override;
    void PlatformRunModal(const std::function<bool()>& done) override;
    void PlatformHostParamMenu(int paramIdx, float x, float y) override;

private:
    std::function<void(IGraphicsOffscreen&)> messageBoxHandler;
    std::vector<std::string> urls;
    std::vector<int> hostParamMenus;
    int presents = 0;
};

} // namespace iplug::igraphics
