// Anti-aliased coverage of filled outlines over a rectangle of pixels: lines are added one
// by one (any order, any direction, anywhere: what falls outside is clipped as it is
// added), then coverage() turns the signed areas they left in each pixel into the part of
// the pixel the outlines cover, by the non-zero rule. Exact for edges that do not overlap;
// overlapping edges of the same direction saturate at full coverage.
//
// Coordinates are pixels with y growing downward; pixel (x, y) of the rectangle is the
// square [x, x + 1) x [y, y + 1) offset by the rectangle's origin. One thread at a time;
// memory is one float per pixel plus two per row, taken at construction.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qic {

class CoverageAccumulator {
public:
    // The rectangle is in whole pixels: origin (x, y), size width x height, each at least 0.
    CoverageAccumulator(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

    [[nodiscard]] std::int64_t width() const { return m_width; }
    [[nodiscard]] std::int64_t height() const { return m_height; }

    // One edge of an outline, in the coordinates of the whole grid (not the rectangle's).
    void addLine(cg::Point from, cg::Point to);
    // A cubic Bezier edge, flattened to lines within a twentieth of a pixel (at most 64 of them).
    void addCubic(cg::Point from, cg::Point control1, cg::Point control2, cg::Point to);

    // Coverage 0...1 per pixel, rows from the top, width x height values; the accumulator
    // is empty again afterwards.
    [[nodiscard]] std::vector<float> coverage();

private:
    void addClippedLine(double x0, double y0, double x1, double y1);
    void depositLine(double x0, double y0, double x1, double y1);

    std::int64_t m_x;
    std::int64_t m_y;
    std::int64_t m_width;
    std::int64_t m_height;
    std::int64_t m_stride;
    std::vector<float> m_area;
};

} // namespace qic
