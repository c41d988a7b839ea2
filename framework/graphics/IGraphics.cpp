/*
 * Implements the Cairo drawing surface and the mouse routing of an editor. Design units are scaled
 * by drawScale times the platform scale onto an ARGB image surface. Resize, SetPlatformWindowScale
 * and SetHostPixelSize rebuild that surface, rescale the stored pointer positions and mark
 * everything dirty. A mouse event goes first to an open message box, menu or text entry; otherwise
 * it goes to the topmost control it hits, and one control stays captured from press to release
 * while the delegate's press gesture is armed around it. ProcessFrame unions the pending area with
 * the dirty controls' rectangles, repaints that area with each intersecting visible control
 * clipped to its own rectangle, and presents the result.
 */
#include "IGraphics.h"

#include "IGEditorDelegate.h"
#include "IGraphicsOverlays.h"
#include "IParam.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <filesystem>

namespace iplug::igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Two presses on the same control make a double click within 400 ms and 4 design units on each
// axis.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(400);
constexpr float kDoubleClickDistance = 4.f;

// Our angles are degrees clockwise from 12 o'clock; Cairo's are radians clockwise from 3 o'clock.
double toCairoAngle(float degrees)
{
    // Example: 0 degrees (12 o'clock) becomes −π/2, and 90 degrees becomes 0, Cairo's 3 o'clock.
    return (static_cast<double>(degrees) - 90.0) * kPi / 180.0;
}

void roundRectPath(cairo_t* cr, const IRECT& r, float radius)
{
    // The radius is capped at half the shorter side so opposite corners never overlap: a 20 × 10
    // rectangle asking for 8 gets 5.
    const double rad = std::clamp(static_cast<double>(radius), 0.0, 0.5 * std::min(r.W(), r.H()));
    if (rad <= 0.0) {
        cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
        return;
    }
    // Four quarter arcs run clockwise from the top-right corner; each arc draws a line from the
    // end of the one before, so the sides join up.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.R - rad, r.T + rad, rad, -kPi / 2, 0);
    cairo_arc(cr, r.R - rad, r.B - rad, rad, 0, kPi / 2);
    cairo_arc(cr, r.L + rad, r.B - rad, rad, kPi / 2, kPi);
    cairo_arc(cr, r.L + rad, r.T + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, const IRECT& r)
{
    if (r.W() <= 0.f || r.H() <= 0.f)
        return;
    // The ellipse is a unit circle under a scale. Restoring the matrix before the caller strokes
    // keeps the line width the same all round.
    cairo_save(cr);
    cairo_translate(cr, r.MW(), r.MH());
    cairo_scale(cr, r.W() / 2.0, r.H() / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}

cairo_line_cap_t toCairo(ELineCap cap)
{
    switch (cap) {
    case ELineCap::Round: return CAIRO_LINE_CAP_ROUND;
    case ELineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
    }
}

cairo_line_join_t toCairo(ELineJoin join)
{
    switch (join) {
    case ELineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case ELineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
    }
}

} // namespace

IGraphics::IGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
    : delegate(dlg), width(width), height(height), fps(fps), drawScale(std::clamp(scale, 0.5f, 4.f))
{
    if (!GetBundleResourcePath().empty())
        resourcePaths.push_back(GetBundleResourcePath());
    rebuildSurface();
}

IGraphics::~IGraphics()
{
    // Controls go without completions or gestures: the delegate may be going too.
    menuView.reset();
    textEntry.reset();
    controls.clear();
    if (cr)
        cairo_destroy(cr);
    if (surface)
        cairo_surface_destroy(surface);
}

int IGraphics::UnitsAtScale(int designUnits, float scale)
{
    // To the nearest unit: the scale of a fitted size, min(W / 1000, H / 456),
    // then gives back exactly W x H. The integer part would lose a unit now and
    // then (466 / 456 x 1000 is 1021.93 of a 1022-wide window), and every save
    // and reopen of the editor would shrink it further.
    return static_cast<int>(std::lround(static_cast<double>(designUnits) * scale));
}

int IGraphics::WindowWidth() const
{
    return UnitsAtScale(width, drawScale);
}

int IGraphics::WindowHeight() const
{
    return UnitsAtScale(height, drawScale);
}

int IGraphics::HostPixels(int windowUnits, float platformScale)
{
    // Never below one pixel: 1000 window units at platform scale 1.5 are 1500 pixels.
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(windowUnits) * platformScale)));
}

void IGraphics::rebuildSurface()
{
    if (cr)
        cairo_destroy(cr);
    if (surface)
        cairo_surface_destroy(surface);
    // A pixel size set by the host wins; otherwise the design size is scaled twice, so 1000 units
    // at draw scale 1 and platform scale 2 give 2000 pixels.
    const int pw = hostPixelWidth > 0 ? hostPixelWidth : HostPixels(WindowWidth(), platformScale);
    const int ph = hostPixelHeight > 0 ? hostPixelHeight : HostPixels(WindowHeight(), platformScale);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cr = cairo_create(surface);
    // A new surface holds nothing, so the whole canvas is marked for the next frame.
    markAreaDirty(IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

void IGraphics::Resize(int w, int h, float scale, bool resizeHostWindow)
{
    // w and h are the canvas's design size, not a window size: the plug-in's
    // window-size rules (host pixels) do not apply to them.
    if (w <= 0 || h <= 0)
        return;
    scale = std::clamp(scale, 0.5f, 4.f);
    // An unchanged size and scale return early, so a repeated request does not rebuild the
    // surface.
    if (w == width && h == height && scale == drawScale)
        return;
    width = w;
    height = h;
    // Rebased before drawScale changes, because it needs both the old and the new total scale.
    rebasePointer(drawScale * platformScale, scale * platformScale);
    drawScale = scale;
    hostPixelWidth = hostPixelHeight = 0; // the window takes the canvas's own size again
    rebuildSurface();
    // The platform window takes the surface's actual pixel size.
    PlatformResize(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    SetAllControlsDirty();
    // Only the graphics object that the delegate currently owns publishes window state.
    if (delegate.GetUI() == this)
        delegate.PublishWindowState();
    if (resizeHostWindow) {
        // The host is asked for exactly the window's own size in pixels.
        const int hostW = cairo_image_surface_get_width(surface);
        const int hostH = cairo_image_surface_get_height(surface);
        // Stored before the host is asked: hosts answer with onSize in the same
        // call, and the size the plug-in fits then must be the one that stays.
        if (hostW != delegate.GetEditorWidth() || hostH != delegate.GetEditorHeight()) {
            delegate.SetEditorSize(hostW, hostH);
            delegate.EditorResizeFromUI(hostW, hostH);
        }
    }
}

void IGraphics::SetPlatformWindowScale(float scale)
{
    // The negated test also turns away NaN, and an unchanged scale returns early.
    if (!(scale > 0.f) || scale == platformScale)
        return;
    rebasePointer(drawScale * platformScale, drawScale * scale);
    platformScale = scale;
    hostPixelWidth = hostPixelHeight = 0;
    rebuildSurface();
    PlatformResize(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    SetAllControlsDirty();
}

void IGraphics::rebasePointer(float oldTotalScale, float newTotalScale)
{
    // The pointer has not moved on the screen: its last position stays the same
    // window pixel, which is another point of the canvas at the new scale. A drag
    // that changes the scale (the corner handle) then gets deltas that are the
    // pointer's true movement, and the handle stays under the pointer.
    const float ratio = oldTotalScale / newTotalScale;
    // Example: old total 2, new total 1 gives ratio 2, so a pointer at canvas x 100 (pixel 200) is
    // at canvas x 200 afterwards.
    lastX *= ratio;
    lastY *= ratio;
    lastPressX *= ratio;
    lastPressY *= ratio;
}

void IGraphics::SetHostPixelSize(int pixelWidth, int pixelHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;
    // A size equal to the current surface is ignored, so the surface is not rebuilt.
    if (pixelWidth == cairo_image_surface_get_width(surface) && pixelHeight == cairo_image_surface_get_height(surface))
        return;
    // These override the computed size until Resize or SetPlatformWindowScale set them back to 0.
    hostPixelWidth = pixelWidth;
    hostPixelHeight = pixelHeight;
    rebuildSurface();
    PlatformResize(pixelWidth, pixelHeight);
    SetAllControlsDirty();
}

// ---- resources -------------------------------------------------------------

namespace {

std::string resolve(const std::vector<std::string>& dirs, const char* name)
{
    // A null or empty name resolves to the empty string, which callers treat as not found.
    if (!name || !*name)
        return {};
    // The error_code stops filesystem checks from throwing; a failed check counts as not found.
    std::error_code ec;
    // An absolute path is checked as given; a relative name is tried in each resource directory in
    // order, and the first file found wins.
    if (std::filesystem::path(name).is_absolute())
        return std::filesystem::is_regular_file(name, ec) ? std::string(name) : std::string();
    for (const auto& dir : dirs) {
        auto candidate = std::filesystem::path(dir) / name;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return {};
}

} // namespace

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrPath)
{
    std::string path = resolve(resourcePaths, fileNameOrPath);
    // An unresolved file or a null id fails without touching the font store.
    return !path.empty() && fontID && fontStore.Load(fontID, path);
}

namespace {

// librsvg registers its types with GLib once per process and cannot do so
// again: when a host unloads this module and loads it again, a freshly loaded
// librsvg would abort the host. Kept resident, it is registered once for good.
void keepSvgLibraryLoaded()
{
    // The static runs once per process. RTLD_NOLOAD only opens the library already loaded, and
    // RTLD_NODELETE keeps it mapped after this module is unloaded.
    static const bool kept = [] {
        Dl_info info {};
        // dladdr finds the file of the library that holds an rsvg function.
        if (dladdr(reinterpret_cast<void*>(&rsvg_handle_new_from_file), &info) && info.dli_fname)
            return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
        return false;
    }();
    (void)kept;
}

} // namespace

ISVG IGraphics::LoadSVG(const char* fileNameOrPath, const char*, float dpi)
{
    // Done before the first handle is made.
    keepSvgLibraryLoaded();
    std::string path = resolve(resourcePaths, fileNameOrPath);
    if (path.empty())
        return ISVG();
    GError* error = nullptr;
    RsvgHandle* raw = rsvg_handle_new_from_file(path.c_str(), &error);
    // A file that cannot be read yields an empty ISVG, and the GError is freed.
    if (!raw) {
        if (error)
            g_error_free(error);
        return ISVG();
    }
    // The shared handle unrefs the GObject when the last ISVG holding it goes.
    std::shared_ptr<RsvgHandle> handle(raw, [](RsvgHandle* h) { g_object_unref(h); });
    // A dpi of 0 or below means 72.
    rsvg_handle_set_dpi(raw, dpi > 0.f ? dpi : 72.0);
    double w = 0, h = 0;
    // Without an intrinsic pixel size the viewBox size is used; with neither, the result is an
    // empty ISVG.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(raw, &w, &h)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(raw, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
        if (!hasViewBox)
            return ISVG();
        w = viewBox.width;
        h = viewBox.height;
    }
    // The negated tests also turn away NaN sizes.
    if (!(w > 0) || !(h > 0))
        return ISVG();
    return ISVG(handle, static_cast<float>(w), static_cast<float>(h));
}

// ---- primitives ------------------------------------------------------------

void IGraphics::setSource(const IColor& c, const IBlend* blend)
{
    // The blend weight scales the colour's alpha: alpha 255 at weight 0.5 paints at 0.5.
    const double weight = blend ? std::clamp(static_cast<double>(blend->weight), 0.0, 1.0) : 1.0;
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, std::clamp(c.A, 0, 255) / 255.0 * weight);
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    // Clobber replaces the pixels, Add sums them, and anything else composites over them.
    if (blend && blend->method == EBlend::Clobber)
        op = CAIRO_OPERATOR_SOURCE;
    else if (blend && blend->method == EBlend::Add)
        op = CAIRO_OPERATOR_ADD;
    cairo_set_operator(cr, op);
}

void IGraphics::FillRect(const IColor& c, const IRECT& r, const IBlend* blend)
{
    // Each primitive starts a new path, so a path left by an earlier call or by the Path* calls is
    // not filled along with it.
    cairo_new_path(cr);
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    setSource(c, blend);
    cairo_fill(cr);
}

void IGraphics::DrawRect(const IColor& c, const IRECT& r, const IBlend* blend, float thickness)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    setSource(c, blend);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

void IGraphics::FillRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend)
{
    cairo_new_path(cr);
    roundRectPath(cr, r, radius);
    setSource(c, blend);
    cairo_fill(cr);
}

void IGraphics::DrawRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend, float thickness)
{
    cairo_new_path(cr);
    roundRectPath(cr, r, radius);
    setSource(c, blend);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

void IGraphics::FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend)
{
    cairo_new_path(cr);
    ellipsePath(cr, r);
    setSource(c, blend);
    cairo_fill(cr);
}

void IGraphics::DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend, float thickness)
{
    cairo_new_path(cr);
    ellipsePath(cr, r);
    setSource(c, blend);
    cairo_set_line_width(cr, thickness);
    cairo_stroke(cr);
}

void IGraphics::FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend)
{
    FillEllipse(c, IRECT(cx - r, cy - r, cx + r, cy + r), blend);
}

void IGraphics::DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend, float thickness)
{
    DrawEllipse(c, IRECT(cx - r, cy - r, cx + r, cy + r), blend, thickness);
}

void IGraphics::FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* blend)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    setSource(c, blend);
    cairo_fill(cr);
}

void IGraphics::DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* blend, float thickness)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    setSource(c, blend);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

void IGraphics::DrawLine(const IColor& c, float x1, float y1, float x2, float y2, const IBlend* blend, float thickness)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    setSource(c, blend);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
}

void IGraphics::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2, const IBlend* blend, float thickness)
{
    // Arcs always run clockwise from the smaller angle: an anchor at −135 with a value at −170
    // draws from −170 to −135.
    if (a2 < a1)
        std::swap(a1, a2);
    // An arc of zero length or zero radius draws nothing.
    if (a2 - a1 <= 0.f || r <= 0.f)
        return;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, toCairoAngle(a1), toCairoAngle(a2));
    setSource(c, blend);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
}

void IGraphics::FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2, const IBlend* blend)
{
    if (a2 < a1)
        std::swap(a1, a2);
    if (a2 - a1 <= 0.f || r <= 0.f)
        return;
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, toCairoAngle(a1), toCairoAngle(a2));
    cairo_close_path(cr);
    setSource(c, blend);
    cairo_fill(cr);
}

void IGraphics::DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin, float rMax, const IBlend* blend, float thickness)
{
    const double a = toCairoAngle(angle);
    // Example: angle 0 gives cs 0 and sn −1, so the line goes straight up from the centre.
    const double cs = std::cos(a), sn = std::sin(a);
    DrawLine(c, static_cast<float>(cx + rMin * cs), static_cast<float>(cy + rMin * sn),
        static_cast<float>(cx + rMax * cs), static_cast<float>(cy + rMax * sn), blend, thickness);
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& r, const IBlend* blend)
{
    if (!svg.IsValid() || r.Empty())
        return;
    const double weight = blend ? std::clamp(static_cast<double>(blend->weight), 0.0, 1.0) : 1.0;
    // The document is fitted into r, in user space.
    RsvgRectangle viewport{r.L, r.T, r.W(), r.H()};
    cairo_new_path(cr);
    // Rendered into a group so the weight fades the whole image once, rather than each overlapping
    // shape on its own.
    cairo_push_group(cr);
    rsvg_handle_render_document(svg.Handle(), cr, &viewport, nullptr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(cr, weight);
}

void IGraphics::PathClear()
{
    cairo_new_path(cr);
}

void IGraphics::PathMoveTo(float x, float y)
{
    cairo_move_to(cr, x, y);
}

void IGraphics::PathLineTo(float x, float y)
{
    cairo_line_to(cr, x, y);
}

void IGraphics::PathArc(float cx, float cy, float r, float a1, float a2)
{
    // A decreasing angle pair is drawn anticlockwise rather than swapped, unlike DrawArc.
    if (a2 >= a1)
        cairo_arc(cr, cx, cy, r, toCairoAngle(a1), toCairoAngle(a2));
    else
        cairo_arc_negative(cr, cx, cy, r, toCairoAngle(a1), toCairoAngle(a2));
}

void IGraphics::PathClose()
{
    cairo_close_path(cr);
}

void IGraphics::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options, const IBlend* blend)
{
    // Only the pattern's colour is used.
    setSource(pattern.colour, blend);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, toCairo(options.cap));
    cairo_set_line_join(cr, toCairo(options.join));
    cairo_set_miter_limit(cr, options.miterLimit);
    // Strokes the path built by the Path* calls; Cairo clears the path afterwards.
    cairo_stroke(cr);
}

void IGraphics::PathFill(const IPattern& pattern, const IBlend* blend)
{
    setSource(pattern.colour, blend);
    cairo_fill(cr);
}

// ---- text ------------------------------------------------------------------

float IGraphics::MeasureText(const IText& text, const char* str)
{
    return fontStore.Measure(fontStore.Find(text.mFont), text.mSize, str);
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds)
{
    const auto* font = fontStore.Find(text.mFont);
    const float w = fontStore.Measure(font, text.mSize, str);
    float ascent = 0.f, descent = 0.f;
    fontStore.VerticalMetrics(font, text.mSize, ascent, descent);
    const float h = ascent - descent;
    // Near aligns left, Far aligns right, and anything else centres. Descent is a negative offset
    // below the baseline, so ascent − descent is the full height.
    const float x = text.mAlign == EAlign::Near ? bounds.L : text.mAlign == EAlign::Far ? bounds.R - w : bounds.MW() - w / 2;
    const float y = text.mVAlign == EVAlign::Top ? bounds.T : text.mVAlign == EVAlign::Bottom ? bounds.B - h : bounds.MH() - h / 2;
    // bounds is overwritten with the text's own box, placed inside the old bounds.
    bounds = IRECT(x, y, x + w, y + h);
    return w;
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
    // An empty string, or a font that is not found, draws nothing.
    if (!str || !*str)
        return;
    const auto* font = fontStore.Find(text.mFont);
    if (!font)
        return;
    const float w = fontStore.Measure(font, text.mSize, str);
    float ascent = 0.f, descent = 0.f;
    fontStore.VerticalMetrics(font, text.mSize, ascent, descent);
    const double x = text.mAlign == EAlign::Near ? bounds.L : text.mAlign == EAlign::Far ? bounds.R - w : bounds.MW() - w / 2;
    // Top puts the baseline one ascent below T, and Bottom puts it |descent| above B. Otherwise
    // the ascent-descent band is centred: MH 50, ascent 10 and descent −4 give 53.
    const double baseline = text.mVAlign == EVAlign::Top ? bounds.T + ascent
        : text.mVAlign == EVAlign::Bottom              ? bounds.B + descent
                                                       : bounds.MH() + (ascent + descent) / 2;
    double dx = x, dy = baseline;
    // The origin moves to device pixels so glyphs are rasterised at device resolution. The
    // fraction of x (12.3 gives 0.3) goes to the rasteriser, and the mask is placed at the whole
    // pixel.
    cairo_user_to_device(cr, &dx, &dy);
    const double whole = std::floor(dx);
    auto mask = fontStore.Rasterise(font, text.mSize, GetTotalScale(), str, static_cast<float>(dx - whole));
    if (mask.width <= 0 || mask.height <= 0)
        return;
    cairo_surface_t* maskSurface = cairo_image_surface_create_for_data(
        mask.pixels.data(), CAIRO_FORMAT_A8, mask.width, mask.height, mask.stride);
    cairo_save(cr);
    // Identity matrix, because the mask is already in device pixels and must not be scaled again.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    setSource(text.mFGColor, blend);
    // The baseline is rounded to a whole pixel, and baselineY lifts the mask so its baseline row
    // lands there.
    cairo_mask_surface(cr, maskSurface, whole + mask.originX, std::round(dy) - mask.baselineY);
    cairo_restore(cr);
    // The mask surface only wraps mask.pixels, which outlive it within this call.
    cairo_surface_destroy(maskSurface);
}

// ---- controls --------------------------------------------------------------

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
    if (!control)
        return nullptr;
    // Later controls draw above earlier ones and are hit-tested before them.
    controls.emplace_back(control);
    // SetAttached runs before OnAttached, so the hook can already reach the graphics object and
    // the delegate.
    control->SetAttached(this, tag, group);
    control->OnAttached();
    return control;
}

IControl* IGraphics::GetControl(int index) const
{
    if (index < 0 || index >= NControls())
        return nullptr;
    return controls[static_cast<size_t>(index)].get();
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
    // kNoTag never matches. With duplicate tags, the earliest attached control wins.
    if (tag == kNoTag)
        return nullptr;
    for (const auto& c : controls)
        if (c->GetTag() == tag)
            return c.get();
    return nullptr;
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl*)>& func)
{
    // An unbound index matches no control.
    if (paramIdx < 0)
        return;
    for (const auto& c : controls)
        if (c->GetParamIdx() == paramIdx)
            func(c.get());
}

void IGraphics::ForAllControls(const std::function<void(IControl*)>& func)
{
    for (const auto& c : controls)
        func(c.get());
}

void IGraphics::SetAllControlsDirty()
{
    for (const auto& c : controls)
        c->SetDirty(false);
    // The whole canvas is also marked, so the background and the areas of hidden controls repaint
    // too.
    markAreaDirty(IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

void IGraphics::UpdatePeers(IControl* source, int paramIdx, double normalizedValue)
{
    ForControlWithParam(paramIdx, [&](IControl* c) {
        // The source is skipped because it already holds the value and its own SetDirty made this
        // call.
        if (c != source)
            c->SetValueFromDelegate(normalizedValue, 0);
    });
}

void IGraphics::RemoveAllControls()
{
    // Overlays, the capture and the open gestures end first, while every control still exists.
    cancelOverlays();
    captured = nullptr;
    delegate.EndAllGesturesFromUI();
    // The control under the pointer hears that the pointer left it, so what it
    // changed while hovered (the cursor) is put back before it goes.
    OnMouseOut();
    // Cleared so a press on a new control is not taken as the second click on a control that is
    // gone.
    lastPressControl = nullptr;
    controls.clear();
    markAreaDirty(IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

// ---- mouse -----------------------------------------------------------------

IControl* IGraphics::hitTest(float x, float y) const
{
    // Back to front: the last attached visible control that takes the mouse and contains the point
    // wins.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        IControl* c = it->get();
        if (!c->IsHidden() && !c->GetIgnoreMouse() && c->IsHit(x, y))
            return c;
    }
    return nullptr;
}

void IGraphics::setMouseOver(IControl* control, float x, float y, const IMouseMod& mod)
{
    // The old control hears Out before the new one hears Over; the current control hears Over on
    // every call.
    if (control != mouseOver) {
        if (mouseOver)
            mouseOver->OnMouseOut();
        mouseOver = control;
    }
    if (control)
        control->OnMouseOver(x, y, mod);
}

void IGraphics::releaseCapture()
{
    // The capture is cleared before the press gesture ends.
    captured = nullptr;
    delegate.ReleasePressGesture();
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod, std::optional<std::uint32_t> eventTimeMs)
{
    lastX = x;
    lastY = y;
    // Open overlays take the press in this order: message box, menu, text entry. Controls see none
    // of it.
    if (messageBox) {
        messageBoxMouseDown(x, y);
        return;
    }
    if (menuView) {
        menuMouseDown(x, y);
        return;
    }
    if (textEntry) {
        textEntryMouseDown(x, y);
        return;
    }
    if (IControl* stale = captured) {
        // A press while a capture is still open (its release never came): end it
        // first, so the host's gesture is never left open.
        stale->OnMouseUp(x, y, mod);
        releaseCapture();
    }

    IControl* c = hitTest(x, y);
    const auto now = UIClock::now();
    // A busy host can hand over two clicks a second apart at once, or the two
    // presses of a double click far apart: the event times tell what the user did.
    const bool quickEnough = eventTimeMs && lastPressEventTime
        ? static_cast<std::uint32_t>(*eventTimeMs - *lastPressEventTime) <= static_cast<std::uint32_t>(kDoubleClickTime.count())
        : now - lastPressTime <= kDoubleClickTime;
    // Unsigned subtraction of event times survives a wrap of the 32-bit clock: presses at
    // 4294967200 ms and then 100 ms are 196 ms apart. lastPressWasDouble keeps a third quick press
    // from making a second double click.
    const bool isDouble = c && c == lastPressControl && !lastPressWasDouble && quickEnough
        && std::fabs(x - lastPressX) <= kDoubleClickDistance && std::fabs(y - lastPressY) <= kDoubleClickDistance;
    // The press history updates even when nothing is hit, so a click on empty space breaks a
    // double click.
    lastPressTime = now;
    lastPressEventTime = eventTimeMs;
    lastPressX = x;
    lastPressY = y;
    lastPressControl = c;
    lastPressWasDouble = isDouble;
    if (!c)
        return;

    const int param = c->GetParamIdx();
    // Only a right press without the left button goes to the host menu.
    if (mod.R && !mod.L && param >= 0) {
        // The host's parameter menu; the control never sees this press.
        PlatformHostParamMenu(param, x, y);
        return;
    }
    // Captured before the handler runs, so drags and the release go to this control even off its
    // rectangle.
    captured = c;
    // The second press of a double click is a press too: a reset and a drag
    // after it reach the host in one gesture.
    if (param >= 0)
        delegate.ArmPressGesture(param);
    // A double click calls only OnMouseDblClick, not OnMouseDown as well.
    if (isDouble) {
        c->OnMouseDblClick(x, y, mod);
        return;
    }
    c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
    lastX = x;
    lastY = y;
    // The release goes to the captured control wherever the pointer is; its press gesture closes
    // after the control's handler runs.
    if (IControl* c = captured) {
        c->OnMouseUp(x, y, mod);
        releaseCapture();
    }
    // Hover is worked out again after a release, because drags do not update it.
    if (mouseOverEnabled && !menuView && !messageBox)
        setMouseOver(hitTest(x, y), x, y, mod);
}

void IGraphics::OnMouseDrag(float x, float y, const IMouseMod& mod)
{
    // Deltas are taken from the last stored position, which every event updates and rebasePointer
    // rescales.
    const float dX = x - lastX, dY = y - lastY;
    lastX = x;
    lastY = y;
    if (messageBox)
        return;
    if (menuView) {
        menuMouseMove(x, y);
        return;
    }
    // A drag that has not moved is dropped.
    if (captured && (dX != 0.f || dY != 0.f))
        captured->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod)
{
    lastX = x;
    lastY = y;
    if (messageBox)
        return;
    if (menuView) {
        menuMouseMove(x, y);
        return;
    }
    if (mouseOverEnabled)
        setMouseOver(hitTest(x, y), x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
    // The wheel is ignored during a text entry or a drag.
    if (messageBox || textEntry)
        return;
    if (menuView) {
        menuWheel(x, y, delta);
        return;
    }
    if (captured)
        return;
    if (IControl* c = hitTest(x, y))
        c->OnMouseWheel(x, y, mod, delta);
}

void IGraphics::OnMouseOut()
{
    if (mouseOver) {
        IControl* c = mouseOver;
        // mouseOver is cleared before the callback runs.
        mouseOver = nullptr;
        c->OnMouseOut();
    }
}

bool IGraphics::OnKeyDown(EKey key, const IMouseMod&)
{
    if (messageBox)
        return messageBoxKey(key);
    if (menuView)
        return menuKey(key);
    if (textEntry)
        return textEntryKey(key);
    // Keys reach only the overlays; false tells the caller the key was not used.
    return false;
}

// ---- services --------------------------------------------------------------

bool IGraphics::OpenURL(const char* url, const char*, const char*, const char*)
{
    if (!url || !*url)
        return false;
    return PlatformOpenURL(url);
}

ECursor IGraphics::SetMouseCursor(ECursor newCursor)
{
    const ECursor previous = cursor;
    // The previous cursor is returned so the caller can put it back.
    cursor = newCursor;
    PlatformSetCursor(newCursor);
    return previous;
}

void* IGraphics::OpenWindow(void*)
{
    // Here no window is opened and null is returned, so the delegate draws no first frame.
    return nullptr;
}

// ---- frames ----------------------------------------------------------------

bool IGraphics::ProcessFrame()
{
    // Areas marked apart from the controls are taken and reset.
    IRECT area = pendingDirty;
    pendingDirty = IRECT();
    for (const auto& c : controls) {
        if (c->IsDirty()) {
            // Every dirty control is cleared in this pass, even if its area ends up outside the
            // canvas.
            area = area.Union(c->GetRECT());
            c->ClearDirty();
        }
    }
    // Clipped to the canvas; an empty area means nothing is drawn or presented.
    area = area.Intersect(IRECT(0, 0, static_cast<float>(width), static_cast<float>(height)));
    if (area.Empty())
        return false;
    drawArea(area);
    PlatformPresent(area);
    return true;
}

void IGraphics::DrawAll()
{
    SetAllControlsDirty();
    ProcessFrame();
}

void IGraphics::drawArea(const IRECT& area)
{
    const double s = GetTotalScale();
    // Round the area out to whole device pixels so that no seam is left half drawn;
    // an area that reaches the canvas's edge also covers whatever of the window
    // lies beyond it (a window the host sized a pixel apart from the canvas).
    const double l = std::floor(area.L * s) / s, t = std::floor(area.T * s) / s;
    // Example at scale 1.5: L 10.5 gives floor(15.75) / 1.5 = 10, and R 20.2 gives ceil(30.3) /
    // 1.5 ≈ 20.67.
    double r = std::ceil(area.R * s) / s, b = std::ceil(area.B * s) / s;
    if (area.R >= static_cast<float>(width))
        r = std::max(r, cairo_image_surface_get_width(surface) / s);
    if (area.B >= static_cast<float>(height))
        b = std::max(b, cairo_image_surface_get_height(surface) / s);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_scale(cr, s, s);
    cairo_new_path(cr);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_clip(cr);
    // SOURCE lets the background replace the old pixels in the area, alpha included.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const IColor bg = hasBackground ? background.colour : COLOR_BLACK;
    cairo_set_source_rgba(cr, bg.R / 255.0, bg.G / 255.0, bg.B / 255.0, bg.A / 255.0);
    cairo_paint(cr);
    const IRECT drawn(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b));
    for (const auto& c : controls) {
        // Hidden controls, and controls outside the rounded area, are skipped.
        if (c->IsHidden() || !c->GetRECT().Intersects(drawn))
            continue;
        const IRECT& cr_ = c->GetRECT();
        cairo_save(cr);
        cairo_new_path(cr);
        // Each control is clipped to its own rectangle and starts with an empty path; the restore
        // drops that clip and any state the control changed.
        cairo_rectangle(cr, cr_.L, cr_.T, cr_.W(), cr_.H());
        cairo_clip(cr);
        cairo_new_path(cr);
        c->Draw(*this);
        cairo_restore(cr);
    }
    // Overlays draw last, above every control and inside the area clip.
    drawOverlays();
    cairo_restore(cr);
    // Flushed so the pixels are complete before the caller presents them.
    cairo_surface_flush(surface);
}

} // namespace iplug::igraphics
