/*
 * Checks outlinePath by drawing small shapes as text, tracing them and comparing the points of
 * each path's first subpath with expected lists. drawn builds the buffer and pixelTracedPoints
 * extracts the points, so one expected outline serves several pixel types.
 */
#include "PixelBufferTestSupport.hpp"

#include "QuorvinImageCore/ImageOperations/PixelBufferOutline.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qic;
using Points = std::vector<cg::Point>;

// The comparison is exact, so starting point, direction and path order all matter. The count check
// does not stop the function, but at(0) throws if a path has no subpaths.
std::vector<Points> pixelTracedPoints(const std::vector<Path>& paths) {
    std::vector<Points> result;
    for (const Path& path : paths) {
        EXPECT_EQ(path.subpaths.size(), 2u);
        EXPECT_TRUE(path.subpaths.at(0).isClosed);
        Points points;
        for (const Path::Point& p : path.subpaths.at(0).points) {
            points.push_back(p.position);
        }
        result.push_back(points);
    }
    return result;
}

// A 3×3 ring of visible pixels around a centre that is not, as rows drawn top first, with the
// pixel values chosen per character.
template <Pixel P>
PixelBuffer<P> drawn(const std::vector<std::string>& rows, P visible, P hidden) {
    const auto h = static_cast<std::int64_t>(rows.size());
    return test::makeBuffer<P>(static_cast<std::int64_t>(rows[0].size()), h, [&](std::int64_t x, std::int64_t y) {
        // Row 0 is the top line of the drawing while y grows upwards, hence h − 1 − y. Rows must
        // be non-empty and equally long, since the width comes from rows[0].
        return rows[static_cast<std::size_t>(h - 1 - y)][static_cast<std::size_t>(x)] == '#' ? visible : hidden;
    });
}

const std::vector<std::string> ring = {"###", "#.#", "###"};
// Points are pixel positions, so a 3-pixel side spans 0 to 2. The outer contour runs anticlockwise
// from (1, 0); the hole runs clockwise through the four visible pixels beside the centre.
const std::vector<Points> ringOutline = {{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {{1, 2}, {2, 1}, {1, 0}, {0, 1}}};

TEST(PixelBufferOutline, ColourBuffersOutlineTheirAlpha) {
    // Visibility is alpha alone, at or above one half; colour does not count.
    const auto argb =
        drawn(ring, PixelARGB8(0, 0, 0, 128.0f / 255), PixelARGB8(127.0f / 255, 127.0f / 255, 0, 127.0f / 255));
    EXPECT_EQ(pixelTracedPoints(*outlinePath(argb)), ringOutline);
    const auto half = drawn(ring, PixelRGBA32(0.5f, 0.1f, 0.5f, 0.5f), PixelRGBA32(0.49f, 0.49f, 0.49f, 0.49f));
    EXPECT_EQ(pixelTracedPoints(*outlinePath(half)), ringOutline);
    const auto deep = drawn(ring, PixelRGBA16(0, 0, 0, 1), PixelRGBA16(0, 0, 0, 0));
    EXPECT_EQ(pixelTracedPoints(*outlinePath(deep)), ringOutline);

    const auto none = drawn(ring, PixelRGBA32(1, 1, 1, 0.2f), PixelRGBA32(0, 0, 0, 0));
    // With no visible pixel the result still exists but holds no paths.
    EXPECT_TRUE(outlinePath(none)->empty());
}

TEST(PixelBufferOutline, GreyBuffersOutlineTheirLevel) {
    const auto row = drawn(std::vector<std::string>{".....", "#####"}, PixelGray8(1.0f), PixelGray8(0.0f));
    // A shape one pixel high gives a flat contour that runs to the right end and back to the left.
    EXPECT_EQ(pixelTracedPoints(*outlinePath(row)), (std::vector<Points>{{{1, 0}, {4, 0}, {0, 0}}}));
    const auto grey = drawn(ring, PixelGray32(0.5f), PixelGray32(0.49f));
    EXPECT_EQ(pixelTracedPoints(*outlinePath(grey)), ringOutline);
    const auto single = drawn(std::vector<std::string>{"...", ".#.", "..."}, PixelGray16(0.7f), PixelGray16(0.3f));
    EXPECT_EQ(pixelTracedPoints(*outlinePath(single)), (std::vector<Points>{{{1, 1}}}));

    // A copy answers from the cache the original filled.
    const auto copy = row;
    EXPECT_EQ(pixelTracedPoints(*outlinePath(copy)), pixelTracedPoints(*outlinePath(row)));
}

} // namespace
