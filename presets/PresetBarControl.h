#pragma once

#include "IControl.h"
#include "IGraphicsStructs.h"
#include "IPopupMenu.h"
#include "PresetHooks.h"

#include <functional>
#include <string>
#include <vector>

namespace velmorandi::controls {

// The editor's top strip: an optional title, previous and next arrows, the
// current preset's name (with "*" while the sound differs from it) that opens
// the preset list, "Save", "Save as", a two-click "Delete" and, when onMenu is
// set, a menu button. It knows nothing of files or of the plug-in: everything
// goes through the hooks. UI thread only.
class PresetBarControl : public iplug::igraphics::IControl {
public:
    // The editor's look by default.
    struct Style {
        iplug::igraphics::IColor fill {255, 20, 20, 20};
        iplug::igraphics::IColor frame {77, 250, 250, 250};
        iplug::igraphics::IColor textColour {255, 250, 250, 250};
        iplug::igraphics::IColor dimTextColour {107, 250, 250, 250};
        iplug::igraphics::IColor hoverFill {20, 250, 250, 250};
        iplug::igraphics::IColor dangerColour {255, 255, 157, 46};
        iplug::igraphics::IText text {11.f, iplug::igraphics::IColor(255, 250, 250, 250), "Roboto-Regular",
            iplug::igraphics::EAlign::Center, iplug::igraphics::EVAlign::Middle, 0.f, iplug::igraphics::IColor(255, 30, 30, 30),
            iplug::igraphics::IColor(255, 250, 250, 250)};
        float scale = 1.f; // widens the name field, the title room and the entry field
        std::string title;
        iplug::igraphics::IColor barBackground {255, 17, 17, 17};
        iplug::igraphics::IColor barLine {26, 250, 250, 250};
        float leftInset = 28.f;
        float rightInset = 28.f;
    };

    // One row of the preset list.
    struct Entry {
        std::string name;
        bool factory = false;
    };

    // Where each part of the bar sits; menu is empty without onMenu.
    struct Rects {
        iplug::igraphics::IRECT prev, name, next, save, saveAs, remove, menu;
    };

    // What regionAt reports.
    enum Region { kNone = 0, kPrev, kName, kNext, kSave, kSaveAs, kDelete, kMenu };

    static constexpr int kMaxNameChars = 80;

    PresetBarControl(const iplug::igraphics::IRECT& bounds, Style style, PresetHooks hooks,
        std::function<void(const iplug::igraphics::IRECT&)> onMenu);
    ~PresetBarControl() override;

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    int regionAt(float x, float y) const;
    Rects layout() const;
    // Reads the factory and user names again; the bar never watches the folder.
    const std::vector<Entry>& refreshNames();
    // Loads the previous (-1) or next (+1) row, wrapping at both ends.
    void step(int direction);
    void openList();
    void promptForName();
    // The name shortened at a whole character with a trailing "…" so that it fits
    // the width; cached for one name and width.
    const std::string& fitted(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& text, const std::string& name, float width);
    void drawHamburger(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r, bool hovered);

    Style style;
    PresetHooks hooks;
    std::function<void(const iplug::igraphics::IRECT&)> onMenu;
    iplug::igraphics::IPopupMenu listMenu;
    std::vector<Entry> menuEntries; // the rows as they were when the list opened
    std::string confirmDelete;      // the name Delete is armed for
    std::vector<Entry> entries;     // factory rows first, then user rows
    bool hasEntries = false;
    bool namesLoaded = false;
    std::string fitInput;
    std::string fitOutput;
    float fitWidth = -1.f;
    int hoverRegion = kNone;

private:
    // What the bar knows of the current preset at one moment.
    struct Current {
        std::string name;
        bool factory = false;
        bool canEdit = false; // a user preset is current
        bool armed = false;   // Delete waits for its second click on it
    };
    Current currentPreset() const;
    float padding() const;
    void loadRow(const Entry& row);
    void drawBox(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r, bool hovered, const iplug::igraphics::IColor& outline);
    void drawLabel(iplug::igraphics::IGraphics& g, const char* label, const iplug::igraphics::IRECT& r, const iplug::igraphics::IColor& colour);
};

} // namespace velmorandi::controls
