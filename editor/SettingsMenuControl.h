#pragma once

#include "IControl.h"
#include "IPopupMenu.h"

#include <array>
#include <functional>

// The editor's popup menu of per-instance settings: input mode, accent colour,
// window size and the update check, closed by the product name and version.
// Attached hidden and without size, it only opens the menu and takes its
// choice; it reaches the plug-in only through its actions. UI thread.
class SettingsMenuControl : public iplug::igraphics::IControl {
public:
    // Any of these may be empty: its items still show, with the default mark,
    // and choosing them does nothing.
    struct Actions {
        std::function<int()> inputMode;       // 0 auto, 1 stereo, 2 left channel only
        std::function<void(int)> setInputMode;
        std::function<float()> scale;         // the editor's current scale
        std::function<void(float)> setScale;
        std::function<int()> accent;          // index into the accent table
        std::function<void(int)> setAccent;
        std::function<void(iplug::igraphics::IPopupMenu&)> addUpdateItems;
        std::function<void(int)> updateItemChosen; // position within the update items, from 0
    };

    struct Size {
        const char* label;
        float scale;
    };
    static constexpr std::array<Size, 4> kSizes {{
        {"Window 0.75x", 0.75f},
        {"Window 1x", 1.f},
        {"Window 1.5x", 1.5f},
        {"Window 2x", 2.f},
    }};

    // version must outlive the control (a literal); null shows as "".
    SettingsMenuControl(Actions actions, const char* version);
    ~SettingsMenuControl() override;

    // Rebuilds the menu from the current settings and opens it at the anchor
    // (editor units). The choice arrives later through OnPopupMenuSelection.
    void OpenAt(const iplug::igraphics::IRECT& anchor);

    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    Actions actions;
    const char* version;
    // A member, because the open menu refers to it until the choice is reported.
    iplug::igraphics::IPopupMenu menu;
};
