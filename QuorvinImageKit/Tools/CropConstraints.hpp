// CropConstraint: the rule the crop tool holds its rectangle's size to (free, the page's
// proportions, six fixed ratios, a custom ratio, a fixed size), and the one sizing rule every
// size of the crop rectangle passes through. The raw values are the tags of the options
// panel's constraint items. Plain values, any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include <cstdint>
#include <optional>

namespace qik {

enum class CropConstraint : int {
    free = 0,
    pageRatio = 1,
    square = 2,
    ratio10x7 = 3,
    ratio3x2 = 4,
    ratio7x5 = 5,
    ratio4x3 = 6,
    ratio5x4 = 7,
    customRatio = 8,
    fixedSize = 9,
};

// None for an integer that names no constraint.
[[nodiscard]] std::optional<CropConstraint> cropConstraint(int rawValue);
[[nodiscard]] constexpr int rawValue(CropConstraint constraint) { return static_cast<int>(constraint); }

// How a proposal is brought to a ratio: grown until it has it, or shrunk until it fits.
enum class CropSizing : std::uint8_t { expand, fitInside };

// What the sizing rule reads besides the proposal.
struct CropSizingContext {
    CropConstraint constraint = CropConstraint::free;
    // The page's size (for pageRatio) and the largest size a page may have.
    qic::IntegralSize pageSize;
    qic::IntegralSize maxSize;
    // The custom ratio's or the fixed size's sides, each 1 or more.
    cg::Size customSize{1, 1};
};

// The proposal clamped to 1 … maxSize on each side, then brought to the constraint (one side
// recomputed and rounded, halves away from zero), then clamped again: the last clamp wins over
// the ratio.
[[nodiscard]] cg::Size constrainedSize(cg::Size proposal, CropSizing sizing, const CropSizingContext& context);

} // namespace qik
