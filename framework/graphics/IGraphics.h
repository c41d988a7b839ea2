#pragma once

#include "FontStore.h"
#include "IControl.h"
#include "IGraphicsStructs.h"
#include "IPopupMenu.h"
#include "ISVG.h"
#include "UIClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

class IGEditorDelegate;

// The editor's canvas: a fixed design size in units drawn with Cairo at a draw
// scale times the platform's window scale, the controls in attach (= draw)
// order, mouse and key dispatch, and the menus, text fields and message boxes
// that the layer draws inside the canvas. A platform (offscreen image, X11
// window) derives from it and fills in the protected hooks. UI thread only.
class IGraphics {
public:
    // Overlay state (defined with the overlays).
    struct MenuLevel;
    struct TextEntryState;
    struct MessageBoxState;

    IGraphics(IGEditorDelegate& dlg, int width, int height, int fps = 60, float scale = 1.f);
    virtual ~IGraphics();
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;

    IGEditorDelegate* GetDelegate() const { return &delegate; }

    // Size and scale.
    int Width() const { return width; }
    int Height() const { return height; }
    int FPS() const { return fps; }
    float GetDrawScale() const { return drawScale; }
    float GetPlatformWindowScale() const { return platformScale; }
    float GetTotalScale() const { return drawScale * platformScale; }
    // Window size in window units (design size x draw scale, to the nearest unit).
    int WindowWidth() const;
    int WindowHeight() const;
    static int UnitsAtScale(int designUnits, float scale);
    // Window units in host pixels (to the nearest pixel, at least 1): the
    // canvas, the platform window and every size told to the host use this.
    static int HostPixels(int windowUnits, float platformScale);
    // Sets the draw scale (clamped 0.5..4); with resizeHostWindow the host is asked
    // to follow and the stored editor size becomes the new size in host pixels.
    void Resize(int w, int h, float scale, bool resizeHostWindow = true);
    // The platform's factor between window units and host pixels.
    void SetPlatformWindowScale(float scale);
    // The host sized the window itself: the canvas takes exactly that many
    // pixels (drawn at its scale from the top left) until the next Resize.
    void SetHostPixelSize(int pixelWidth, int pixelHeight);
    void SetLayoutOnResize(bool layout) { layoutOnResize = layout; }
    bool GetLayoutOnResize() const { return layoutOnResize; }

    // Resources: folders searched for fonts and SVGs given by file name. Every new
    // graphics object starts with the bundle's resource folder, which the plug-in
    // format's view sets from the module's path (Contents/Resources).
    void AddResourcePath(const std::string& dir) { resourcePaths.push_back(dir); }
    static void SetBundleResourcePath(const std::string& dir) { bundleResourcePath() = dir; }
    static const std::string& GetBundleResourcePath() { return bundleResourcePath(); }
    bool LoadFont(const char* fontID, const char* fileNameOrPath);
    ISVG LoadSVG(const char* fileNameOrPath, const char* units = "px", float dpi = 72.f);

    // Drawing, in design units; every call takes an optional blend.
    void FillRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr);
    void DrawRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr, float thickness = 1.f);
    void FillRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend = nullptr);
    void FillRoundRect(const IColor& c, const IRECT& r, const IBlend* blend, float radius) { FillRoundRect(c, r, radius, blend); }
    void DrawRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend = nullptr, float thickness = 1.f);
    void DrawRoundRect(const IColor& c, const IRECT& r, const IBlend* blend, float radius, float thickness) { DrawRoundRect(c, r, radius, blend, thickness); }
    void FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr);
    void DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr, float thickness = 1.f);
    void FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend = nullptr);
    void DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend = nullptr, float thickness = 1.f);
    void FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* blend = nullptr);
    void DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* blend = nullptr, float thickness = 1.f);
    void DrawLine(const IColor& c, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr, float thickness = 1.f);
    // Angles in degrees clockwise from 12 o'clock; the arc runs from the smaller to the larger angle.
    void DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2, const IBlend* blend = nullptr, float thickness = 1.f);
    void FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2, const IBlend* blend = nullptr);
    void DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin, float rMax, const IBlend* blend = nullptr, float thickness = 1.f);
    void DrawSVG(const ISVG& svg, const IRECT& r, const IBlend* blend = nullptr);

    // Paths.
    void PathClear();
    void PathMoveTo(float x, float y);
    void PathLineTo(float x, float y);
    void PathArc(float cx, float cy, float r, float a1, float a2);
    void PathClose();
    void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(), const IBlend* blend = nullptr);
    void PathFill(const IPattern& pattern, const IBlend* blend = nullptr);

    // Text: UTF-8, aligned in the rectangle, vertically centred by default.
    void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
    // Width of the text in design units, independent of the scale; bounds becomes the text's box aligned in bounds.
    float MeasureText(const IText& text, const char* str, IRECT& bounds);
    float MeasureText(const IText& text, const char* str);

    // Controls. The graphics object owns them; attach order is draw order.
    void AttachPanelBackground(const IPattern& pattern) { background = pattern; background.colour.A = std::clamp(background.colour.A, 0, 255); hasBackground = true; SetAllControlsDirty(); }
    IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
    int NControls() const { return static_cast<int>(controls.size()); }
    IControl* GetControl(int index) const;
    IControl* GetControlWithTag(int tag) const;
    void ForControlWithParam(int paramIdx, const std::function<void(IControl*)>& func);
    void ForAllControls(const std::function<void(IControl*)>& func);
    void SetAllControlsDirty();
    // Redraws an area at the next frame (a control that moved leaves its old place dirty).
    void SetAreaDirty(const IRECT& area) { markAreaDirty(area); }
    // Cancels an open menu or text field, drops the mouse capture, ends any
    // gesture the editor holds and tells the control under the pointer that the
    // pointer left it, then destroys every control.
    void RemoveAllControls();
    // Pushes a bound control's new value to the other controls on its parameter.
    void UpdatePeers(IControl* source, int paramIdx, double normalizedValue);
    void EnableMouseOver(bool enable) { mouseOverEnabled = enable; }
    bool MouseOverEnabled() const { return mouseOverEnabled; }
    void EnableTooltips(bool enable) { tooltipsEnabled = enable; }

    // Input from the platform, in design units. A press may bring the window
    // system's time of the event (ms, wrapping around): double clicks are then
    // judged by when the presses happened, not by when they are handled.
    void OnMouseDown(float x, float y, const IMouseMod& mod, std::optional<std::uint32_t> eventTimeMs = std::nullopt);
    void OnMouseUp(float x, float y, const IMouseMod& mod);
    void OnMouseDrag(float x, float y, const IMouseMod& mod);
    // Pointer motion with no button held.
    void OnMouseMove(float x, float y, const IMouseMod& mod);
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
    // The pointer left the window.
    void OnMouseOut();
    // Keys and typed text; true when the layer used them.
    bool OnKeyDown(EKey key, const IMouseMod& mod = IMouseMod());
    bool OnTextInput(const char* utf8);
    IControl* GetCapturedControl() const { return captured; }
    IControl* GetMouseOverControl() const { return mouseOver; }

    // Menus, text fields and message boxes drawn inside the canvas. Menu choices
    // and text arrive later through the control's completion hooks.
    void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx = 0);
    void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "", int valIdx = 0);
    bool IsPopupMenuOpen() const { return menuView != nullptr; }
    bool IsInTextEntry() const { return textEntry != nullptr; }
    IControl* GetControlInTextEntry() const;
    // Modal: returns the answer (Yes = 6) once the user answered; the completion, if any, also gets it.
    EMsgBoxResult ShowMessageBox(const char* text, const char* title, EMsgBoxType type, IMsgBoxCompletionHandlerFunc completion = nullptr);
    bool IsMessageBoxOpen() const { return messageBox != nullptr; }

    // Platform services.
    bool OpenURL(const char* url, const char* windowTitle = nullptr, const char* confirmText = nullptr, const char* errorText = nullptr);
    // Returns the cursor it replaces.
    ECursor SetMouseCursor(ECursor cursor);
    ECursor GetMouseCursor() const { return cursor; }

    // Frames: gathers what is dirty (each control's IsDirty once), draws that area
    // and presents it. Returns false when nothing needed drawing.
    bool ProcessFrame();
    // Redraws the whole canvas now.
    void DrawAll();
    cairo_surface_t* GetSurface() const { return surface; }

    // The platform window around the canvas (none offscreen).
    virtual void* OpenWindow(void* parent);
    virtual void CloseWindow() {}

protected:
    // Platform hooks.
    virtual void PlatformPresent(const IRECT& /*dirtyDesignArea*/) {}
    virtual void PlatformResize(int /*pixelWidth*/, int /*pixelHeight*/) {}
    virtual void PlatformSetCursor(ECursor /*cursor*/) {}
    virtual bool PlatformOpenURL(const char* /*url*/) { return false; }
    // Runs events and frames until done() holds or nothing can answer; the
    // message box then keeps its default answer (OK, or No).
    virtual void PlatformRunModal(const std::function<bool()>& /*done*/) {}
    // A right press on a parameter's control offers the host's parameter menu.
    virtual void PlatformHostParamMenu(int /*paramIdx*/, float /*x*/, float /*y*/) {}

    const MessageBoxState* CurrentMessageBox() const { return messageBox.get(); }
    std::vector<IRECT> MessageBoxButtons() const;
    IRECT MenuItemRect(int level, int item) const;

private:
    static std::string& bundleResourcePath()
    {
        static std::string path;
        return path;
    }
    void rebuildSurface();
    void markAreaDirty(const IRECT& area) { pendingDirty = pendingDirty.Union(area); }
    void drawArea(const IRECT& area);
    void setSource(const IColor& c, const IBlend* blend);
    void applyPathToDevice();
    IControl* hitTest(float x, float y) const;
    void setMouseOver(IControl* control, float x, float y, const IMouseMod& mod);
    void releaseCapture();
    void rebasePointer(float oldTotalScale, float newTotalScale);

    // Overlays.
    void drawOverlays();
    bool menuMouseDown(float x, float y);
    void menuMouseMove(float x, float y);
    bool menuKey(EKey key);
    void menuWheel(float x, float y, float delta);
    void closeMenu(IPopupMenu* chosenIn);
    void layoutMenuLevel(MenuLevel& level, const IRECT& anchor, bool toTheRight);
    IRECT menuLevelsArea() const;
    bool textEntryMouseDown(float x, float y);
    bool textEntryKey(EKey key);
    void commitTextEntry();
    void cancelTextEntry();
    void cancelOverlays();
    bool messageBoxMouseDown(float x, float y);
    bool messageBoxKey(EKey key);
    IRECT messageBoxRect() const;

    IGEditorDelegate& delegate;
    int width, height, fps;
    float drawScale = 1.f;
    float platformScale = 1.f;
    int hostPixelWidth = 0, hostPixelHeight = 0; // 0: the canvas's own size
    bool layoutOnResize = true;
    std::vector<std::string> resourcePaths;
    mutable FontStore fontStore;

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    IPattern background;
    bool hasBackground = false;
    std::vector<std::unique_ptr<IControl>> controls;
    IRECT pendingDirty;
    bool mouseOverEnabled = false;
    bool tooltipsEnabled = false;

    IControl* captured = nullptr;
    IControl* mouseOver = nullptr;
    float lastX = 0.f, lastY = 0.f;
    UIClock::time_point lastPressTime{};
    std::optional<std::uint32_t> lastPressEventTime;
    float lastPressX = -1e9f, lastPressY = -1e9f;
    IControl* lastPressControl = nullptr;
    bool lastPressWasDouble = false;
    ECursor cursor = ARROW;

    std::unique_ptr<std::vector<MenuLevel>> menuView;
    IControl* menuControl = nullptr;
    IPopupMenu* menuRoot = nullptr;
    int menuValIdx = 0;
    std::unique_ptr<TextEntryState> textEntry;
    std::unique_ptr<MessageBoxState> messageBox;
};

// Made by the platform in use for the delegate's editor window.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps = 60, float scale = 1.f);

} // namespace iplug::igraphics
