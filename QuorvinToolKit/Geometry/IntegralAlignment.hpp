// Making a rectangle integral edge by edge. For each axis the options name how two of its
// three measures are rounded (x: minimum edge, maximum edge, width; y: likewise with the
// height); the third follows from them:
// - inward: a minimum edge rounds up, a maximum edge and a size down;
// - outward: a minimum edge rounds down, a maximum edge and a size up;
// - nearest: to the nearest whole number, halves up, or on y of a flipped rectangle
//   (alignRectFlipped) halves down, so that a half looks the same in both orientations.
// A size that the two rounded edges would make negative becomes 0.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>

namespace qtk {

enum class AlignmentOptions : std::uint64_t {
    alignMinXInward = 1ull << 0,
    alignMinYInward = 1ull << 1,
    alignMaxXInward = 1ull << 2,
    alignMaxYInward = 1ull << 3,
    alignWidthInward = 1ull << 4,
    alignHeightInward = 1ull << 5,
    alignMinXOutward = 1ull << 8,
    alignMinYOutward = 1ull << 9,
    alignMaxXOutward = 1ull << 10,
    alignMaxYOutward = 1ull << 11,
    alignWidthOutward = 1ull << 12,
    alignHeightOutward = 1ull << 13,
    alignMinXNearest = 1ull << 16,
    alignMinYNearest = 1ull << 17,
    alignMaxXNearest = 1ull << 18,
    alignMaxYNearest = 1ull << 19,
    alignWidthNearest = 1ull << 20,
    alignHeightNearest = 1ull << 21,
    alignRectFlipped = 1ull << 63,
    alignAllEdgesInward = alignMinXInward | alignMaxXInward | alignMinYInward | alignMaxYInward,
    alignAllEdgesOutward = alignMinXOutward | alignMaxXOutward | alignMinYOutward | alignMaxYOutward,
    alignAllEdgesNearest = alignMinXNearest | alignMaxXNearest | alignMinYNearest | alignMaxYNearest,
};

[[nodiscard]] constexpr AlignmentOptions operator|(AlignmentOptions a, AlignmentOptions b) {
    return static_cast<AlignmentOptions>(static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b));
}
[[nodiscard]] constexpr bool contains(AlignmentOptions set, AlignmentOptions option) {
    return (static_cast<std::uint64_t>(set) & static_cast<std::uint64_t>(option)) == static_cast<std::uint64_t>(option);
}

// The standardised rectangle made integral as the options say. The null and the infinite
// rectangle are returned unchanged. Options that do not name exactly two measures of each
// axis, or name one measure twice, are a programming error and end the program.
[[nodiscard]] cg::Rect integral(const cg::Rect& rect, AlignmentOptions options);

} // namespace qtk
