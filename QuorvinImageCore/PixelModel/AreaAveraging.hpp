// Area averaging of raw rows: the reduction behind thumbnails of large pictures, which reads
// every pixel once instead of rendering the picture at full size.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstdint>

namespace qic {

// The rows of `view` reduced to `size` (each side 1 ... the view's, the caller checks): each
// output pixel the mean of the whole pixels it covers, in float, alpha last. Rows in the
// view's memory order, values as stored (premultiplied, the pixel type's device space), as one
// bitmap image of extent (0, 0, size). The caller keeps the rows from changing meanwhile.
// `inParallel` reads bands of rows on the shared workers; otherwise all on the calling thread,
// out of the way of renders that need those workers. A `maximumSpan` above 0 averages an even
// grid of at most that many pixels across and down of each covered block instead of all of
// them: a picture for a small display reads a fraction of a large raster's memory.
template <Pixel Element>
[[nodiscard]] ci::Image areaAveragedRows(const detail::RasterView<Element>& view, const IntegralSize& size,
                                         bool inParallel, std::int64_t maximumSpan);

} // namespace qic
