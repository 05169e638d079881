// Shared by the two distance kernels: argument reads, the preparation of the chamfer field,
// the region copy into the output and the red-to-grey step.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"

#include <optional>

namespace qic::detail {

inline constexpr std::string_view prepareDistanceTransformKernel = "prepareDT";

[[nodiscard]] bool isUsableExtent(const cg::Rect& extent);
// "searchLimitRadius" as a double, none when missing or of another type.
[[nodiscard]] std::optional<double> radiusArgument(const ci::Parameters& arguments);
// "extent"; fatal when missing or not a rectangle.
[[nodiscard]] cg::Rect extentArgument(const ci::Parameters& arguments);
// The seed field of a mask over the region: 0 where covered, +infinity elsewhere.
[[nodiscard]] ci::Image prepareDistanceField(const ci::Image& mask, const cg::Rect& region);
// One-float pixels, rows top-down, laid over `region` (bottom-up coordinates).
struct FloatField {
    const float* data;
    std::size_t stride; // floats per row
    std::int64_t width, height;
    cg::Rect region;
};
// Copies the part of the field under the output's region into the output surface (Rf),
// matching by region coordinates, so a margin added by rounding outward is cut exactly;
// output pixels the field does not cover read +infinity.
void copyFloatRegion(const FloatField& field, const ci::ProcessorOutput& output);
// Every colour component becomes the red one, alpha kept.
[[nodiscard]] ci::Image redToGrey(const ci::Image& image);

// Registers "prepareDT" in the core kernel library.
void registerDistanceKernels(ci::KernelLibrary& library);

} // namespace qic::detail
