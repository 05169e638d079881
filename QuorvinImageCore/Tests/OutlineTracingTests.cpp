/*
 * Draws small masks as text, traces them into outline paths and compares the corner points with
 * lists worked out by hand. The tracer reads rows from the top while its points count y upwards
 * from the bottom row. Further tests cover padded rows and buffers too short for the stated size.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Paths/OutlineTracing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace qic;

// A mask drawn as text, top row first: '#' foreground, '.' background.
struct Mask {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> bytes;

    // Takes the width from the first row, so there must be at least one row and all rows must be
    // equally long.
    explicit Mask(const std::vector<std::string>& rows) : width(rows.front().size()), height(rows.size()) {
        for (const std::string& row : rows) {
            for (char c : row) {
                bytes.push_back(c == '#' ? 255 : 0);
            }
        }
    }
    // The text has no padding, so the stride equals the width.
    [[nodiscard]] std::vector<Path> trace() const { return traceOutlinePaths(bytes, width, height, width); }
};

// Reads only the first subpath, which holds the outline; at() throws if the path has none.
std::vector<cg::Point> tracedPoints(const Path& path) {
    std::vector<cg::Point> result;
    for (const Path::Point& p : path.subpaths.at(0).points) {
        EXPECT_TRUE(p.isCorner());
        result.push_back(p.position);
    }
    return result;
}

TEST(OutlineTracing, TracesOuterBoundariesAndHolesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::vector<cg::Point>> expected;
    };
    // Points are pixel positions, and pixels within a straight run are left out: the row of five
    // steps to (1, 0), jumps to (4, 0) and returns to its start at (0, 0). The ring gives an outer
    // path and a separate one for its hole, running the opposite way. Pixels touching only at a
    // corner form one region.
    const std::vector<Case> cases{
        {"nothing visible", {"...", "..."}, {}},
        {"one pixel", {"...", ".#."}, {{{1, 0}}}},
        {"row of five", {"#####"}, {{{1, 0}, {4, 0}, {0, 0}}}},
        {"ring", {"###", "#.#", "###"}, {{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {{1, 2}, {2, 1}, {1, 0}, {0, 1}}}},
        {"diagonal neighbours", {".#", "#."}, {{{1, 1}, {0, 0}}}},
        {"two regions", {"#..#", "#..#"}, {{{0, 1}, {0, 0}}, {{3, 1}, {3, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Path> paths = Mask(c.rows).trace();
        // Has to stop on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(paths.size(), c.expected.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const Path& path = paths[i];
            EXPECT_EQ(tracedPoints(path), c.expected[i]) << path.subpaths[0].debugDescription();
            // Each path holds the closed outline followed by an empty, open subpath.
            ASSERT_EQ(path.subpaths.size(), 2u);
            EXPECT_TRUE(path.subpaths[0].isClosed);
            EXPECT_TRUE(path.subpaths[1].points.empty());
            EXPECT_FALSE(path.subpaths[1].isClosed);
            EXPECT_EQ(path.lineWidth, 1);
            EXPECT_EQ(path.lineCap, cg::LineCap::round);
            EXPECT_EQ(path.lineJoin, cg::LineJoin::round);
            EXPECT_EQ(path.miterLimit, 10);
        }
    }
}

TEST(OutlineTracing, AnyNonZeroByteIsForegroundAndRowPaddingIsIgnored) {
    // Two rows of 3 pixels stored with a stride of 4; the padding bytes are set.
    const std::vector<std::uint8_t> bytes{0, 0, 0, 9, 1, 0, 0, 9};
    const std::vector<Path> paths = traceOutlinePaths(bytes, 3, 2, 4);
    ASSERT_EQ(paths.size(), 1u);
    // Only the 1 at the start of the lower row counts; a padding byte read as a pixel would add
    // points or paths.
    EXPECT_EQ(tracedPoints(paths[0]), (std::vector<cg::Point>{{0, 0}}));
}

TEST(OutlineTracing, RejectsMasksShorterThanTheirRows) {
    const std::vector<std::uint8_t> bytes(7, 1);
    struct Case {
        std::size_t width, height, bytesPerRow;
    };
    // The buffer has 7 bytes. The first case needs 9 and the third 2 * 4 + 2 = 10. The second
    // would fit with 3 + 4 = 7, but its stride is shorter than its width, so its rows would
    // overlap.
    for (const Case& c : std::vector<Case>{{3, 3, 3}, {4, 2, 3}, {2, 3, 4}}) {
        try {
            (void)traceOutlinePaths(bytes, c.width, c.height, c.bytesPerRow);
            ADD_FAILURE() << c.width << "x" << c.height << " stride " << c.bytesPerRow;
        } catch (const ImageCoreError& error) {
            EXPECT_EQ(error.code(), ImageCoreErrorCode::parameterError);
        }
    }
    // The last row needs only its width, not a whole stride.
    EXPECT_EQ(traceOutlinePaths(std::vector<std::uint8_t>(6, 1), 2, 2, 4).size(), 1u);
    // An empty mask is valid and simply yields no paths.
    EXPECT_TRUE(traceOutlinePaths({}, 0, 0, 0).empty());
}

} // namespace
