// Exact Euclidean distance transform on the processor, in linear time (lower envelopes of
// parabolas, first down the columns, then along the rows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ci {

// For every pixel, the distance from its centre to the centre of the nearest seed, a seed
// being a pixel whose input value is not 0 (NaN counts as a seed). Seeds get 0. A pixel
// whose nearest seed lies farther than searchLimitRadius (or that has no seed at all) gets
// +infinity. Strides are in floats; input and output may be the same buffer. Returns false,
// writing nothing, when a size is below 1 or a stride below the width.
[[nodiscard]] bool euclideanDistanceTransform(const float* input, std::size_t inputStride, float* output,
                                              std::size_t outputStride, std::int64_t width, std::int64_t height,
                                              double searchLimitRadius);

} // namespace ci
