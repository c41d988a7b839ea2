/*
 * Checks IParam's mapping between real and normalised values and between values and text. Shape
 * cases check exact ends and round trips. Constrain cases check rounding and clamping in Set. The
 * remaining tests cover bool and enum set-up, display precision taken from the step, exact-value
 * display texts and parsing typed text back to a value.
 */
#include "IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

namespace {

using iplug::IParam;

// Formats a value through the parameter, with the second argument false, and returns the text.
std::string display(const IParam& p, double value)
{
    WDL_String text;
    p.GetDisplay(value, false, text);
    return text.Get();
}

// Shapes: exactly min at 0 and max at 1, and value -> normalised -> value round trips.
struct ShapeCase {
    const char* name;
    std::shared_ptr<IParam::Shape> shape;
    double min, max;
};

class ShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, EndsAreExactAndValuesRoundTrip)
{
    const auto& c = GetParam();
    // The ends are compared with exact equality, not a tolerance: any rounding at 0 or 1 fails the
    // test.
    EXPECT_EQ(c.shape->NormalizedToValue(0.0, c.min, c.max), c.min);
    EXPECT_EQ(c.shape->NormalizedToValue(1.0, c.min, c.max), c.max);
    EXPECT_EQ(c.shape->ValueToNormalized(c.min, c.min, c.max), 0.0);
    EXPECT_EQ(c.shape->ValueToNormalized(c.max, c.min, c.max), 1.0);
    // 101 evenly spaced normalised points must survive value and back within 1e-12.
    for (int i = 0; i <= 100; ++i) {
        double n = i / 100.0;
        double v = c.shape->NormalizedToValue(n, c.min, c.max);
        EXPECT_NEAR(c.shape->ValueToNormalized(v, c.min, c.max), n, 1e-12) << c.name << " n=" << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest,
    testing::Values(ShapeCase{"linear", std::make_shared<IParam::ShapeLinear>(), -18.0, 18.0},
        ShapeCase{"cubic", std::make_shared<IParam::ShapePowCurve>(3.0), 1.0, 2000.0},
        ShapeCase{"exp high cut", std::make_shared<IParam::ShapeExp>(), 1000.0, 20000.0},
        ShapeCase{"exp low cut", std::make_shared<IParam::ShapeExp>(), 20.0, 2000.0}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST(IParamTest, ExponentialMaximumIsExactSoItsDisplayTextShows)
{
    IParam highCut;
    // The maximum is also the default, so the default's normalised value must come out as exactly
    // 1.
    highCut.InitDouble("High Cut", 20000.0, 1000.0, 20000.0, 1.0, "Hz", 0, "", IParam::ShapeExp());
    // The text is tied to the exact value 20000, so it only shows if SetNormalized(1.0) lands on
    // 20000 with no error.
    highCut.SetDisplayText(20000.0, "Off");
    EXPECT_EQ(highCut.GetDefault(true), 1.0);
    highCut.SetNormalized(1.0);
    EXPECT_EQ(highCut.Value(), 20000.0);
    WDL_String text;
    highCut.GetDisplay(text);
    EXPECT_STREQ(text.Get(), "Off");
}

// Stepped values go to the nearest step (halves away from zero), then clamp; continuous only clamp.
struct ConstrainCase {
    bool stepped;
    double min, max, step, in, expected;
};

// Lets gtest print a readable case description such as "stepped 12.5 in [0, 18]" when a case
// fails.
void PrintTo(const ConstrainCase& c, std::ostream* os)
{
    *os << (c.stepped ? "stepped " : "continuous ") << c.in << " in [" << c.min << ", " << c.max << "]";
}

class ConstrainTest : public testing::TestWithParam<ConstrainCase> {};

TEST_P(ConstrainTest, FollowsTheRule)
{
    const auto& c = GetParam();
    IParam p;
    // Stepped cases use an enum with max + 1 entries from 0, so their min and step fields go
    // unused. A max of 18 gives entries 0..18.
    if (c.stepped)
        p.InitEnum("e", 0, static_cast<int>(c.max) + 1);
    else
        p.InitDouble("d", c.min, c.min, c.max, c.step);
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.expected);
}

// For example, stepped 12.5 rounds to 13, and -0.5 rounds to -1 and is clamped to 0. Continuous
// 512.3456 is kept unsnapped to the 0.1 step, and NaN becomes the minimum.
INSTANTIATE_TEST_SUITE_P(Values, ConstrainTest,
    testing::Values(ConstrainCase{true, 0, 1, 1, 0.5, 1.0}, ConstrainCase{true, 0, 1, 1, 0.49, 0.0},
        ConstrainCase{true, 0, 18, 1, 12.5, 13.0}, ConstrainCase{true, 0, 18, 1, -0.5, 0.0},
        ConstrainCase{true, 0, 18, 1, 40.0, 18.0}, ConstrainCase{false, 1, 2000, 0.1, 512.3456, 512.3456},
        ConstrainCase{false, 0, 95, 0.1, 120.0, 95.0}, ConstrainCase{false, -18, 18, 0.1, -30.0, -18.0},
        ConstrainCase{false, 0, 95, 0.1, std::nan(""), 0.0}));

TEST(IParamTest, BoolAndEnumDefinitions)
{
    IParam sw;
    sw.InitBool("Sync", true, "", 0, "", "off", "on");
    EXPECT_EQ(sw.Value(), 1.0);
    // A bool has one step and counts as stepped.
    EXPECT_EQ(sw.GetStepCount(), 1);
    EXPECT_TRUE(sw.GetStepped());
    EXPECT_EQ(display(sw, 0.0), "off");
    EXPECT_EQ(display(sw, 1.0), "on");

    IParam list;
    // An enum with 19 entries and default 13 has 18 steps. The default normalises to 13/18, and
    // 0.5 maps to entry 9.
    list.InitEnum("Note", 13, 19);
    EXPECT_EQ(list.GetStepCount(), 18);
    EXPECT_DOUBLE_EQ(list.GetDefault(true), 13.0 / 18.0);
    EXPECT_EQ(list.FromNormalized(0.5), 9.0);
    EXPECT_EQ(display(list, 4.0), "4"); // no texts set: the index
}

TEST(IParamTest, ContinuousTextsUseTheStepsDecimalsAndExactDisplayTexts)
{
    IParam lowCut;
    lowCut.InitDouble("Low Cut", 20.0, 20.0, 2000.0, 1.0, "Hz", 0, "", IParam::ShapeExp());
    lowCut.SetDisplayText(20.0, "Off");
    EXPECT_EQ(display(lowCut, 20.0), "Off");
    // 20.4 is not exactly 20, so "Off" does not apply. The step of 1 gives 0 decimals.
    EXPECT_EQ(display(lowCut, 20.4), "20");
    EXPECT_EQ(lowCut.GetDisplayPrecision(), 0);

    IParam drive;
    drive.InitDouble("Drive", 0.0, -18.0, 18.0, 0.1, "dB");
    // A step of 0.1 gives one decimal, so -3.25 shows as "-3.2".
    EXPECT_EQ(drive.GetDisplayPrecision(), 1);
    EXPECT_EQ(display(drive, -3.25), "-3.2");
    EXPECT_EQ(display(drive, -0.01), "0.0"); // never "-0.0"
    EXPECT_STREQ(drive.GetLabel(), "dB");
}

TEST(IParamTest, TextToValue)
{
    IParam lowCut;
    lowCut.InitDouble("Low Cut", 20.0, 20.0, 2000.0, 1.0, "Hz", 0, "", IParam::ShapeExp());
    lowCut.SetDisplayText(20.0, "Off");
    // Parsing matches display texts, reads a number followed by a unit, and clamps to the range.
    // 99999 becomes 2000.
    EXPECT_EQ(lowCut.StringToValue("Off"), 20.0);
    EXPECT_EQ(lowCut.StringToValue("250 Hz"), 250.0);
    EXPECT_EQ(lowCut.StringToValue("99999"), 2000.0);
    EXPECT_EQ(lowCut.StringToValue("nonsense"), 20.0); // no number: 0, clamped

    IParam sw;
    sw.InitBool("Link", true);
    // Here InitBool is given no texts, yet "on" still parses to 1 while "yes" does not.
    EXPECT_EQ(sw.StringToValue("on"), 1.0);
    EXPECT_EQ(sw.StringToValue("1"), 0.0); // not a display text
    EXPECT_EQ(sw.StringToValue("yes"), 0.0);
}

} // namespace
