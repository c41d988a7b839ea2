#pragma once

#include "IGraphics.h"

#include <string>
#include <vector>

namespace iplug::igraphics {

// One open level of a popup menu (the root, then each open submenu).
struct IGraphics::MenuLevel {
    IPopupMenu* menu = nullptr;
    IRECT rect;           // the whole box
    int firstRow = 0;     // first item shown (the box scrolls when taller than the canvas)
    int visibleRows = 0;  // items that fit
    int hover = -1;       // item under the pointer
    int openItem = -1;    // item whose submenu is open in the next level
};

struct IGraphics::TextEntryState {
    IControl* control = nullptr;
    IText text;
    IRECT rect;
    std::string value;
    bool allSelected = true; // the initial text is selected, so typing replaces it
    size_t caret = 0;        // byte offset of the caret, always on a character boundary
    int valIdx = 0;
    int maxChars = 16;
};

struct IGraphics::MessageBoxState {
    std::string text, title;
    EMsgBoxType type = kMB_OK;
    EMsgBoxResult answer = kNoResult;
};

// Overlay metrics in design units.
constexpr float kMenuRowHeight = 20.f;
constexpr float kMenuSeparatorHeight = 9.f;
constexpr float kMenuPad = 4.f;
constexpr float kMenuTextSize = 12.f;

} // namespace iplug::igraphics
