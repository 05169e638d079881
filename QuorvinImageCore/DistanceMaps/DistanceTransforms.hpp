// Distance maps of a shape, in pixels:
//
// - distanceMap: a chamfer (5 × 5) transform that runs once, in place, on the one input
//   surface that every output tile shares. Seeds are the covered pixels of the receiver
//   (red at least one half); a pixel's value is the chamfer distance to the nearest seed.
// - edtMap: the exact Euclidean transform. Seeds are the pixels whose red is not 0 (an
//   edge image); pixels farther than the search radius from every seed read +infinity.
//
// Both read the receiver over the extent grown by the search radius (made integral), so a
// seed up to that far outside the extent is seen, and both give an opaque image whose red,
// green and blue hold the distance, over exactly the extent. Both throw ImageCoreError
// parameterError for an empty or infinite extent, before any kernel runs. Lazy: nothing is
// computed until the result is rendered; any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"

#include <cstdint>
#include <memory>

namespace qic {

[[nodiscard]] ci::Image distanceMap(const ci::Image& image, const cg::Rect& extent, double searchLimitRadius);
[[nodiscard]] ci::Image edtMap(const ci::Image& image, const cg::Rect& extent, double searchLimitRadius);

// The chamfer passes over a field of floats (rows `stride` floats apart): values of 0 or less
// are seeds and stay; every positive value becomes the least of itself and of each mask
// neighbour's value plus the step weight (1, √2, √5), neighbours outside the field +infinity.
void chamferDistanceTransform(float* field, std::int64_t width, std::int64_t height, std::int64_t stride);

// The kernels, for the entry points above and for tests that drive them directly.
// Chamfer arguments: "extent" (cg::Rect), "searchLimitRadius" (double), "cache"
// (shared_ptr<ImageProcessingKernelCache<bool>>). Euclidean: "extent", "searchLimitRadius".
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& chamferDistanceImageProcessorKernel();
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& euclideanDistanceTransformImageProcessorKernel();

// The input region both kernels read: the extent grown by the radius, made integral.
[[nodiscard]] cg::Rect distanceInputRegion(const cg::Rect& extent, double searchLimitRadius);

} // namespace qic
