// The sampling of an affine transform: every output pixel reads its input at the inverse
// image of its centre (or, supersampled, of an n × m grid of points inside it, averaged).
// Linear sampling weighs the four pixels around the point, nearest takes the one under it;
// pixels outside the source are transparent.
//
// The plain one-pixel loop is the reference. The row kernels do per pixel what it does, in
// its order and with its operations: the source position in double precision from the same
// products and sums, the weights in float, the taps added one after the other with a tap of
// weight zero left out, so every width gives the reference's bits, NaN and infinities
// included. Pixels whose taps straddle the source's edge, and supersampled pixels, go
// through the reference.
#pragma once

#include "Platform/ci/Lanes.hpp"
#include "Platform/ci/Node_p.hpp"

namespace ci::detail {

struct AffineSampling {
    cg::AffineTransform inverse; // output position → input position
    Sampling sampling = Sampling::linear;
    int samplesX = 1, samplesY = 1; // points a pixel along each axis
    // Every source pixel has red = green = blue and alpha 1 (a mask kept as opaque grey): the
    // linear kernel then sums one channel, and alpha as the sum of the taps' weights, which is
    // what the four-channel sums give such pixels, bit for bit.
    bool opaqueGrey = false;
};

// Fills every pixel of out from src, which holds every source pixel out's samples can read.
void affineSampleRows(const AffineSampling& sampling, const Buffer& src, const Buffer& out,
                      lanes::Width width = lanes::widest());

// Whether affineSampleGrey takes the sampling: linear, one point a pixel, of opaque grey.
[[nodiscard]] bool affineSamplesGrey(const AffineSampling& sampling);
// affineSampleRows of the opaque grey pixels (g, g, g, 1) whose grey src holds, with its bits.
// Its own plain loop is the reference; the eight-lane kernel gives its bits, and other widths
// run it.
void affineSampleGrey(const AffineSampling& sampling, const GreyRows& src, const Buffer& out,
                      lanes::Width width = lanes::widest());

// Whether affineSampleBytes takes the sampling: linear, one point a pixel.
[[nodiscard]] bool affineSamplesBytes(const AffineSampling& sampling);
// affineSampleRows of the floats level / 255 read from 8-bit levels, within 2⁻²¹ of it in each
// component (each tap's weight carries the 1/255). Its own plain loop is the reference; the
// eight-lane kernel gives its bits, and other widths run it.
void affineSampleBytes(const AffineSampling& sampling, const ByteRows& src, const Buffer& out,
                       lanes::Width width = lanes::widest());
// The same of the floats level / 65535 read from 16-bit levels (each tap's weight carries the
// 1/65535), for the samplings affineSamplesBytes takes: within 2⁻²¹ of affineSampleRows of
// those floats in each component, so within half a level (2⁻¹⁷) and that of the floats the
// levels were rounded from, where those lie in [0, 1].
void affineSampleUnorm(const AffineSampling& sampling, const UnormRows& src, const Buffer& out,
                       lanes::Width width = lanes::widest());

} // namespace ci::detail
