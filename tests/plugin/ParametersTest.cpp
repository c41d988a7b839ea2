/*
 * Checks the eighteen parameters against a fixed table of name, range, step count, unit label,
 * normalized default and default display text. It then probes how host values map through each
 * parameter's shape, which values show as special texts, and how Set clamps continuous values and
 * rounds stepped ones. Each test gets a fresh instance from PlugFixture.
 */
#include "PlugFixture.h"

#include <cmath>
#include <ostream>
#include <string>

namespace {

struct Row {
    int idx;
    const char* name;
    double defaultValue, min, max;
    int stepCount;
    const char* label;
    double defaultNormalized;
    const char* defaultText;
};

// The normalized defaults fit the shapes: Time's 500 ms sits at the cube root of (500 - 1) / (2000
// - 1), and Duck Release's 400 ms at log(400 / 50) / log(2000 / 50) = log 8 / log 40.
const Row kRows[] = {
    {kBypass, "Bypass", 0, 0, 1, 1, "", 0.0, "off"},
    {kTimeL, "Time L", 500, 1, 2000, 0, "ms", std::cbrt(499.0 / 1999.0), "500.0"},
    {kTimeR, "Time R", 500, 1, 2000, 0, "ms", std::cbrt(499.0 / 1999.0), "500.0"},
    {kNoteL, "Note L", 13, 0, 18, 18, "", 13.0 / 18.0, "1/4"},
    {kNoteR, "Note R", 13, 0, 18, 18, "", 13.0 / 18.0, "1/4"},
    {kSync, "Sync", 1, 0, 1, 1, "", 1.0, "on"},
    {kLink, "Link", 1, 0, 1, 1, "", 1.0, "on"},
    {kFeedback, "Feedback", 30, 0, 95, 0, "%", 30.0 / 95.0, "30.0"},
    {kPingPong, "Ping Pong", 0, 0, 1, 1, "", 0.0, "off"},
    {kDrive, "Drive", 0, -18, 18, 0, "dB", 0.5, "0.0"},
    {kLowCut, "Low Cut", 20, 20, 2000, 0, "Hz", 0.0, "Off"},
    {kHighCut, "High Cut", 20000, 1000, 20000, 0, "Hz", 1.0, "Off"},
    {kWobble, "Wobble", 100, 0, 200, 0, "%", 0.5, "100"},
    {kWidth, "Width", 0, -100, 100, 0, "", 0.5, "0"},
    {kTap, "Tap", 0, 0, 1, 1, "", 0.0, "off"},
    {kDuck, "Duck", 0, 0, 24, 0, "dB", 0.0, "Off"},
    {kDuckRelease, "Duck Release", 400, 50, 2000, 0, "ms", std::log(8.0) / std::log(40.0), "400"},
    {kMix, "Mix", 100, 0, 100, 0, "%", 1.0, "100"},
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class ParameterTableTest : public PlugFixture, public testing::WithParamInterface<Row> {};

TEST_P(ParameterTableTest, MatchesTheTableAndStartsAtItsDefault)
{
    const Row& r = GetParam();
    const iplug::IParam* p = plug->GetParam(r.idx);
    EXPECT_STREQ(p->GetName(), r.name);
    EXPECT_EQ(p->Value(), r.defaultValue);
    EXPECT_EQ(p->GetMin(), r.min);
    EXPECT_EQ(p->GetMax(), r.max);
    EXPECT_EQ(p->GetStepCount(), r.stepCount);
    EXPECT_STREQ(p->GetLabel(), r.label);
    EXPECT_NEAR(p->GetDefault(true), r.defaultNormalized, 1e-12);
    EXPECT_EQ(text(r.idx, p->Value()), r.defaultText);
    EXPECT_EQ(p->GetFlags(), 0);
    EXPECT_STREQ(p->GetGroup(), "");
}

// gtest accepts only letters, digits and underscores in test names, so spaces are removed from the
// parameter names.
INSTANTIATE_TEST_SUITE_P(Rows, ParameterTableTest, testing::ValuesIn(kRows), [](const auto& info) {
    std::string n = info.param.name;
    std::erase(n, ' ');
    return n;
});

TEST_F(PlugFixture, EighteenParametersAndTheNoteNamesInOrder)
{
    EXPECT_EQ(plug->NParams(), 18);
    EXPECT_EQ(text(kNoteL, 0), "1/64T");
    EXPECT_EQ(text(kNoteL, 9), "1/16D");
    EXPECT_EQ(text(kNoteR, 18), "Whole");
    EXPECT_EQ(plug->GetParam(kNoteL)->NDisplayTexts(), 19);
}

TEST_F(PlugFixture, HostValuesMapThroughTheShapes)
{
    // Time at 0.5 gives 1 + 1999 * 0.125 = 250.875, the cube of one half; Low Cut at 0.5 gives
    // 200, the geometric mean of 20 and 2000; Note at 0.5 lands on step 9 of 18.
    EXPECT_NEAR(plug->GetParam(kTimeL)->FromNormalized(0.5), 250.875, 1e-9);
    EXPECT_NEAR(plug->GetParam(kLowCut)->FromNormalized(0.5), 200.0, 1e-9);
    EXPECT_EQ(plug->GetParam(kNoteL)->FromNormalized(0.5), 9.0);
    EXPECT_EQ(plug->GetParam(kSync)->FromNormalized(0.5), 1.0);
    EXPECT_EQ(plug->GetParam(kFeedback)->FromNormalized(1.0), 95.0);
    EXPECT_EQ(plug->GetParam(kHighCut)->FromNormalized(1.0), 20000.0);
    EXPECT_EQ(plug->GetParam(kDuckRelease)->FromNormalized(1.0), 2000.0);
    EXPECT_EQ(plug->GetParam(kTimeL)->FromNormalized(0.0), 1.0);
}

TEST_F(PlugFixture, DisplayTextsOnlyAtExactlyTheirValue)
{
    // Off appears only at exactly the end value; nearby values print as numbers at the shown
    // precision, Off maps back to 20000 for High Cut, and a text naming no note gives 0.
    EXPECT_EQ(text(kLowCut, 20.4), "20");
    EXPECT_EQ(text(kHighCut, 19999.0), "19999");
    EXPECT_EQ(text(kDuck, 0.1), "0.1");
    EXPECT_EQ(text(kTimeL, 512.3456), "512.3");
    double v = 0.0;
    EXPECT_TRUE(plug->GetParam(kHighCut)->MapDisplayText("Off", &v));
    EXPECT_EQ(v, 20000.0);
    EXPECT_EQ(plug->GetParam(kNoteL)->StringToValue("1/8D"), 12.0);
    EXPECT_EQ(plug->GetParam(kNoteL)->StringToValue("1/5"), 0.0);
}

TEST_F(PlugFixture, ContinuousValuesOnlyClampAndSteppedOnesRound)
{
    // Time keeps 512.3456 unsnapped, two-state Ping Pong rounds 0.5 up to 1, and Width clamps -150
    // to its minimum of -100.
    plug->GetParam(kTimeL)->Set(512.3456);
    EXPECT_EQ(value(kTimeL), 512.3456);
    plug->GetParam(kPingPong)->Set(0.5);
    EXPECT_EQ(value(kPingPong), 1.0);
    plug->GetParam(kWidth)->Set(-150.0);
    EXPECT_EQ(value(kWidth), -100.0);
}

} // namespace
