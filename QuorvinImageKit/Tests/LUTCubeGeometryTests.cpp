// The cube preview's vertices and matrices.
#include "QuorvinImageKit/ColorLookup/LUTCubeGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using qik::ColorLookupTable;
using qik::CubeVertex;

ColorLookupTable table(std::string text) {
    return ColorLookupTable(fnd::plist::Data(std::vector<std::uint8_t>(text.begin(), text.end())), "t.cube");
}

// n points per axis, each point (r, g, b) mapped to (1 − r, g, b) (red inverted).
ColorLookupTable redInverted(int n) {
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const double d = n - 1;
                text += std::to_string(1 - r / d) + " " + std::to_string(g / d) + " " + std::to_string(b / d) + "\n";
            }
        }
    }
    return table(text);
}

void expectNear(std::array<float, 4> actual, std::array<float, 4> expected) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << i;
    }
}

TEST(LUTCubeGeometry, VertexCountsFollowTheTableUpToEightCells) {
    const auto two = qik::lutCubeVertices(redInverted(2));
    EXPECT_EQ(two.surface.size(), 144u);
    EXPECT_EQ(two.wireframe.size(), 144u);
    const auto big = qik::lutCubeVertices(redInverted(33));
    EXPECT_EQ(big.surface.size(), 2304u);
    EXPECT_EQ(big.wireframe.size(), 1728u);
    // No table, or a table of one point: only the outline is left to draw.
    EXPECT_TRUE(qik::lutCubeVertices(std::nullopt).surface.empty());
    EXPECT_EQ(qik::cubeEdgeVertices().size(), 24u);
    const auto one = table("LUT_3D_SIZE 1\n0.5 0.5 0.5\n");
    ASSERT_TRUE(one.data());
    EXPECT_TRUE(qik::lutCubeVertices(one).surface.empty());
    EXPECT_TRUE(qik::lutCubeVertices(one).wireframe.empty());
    EXPECT_TRUE(qik::lutCubeVertices(table("nothing")).surface.empty());
}

TEST(LUTCubeGeometry, VerticesGoThroughTheAdjustment) {
    const auto plain = qik::cubeSurfaceVertices(2);
    const auto mapped = qik::mappedThroughLookupTable(plain, redInverted(2));
    ASSERT_EQ(mapped.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(mapped[i].x, 1 - plain[i].x, 1e-5f);
        EXPECT_NEAR(mapped[i].y, plain[i].y, 1e-5f);
        EXPECT_NEAR(mapped[i].z, plain[i].z, 1e-5f);
    }
    // Every surface vertex lies on the cube's surface; the first face is z = 0.
    for (const auto& v : plain) {
        EXPECT_TRUE(v.x == 0 || v.x == 1 || v.y == 0 || v.y == 1 || v.z == 0 || v.z == 1);
    }
    EXPECT_EQ(plain[1], (CubeVertex{0.5f, 0.5f, 0}));
    // A table without points leaves them.
    EXPECT_EQ(qik::mappedThroughLookupTable(plain, table("nothing")), plain);
}

TEST(LUTCubeGeometry, HomeTurnsAndProjection) {
    const auto home = qik::cubeHomeRotation();
    // White towards the viewer... black away: the grey axis is the view axis.
    expectNear(home.apply({1, 0, 0}), {0, 0.8165f, -0.5774f, 1});
    expectNear(home.apply({0, 1, 0}), {0.7071f, -0.4082f, -0.5774f, 1});
    expectNear(home.apply({1, 1, 1}), {0, 0, -1.7321f, 1});

    // 50 points of drag are one radian: a point on the view's x axis turns about y.
    qik::CubeMatrix identity;
    const auto turned = qik::cubeRotated(identity, 50, 0);
    expectNear(turned.apply({1, 0, 0}), {std::cos(1.0f), 0, -std::sin(1.0f), 1});
    const auto tilted = qik::cubeRotated(identity, 0, 50);
    expectNear(tilted.apply({0, 1, 0}), {0, std::cos(1.0f), std::sin(1.0f), 1});
    // The new turn comes after the current orientation.
    expectNear(qik::cubeRotated(home, 50, 0).apply({1, 0, 0}), turned.apply({0, 0.8165f, -0.5774f}));

    // Twice the width keeps the height: y is unchanged, x halves.
    const auto square = qik::cubeModelViewProjection(qik::cubeProjection(100, 100), identity, 1);
    const auto wide = qik::cubeModelViewProjection(qik::cubeProjection(200, 100), identity, 1);
    const auto a = square.apply({1, 1, 0.5f});
    const auto b = wide.apply({1, 1, 0.5f});
    EXPECT_NEAR(b[1], a[1], 1e-6f);
    EXPECT_NEAR(b[0], a[0] / 2, 1e-6f);
    // Centred, pushed 3 into the scene, depth 0.001 … 100 onto 0 … 1.
    expectNear(square.apply({0.5f, 0.5f, 0.5f}), {0, 0, 0.0100001f * 3 - 0.0000100001f, 1});
    expectNear(qik::cubeModelViewProjection(qik::cubeProjection(1, 1), identity, 2).apply({1, 0.5f, 0.5f}),
               {1, 0, 0.0100001f * 3 - 0.0000100001f, 1});
}

} // namespace
