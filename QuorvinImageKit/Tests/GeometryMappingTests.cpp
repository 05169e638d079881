// Carrying points, rectangles and sizes between reference rectangles, and the page-edge rules
// filters grow and crop their extents by.
#include "QuorvinImageKit/ImageOperations/GeometryMapping.hpp"

#include "QuorvinImageCore/ImageOperations/BorderAwareExtents.hpp"

#include <gtest/gtest.h>

namespace {

void expectRect(const cg::Rect& actual, const cg::Rect& expected) {
    EXPECT_DOUBLE_EQ(actual.minX(), expected.minX());
    EXPECT_DOUBLE_EQ(actual.minY(), expected.minY());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

TEST(GeometryMappingTest, PointsAndRectanglesMapBetweenReferenceRectangles) {
    const cg::Rect from{10, 20, 100, 50};
    const cg::Rect to{0, 0, 200, 200};
    const cg::Point mapped = qik::pointByMapping({60, 45}, from, to);
    EXPECT_DOUBLE_EQ(mapped.x, 100);
    EXPECT_DOUBLE_EQ(mapped.y, 100);
    expectRect(qik::rectByMapping({10, 20, 50, 25}, from, to), {0, 0, 100, 100});

    // Nothing maps out of a rectangle without area: the input comes back as it was.
    for (const cg::Rect& flat : {cg::Rect{0, 0, 0, 10}, cg::Rect{0, 0, 10, 0}}) {
        EXPECT_EQ(qik::pointByMapping({3, 4}, flat, to), (cg::Point{3, 4}));
        expectRect(qik::rectByMapping({1, 2, 3, 4}, flat, to), {1, 2, 3, 4});
    }
}

TEST(GeometryMappingTest, PointsBetweenTwoPoints) {
    EXPECT_EQ(qik::midPoint({0, 10}, {4, -2}), (cg::Point{2, 4}));
    EXPECT_EQ(qik::pointToward({1, 1}, {5, 9}, 0), (cg::Point{1, 1}));
    EXPECT_EQ(qik::pointToward({1, 1}, {5, 9}, 1), (cg::Point{5, 9}));
    EXPECT_EQ(qik::pointToward({1, 1}, {5, 9}, 0.25), (cg::Point{2, 3}));
}

TEST(GeometryMappingTest, SizesConstrainedByTheirWidthFirst) {
    struct Case {
        cg::Size size;
        cg::Size limit;
        cg::Size expected;
    };
    const Case cases[] = {
        {{200, 100}, {100, 100}, {100, 50}},
        {{100, 200}, {100, 100}, {50, 100}},
        // Only the widths are compared: a narrow, wide size grows past the limit's width.
        {{100, 10}, {200, 100}, {1000, 100}},
        {{50, 50}, {100, 100}, {100, 100}},
    };
    for (const Case& c : cases) {
        const cg::Size s = qik::sizeByConstraining(c.size, c.limit);
        EXPECT_DOUBLE_EQ(s.width, c.expected.width) << c.size.width << " x " << c.size.height;
        EXPECT_DOUBLE_EQ(s.height, c.expected.height) << c.size.width << " x " << c.size.height;
    }
}

TEST(GeometryMappingTest, EdgesOnThePageBorderStayWhenGrownAndCroppedBack) {
    const cg::Rect page{0, 0, 100, 100};
    expectRect(qic::adjustedForConditionallyClamping(page, page), page);
    expectRect(qic::adjustedForConditionallyClamping({10, 10, 20, 20}, page), {9, 9, 22, 22});
    expectRect(qic::adjustedForConditionallyClamping({0, 10, 20, 20}, page), {0, 9, 21, 22});
    expectRect(qic::adjustedForConditionallyClamping({80, 80, 20, 20}, page), {79, 79, 21, 21});
    EXPECT_TRUE(qic::adjustedForConditionallyClamping(cg::Rect::infinite(), page).isInfinite());

    expectRect(qic::conditionallyCroppedBack({-5, 5, 30, 30}, page, {0, 10, 20, 20}), {0, 5, 25, 30});
    expectRect(qic::conditionallyCroppedBack({-5, 5, 30, 30}, page, cg::Rect::infinite()), {-5, 5, 30, 30});
    // Grown and cropped back, an extent inside the page comes back where processing left it.
    const cg::Rect inner{10, 10, 20, 20};
    expectRect(qic::conditionallyCroppedBack(qic::adjustedForConditionallyClamping(inner, page), page, inner),
               {9, 9, 22, 22});
}

} // namespace
