// The prediction filters of stored channels, on one plane of host-order integer samples
// (8-bit or 16-bit), with arithmetic modulo 2^bits. s(x, y) is the sample, d(x, y) the
// stored value:
//   Sub      d = s(x, y) − s(x − 1, y)                       for x ≥ 1; column 0 unchanged
//   Up       d = s(x, y) − s(x, y − 1)                       for y ≥ 1; row 0 unchanged
//   Average  d = s(x, y) − ⌊(s(x − 1, y) + s(x, y − 1)) / 2⌋  everywhere; missing neighbours 0
//   Paeth    d = s(x, y) − paeth(left, above, upper left)   for x ≥ 1 and y ≥ 1
// Every neighbour is taken unfiltered. All filters run in place without allocation: the
// forward filters walk the plane from the last sample back, so the neighbours they read
// are still unfiltered; the inverse filters walk forward, so theirs are already restored.
#pragma once

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qic {

// p = a + b − c; the one of a (left), b (above), c (upper left) nearest to p, ties
// preferring a, then b.
[[nodiscard]] constexpr std::int64_t paethPredictor(std::int64_t a, std::int64_t b, std::int64_t c) {
    const std::int64_t p = a + b - c;
    const std::int64_t pa = p > a ? p - a : a - p;
    const std::int64_t pb = p > b ? p - b : b - p;
    const std::int64_t pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

template <typename T>
concept PredictionSampleType = std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t>;

// `plane` holds width × height samples, rows top first.
template <PredictionSampleType T>
void applyFilter(PredictionType prediction, std::span<T> plane, std::size_t width, std::size_t height);
template <PredictionSampleType T>
void removeFilter(PredictionType prediction, std::span<T> plane, std::size_t width, std::size_t height);

// One row of `width` interleaved pixels of four 16-bit host-order components split into four
// planes, Sub-filtered and big-endian, as channels are stored: out[c][x] holds
// s(x) − s(x − 1) of component `components[c]` (0 for s(−1)). The planes' rows may not overlap
// the pixels.
void splitSubFilteredBigEndian(const std::uint16_t* pixels, std::size_t width, const std::array<int, 4>& components,
                               const std::array<std::uint16_t*, 4>& out);

// The inverse for two channels at once: a row of each of two planes as stored (Sub-filtered,
// big-endian) restored into components `first` and `first + 1` (first 0 or 2) of a row of
// `width` pixels of four 16-bit host-order components, the other two components kept. With
// `expand`, each sample s then becomes s = 0 ? 0 : 2s − 1, the 16-bit range expansion, and
// the result tells whether every s was at most 32768 (true without `expand`). The rows may
// not overlap the pixels.
[[nodiscard]] bool laySubFilteredPairBigEndian(const std::uint16_t* a, const std::uint16_t* b, std::size_t width,
                                               int first, bool expand, std::uint16_t* pixels);

extern template void applyFilter(PredictionType, std::span<std::uint8_t>, std::size_t, std::size_t);
extern template void applyFilter(PredictionType, std::span<std::uint16_t>, std::size_t, std::size_t);
extern template void removeFilter(PredictionType, std::span<std::uint8_t>, std::size_t, std::size_t);
extern template void removeFilter(PredictionType, std::span<std::uint16_t>, std::size_t, std::size_t);

} // namespace qic
