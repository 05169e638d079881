// The seed-fill mask of both rasters: the pixels 4-connected to the seed whose largest
// component difference from the seed colour, in float levels, is at most the tolerance. The
// mask is white inside and opaque black everywhere else; anti-aliasing softens its edges by
// a small blur. A seed outside the raster gives opaque black everywhere (an empty mask).
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace qic::detail {

template <Pixel Element>
[[nodiscard]] ci::Image floodFillMask(const RasterView<Element>& view, std::int64_t seedX, std::int64_t seedY,
                                      const std::optional<AnyPixel>& seedColor, float tolerance,
                                      FloodFillAntiAlias antiAlias) {
    const std::int64_t w = view.width;
    const std::int64_t h = view.height;
    if (view.base == nullptr || seedX < 0 || seedY < 0 || seedX >= w || seedY >= h) {
        return ci::Image::black();
    }
    const Element seed =
        seedColor ? std::visit([](const auto& p) { return Element(p); }, *seedColor) : *view.at(seedX, seedY);
    using C = typename Element::ComponentType;
    const auto matches = [&](const Element& p) {
        return ComponentTraits<C>::floatValue(p.distance(seed)) <= tolerance;
    };

    // Mask rows in memory order (top first), 255 inside. Spans on an explicit stack.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
    const auto inside = [&](std::int64_t x, std::int64_t row) {
        return mask[static_cast<std::size_t>(row * w + x)] == 0 && matches(view.row(row)[x]);
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> stack;
    const std::int64_t seedRow = h - 1 - seedY;
    if (inside(seedX, seedRow)) {
        stack.emplace_back(seedX, seedRow);
    }
    while (!stack.empty()) {
        auto [x, row] = stack.back();
        stack.pop_back();
        if (!inside(x, row)) {
            continue;
        }
        std::int64_t left = x;
        while (left > 0 && inside(left - 1, row)) {
            --left;
        }
        std::int64_t right = x;
        while (right + 1 < w && inside(right + 1, row)) {
            ++right;
        }
        for (std::int64_t i = left; i <= right; ++i) {
            mask[static_cast<std::size_t>(row * w + i)] = 255;
        }
        for (const std::int64_t next : {row - 1, row + 1}) {
            if (next < 0 || next >= h) {
                continue;
            }
            bool open = false;
            for (std::int64_t i = left; i <= right; ++i) {
                const bool in = inside(i, next);
                if (in && !open) {
                    stack.emplace_back(i, next);
                }
                open = in;
            }
        }
    }

    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(mask));
    ci::Image image = ci::Image::fromBitmap(bytes, static_cast<std::size_t>(w), w, h, ci::Format::L8);
    if (antiAlias == FloodFillAntiAlias::on) {
        const cg::Rect bounds(0, 0, static_cast<double>(w), static_cast<double>(h));
        image = image.clampedToExtent().applyingGaussianBlur(0.5).cropped(bounds);
    }
    return image.compositedOver(ci::Image::black());
}

} // namespace qic::detail
