// Histograms and equalisation of pixel buffers (rows bytesPerRow apart, in memory order).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ci {

// Counts of each byte value per byte position of 8-bit four-channel pixels: for ARGB8
// memory, channel 0 is alpha, then red, green, blue. False for a bad size or row length.
using Histogram8 = std::array<std::array<std::uint64_t, 256>, 4>;
[[nodiscard]] bool histogramARGB8(const void* base, std::int64_t width, std::int64_t height, std::size_t bytesPerRow,
                                  Histogram8& result);

// Histogram equalisation of float RGBA pixels, red, green and blue each on its own, alpha
// copied unchanged. Values of 0 … 1 fall into bucketCount equal buckets; a value below 0
// (or NaN) counts in the first bucket, one above 1 in the last. Each value becomes the
// fraction of pixels in its bucket or below (the cumulative histogram over the pixel count),
// so every output lies in 0 … 1 and the highest occupied bucket maps to 1. Input and output
// may be the same buffer. False for a bad size, row length, or a bucket count outside
// 1 … 16,777,216. Bands of rows run in parallel (maximumThreads 1: on the calling thread
// alone); the result is the same bit for bit however many threads run.
[[nodiscard]] bool equalizeRGBAf(const void* input, std::size_t inputBytesPerRow, void* output,
                                 std::size_t outputBytesPerRow, std::int64_t width, std::int64_t height,
                                 std::int64_t bucketCount, int maximumThreads = 0);

} // namespace ci
