/*
 * Tests the editor-size rules: a proposed window size is held within limits that grow with the
 * platform scale and then brought back to the 1000 by 456 design aspect. Further tests cover the
 * conversion of stored sizes between units and host pixels and the editor scale derived from a
 * stored size. Because a fitted size is fed through the fit again at every restore and every host
 * proposal, the fit must map each of its results to itself.
 */
#include "EditorSize.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace orvantadelay::plugin;

namespace orvantadelay::plugin {
void PrintTo(const EditorSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }
} // namespace orvantadelay::plugin

namespace {

struct FitCase {
    int w, h;
    float p;
    EditorSize expected;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.w << "x" << c.h << "@" << c.p; }

class EditorFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(EditorFit, LimitsThenRestoresTheAspect)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(fitEditorSize(c.w, c.h, c.p), c.expected) << c.w << " x " << c.h << " at " << c.p;
}

// The aspect box that fits inside the proposal wins: 1200 x 456 keeps its height and narrows to
// 1000, 1000 x 600 keeps its width; the other side is rounded, as 600 * 1000 / 456 = 1315.8 gives
// 1316. At scale 1 results stay within 750 x 342 and 2000 x 912; at scale 2 the cases give 1500 x
// 684 and 4000 x 1824.
INSTANTIATE_TEST_SUITE_P(Sizes, EditorFit,
    ::testing::Values(FitCase {1200, 456, 1, {1000, 456}}, FitCase {1000, 600, 1, {1000, 456}},
        FitCase {1499, 700, 1, {1499, 684}}, FitCase {3000, 600, 1, {1316, 600}}, FitCase {800, 800, 1, {800, 365}},
        FitCase {700, 319, 1, {750, 342}}, FitCase {2500, 1140, 1, {2000, 912}},
        FitCase {9000, 9000, 2, {4000, 1824}}, FitCase {10, 10, 2, {1500, 684}},
        FitCase {1000, 456, 0.5f, {1000, 456}}));

// A stored size is fitted again at every restore, and a host proposes back
// the size it was given: a fitted size must come back unchanged, or each save
// and reopen would shrink the window by a pixel.
TEST(EditorFit, EveryFittedSizeFitsToItself)
{
    // 1494 x 684 is not a fitted size and maps to 1493 x 681; the loop then checks the fixed point
    // from one below the minimum width to one past the maximum, with heights just around the
    // aspect.
    EXPECT_EQ(fitEditorSize(1494, 684, 1), (EditorSize {1493, 681}));
    for (float p : {1.0f, 1.5f, 2.0f}) {
        const EditorSize limit = maxEditorSize(p);
        for (int w = kMinEditorWidth - 1; w <= limit.width + 1; ++w)
            for (int h : {0, w * 456 / 1000 - 1, w * 456 / 1000, w * 456 / 1000 + 1, 100000}) {
                const EditorSize fitted = fitEditorSize(w, h, p);
                ASSERT_EQ(fitEditorSize(fitted.width, fitted.height, p), fitted) << w << " x " << h << " at " << p;
            }
    }
}

// Above platform scale 1 the limits are rounded on their own; what comes out
// of the fitting must still lie within them and fit to itself.
TEST(EditorFit, StaysWithinTheLimitsAtEveryPlatformScale)
{
    // 750 * 3.27 is 2452.5, yet the zero proposal gives 2454, so results at such scales are not
    // plain multiples of the scale-1 sizes.
    EXPECT_EQ(fitEditorSize(0, 0, 3.27f), (EditorSize {2454, 1119}));
    for (int hundredths = 50; hundredths <= 400; ++hundredths) {
        const float p = static_cast<float>(hundredths) / 100.0f;
        const EditorSize least = minEditorSize(p);
        const EditorSize limit = maxEditorSize(p);
        for (const EditorSize proposal : {EditorSize {0, 0}, least, EditorSize {least.width + 1, least.height},
                 EditorSize {least.width, least.height + 1}, limit, EditorSize {100000, 100000}}) {
            const EditorSize fitted = fitEditorSize(proposal.width, proposal.height, p);
            ASSERT_GE(fitted.width, least.width) << "at " << p;
            ASSERT_GE(fitted.height, least.height) << "at " << p;
            ASSERT_LE(fitted.width, limit.width) << "at " << p;
            ASSERT_LE(fitted.height, limit.height) << "at " << p;
            ASSERT_EQ(fitEditorSize(fitted.width, fitted.height, p), fitted) << "at " << p;
        }
    }
}

TEST(EditorFit, HugeAndNegativeSizesStayInRange)
{
    // Inputs beyond int range, from INT64_MIN to INT64_MAX, land on the scale-1 bounds.
    EXPECT_EQ(fitEditorSize(INT64_MAX, INT64_MAX, 1), (EditorSize {2000, 912}));
    EXPECT_EQ(fitEditorSize(INT64_MIN, -5, 1), (EditorSize {750, 342}));
    EXPECT_EQ(fitStoredEditorSize(2147483647, 2147483647, 1), (EditorSize {2000, 912}));
}

TEST(StoredEditorSize, ConvertsUnitsToHostPixelsWithThePlatformScale)
{
    // At platform scale 2 the stored 1500 x 684 units become 3000 x 1368 host pixels, and
    // storedSizeInUnits divides them back.
    EXPECT_EQ(fitStoredEditorSize(1500, 684, 2), (EditorSize {3000, 1368}));
    EXPECT_EQ(fitStoredEditorSize(1500, 684, 1), (EditorSize {1500, 684}));
    EXPECT_EQ(storedSizeInUnits(3000, 1368, 2), (EditorSize {1500, 684}));
}

TEST(ConstrainEditorSize, ReportsWhetherTheProposalNeededAChange)
{
    int w = 1000, h = 456;
    // True only when the proposal was already a fitted size; either way the arguments are
    // overwritten with the fitted size.
    EXPECT_TRUE(constrainEditorSize(w, h, 1));
    EXPECT_EQ((EditorSize {w, h}), (EditorSize {1000, 456}));

    w = 700, h = 319;
    EXPECT_FALSE(constrainEditorSize(w, h, 1));
    EXPECT_EQ((EditorSize {w, h}), (EditorSize {750, 342}));

    w = 1200, h = 456;
    EXPECT_FALSE(constrainEditorSize(w, h, 1));
    EXPECT_EQ((EditorSize {w, h}), (EditorSize {1000, 456}));
}

TEST(EditorScale, FactoryScaleFromTheStoredSize)
{
    // 2000 pixels at platform scale 2 are 1000 units, scale 1.0; an empty size, or one off the
    // aspect like 1500 x 456, also gives 1.0.
    EXPECT_FLOAT_EQ(editorFactoryScale(1000, 456, 1), 1.0f);
    EXPECT_FLOAT_EQ(editorFactoryScale(1500, 684, 1), 1.5f);
    EXPECT_FLOAT_EQ(editorFactoryScale(2000, 912, 2), 1.0f);
    EXPECT_FLOAT_EQ(editorFactoryScale(0, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(editorFactoryScale(1500, 456, 1), 1.0f);
}

TEST(EditorScale, WithoutAWindowComesFromTheStoredWidth)
{
    // Only the width counts: 3000 pixels at scale 2 are 1500 units, scale 1.5.
    EXPECT_FLOAT_EQ(storedEditorScale(1500, 1), 1.5f);
    EXPECT_FLOAT_EQ(storedEditorScale(3000, 2), 1.5f);
    EXPECT_FLOAT_EQ(storedEditorScale(0, 1), 1.0f);
}

} // namespace
