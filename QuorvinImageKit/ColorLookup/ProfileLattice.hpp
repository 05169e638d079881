// The evaluation Little CMS settles on for an RGB-to-RGB transform of 8-bit pixels, run
// here over whole rows.
//
// For 8-bit RGB in and out, Little CMS reduces a chain of profiles to a curve per input
// channel (sampled at the 256 levels once) and a 3-D table of 16-bit points, or to the
// table alone where the chain's grey axis gives no usable curves; it reads the table by
// tetrahedral interpolation in 16.16 fixed point and rounds the 16-bit answer to 8 bits.
// Its transform does that a pixel at a time through three indirect calls, with a branch
// per pixel on the tetrahedron. ProfileLattice holds the same curves and points, taken from
// the stages of Little CMS's own optimised pipeline, and computes the same integers
// without a branch or a call per pixel: the step between the two corners of a tetrahedron
// weighs by the fraction of the axis it crosses, and sums are taken modulo 2^32 as Little
// CMS's own arithmetic wraps, so the tetrahedron chosen on a tie does not change the sum.
//
// Immutable once made; any number of threads may run rows through one lattice at once.
#pragma once

#include <lcms2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qik {

class ProfileLattice {
public:
    // From an optimised pipeline that is three curves followed by a 3-in, 3-out 16-bit
    // table, or that table alone (what Little CMS makes for 8-bit RGB in and out); none
    // for any other shape.
    [[nodiscard]] static std::optional<ProfileLattice> fromOptimisedPipeline(const cmsPipeline* pipeline);

    // `count` BGRA8 pixels; the alpha of `to` is left as it is. `from` and `to` may be the
    // same row.
    void transformBGRA(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const;

private:
    ProfileLattice() = default;
    // The reference, a pixel at a time, and the same integers eight pixels at a time with
    // AVX2 (a whole number of eights).
    void transformBGRAOneByOne(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const;
    void transformBGRAEight(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const;

    // Where an 8-bit level of each input channel (red, green, blue) falls on its axis of
    // the table: the offset of the point below it (in 16-bit values) and the fraction of a
    // cell past it (16 bits). The next point along is `m_stride` further, and is not read
    // where the fraction is 0, so nothing past the last point is.
    std::array<std::array<std::uint32_t, 256>, 3> m_offset{};
    std::array<std::array<std::uint32_t, 256>, 3> m_fraction{};
    std::array<std::uint32_t, 3> m_stride{};
    std::vector<std::uint16_t> m_points; // three values a point, and two of padding
};

} // namespace qik
