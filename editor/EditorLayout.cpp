// The editor's controls, attached in drawing order on a 1000 x 456 canvas, and
// the TIME and NOTE controls switched by Sync and Link.
#include "OrvantaDelay.h"

#include "CornerScaleControl.h"
#include "EditorTags.h"
#include "IControls.h"
#include "IGraphics.h"
#include "LinkLockControl.h"
#include "OutputMeterControl.h"
#include "PillToggleControl.h"
#include "PresetBarControl.h"
#include "RepeatsDisplayControl.h"
#include "RingKnobControl.h"
#include "SettingsMenuControl.h"
#include "TapButtonControl.h"
#include "TypedValue.h"
#include "UpdatePillControl.h"

#include <algorithm>
#include <optional>
#include <utility>

using namespace iplug::igraphics;
using namespace orvantadelay::editor;
using velmorandi::controls::RingKnobControl;
using velmorandi::controls::limiter_panel::OutputMeterControl;
using velmorandi::controls::typed_value::TypedCaptionControl;

namespace {

// Every white in the editor is this near-white, at several alphas.
IColor white(int alpha)
{
    // IColor takes alpha first, so white(107) is the same near-white at partial opacity.
    return IColor(alpha, 250, 250, 250);
}

const IColor kWindowBackground(255, 10, 10, 10);
const IColor kCard(255, 20, 20, 20);
const IColor kKnobFace(255, 19, 19, 19);
const IColor kKnobPressed(255, 34, 34, 34);
const IColor kTextField(255, 30, 30, 30);

constexpr const char* kRegular = "Roboto-Regular";
constexpr const char* kCondensedBold = "RobotoCondensed-Bold";
// Kept as a named constant because the update pill's callback moves the title beside the pill
// starting from this same rectangle.
const IRECT kTitleRect(28, 48, 836, 82);

// Every style made here is vertically centred; only font, size, colour and horizontal alignment
// vary.
IText style(const char* font, float size, const IColor& colour, EAlign align)
{
    return IText(size, colour, font, align, EVAlign::Middle);
}

// The text styles of the editor.
struct Styles {
    IText title = style(kCondensedBold, 25.f, white(255), EAlign::Near);
    IText pill = style(kRegular, 11.5f, white(255), EAlign::Center);
    IText smallPill = style(kRegular, 11.f, white(255), EAlign::Center);
    IText section = style(kCondensedBold, 19.f, white(255), EAlign::Near);
    IText label = style(kRegular, 13.5f, white(255), EAlign::Center);
    IText releaseLabel = style(kRegular, 12.f, white(107), EAlign::Center);
    IText caption = style(kRegular, 12.5f, white(107), EAlign::Center);
    // Used while a value is being typed: the extra arguments give the entry box the text-field
    // background and a white foreground.
    IText entry = IText(12.5f, white(255), kRegular, EAlign::Center, EVAlign::Middle, 0.f, kTextField, white(255));
    IText displayLabel = style(kRegular, 11.5f, white(107), EAlign::Near);
    IText displaySmall = style(kRegular, 10.f, white(97), EAlign::Center);
    IText meterTitle = style(kRegular, 12.f, white(107), EAlign::Center);
    IText meterReadout = style(kRegular, 12.f, white(255), EAlign::Center);
    IText meterTick = style(kRegular, 10.f, white(97), EAlign::Far);
    IText wordMarkFallback = style(kCondensedBold, 15.f, white(107), EAlign::Near);
    IText status = style(kRegular, 12.f, white(77), EAlign::Far);
};

// One style shared by every ring knob: no label, value, frame or shadow drawn,
// the pointer kept visible while dragging, and the value arc in the accent.
IVStyle knobStyle(const IColor& accent)
{
    IVStyle s = DEFAULT_STYLE;
    s.hideCursor = false;
    s.showLabel = false;
    s.showValue = false;
    s.drawFrame = false;
    s.drawShadows = false;
    s.widgetFrac = 0.92f;
    s.colorSpec.SetColor(kBG, COLOR_TRANSPARENT);
    s.colorSpec.SetColor(kFG, kKnobFace);
    s.colorSpec.SetColor(kPR, kKnobPressed);
    s.colorSpec.SetColor(kFR, white(255));
    s.colorSpec.SetColor(kX1, accent);
    return s;
}

// The knobs sweep 270 degrees. The anchor passed to each knob picks where its value arc starts: at
// the start, the middle or the end of the sweep.
constexpr float kStartAngle = -135.f;
constexpr float kEndAngle = 135.f;
constexpr float kMiddleAngle = 0.f;

// Returns the attached control so the TIME and NOTE columns can keep pointers to their knobs.
IControl* ringKnob(IGraphics& g, const IRECT& bounds, int paramIdx, const IVStyle& knob, float anchor)
{
    return g.AttachControl(new RingKnobControl(bounds, paramIdx, "", knob, false, false, kStartAngle, kEndAngle, anchor,
        EDirection::Vertical, 4.0, 2.f, white(36)));
}

// What the repeats display shows when no time could be measured or the line
// is longer than the display's reach.
double shownTimeMs(double seconds)
{
    // Examples: 0.0005 s shows as 1 ms, 0.25 s as 250 ms, and 8 s is capped to 6000 ms.
    return seconds < 0.001 ? 1.0 : std::min(seconds, 6.0) * 1000.0;
}

} // namespace

// UI thread: opening the view, and again after an accent change.
void OrvantaDelay::layout(IGraphics* g)
{
    // The fonts are registered under the IDs the text styles name, so they must be loaded before
    // any text control is attached.
    g->LoadFont(kRegular, "Roboto-Regular.ttf");
    g->LoadFont(kCondensedBold, "RobotoCondensed-Bold.ttf");
    // The layout is not rerun on resize; resizing only changes the draw scale of the controls
    // attached here.
    g->SetLayoutOnResize(false);

    // The accent is read once per layout and baked into the controls, so an accent change takes a
    // full relayout, which the idle loop does by removing every control.
    const IColor accent = resolvedAccent(255);
    const Styles text;
    const IVStyle knob = knobStyle(accent);

    g->AttachPanelBackground(IPattern::Solid(kWindowBackground));
    // Needed for hover feedback such as the corner handle's second colour and cursor swap.
    g->EnableMouseOver(true);

    // Controls draw in attach order, so the card goes first and everything after it lies on top.
    g->AttachControl(new IPanelControl(IRECT(14, 96, 986, 402), kCard));
    // Tagged so the idle loop can update the title later; an empty track title falls back to the
    // product name.
    g->AttachControl(new ITextControl(kTitleRect, titleText.GetLength() > 0 ? titleText.Get() : kProductTitle, text.title,
                         DEFAULT_BGCOLOR, false),
        kTitleTag);
    g->AttachControl(new PillToggleControl(IRECT(866, 47, 972, 77), kBypass, "ACTIVE", "BYPASSED", text.pill, 1.f, accent, true));

    // The callback builds a fresh snapshot on each call. Bypass below 0.5 counts as active, wobble
    // is turned from percent into 0..1, and both times pass through shownTimeMs.
    g->AttachControl(new RepeatsDisplayControl(IRECT(28, 108, 972, 232), accent, text.displayLabel, text.displaySmall,
                         [this] {
                             RepeatsDisplayControl::Now now;
                             now.active = GetParam(kBypass)->Value() < 0.5;
                             now.synced = GetParam(kSync)->Value() >= 0.5;
                             now.bpm = tempoInUse.load(std::memory_order_relaxed);
                             now.mix = GetParam(kMix)->Value();
                             now.wobble = GetParam(kWobble)->Value() / 100.0;
                             const orvantadelay::dsp::TapeDelay::Settings settings = delaySettings(now.bpm);
                             now.timeLeftMs = shownTimeMs(settings.timeLeft);
                             now.timeRightMs = shownTimeMs(settings.timeRight);
                             return now;
                         }),
        kRepeatsTag);

    // A knob, its label and its typed caption, centred on x.
    auto addKnobColumn = [&](int paramIdx, float cx, const char* label, bool bipolar, bool reverse) {
        // HIGH CUT, being reversed, anchors at the end of the sweep; the bipolar DRIVE and WIDTH
        // knobs anchor at the middle.
        const float anchor = reverse ? kEndAngle : bipolar ? kMiddleAngle : kStartAngle;
        ringKnob(*g, IRECT(cx - 26, 290, cx + 26, 342), paramIdx, knob, anchor);
        g->AttachControl(new ITextControl(IRECT(cx - 50, 350, cx + 50, 366), label, text.label, DEFAULT_BGCOLOR, false));
        g->AttachControl(new TypedCaptionControl(IRECT(cx - 40, 368, cx + 40, 382), paramIdx, text.caption, COLOR_TRANSPARENT, true, text.entry));
    };
    // A one-unit-wide vertical line between sections.
    auto addDivider = [&](float x) { g->AttachControl(new IPanelControl(IRECT(x, 248, x + 1, 388), white(18))); };
    auto addSectionTitle = [&](float left, const char* title) {
        g->AttachControl(new ITextControl(IRECT(left, 248, left + 140, 270), title, text.section, DEFAULT_BGCOLOR, false));
    };

    addSectionTitle(30, "TAPE");
    OutputMeterControl::Options meterOptions;
    meterOptions.title = "TAPE";
    meterOptions.rangeDb = 36.f;
    meterOptions.ticks = {0, -12, -24, -36};
    meterOptions.rms = true;
    // The band callback returns the same fixed range on every call.
    meterOptions.band = [] { return std::make_optional(std::make_pair(-8.88f, -0.39f)); };
    // Tagged so the idle loop's meter step can find it and hand it levels.
    g->AttachControl(new OutputMeterControl(IRECT(14, 282, 90, 380), IRECT(50, 290, 64, 348), accent, text.meterTitle,
                         text.meterReadout, text.meterTick, std::move(meterOptions)),
        kMeterTag);
    addKnobColumn(kDrive, 114, "DRIVE", true, false);
    addKnobColumn(kWobble, 182, "WOBBLE", false, false);
    addDivider(222);

    addSectionTitle(238, "DELAY");
    // Cleared first so that showTimeControls, which checks the first slot, does nothing unless
    // this layout has filled the array.
    timeControls.fill(nullptr);
    // first is the slot in timeControls: 0 to 3 for the left side, 4 to 7 for the right, each in
    // the order time knob, time caption, note knob, note caption. showTimeControls relies on this
    // order.
    struct TimeSide {
        float cx;
        int timeParam;
        int noteParam;
        const char* label;
        std::size_t first;
    };
    for (const TimeSide& side : {TimeSide {270, kTimeL, kNoteL, "TIME L", 0}, TimeSide {342, kTimeR, kNoteR, "TIME R", 4}}) {
        const float cx = side.cx;
        // The time and note controls of one side share these rectangles; Hide keeps only one pair
        // visible.
        const IRECT knobRect(cx - 26, 290, cx + 26, 342);
        const IRECT captionRect(cx - 40, 368, cx + 40, 382);
        timeControls[side.first] = ringKnob(*g, knobRect, side.timeParam, knob, kStartAngle);
        timeControls[side.first + 1]
            = g->AttachControl(new TypedCaptionControl(captionRect, side.timeParam, text.caption, COLOR_TRANSPARENT, true, text.entry));
        timeControls[side.first + 2] = ringKnob(*g, knobRect, side.noteParam, knob, kStartAngle);
        // The note caption is a plain ICaptionControl, not a typed caption like the time one.
        timeControls[side.first + 3] = g->AttachControl(new ICaptionControl(captionRect, side.noteParam, text.caption, COLOR_TRANSPARENT, false));
        g->AttachControl(new ITextControl(IRECT(cx - 50, 350, cx + 50, 366), side.label, text.label, DEFAULT_BGCOLOR, false));
    }

    // Before every flip of the padlock the right side takes the left's values.
    g->AttachControl(new LinkLockControl(IRECT(290, 302, 322, 330), kLink, accent, [this] {
        // Each copy is wrapped in begin and end calls so the host sees a complete gesture per
        // parameter.
        for (const auto& [from, to] : {std::pair {kTimeL, kTimeR}, std::pair {kNoteL, kNoteR}}) {
            BeginInformHostOfParamChange(to);
            SendParameterValueFromUI(to, GetParam(from)->GetNormalized());
            EndInformHostOfParamChange(to);
        }
    }));
    // The padlock sits between the two time knobs, attached after them so it draws on top.
    addKnobColumn(kFeedback, 416, "FEEDBACK", false, false);
    g->AttachControl(new PillToggleControl(IRECT(462, 288, 558, 312), kSync, "HOST SYNC", "HOST SYNC", text.smallPill, 1.f, accent, false));
    auto* tap = new TapButtonControl(IRECT(462, 318, 558, 342), kTap, "TAP", text.smallPill, accent);
    // Tapping is locked whenever host sync is on, using the same 0.5 threshold as the other
    // switches.
    tap->isLocked = [this] { return GetParam(kSync)->Value() >= 0.5; };
    g->AttachControl(tap);
    g->AttachControl(new PillToggleControl(IRECT(462, 348, 558, 372), kPingPong, "PING PONG", "PING PONG", text.smallPill, 1.f, accent, false));
    addDivider(574);

    addSectionTitle(590, "TONE");
    addKnobColumn(kLowCut, 622, "LOW CUT", false, false);
    addKnobColumn(kHighCut, 698, "HIGH CUT", false, true);
    addDivider(738);

    addSectionTitle(754, "SPACE");
    addKnobColumn(kWidth, 784, "WIDTH", true, false);
    addKnobColumn(kDuck, 842, "DUCK", false, false);
    // RELEASE: a smaller knob, its label and caption a unit lower than the columns'.
    ringKnob(*g, IRECT(879, 303, 913, 337), kDuckRelease, knob, kStartAngle);
    g->AttachControl(new ITextControl(IRECT(846, 351, 946, 367), "RELEASE", text.releaseLabel, DEFAULT_BGCOLOR, false));
    g->AttachControl(new TypedCaptionControl(IRECT(856, 369, 936, 383), kDuckRelease, text.caption, COLOR_TRANSPARENT, true, text.entry));

    addKnobColumn(kMix, 950, "MIX", false, false);
    // No computed mode is ever -1, so the call below always applies the current Sync and Link
    // state to the newly attached controls.
    shownTimeMode = -1;
    showTimeControls();

    // The settings menu's update items come from the pill, which is therefore
    // made first and attached after the menu.
    auto* updatePill = new velmorandi::controls::UpdatePillControl(IRECT(696, 47, 856, 77), IColor(255, 252, 120, 92),
        IColor(255, 253, 146, 124), IColor(255, 10, 10, 10), text.pill, updateCheck.get(), [this](const IRECT& pill) {
            velmorandi::controls::moveTitleBesidePill(GetUI(), kTitleTag, kTitleRect, pill);
        });
    SettingsMenuControl::Actions settings;
    settings.inputMode = [this] { return inputMode.load(std::memory_order_relaxed); };
    settings.setInputMode = [this](int mode) {
        // Choosing auto always restarts the detector, also when auto was chosen already.
        if (mode == static_cast<int>(InputMode::Auto))
            redetectRequest.store(true);
        inputMode.store(mode, std::memory_order_relaxed);
    };
    settings.scale = [this] { return editorScale(); };
    settings.setScale = [this](float scale) { applyEditorScale(scale); };
    settings.accent = [this] { return accentIndex.load(); };
    settings.setAccent = [this](int index) { setAccentIndex(index); };
    settings.addUpdateItems = [updatePill](IPopupMenu& menu) { updatePill->addMenuItems(menu); };
    settings.updateItemChosen = [updatePill](int position) { velmorandi::controls::chooseUpdateItem(*updatePill, position); };
    // The cast holds because AttachControl returns the control it was just given.
    auto* settingsMenu = static_cast<SettingsMenuControl*>(g->AttachControl(new SettingsMenuControl(std::move(settings), "1.0.0")));
    g->AttachControl(updatePill);

    // The preset bar's menu button opens the settings menu at the button.
    g->AttachControl(new velmorandi::controls::PresetBarControl(IRECT(0, 0, 1000, 32), {}, presetHooks(),
        [settingsMenu](const IRECT& button) { settingsMenu->OpenAt(button); }));

    const ISVG wordMark = g->LoadSVG("orvanta-delay-lockup.svg", "px", 72.f);
    // The mark is drawn 22 units high with its width kept in proportion: a 100 by 50 image becomes
    // 44 wide.
    if (wordMark.IsValid())
        g->AttachControl(new ISVGControl(IRECT(28, 418, 28 + 22 * wordMark.W() / wordMark.H(), 440), wordMark, false));
    else
        g->AttachControl(new ITextControl(IRECT(28, 420, 300, 438), kProductTitle, text.wordMarkFallback, DEFAULT_BGCOLOR, false));

    // The status text starts empty; statusText is cleared so that the idle loop's comparison
    // cannot skip filling this new control.
    g->AttachControl(new ITextControl(IRECT(300, 421, 972, 437), "", text.status, DEFAULT_BGCOLOR, false), kStatusTag);
    statusText.clear();

    // A 12 by 12 handle in the bottom-right corner of the 1000 by 456 canvas, attached last so it
    // draws above everything else.
    g->AttachControl(new CornerScaleControl(IRECT(986, 442, 998, 454)));
}

// UI thread: at the end of every layout and on every idle tick.
void OrvantaDelay::showTimeControls()
{
    const bool sync = GetParam(kSync)->Value() >= 0.5;
    const bool link = GetParam(kLink)->Value() >= 0.5;
    // Sync sets bit 0 and Link sets bit 1, so sync alone gives 1 and both give 3.
    const int mode = (sync ? 1 : 0) + (link ? 2 : 0);
    IGraphics* ui = GetUI();
    // Skipped when nothing changed, when no window exists, or when no layout has filled the
    // controls yet.
    if (mode == shownTimeMode || !ui || !timeControls[0])
        return;
    shownTimeMode = mode;
    // While linked, the right-hand controls are drawn at 0.45 blend weight.
    const float weight = link ? 0.45f : 1.f;

    // Sync shows the NOTE controls and hides the TIME ones.
    timeControls[0]->Hide(sync);
    timeControls[1]->Hide(sync);
    timeControls[2]->Hide(!sync);
    timeControls[3]->Hide(!sync);

    // While linked, the right-hand controls show the left parameters, greyed
    // and deaf to the mouse.
    const int timeParam = link ? kTimeL : kTimeR;
    const int noteParam = link ? kNoteL : kNoteR;
    // Each entry is whether to hide the control and which parameter to bind. For example, linked
    // with sync off, the right time knob and caption stay visible but show kTimeL, and the note
    // pair is hidden.
    const std::array<std::pair<bool, int>, 4> right {{{sync, timeParam}, {sync, timeParam}, {!sync, noteParam}, {!sync, noteParam}}};
    for (std::size_t i = 0; i < right.size(); ++i) {
        IControl* control = timeControls[4 + i];
        control->Hide(right[i].first);
        // After rebinding, the control is given the bound parameter's value so it shows it at once
        // instead of the old parameter's position.
        control->SetParamIdx(right[i].second, 0);
        control->SetValueFromDelegate(GetParam(right[i].second)->GetNormalized(), 0);
        control->SetBlend(IBlend(EBlend::Default, weight));
        control->SetIgnoreMouse(link);
    }
    // Every control is redrawn because blend, visibility and bindings have all changed.
    ui->SetAllControlsDirty();
}
