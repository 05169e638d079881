// Where the page lies in the canvas view, how points move between view and page, the zoom's
// bounds and fit, and the drawing constants that follow the zoom.
#include "CorvaloApp/Canvas/CanvasGeometry.hpp"
#include "CorvaloApp/Canvas/DisplayColorSpace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace corvalo::test {
namespace {

// The lower bound is 1/32 and the upper 64, both powers of two and so exact in a double, which is
// why EXPECT_EQ serves here. NaN must land on the lower bound: it fails every ordered comparison,
// so a plain min/max clamp could hand it straight back.
TEST(CanvasGeometry, ZoomIsClampedToItsBounds) {
    const struct {
        double given, stored;
    } cases[] = {{0, 0.03125}, {0.03, 0.03125}, {100, 64}, {64.0001, 64}, {1, 1}, {-3, 0.03125}, {NAN, 0.03125}};
    for (const auto& c : cases) {
        EXPECT_EQ(clampedZoomFactor(c.given), c.stored) << c.given;
    }
    // One step in multiplies by 1.25 and one step out divides by it, so zoom 1 goes to 1.25 and
    // then 1.5625, or down to 0.8.
    EXPECT_EQ(1 * zoomStepFactor, 1.25);
    EXPECT_EQ(1 * zoomStepFactor * zoomStepFactor, 1.5625);
    EXPECT_EQ(1 / zoomStepFactor, 0.8);
}

// Size in points is page pixels × zoom / scale, and a scale of 0 counts as 1. The origin rounds to
// whole points even at 2×: in bounds 757 wide, (757 − 500) / 2 = 128.5 becomes 129. For the tiny
// page, 1 × 0.03125 / 2 is raised to 0.5.
TEST(CanvasGeometry, PageRectIsCentredAlignedAndAtLeastOneDevicePixel) {
    const struct {
        cg::Size page;
        double zoom, scale;
        cg::Size bounds;
        cg::Rect expected;
    } cases[] = {
        // 1000 × 800 pixels at 2×: 500 × 400 points, integer origin in the bounds.
        {{1000, 800}, 1, 2, {756, 656}, {128, 128, 500, 400}},
        {{1000, 800}, 1, 2, {757, 657}, {129, 129, 500, 400}},
        // Under one device pixel wide: half a point at 2×.
        {{1, 1}, 0.03125, 2, {256, 256}, {128, 128, 0.5, 0.5}},
        {{1, 1}, 0.03125, 0, {256, 256}, {128, 128, 1, 1}},
        {{300, 200}, 2, 1, {1000, 1000}, {200, 300, 600, 400}},
    };
    for (const auto& c : cases) {
        CanvasGeometry g{c.page, c.zoom, c.scale, c.bounds};
        const cg::Rect r = g.pageRect();
        EXPECT_DOUBLE_EQ(r.origin.x, c.expected.origin.x) << c.page.width;
        EXPECT_DOUBLE_EQ(r.origin.y, c.expected.origin.y) << c.page.width;
        EXPECT_DOUBLE_EQ(r.size.width, c.expected.size.width) << c.page.width;
        EXPECT_DOUBLE_EQ(r.size.height, c.expected.size.height) << c.page.width;
    }
    // The intrinsic size ignores the bounds, here smaller than the page: 500 + 256 = 756 and 400 +
    // 256 = 656.
    const CanvasGeometry large{cg::Size{1000, 800}, 1, 2, {100, 100}};
    EXPECT_DOUBLE_EQ(large.intrinsicSize().width, 756);
    EXPECT_DOUBLE_EQ(large.intrinsicSize().height, 656);
}

// With no page the rect is null, the intrinsic size is the 256-point margin alone, conversions
// return their input whatever the zoom and scale, and the fit is 1.
TEST(CanvasGeometry, WithoutPageNothingMoves) {
    const CanvasGeometry g{std::nullopt, 3, 2, {500, 500}};
    EXPECT_TRUE(g.pageRect().isNull());
    EXPECT_DOUBLE_EQ(g.intrinsicSize().width, 256);
    EXPECT_DOUBLE_EQ(g.intrinsicSize().height, 256);
    EXPECT_DOUBLE_EQ(g.convertPointToPage({12, 34}).x, 12);
    EXPECT_DOUBLE_EQ(g.convertPointFromPage({12, 34}).y, 34);
    EXPECT_DOUBLE_EQ(g.fitZoomFactor({1064, 1064}), 1);
}

TEST(CanvasGeometry, PagePointsRunDownwardsFromTheTopLeftCorner) {
    // 100 × 50 page at zoom 2, 1×, in 400 × 300 bounds: the page covers x 100…300, y 100…200 (y up).
    const CanvasGeometry g{cg::Size{100, 50}, 2, 1, {400, 300}};
    const auto topLeft = g.convertPointToPage({100, 200});
    EXPECT_DOUBLE_EQ(topLeft.x, 0);
    EXPECT_DOUBLE_EQ(topLeft.y, 0);
    // The y axis flips about the page's top edge: (300 − 100) / 2 = 100 across, (200 − 100) / 2 =
    // 50 down.
    const auto bottomRight = g.convertPointToPage({300, 100});
    EXPECT_DOUBLE_EQ(bottomRight.x, 100);
    EXPECT_DOUBLE_EQ(bottomRight.y, 50);
    const cg::Point p{37.5, 12.25};
    const auto back = g.convertPointToPage(g.convertPointFromPage(p));
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    // On the page this rect spans x 5 to 20 and y 20 to 40, its lower edge in the view becoming
    // the larger page y.
    const cg::Rect r{110, 120, 30, 40};
    const cg::Rect round = g.convertRectFromPage(g.convertRectToPage(r));
    EXPECT_NEAR(round.origin.x, r.origin.x, 1e-9);
    EXPECT_NEAR(round.origin.y, r.origin.y, 1e-9);
    EXPECT_NEAR(round.size.width, r.size.width, 1e-9);
    EXPECT_NEAR(round.size.height, r.size.height, 1e-9);
}

// The inset takes 64 points off each visible dimension, leaving 1000. A side of 2000 pixels then
// fits at 1000 × scale / 2000, so 0.5 at 1× and 1 at 2×. A page of zero width gives 1 instead of a
// division by zero.
TEST(CanvasGeometry, FitTakesTheSmallerRatioInsideTheInset) {
    const struct {
        cg::Size page;
        double scale;
        cg::Size visible;
        double fit;
    } cases[] = {
        {{2000, 1000}, 1, {1064, 1064}, 0.5},
        {{1000, 2000}, 1, {1064, 1064}, 0.5},
        {{2000, 1000}, 2, {1064, 1064}, 1.0},
        {{0, 1000}, 1, {1064, 1064}, 1.0},
    };
    for (const auto& c : cases) {
        const CanvasGeometry g{c.page, 1, c.scale, {}};
        EXPECT_DOUBLE_EQ(g.fitZoomFactor(c.visible), c.fit) << c.page.width << " " << c.scale;
    }
}

// Points per page pixel are zoom / scale, so going from 2× to 1× halves the zoom: 1 / 2 = 0.5 / 1.
// An old scale of 0 must leave the zoom finite.
TEST(CanvasGeometry, BackingChangeKeepsThePageSizeInPoints) {
    EXPECT_DOUBLE_EQ(zoomFactorAfterBackingChange(1, 2, 1), 0.5);
    EXPECT_DOUBLE_EQ(zoomFactorAfterBackingChange(1, 0, 1), 1);
}

TEST(CanvasGeometry, DrawingConstantsFollowTheZoom) {
    EXPECT_TRUE(samplesNearest(2));
    EXPECT_FALSE(samplesNearest(1.99));
    // These values agree with 8 × scale × zoom, where a zoom below 1 counts as 1, so squares do
    // not shrink when zoomed out.
    EXPECT_DOUBLE_EQ(checkerSquareSide(1, 1), 8);
    EXPECT_DOUBLE_EQ(checkerSquareSide(1, 2), 16);
    EXPECT_DOUBLE_EQ(checkerSquareSide(1.5, 1), 12);
    EXPECT_DOUBLE_EQ(checkerSquareSide(0.25, 2), 16);

    // The result is an optional, so this checks that no grid is drawn at all, not that its alpha
    // is 0. The grid starts whole at zoom 3 and has thinned to 0.7 by 12, where it stays.
    EXPECT_FALSE(pixelGridAlpha(2.99, 1));
    EXPECT_DOUBLE_EQ(*pixelGridAlpha(3, 1), 1);
    EXPECT_DOUBLE_EQ(*pixelGridAlpha(12, 1), 0.7);
    EXPECT_DOUBLE_EQ(*pixelGridAlpha(64, 1), 0.7);
    EXPECT_FALSE(pixelGridAlpha(12, 0));

    const cg::Rect b{10, 10, 100, 50};
    const cg::Rect frame = frameRect(b, 2);
    // The frame reaches 4 out on each side: 10 − 4 = 6 and 100 + 2 × 4 = 108.
    EXPECT_DOUBLE_EQ(frame.origin.x, 6);
    EXPECT_DOUBLE_EQ(frame.size.width, 108);
    const cg::Rect shadow = shadowRect(b, 1);
    // Downwards in y-up coordinates: the shadow reaches further below than above.
    EXPECT_DOUBLE_EQ(b.origin.y - shadow.origin.y, 5);
    EXPECT_DOUBLE_EQ(shadow.maxY() - b.maxY(), 1);
}

TEST(DisplayColorSpace, TakesOnlyAnRGBProfile) {
    const auto adobe = cg::ColorSpace::adobeRGB1998().iccData();
    ASSERT_TRUE(adobe);
    const auto shown = displayColorSpaceFromProfile(*adobe);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, cg::ColorSpace::adobeRGB1998());
    const auto grey = cg::ColorSpace::genericGrayGamma2_2().iccData();
    ASSERT_TRUE(grey);
    // A well-formed profile is still refused when its colour model is not RGB.
    EXPECT_FALSE(displayColorSpaceFromProfile(*grey));
    // 200 bytes exceed the 128-byte ICC header, so the refusal is not merely for being too short.
    const std::vector<std::uint8_t> garbage(200, 0x5a);
    EXPECT_FALSE(displayColorSpaceFromProfile(garbage));
    EXPECT_FALSE(displayColorSpaceFromProfile({}));
    // Without an X server (the tests run offscreen) the display is sRGB.
    EXPECT_EQ(displayColorSpace(nullptr), cg::ColorSpace::sRGB());
}

} // namespace
} // namespace corvalo::test
