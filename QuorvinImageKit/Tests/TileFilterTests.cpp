// The tile kernel: an image repeated over the plane from its own origin, reading only its
// extent grown by one pixel whatever rectangle is asked for.
#include "QuorvinImageKit/ImageOperations/TileFilter.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every pixel distinct: red its column, green its row (from the bottom), in tenths.
ci::Image numberedTile(std::int64_t w, std::int64_t h) {
    std::vector<citest::Px> pixels;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            pixels.push_back({static_cast<float>(x) / 10, static_cast<float>(y) / 10, 0.5f, 1});
        }
    }
    return citest::floatImage(w, h, pixels);
}

TEST(TileFilter, RepeatsTheExtentWithItsPeriodFromItsOrigin) {
    const ci::Image tile = numberedTile(4, 3);
    const ci::Image tiled = qik::qik_tiled(tile);
    EXPECT_TRUE(tiled.extent().isInfinite());
    const struct {
        double x, y;
        float column, row;
    } cases[] = {{5, 7, 1, 1}, {-1, -1, 3, 2}, {0, 0, 0, 0},      {3, 2, 3, 2},
                 {4, 3, 0, 0}, {-4, -3, 0, 0}, {-401, 1000, 3, 1}};
    for (const auto& c : cases) {
        const auto p = citest::renderPixel(tiled, c.x, c.y);
        EXPECT_FLOAT_EQ(p[0], c.column / 10) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(p[1], c.row / 10) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(p[3], 1) << c.x << ", " << c.y;
    }
    // A row across several periods at once, so runs wrap inside one request.
    static ci::Context context;
    const auto row = citest::renderFloat(context, tiled, {-6, 1, 13, 1});
    for (std::int64_t x = -6; x < 7; ++x) {
        EXPECT_FLOAT_EQ(row.at(x, 1)[0], static_cast<float>(((x % 4) + 4) % 4) / 10) << x;
    }
}

TEST(TileFilter, AnExtentAwayFromTheOriginIsACornerOfOneCopy) {
    const ci::Image tile = numberedTile(4, 3).offset(10, 20);
    const ci::Image tiled = qik::qik_tiled(tile);
    for (const auto& [x, y] :
         {std::pair{10.0, 20.0}, std::pair{14.0, 23.0}, std::pair{2.0, 5.0}, std::pair{-2.0, -1.0}}) {
        const auto p = citest::renderPixel(tiled, x, y);
        EXPECT_FLOAT_EQ(p[0], 0) << x << ", " << y;
        EXPECT_FLOAT_EQ(p[1], 0) << x << ", " << y;
    }
}

TEST(TileFilter, AnyRequestAsksForTheExtentGrownByOnePixelOnly) {
    const cg::Rect extent{10, 20, 4, 3};
    for (const cg::Rect& destination : {cg::Rect{0, 0, 1, 1}, cg::Rect{-1e6, 5e5, 300, 2}, cg::Rect{10, 20, 4, 3}}) {
        EXPECT_EQ(qik::tileRegionOfInterest(extent, 0, destination), (cg::Rect{9, 19, 6, 5}));
        EXPECT_EQ(qik::tileRegionOfInterest(extent, 1, destination), destination);
    }
}

TEST(TileFilter, NoInputNoImageAndNothingToRepeatGivesEmpty) {
    const auto filter = qik::tileFilter();
    EXPECT_FALSE(filter->outputImage());
    EXPECT_TRUE(qik::qik_tiled(ci::Image::empty()).extent().isEmpty());
    EXPECT_TRUE(qik::qik_tiled(ci::Image::white()).extent().isEmpty()) << "an infinite image cannot be tiled";
}

} // namespace
