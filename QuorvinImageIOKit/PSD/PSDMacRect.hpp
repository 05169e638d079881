// A rectangle of a PSD structure: top, left, bottom, right, stored in files as four
// big-endian signed 32-bit integers. Coordinates grow downward (top is the smaller y);
// the conversions to and from platform rectangles do not flip.
#pragma once

#include <cstdint>

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

namespace qio {

struct PSDMacRect {
    std::int64_t top = 0;
    std::int64_t left = 0;
    std::int64_t bottom = 0;
    std::int64_t right = 0;

    constexpr PSDMacRect() = default;
    constexpr PSDMacRect(std::int64_t top_, std::int64_t left_, std::int64_t bottom_, std::int64_t right_)
        : top(top_), left(left_), bottom(bottom_), right(right_) {}
    // From an origin and a size that may be negative; the result is normalised.
    [[nodiscard]] static constexpr PSDMacRect fromOriginAndSize(std::int64_t x, std::int64_t y, std::int64_t w,
                                                                std::int64_t h) {
        return {y < y + h ? y : y + h, x < x + w ? x : x + w, y < y + h ? y + h : y, x < x + w ? x + w : x};
    }
    // Negative sizes are normalised.
    explicit constexpr PSDMacRect(const qic::IntegralRect& rect)
        : PSDMacRect(fromOriginAndSize(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height)) {}
    // Made integral first (the smallest integral rectangle that holds it).
    explicit PSDMacRect(const cg::Rect& rect);

    [[nodiscard]] constexpr std::int64_t width() const { return right - left; }
    [[nodiscard]] constexpr std::int64_t height() const { return bottom - top; }
    [[nodiscard]] constexpr qic::IntegralSize size() const { return {width(), height()}; }
    // Only a zero width or height is empty; a negative size is not.
    [[nodiscard]] constexpr bool isEmpty() const { return width() == 0 || height() == 0; }
    [[nodiscard]] cg::Rect cgRect() const { return {double(left), double(top), double(width()), double(height())}; }

    friend bool operator==(const PSDMacRect&, const PSDMacRect&) = default;
};

} // namespace qio
