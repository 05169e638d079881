// The square and disc dilation filter and the outline drawn around a layer's opaque area.
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/LayerHighlight.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qiktest {
namespace {

// One white pixel at (10, 10) on transparent.
ci::Image dot() { return solid({1, 1, 1, 1}, {10, 10, 1, 1}); }

TEST(MaximumFilterTest, DilatesASquareOrADiscOfTheRadius) {
    struct Case {
        bool circular;
        cg::Point at;
        float expected;
    };
    for (const Case& c : {Case{false, {12, 12}, 1}, Case{false, {13, 10}, 0}, Case{false, {8, 12}, 1},
                          Case{true, {12, 10}, 1}, Case{true, {12, 12}, 0}, Case{true, {11, 11}, 1}}) {
        const auto out = qik::dilated(dot(), 2, c.circular);
        ASSERT_TRUE(out);
        EXPECT_FLOAT_EQ(pixel(*out, c.at.x, c.at.y)[3], c.expected) << c.circular << " " << c.at.x << "," << c.at.y;
    }
    // The rim is kept: the extent grows by the radius.
    EXPECT_EQ(qik::dilated(dot(), 2)->extent(), (cg::Rect{8, 8, 5, 5}));
}

TEST(MaximumFilterTest, GivesNothingWithoutAnInputOrWithABadRadius) {
    for (const double radius :
         {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(qik::dilated(dot(), radius)) << radius;
    }
    auto filter = qik::maximumFilter();
    EXPECT_FALSE(filter->outputImage());
}

TEST(LayerHighlightTest, AYellowBandOutsideEdgedInBlackAndNothingOver) {
    const auto outline = qik::layerHighlightImage(qic::Image::image(solid({0, 0, 1, 1}, {20, 20, 10, 10})), 2);
    struct Case {
        cg::Point at;
        Px expected;
    };
    for (const Case& c : {Case{{25, 25}, {0, 0, 0, 0}}, Case{{31, 25}, {1, 1, 0, 1}}, Case{{18, 25}, {1, 1, 0, 1}},
                          Case{{33, 25}, {0, 0, 0, 1}}, Case{{25, 16}, {0, 0, 0, 1}}, Case{{36, 25}, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        expectPixelNear(pixel(outline, c.at.x, c.at.y), c.expected);
    }
    // A mask is outlined as it is; data has no outline.
    const auto ofMask = qik::layerHighlightImage(qic::Image::mask(solid({1, 1, 1, 1}, {20, 20, 10, 10})), 2);
    expectPixelNear(pixel(ofMask, 31, 25), {1, 1, 0, 1});
    EXPECT_TRUE(qik::layerHighlightImage(qic::Image::data(dot()), 2).extent().isEmpty());
}

} // namespace
} // namespace qiktest
