// The stroke of a PSD shape layer as its "vstk" block gives it, and the band of pixels it
// paints. A shape whose record holds no pixels for it (a fill layer outlined by a vector
// mask) is drawn by the import from its path: its fill inside the path, the stroke band over
// it, as the authoring editor draws it.
//
// The band follows the path's subpaths, whatever their operations: centred strokes lie half
// inside and half outside, inside strokes within the shape and outside strokes beyond it.
// Pure functions, any thread.
#pragma once

#include "Platform/cg/Path.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qik {

struct PSDShapeStroke {
    enum class Alignment { inside, center, outside };
    bool fillEnabled = true;
    // Pixels.
    double width = 1;
    Alignment alignment = Alignment::center;
    // Levels 0...1 in the document's colour space.
    std::array<float, 3> color{0, 0, 0};
    double opacity = 1;
    cg::LineCap cap = cg::LineCap::butt;
    cg::LineJoin join = cg::LineJoin::miter;
    double miterLimit = 100;
    // Painted and unpainted lengths in multiples of the width; none for a solid line.
    std::vector<double> dashes;
    double dashOffset = 0;
};

// The stroke of an enabled "vstk" block painted with a solid colour; nothing when the stroke
// is off, the block cannot be read, or its paint is a gradient or pattern (which this version
// does not draw).
[[nodiscard]] std::optional<PSDShapeStroke> readPSDShapeStroke(std::span<const std::uint8_t> block);

// The document pixels (y down) the stroke of the path can reach.
[[nodiscard]] cg::Rect psdShapeStrokeReach(const qio::PSDVectorMask& mask, const PSDShapeStroke& stroke,
                                           const qic::IntegralSize& documentSize);

// The coverage of the stroked path over `rect` (document pixels, y down; rows from the top,
// values 0...1, the opacity not applied): the centred band of the stroke's width, or of twice
// it for a stroke inside or outside the shape, which the caller cuts by the shape's coverage.
[[nodiscard]] std::vector<float> psdShapeStrokeCoverage(const qio::PSDVectorMask& mask, const PSDShapeStroke& stroke,
                                                        const qic::IntegralSize& documentSize,
                                                        const qic::IntegralRect& rect);

} // namespace qik
