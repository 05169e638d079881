#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillOperation.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qic {
namespace {

constexpr auto noAA = FloodFillAntiAlias::off;
constexpr auto keep = FloodFillHoles::keep;

// An opaque image from rows given top first: each character is a grey level (c − '0') / 9.
ci::Image picture(const std::vector<std::string>& rows) {
    const auto h = static_cast<std::int64_t>(rows.size()), w = static_cast<std::int64_t>(rows[0].size());
    std::vector<float> bottomUp;
    for (std::int64_t y = h - 1; y >= 0; --y) {
        for (char c : rows[static_cast<std::size_t>(y)]) {
            const float v = float(c - '0') / 9;
            bottomUp.insert(bottomUp.end(), {v, v, v, 1});
        }
    }
    return test::floatImage(w, h, bottomUp);
}

// The mask over the creation extent grown by one, rows top first: '#' 1, '.' 0, '~' between.
std::vector<std::string> marks(FloodFillOperation& op, const cg::Rect& extent) {
    const auto mask = op.maskImage();
    EXPECT_TRUE(mask.has_value());
    const cg::Rect r = extent.insetBy(-1, -1);
    const auto p = test::render(*mask, r);
    std::vector<std::string> rows;
    for (auto y = static_cast<std::int64_t>(r.maxY()) - 1; y >= r.minY(); --y) {
        std::string s;
        for (auto x = static_cast<std::int64_t>(r.minX()); x < r.maxX(); ++x) {
            s += p.red(x, y) == 1 ? '#' : (p.red(x, y) == 0 ? '.' : '~');
        }
        rows.push_back(s);
    }
    return rows;
}

TEST(FloodFillOperation, ExtentsAndPadding) {
    EXPECT_FALSE(FloodFillOperation::make({0, 0, 0, 5}, ci::Image::white()));
    EXPECT_FALSE(FloodFillOperation::make(cg::Rect::infinite(), ci::Image::white()));
    auto op = FloodFillOperation::make({0, 0, 100, 50}, ci::Image::white());
    ASSERT_TRUE(op);
    EXPECT_EQ(op->extent(), cg::Rect(1, 1, 100, 50));
    EXPECT_EQ(op->paddedExtent(), cg::Rect(0, 0, 102, 52));
    EXPECT_EQ(op->sourceImage().extent(), cg::Rect(1, 1, 100, 50));
    const auto mask = op->maskImage();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->extent(), cg::Rect(-1, -1, 102, 52));
    // Never filled: all black.
    const auto p = test::render(*mask, {-1, -1, 102, 52});
    for (std::size_t i = 0; i < p.data.size(); i += 4) {
        ASSERT_EQ(p.data[i], 0);
    }
}

TEST(FloodFillOperation, SeedsOnTheFarEdgesAreOutside) {
    const cg::Rect extent(0, 0, 5, 3);
    for (const auto& [seed, fills] : {std::pair{IntegralPoint(0, 0), true},
                                      {IntegralPoint(4, 2), true},
                                      {IntegralPoint(5, 1), false},
                                      {IntegralPoint(1, 3), false},
                                      {IntegralPoint(-1, 0), false}}) {
        auto op = FloodFillOperation::make(extent, ci::Image::white());
        op->fill(seed, std::nullopt, 1, std::nullopt, noAA, keep);
        const auto rows = marks(*op, extent);
        EXPECT_EQ(rows[2], fills ? ".#####." : ".......") << seed.x << "," << seed.y;
        // The border ring never joins, even at tolerance 1.
        EXPECT_EQ(rows[0], ".......");
        EXPECT_EQ(rows[4], ".......");
    }
}

TEST(FloodFillOperation, HolesAreFilledOnlyWhenEnclosed) {
    const std::vector<std::string> rows{"000000", "090000", "000090", "000009"};
    const cg::Rect extent(0, 0, 6, 4);
    auto plain = FloodFillOperation::make(extent, picture(rows));
    plain->fill({0, 3}, std::nullopt, 0.05f, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*plain, extent),
              (std::vector<std::string>{"........", ".######.", ".#.####.", ".####.#.", ".#####..", "........"}));
    auto holes = FloodFillOperation::make(extent, picture(rows));
    holes->fill({0, 3}, std::nullopt, 0.05f, std::nullopt, noAA, FloodFillHoles::fill);
    // The islands inside turn white; the corner pixel touching the edge stays out.
    EXPECT_EQ(marks(*holes, extent),
              (std::vector<std::string>{"........", ".######.", ".######.", ".######.", ".#####..", "........"}));
}

TEST(FloodFillOperation, FillsMergeIntoAUnion) {
    const std::vector<std::string> rows{"0090", "0090", "0090"};
    const cg::Rect extent(0, 0, 4, 3);
    auto op = FloodFillOperation::make(extent, picture(rows));
    op->fill({0, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    op->fill({3, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    const auto both = marks(*op, extent);
    EXPECT_EQ(both[1], ".##.#.");
    op->fill({1, 1}, std::nullopt, 0, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*op, extent), both);
}

TEST(FloodFillOperation, OpaqueRadiusWidensTheToleranceNearTheSeed) {
    // Levels 0 and 2/9 (distance 57): T = 13 rejects it, T_in for 0.1 (77) takes it.
    const std::vector<std::string> rows{"0222222"};
    const cg::Rect extent(0, 0, 7, 1);
    auto op = FloodFillOperation::make(extent, picture(rows));
    op->fill({0, 0}, std::nullopt, 0.1f, 2.0f, noAA, keep);
    EXPECT_EQ(marks(*op, extent)[1], ".###....."); // within radius 2: columns 0 … 2
    auto plain = FloodFillOperation::make(extent, picture(rows));
    plain->fill({0, 0}, std::nullopt, 0.1f, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*plain, extent)[1], ".#.......");
}

TEST(FloodFillOperation, SeedColourIsConvertedAndAntiAliasingGradesEdges) {
    const std::vector<std::string> rows{"00399", "00399", "00399"};
    const cg::Rect extent(0, 0, 5, 3);
    auto op = FloodFillOperation::make(extent, picture(rows));
    // A 16-bit black is the same colour once converted to 8 bits.
    op->fill({0, 1}, AnyPixel(PixelRGBA16::blackColor()), 0.5f, std::nullopt, FloodFillAntiAlias::on, keep);
    const auto soft = marks(*op, extent)[2];
    EXPECT_EQ(soft.substr(0, 2), ".#");
    EXPECT_NE(soft.find('~'), std::string::npos) << soft;
    EXPECT_EQ(soft.substr(5), "..");
    // From the white side the same colour is too far: nothing at all.
    auto far = FloodFillOperation::make(extent, picture(rows));
    far->fill({4, 1}, AnyPixel(PixelRGBA16::blackColor()), 0.5f, std::nullopt, noAA, keep);
    EXPECT_EQ(marks(*far, extent)[2], ".......");
}

TEST(FloodFillOperation, BadTolerancesThrowAndKeepTheMask) {
    const cg::Rect extent(0, 0, 3, 2);
    auto op = FloodFillOperation::make(extent, ci::Image::white());
    op->fill({0, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    const auto before = marks(*op, extent);
    EXPECT_EQ(before[1], ".###.");
    for (const float bad : {0.0f, 1.5f}) {
        try {
            op->fill({0, 0}, std::nullopt, bad, std::nullopt, FloodFillAntiAlias::on, keep);
            ADD_FAILURE() << bad;
        } catch (const ImageCoreError& e) {
            EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
        }
    }
    EXPECT_THROW(op->fill({0, 0}, std::nullopt, std::numeric_limits<float>::quiet_NaN(), std::nullopt, noAA, keep),
                 ImageCoreError);
    EXPECT_EQ(marks(*op, extent), before);
}

// The opaque radius is compared with distances: one that is not a finite number is refused
// like a bad tolerance, before anything changes.
TEST(FloodFillOperation, OpaqueRadiiThatAreNotFiniteThrowAndKeepTheMask) {
    const cg::Rect extent(0, 0, 3, 2);
    auto op = FloodFillOperation::make(extent, ci::Image::white());
    op->fill({0, 0}, std::nullopt, 0, std::nullopt, noAA, keep);
    const auto before = marks(*op, extent);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float radius : bad) {
        SCOPED_TRACE(radius);
        try {
            op->fill({0, 0}, std::nullopt, 0.1f, radius, noAA, keep);
            ADD_FAILURE() << "no error";
        } catch (const ImageCoreError& e) {
            EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
        }
    }
    EXPECT_EQ(marks(*op, extent), before);
    op->fill({0, 0}, std::nullopt, 0.1f, 1.5f, noAA, keep);
    EXPECT_EQ(marks(*op, extent), before) << "a finite radius is taken";
}

} // namespace
} // namespace qic
