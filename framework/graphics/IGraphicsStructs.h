#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace iplug::igraphics {

// A rectangle in design units: left, top, right, bottom. Contains is half-open
// so that neighbouring rectangles never both claim a point on their shared edge.
struct IRECT {
    float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

    IRECT() = default;
    IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

    float W() const { return R - L; }
    float H() const { return B - T; }
    float MW() const { return 0.5f * (L + R); }
    float MH() const { return 0.5f * (T + B); }
    bool Empty() const { return !(R > L && B > T); }
    bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
    bool Intersects(const IRECT& o) const { return !Empty() && !o.Empty() && L < o.R && o.L < R && T < o.B && o.T < B; }
    IRECT Intersect(const IRECT& o) const
    {
        IRECT r(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
        return r.Empty() ? IRECT() : r;
    }
    IRECT Union(const IRECT& o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
    }
    IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
    IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
    // The largest centred square inside, scaled by a fraction.
    IRECT GetCentredSquare(float fraction = 1.f) const
    {
        float side = std::min(W(), H()) * fraction;
        return IRECT(MW() - side / 2, MH() - side / 2, MW() + side / 2, MH() + side / 2);
    }
    bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
    bool operator!=(const IRECT& o) const { return !(*this == o); }
};

// Colour as alpha, red, green, blue, each 0..255.
struct IColor {
    int A = 255, R = 0, G = 0, B = 0;

    IColor() = default;
    IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
    IColor WithAlpha(int a) const { return IColor(a, R, G, B); }
    bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
    bool operator!=(const IColor& o) const { return !(*this == o); }
};

inline const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline const IColor COLOR_BLACK(255, 0, 0, 0);
inline const IColor COLOR_WHITE(255, 255, 255, 255);
inline const IColor COLOR_GRAY(255, 127, 127, 127);
inline const IColor COLOR_GREEN(255, 0, 255, 0);
inline const IColor COLOR_BLUE(255, 0, 0, 255);
inline const IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
inline const IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
inline const IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
inline const IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

enum class EBlend { Default, Clobber, Add };

// Blending of one draw call; its weight scales the alpha of everything drawn with it.
struct IBlend {
    EBlend method = EBlend::Default;
    float weight = 1.f;

    IBlend() = default;
    IBlend(EBlend m, float w) : method(m), weight(std::clamp(w, 0.f, 1.f)) {}
};

enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };

struct IStrokeOptions {
    ELineCap cap = ELineCap::Butt;
    ELineJoin join = ELineJoin::Miter;
    float miterLimit = 10.f;
};

struct IMouseMod {
    bool L = false, R = false, S = false, C = false, A = false;

    IMouseMod() = default;
    IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false) : L(l), R(r), S(s), C(c), A(a) {}
};

// Mouse cursors; the numbering is what callers store and hand back.
enum ECursor {
    ARROW = 0,
    IBEAM,
    WAIT,
    CROSS,
    UPARROW,
    SIZENWSE,
    SIZENESW,
    SIZEWE,
    SIZENS,
    SIZEALL,
    INO,
    HAND,
    APPSTARTING,
    HELP
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

constexpr float DEFAULT_TEXT_SIZE = 14.f;
constexpr const char* DEFAULT_FONT = "Roboto-Regular";

// A text style: size in design units, colour, font id, alignment, entry colours.
struct IText {
    float mSize = DEFAULT_TEXT_SIZE;
    IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
    const char* mFont = DEFAULT_FONT;
    EAlign mAlign = EAlign::Center;
    EVAlign mVAlign = EVAlign::Middle;
    float mAngle = 0.f;
    IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
    IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;

    IText() = default;
    IText(float size, const IColor& colour = DEFAULT_TEXT_FGCOLOR, const char* font = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& entryBG = DEFAULT_TEXTENTRY_BGCOLOR, const IColor& entryFG = DEFAULT_TEXTENTRY_FGCOLOR)
        : mSize(size), mFGColor(colour), mFont(font ? font : DEFAULT_FONT), mAlign(align), mVAlign(valign),
          mAngle(angle), mTextEntryBGColor(entryBG), mTextEntryFGColor(entryFG)
    {
    }
    IText WithAlign(EAlign a) const
    {
        IText t = *this;
        t.mAlign = a;
        return t;
    }
    IText WithFGColor(const IColor& c) const
    {
        IText t = *this;
        t.mFGColor = c;
        return t;
    }
};

// A fill pattern; only solid colours are drawn by this layer.
struct IPattern {
    IColor colour;

    IPattern() = default;
    explicit IPattern(const IColor& c) : colour(c) {}
    static IPattern Solid(const IColor& c) { return IPattern(c); }
};

// The nine colours of a vector control, in this order.
enum EVColor { kBG = 0, kFG, kPR, kFR, kHL, kSH, kX1, kX2, kX3, kNumVColors };

struct IVColorSpec {
    std::array<IColor, kNumVColors> colors = {
        COLOR_TRANSPARENT,        // background
        IColor(255, 200, 200, 200), // foreground
        IColor(255, 70, 70, 70),    // pressed
        COLOR_BLACK,              // frame
        IColor(10, 0, 0, 0),      // highlight
        IColor(60, 0, 0, 0),      // shadow
        COLOR_GREEN,              // extra 1
        COLOR_GREEN,              // extra 2
        COLOR_BLUE                // extra 3
    };

    const IColor& GetColor(EVColor c) const { return colors[static_cast<size_t>(c)]; }
    void SetColor(EVColor c, const IColor& colour) { colors[static_cast<size_t>(c)] = colour; }
};

enum class EOrientation { North, East, South, West };

// How a vector control looks. The switches come first, in this order.
struct IVStyle {
    bool hideCursor = true;
    bool showLabel = true;
    bool showValue = true;
    bool drawFrame = true;
    bool drawShadows = true;
    bool emboss = false;
    float roundness = 0.f;
    float frameThickness = 1.f;
    float shadowOffset = 3.f;
    float widgetFrac = 1.f;
    float angle = 0.f;
    IVColorSpec colorSpec;
    IText labelText = IText(DEFAULT_TEXT_SIZE, DEFAULT_TEXT_FGCOLOR, DEFAULT_FONT, EAlign::Center, EVAlign::Top);
    IText valueText = IText(DEFAULT_TEXT_SIZE, DEFAULT_TEXT_FGCOLOR, DEFAULT_FONT, EAlign::Center, EVAlign::Bottom);
    EOrientation labelOrientation = EOrientation::North;
};

inline const IVStyle DEFAULT_STYLE{};

enum class EDirection { Vertical, Horizontal };

// Message boxes: the types the product asks for and the answers it reads.
enum EMsgBoxType { kMB_OK = 0, kMB_OKCANCEL = 1, kMB_YESNOCANCEL = 3, kMB_YESNO = 4 };
enum EMsgBoxResult { kNoResult = 0, kOK = 1, kCANCEL = 2, kYES = 6, kNO = 7 };
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult)>;

// Keys a text field, a menu and a message box react to.
enum class EKey { Other, Return, Escape, Backspace, Delete, Left, Right, Up, Down, Home, End, Tab };

} // namespace iplug::igraphics
