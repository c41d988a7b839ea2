/*
 * Checks the text-to-number parser used by typed entry, the ring knob's drawing, and the caption
 * control that shows a parameter's value and opens a text field to type a new one. Parser cases
 * run as a table against a wide range, then range cases check clamping. The knob and caption
 * fixture sets up four parameters on a test delegate, builds knobs around an anchor angle and
 * probes pixels on their track. Caption tests drive clicks, typing and keys through the canvas and
 * read the delegate's trace of gesture begins, sets and ends.
 */
#include "GraphicsTestSupport.h"
#include "RingKnobControl.h"
#include "TypedValue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graphicstest;
using velmorandi::controls::parseTypedValue;
using velmorandi::controls::RingKnobControl;
using velmorandi::controls::typed_value::TypedCaptionControl;

namespace {

// One row of the parser table: input text, whether a k suffix multiplies by 1000, and the value
// expected, or none when the text must be rejected.
struct ParseCase {
    const char* text;
    bool kilo;
    std::optional<double> expected;
};

class ParseTypedValueTest : public ::testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(ParseTypedValueTest, ReadsTheNumberTheTextHolds)
{
    const auto& c = GetParam();
    // Bounds of ±1e9 keep clamping out of the way, so each row tests parsing alone.
    const auto got = parseTypedValue(c.text, -1e9, 1e9, c.kilo);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << "'" << c.text << "'";
    if (got) {
        EXPECT_NEAR(*got, *c.expected, 1e-12) << "'" << c.text << "'";
    }
}

// Rows show that leading white space, a comma decimal, a sign followed by a space and a trailing
// unit are accepted, and reading stops at the first character that cannot continue the number, so
// 1e3 yields 1 and 12k yields 12 without kilo. Text with no digits, a doubled sign or a leading
// letter yields nothing.
INSTANTIATE_TEST_SUITE_P(Table, ParseTypedValueTest,
    ::testing::Values(ParseCase{"  \xE2\x88\x92" "12,5", false, -12.5}, ParseCase{"- 5", false, -5.0}, ParseCase{"+.5", false, 0.5},
        ParseCase{"5.", false, 5.0}, ParseCase{"250 ms", false, 250.0}, ParseCase{"1.5s", false, 1.5},
        ParseCase{"1e3", false, 1.0}, ParseCase{"12k", false, 12.0}, ParseCase{"12k", true, 12000.0},
        ParseCase{"12 K", true, 12000.0}, ParseCase{"\t7\n", false, 7.0}, ParseCase{"0,25", false, 0.25},
        ParseCase{"\xE2\x88\x92", false, std::nullopt}, ParseCase{"\xE2\x88", false, std::nullopt},
        ParseCase{".", false, std::nullopt}, ParseCase{"-", false, std::nullopt}, ParseCase{"", false, std::nullopt},
        ParseCase{"   ", false, std::nullopt}, ParseCase{"k12", true, std::nullopt}, ParseCase{"Off", false, std::nullopt},
        ParseCase{"--5", false, std::nullopt}, ParseCase{"+", false, std::nullopt}));

// Out-of-range numbers, including one scaled by kilo, clamp to the nearest bound instead of being
// rejected.
TEST(ParseTypedValueRangeTest, ClampsIntoTheRange)
{
    EXPECT_EQ(parseTypedValue("5000", 1.0, 2000.0, false), 2000.0);
    EXPECT_EQ(parseTypedValue("-3", 0.0, 100.0, false), 0.0);
    EXPECT_EQ(parseTypedValue("20k", 20.0, 20000.0, true), 20000.0);
}

namespace {

const IColor kAccent(255, 70, 200, 120);
const IColor kBackground(255, 10, 10, 10);
// Colour of the unfilled track, passed to each knob as its last argument.
const IColor kRing(36, 250, 250, 250);
const IText kCaption(12.5f, IColor(107, 250, 250, 250), "Roboto-Regular");
const IText kEntry(12.5f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
    IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));

// Parameter indices used here; kTimeL being 1 is why the delegate trace reads B1, S1 and E1.
enum { kTimeL = 1, kTimeR = 2, kDrive = 9, kLowCut = 10 };

// Turns off label, value, frame and shadow so the probes see only the ring and the value arc in
// the accent.
IVStyle KnobStyle()
{
    IVStyle style;
    style.hideCursor = style.showLabel = style.showValue = style.drawFrame = style.drawShadows = false;
    style.widgetFrac = 0.92f;
    style.colorSpec.SetColor(kBG, COLOR_TRANSPARENT);
    style.colorSpec.SetColor(kFG, IColor(255, 19, 19, 19));
    style.colorSpec.SetColor(kPR, IColor(255, 34, 34, 34));
    style.colorSpec.SetColor(kFR, IColor(255, 250, 250, 250));
    style.colorSpec.SetColor(kX1, kAccent);
    return style;
}

class RingKnobCaptionTest : public ::testing::TestWithParam<float> {
protected:
    TestDelegate dlg{18};
    ManualClock clock;
    std::unique_ptr<IGraphicsOffscreen> g = MakeCanvas(dlg, GetParam(), 300, 160);

    RingKnobCaptionTest()
    {
        dlg.GetParam(kTimeL)->InitDouble("Time L", 500.0, 1.0, 2000.0, 0.1, "ms");
        dlg.GetParam(kTimeR)->InitDouble("Time R", 500.0, 1.0, 2000.0, 0.1, "ms");
        dlg.GetParam(kDrive)->InitDouble("Drive", 0.0, -12.0, 12.0, 0.1, "dB");
        dlg.GetParam(kLowCut)->InitDouble("Low Cut", 20.0, 20.0, 2000.0, 1.0, "Hz");
        // At its minimum the low cut shows Off instead of a number with its unit.
        dlg.GetParam(kLowCut)->SetDisplayText(20.0, "Off");
        // Mouse-over stays off so hover never changes probed pixels; the hover test turns it back
        // on.
        g->EnableMouseOver(false);
    }
    // Attaches a knob sweeping from -135 to 135 degrees with its value arc drawn from the anchor;
    // a track width of 0 draws no ring.
    RingKnobControl* Knob(const IRECT& r, int param, float anchor, float track = 2.f)
    {
        return static_cast<RingKnobControl*>(g->AttachControl(new RingKnobControl(
            r, param, "", KnobStyle(), false, false, -135.f, 135.f, anchor, EDirection::Vertical, 4.0, track, kRing)));
    }
    TypedCaptionControl* Caption(const IRECT& r, int param)
    {
        return static_cast<TypedCaptionControl*>(g->AttachControl(new TypedCaptionControl(r, param, kCaption, COLOR_TRANSPARENT, true, kEntry)));
    }
    // The colour on the knob's track at an angle (0 = 12 o'clock, clockwise).
    IColor OnTrack(const IControl* knob, float deg)
    {
        // Subtracting 90 degrees turns the clockwise-from-12 angle into a screen angle with y
        // pointing down: 0 gives -90°, straight above the centre, and 90 gives 0, straight right.
        // The radius sits one unit inside the widget's half width to land on the track.
        const IRECT w = static_cast<const RingKnobControl*>(knob)->WidgetRect();
        const float r = w.W() / 2 - 1.f;
        const float a = (deg - 90.f) * 3.14159265f / 180.f;
        return g->ProbeDesign(w.MW() + r * std::cos(a), w.MH() + r * std::sin(a));
    }
    std::string Png(const std::string& name) const
    {
        return OutputPath(name + "-x" + std::to_string(static_cast<int>(GetParam())) + ".png");
    }
};

} // namespace

// A value v sits at -135 + 270v degrees and the arc runs between that angle and the anchor: plain
// covers -135 to 0, bipolar -67.5 to 0, reversed 67.5 to 135, and the knob at its anchor draws no
// arc.
TEST_P(RingKnobCaptionTest, RingCoversTheTravelAndTheValueArcGrowsFromTheAnchor)
{
    auto* plain = Knob(IRECT(10, 10, 62, 62), kTimeL, -135.f);
    auto* bipolar = Knob(IRECT(80, 10, 132, 62), kDrive, 0.f);
    auto* reversed = Knob(IRECT(150, 10, 202, 62), kLowCut, 135.f);
    auto* atAnchor = Knob(IRECT(220, 10, 272, 62), kTimeR, -135.f);
    auto* noTrack = Knob(IRECT(10, 80, 62, 132), kTimeL, -135.f, 0.f);
    plain->SetValue(0.5);      // value at 12 o'clock
    bipolar->SetValue(0.25);   // -67.5 degrees, left of the anchor
    reversed->SetValue(0.75);  // 67.5 degrees
    atAnchor->SetValue(0.0);
    noTrack->SetValue(0.5);
    g->Frame();
    g->WritePNG(Png("ring-knobs"));
    const IColor ring = IColor(255, 45, 45, 45); // (36, 250...) over the background, roughly
    EXPECT_TRUE(Near(OnTrack(plain, -90.f), kAccent, 30)) << Describe(OnTrack(plain, -90.f));
    EXPECT_TRUE(Near(OnTrack(plain, 90.f), ring, 20)) << Describe(OnTrack(plain, 90.f));
    EXPECT_TRUE(Near(OnTrack(plain, 180.f), kBackground, 6)) << "the gap at the bottom";
    EXPECT_TRUE(Near(OnTrack(bipolar, -30.f), kAccent, 30));
    EXPECT_TRUE(Near(OnTrack(bipolar, 30.f), ring, 20));
    EXPECT_TRUE(Near(OnTrack(reversed, 100.f), kAccent, 30));
    EXPECT_TRUE(Near(OnTrack(reversed, 30.f), ring, 20));
    EXPECT_TRUE(Near(OnTrack(atAnchor, -120.f), ring, 20));
    EXPECT_TRUE(Near(OnTrack(noTrack, -90.f), kBackground, 6));
    EXPECT_TRUE(Near(OnTrack(noTrack, 90.f), kBackground, 6));
}

TEST_P(RingKnobCaptionTest, CaptionShowsValueAndUnitButNotAfterADisplayText)
{
    // Time shows its number with the unit; the low cut at its minimum shows only its display text.
    auto* time = Caption(IRECT(10, 10, 90, 24), kTimeL);
    auto* lowCut = Caption(IRECT(100, 10, 180, 24), kLowCut);
    dlg.SendParameterValueFromDelegate(kTimeL, 250.0, false); // no window: the delegate has no graphics here
    time->SetValueFromDelegate(dlg.GetParam(kTimeL)->ToNormalized(250.0));
    lowCut->SetValueFromDelegate(0.0);
    EXPECT_EQ(time->CaptionText(), "250.0 ms");
    EXPECT_EQ(lowCut->CaptionText(), "Off");
    g->Frame();
    g->WritePNG(Png("captions"));
    g->EnableMouseOver(true);
    // (50, 17) lies inside the time caption.
    g->Move(50, 17);
    g->Frame();
    g->WritePNG(Png("caption-hover"));
    EXPECT_TRUE(time->GetMouseIsOver());
}

// Two knobs and a caption share the left time; the caption for the right time must not change.
TEST_P(RingKnobCaptionTest, TypedEntryIsSentAndShownByEveryBoundControl)
{
    dlg.GetParam(kTimeL)->Set(500.0);
    auto* knob = Knob(IRECT(10, 10, 62, 62), kTimeL, -135.f);
    auto* caption = Caption(IRECT(0, 80, 80, 94), kTimeL);
    auto* rightKnob = Knob(IRECT(100, 10, 152, 62), kTimeL, -135.f); // bound to the left time while linked
    auto* otherCaption = Caption(IRECT(100, 80, 180, 94), kTimeR);
    // A single press inside the caption opens its text field.
    g->Click(40, 87);
    ASSERT_TRUE(g->IsInTextEntry());
    g->Frame();
    g->WritePNG(Png("caption-entry"));
    g->Type("2k50"); // "2" then junk: kilo is off for captions
    g->Key(EKey::Return);
    // The typed 2 is sent normalized: (2 - 1) / (2000 - 1) ≈ 0.0005 on this linear range.
    const double n = dlg.GetParam(kTimeL)->ToNormalized(2.0);
    // The click that opened the field sent no value, so the host saw no gesture for it.
    EXPECT_EQ(dlg.Trace(), "B1 S1=" + [&] { std::ostringstream s; s << n; return s.str(); }() + " E1");
    EXPECT_DOUBLE_EQ(dlg.GetParam(kTimeL)->Value(), 2.0);
    EXPECT_DOUBLE_EQ(knob->GetValue(), n);
    EXPECT_DOUBLE_EQ(rightKnob->GetValue(), n);
    EXPECT_DOUBLE_EQ(caption->GetValue(), n);
    // Never set, so still at 0.
    EXPECT_DOUBLE_EQ(otherCaption->GetValue(), 0.0);
}

TEST_P(RingKnobCaptionTest, RejectedOrCancelledEntriesChangeNothing)
{
    auto* lowCut = Caption(IRECT(0, 80, 80, 94), kLowCut);
    lowCut->SetValueFromDelegate(0.0);
    g->Click(40, 87, IMouseMod(false, true)); // right press: the host's menu, no field
    EXPECT_FALSE(g->IsInTextEntry());
    // Spaces the clicks a second apart, far past the 100 ms gap the double-click test uses.
    clock.Advance(std::chrono::seconds(1));
    g->Click(40, 87);
    ASSERT_TRUE(g->IsInTextEntry());
    g->Key(EKey::Return); // confirms "Off" unchanged: no number
    EXPECT_EQ(dlg.Trace(), "");
    clock.Advance(std::chrono::seconds(1));
    g->Click(40, 87);
    g->Type("440");
    // Escape discards the typed 440, so the low cut stays at 20.
    g->Key(EKey::Escape);
    EXPECT_EQ(dlg.Trace(), ""); // no empty gesture for either click
    EXPECT_DOUBLE_EQ(dlg.GetParam(kLowCut)->Value(), 20.0);
}

TEST_P(RingKnobCaptionTest, DoubleClickOpensTheFieldAndASecondFieldNeverOpens)
{
    auto* a = Caption(IRECT(0, 80, 80, 94), kTimeL);
    Caption(IRECT(100, 80, 180, 94), kTimeR);
    g->Click(40, 87);
    // The field belongs to the caption under the press, the first one.
    ASSERT_EQ(g->GetControlInTextEntry(), a);
    g->Type("12");
    g->Key(EKey::Return);
    clock.Advance(std::chrono::milliseconds(100));
    g->Click(40, 87); // the second click of a double click opens the field again, no reset
    EXPECT_EQ(g->GetControlInTextEntry(), a);
    EXPECT_DOUBLE_EQ(dlg.GetParam(kTimeL)->Value(), 12.0);
    g->Click(140, 87); // a press elsewhere confirms the open field first
    EXPECT_FALSE(g->IsInTextEntry());
    EXPECT_DOUBLE_EQ(dlg.GetParam(kTimeL)->Value(), 12.0);
    const auto before = dlg.log.size();
    // Null text, a negative parameter index or text with no number each make sendTypedValue return
    // false, and none of them adds to the delegate's log.
    EXPECT_FALSE(velmorandi::controls::typed_value::sendTypedValue(*a, kTimeL, nullptr, false));
    EXPECT_FALSE(velmorandi::controls::typed_value::sendTypedValue(*a, -1, "5", false));
    EXPECT_FALSE(velmorandi::controls::typed_value::sendTypedValue(*a, kTimeL, "abc", false));
    EXPECT_EQ(dlg.log.size(), before);
}

INSTANTIATE_TEST_SUITE_P(Scales, RingKnobCaptionTest, ::testing::Values(1.f, 2.f));
