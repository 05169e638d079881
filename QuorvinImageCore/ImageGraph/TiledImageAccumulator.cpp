/*
 * Joins square images by recursive halving, and picks an accumulator by testing the extent's
 * rounded-up sides against the surface maximum.
 */
#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"

#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"

#include <algorithm>
#include <cmath>

namespace qic {

namespace detail {

ci::Image joinedSquares(std::span<const ci::Image> squares) {
    if (squares.empty()) {
        return ci::Image::empty();
    }
    if (squares.size() == 1) {
        // As the chain made it: the square over nothing.
        return squares.front().compositedOver(ci::Image::empty());
    }
    // From two squares on, both halves hold at least one, so the recursion ends: 5 splits into 2
    // and 3, and 3 into 1 and 2.
    const std::size_t half = squares.size() / 2;
    return joinedSquares(squares.first(half)).compositedOver(joinedSquares(squares.subspan(half)));
}

} // namespace detail

std::shared_ptr<ImageAccumulator> makeImageAccumulator(const cg::Rect& extent, int bitDepth, bool isMask) {
    if (extent.isEmpty() || extent.isInfinite()) {
        return nullptr;
    }
    const std::int64_t maximum = ci::Surface::propertyMaximum();
    // Rounded up before the test: with a maximum of 1000, a width of 1000.2 counts as 1001 and
    // goes to tiles.
    const double w = std::ceil(extent.width()), h = std::ceil(extent.height());
    if (w <= double(maximum) && h <= double(maximum)) {
        if (auto surface = makeSurfaceImageAccumulator(extent, bitDepth, isMask, std::nullopt)) {
            return surface;
        }
        if (auto memory = makeMemoryImageAccumulator(bitDepth, extent, isMask, std::nullopt)) {
            return memory;
        }
        return SystemImageAccumulator::make(extent, bitDepth, cg::ColorSpace::deviceGray());
    }
    // A square larger than a surface could never be made, so the side stops at the maximum.
    const auto side =
        static_cast<std::int64_t>(std::min(std::ceil(std::min(extent.width(), extent.height())), double(maximum)));
    // Only the side is passed on, not the extent: 50000 by 300, with a maximum between the two,
    // gives squares of 300.
    return detail::withAccumulatorPixelType(isMask, bitDepth, [&]<Pixel P>() -> std::shared_ptr<ImageAccumulator> {
        return std::make_shared<TiledImageAccumulator<P>>(side);
    });
}

} // namespace qic
