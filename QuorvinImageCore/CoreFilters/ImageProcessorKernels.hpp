// Measurements and transforms that need a region's pixels at once, as processor kernels
// (whole-region CPU code on surfaces, run by the render that pulls their output):
//
// - averageColor: the mean unpremultiplied colour of the pixels of a rectangle whose alpha
//   is above 0, each counted alike whatever its alpha, with alpha 1; (0, 0, 0, 1) when no
//   pixel counts or the result cannot be read back.
// - equalized: histogram equalisation of red, green and blue over the integral extent, in
//   `bucketCount` buckets of 0 … 1, alpha unchanged (callers hand in unpremultiplied images).
// - equalizedByLuminosity: of premultiplied pixels, what compositing the luminosity blend of
//   equalized(image.unpremultiplied(), bucketCount).premultiplied() over the image atop the
//   image gives, to the bit, in one step a row at a time.
// - equalizedByLuminosityNow: the same, its counts taken when called where the image's 8-bit
//   levels can be read where they lie (then the image must not change before it is rendered):
//   the levels are counted as they lie and an opaque row's picks its maps by level, rather than
//   the page widened to floats twice. Otherwise equalizedByLuminosity.
// - dithered: the red channel reduced to 0 and 1 by error diffusion, as an opaque grey
//   image. The region is processed whole in one call (the result does not depend on tiles
//   or threads); the error never crosses its border. Rows are scanned from the top of the
//   region down, each from left to right.
//
// Errors are ImageCoreError: parameterError for an empty or infinite rectangle or extent;
// failures inside a kernel reach the caller when the result is rendered. All may be called
// from any thread.
#pragma once

#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <memory>
#include <string_view>

namespace qic {

enum class DitheringMethod { floydSteinberg = 0, atkinson = 1 };

inline constexpr std::string_view extentArgument = "extent";
inline constexpr std::string_view bucketCountArgument = "bucketCount";
inline constexpr std::string_view methodArgument = "method";

[[nodiscard]] PixelRGBA32 averageColor(const ci::Image& image, const cg::Rect& rect);
[[nodiscard]] ci::Image equalized(const ci::Image& image, std::int64_t bucketCount);
[[nodiscard]] ci::Image equalizedByLuminosity(const ci::Image& image, std::int64_t bucketCount);
[[nodiscard]] ci::Image equalizedByLuminosityNow(const ci::Image& image, std::int64_t bucketCount);
[[nodiscard]] ci::Image dithered(const ci::Image& image, DitheringMethod method);

// The kernels themselves. Arguments: "extent" (cg::Rect) for the average and the
// equalisation, which read that region of their input in one call (missing: fatal);
// "bucketCount" (an integer) for the equalisation; "method" (DitheringMethod) for the dither.
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& averageColorImageProcessorKernel();
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& equalizeImageProcessorKernelF();
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& equalizeByLuminosityImageProcessorKernelF();
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& ditherImageProcesorKernel();

// The error diffusion of the dither kernel on one-channel float rows in memory order,
// `stride` values apart, in place.
void ditherInPlace(float* values, std::int64_t width, std::int64_t height, std::int64_t stride, DitheringMethod method);

} // namespace qic
