// Histograms and equalisation of pixel buffers (rows bytesPerRow apart, in memory order).
#pragma once

#include "Platform/ci/Lanes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// The same equalisation in its two steps, for pixels read in parts by the caller: each part
// counts its pixels into counts of its own, and the counts of all the parts make the maps.
// Counts are integers, so the maps do not depend on how the pixels were split.
constexpr std::int64_t kMaximumEqualizationBuckets = std::int64_t(1) << 24;
[[nodiscard]] constexpr bool isEqualizationBucketCount(std::int64_t n) {
    return n >= 1 && n <= kMaximumEqualizationBuckets;
}

// How many parts with counts of their own to split `units` (bands or tiles) into: one per
// unit, at most 256, and few enough that their counts stay within tens of megabytes.
[[nodiscard]] std::int64_t equalizationParts(std::int64_t units, std::int64_t bucketCount);

class EqualizationCounts {
public:
    // bucketCount as for equalizeRGBAf (checked by the caller).
    explicit EqualizationCounts(std::int64_t bucketCount);
    // Counts the red, green and blue of float RGBA pixels. Every width gives the same counts.
    void add(std::span<const float> rgba, lanes::Width width = lanes::widest());
    // Counts levels[c][l] values l / 255.0f (an 8-bit level as a load gives it) of red (c 0),
    // green and blue: what add() counts for pixels of those levels.
    void addLevels(const std::array<std::array<std::uint64_t, 256>, 3>& levels);

private:
    friend class EqualizationMaps;
    std::size_t m_buckets;
    std::vector<std::uint64_t> m_counts; // red, then green, then blue
};

class EqualizationMaps {
public:
    // The parts all have one bucket count and together hold every pixel once.
    explicit EqualizationMaps(std::span<const EqualizationCounts> parts);
    // Maps float RGBA pixels; alpha is copied. `in` and `out` may be the same pixels. Every
    // width gives the same bits (four lanes run the plain loop).
    void map(std::span<const float> in, std::span<float> out, lanes::Width width = lanes::widest()) const;

private:
    std::size_t m_buckets;
    std::vector<float> m_maps; // red, then green, then blue
};

} // namespace ci
