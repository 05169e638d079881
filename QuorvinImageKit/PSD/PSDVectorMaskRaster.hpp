// A PSD vector mask as pixels: each path component (a subpath with its operation and the
// subpaths that continue it) is filled anti-aliased by the non-zero rule, the components
// are combined in file order by their operations starting from the initial fill (none, or
// every pixel; every pixel also when the first component subtracts or intersects), and an
// inverted mask is inverted. Density, feather and the disabled flag are
// the importer's (they belong to the layer's mask, not to the path).
//
// The pixel grid is the document's: a knot at fraction (u, v) lies at (u·width, v·height),
// y growing downward. Only pixels inside the clip rectangle are computed; the mask holds
// `outside` everywhere beyond `rect`. Runs on the caller's thread; memory is at most two
// floats per pixel of the clip rectangle.
#pragma once

#include "Platform/cg/Path.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

#include <cstdint>
#include <vector>

namespace qik {

struct PSDVectorMaskRaster {
    // Pixels of the mask that can differ from `outside`, in document pixels (y down); empty
    // when the whole mask is `outside`.
    qic::IntegralRect rect;
    // width x height values 0...1 (1 reveals), rows from the top.
    std::vector<float> coverage;
    float outside = 0;
};

// The mask as a layer drawn with aligned edges shows it. First the shape as a whole: the
// corner of its outline's bounds moves to the nearest pixel corner and their width and height
// to the nearest whole number of pixels, every point (control points too) scaled with them,
// so slanted sides and curves follow. An axis whose bounds lie beyond any grid, or are
// thinner than half a pixel, is left as it is. Then every straight horizontal or vertical
// segment lies on whole pixels, its knots (with their control points) moved to the nearest
// pixel edge across the segment; a rounded rectangle's straight sides move with the ends of
// their corners.
// The subpaths in document pixels (the mask's fractions times width and height), y down, each
// closed as the file marks it; a segment whose handles lie on its anchors is a line.
[[nodiscard]] cg::Path psdVectorMaskPath(const qio::PSDVectorMask& mask, double width, double height);
[[nodiscard]] qio::PSDVectorMask psdVectorMaskWithAlignedEdges(const qio::PSDVectorMask& mask,
                                                               const qic::IntegralSize& documentSize);

// clip: the document pixels to compute (normally the whole document; y down).
[[nodiscard]] PSDVectorMaskRaster rasterizePSDVectorMask(const qio::PSDVectorMask& mask,
                                                         const qic::IntegralSize& documentSize,
                                                         const qic::IntegralRect& clip);

} // namespace qik
