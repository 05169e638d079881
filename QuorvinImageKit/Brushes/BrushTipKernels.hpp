// The shape kernels of the computed brush tips: colour kernels without input image that
// give, at each pixel, the colour with the shape's coverage as alpha, the tip's centre on
// the origin. They are registered once, on first use, in the image framework's kernel
// library ("roundBrush", "triangleBrush", "roundedRectBrush"; the square tip is the image
// framework's `qik_squareBrushTip`).
//
// Anti-aliasing: a smooth edge is what rendering the shape at 8 times the size and
// shrinking it by 8 gives, the mean of an 8 × 8 grid of samples in each pixel. The kernels
// take those means at the final size directly (a pixel wholly inside or outside the shape's
// edge, or wholly within a soft rim, is its centre's value), so a dab costs its own pixels,
// never 64 times them. The extents are the supersampled ones shrunk by 8.
//
// Pure recipes; any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace ci::lanes {
enum class Width;
} // namespace ci::lanes

namespace qik {

namespace detail {
struct PlacedRoundTip;
} // namespace detail

// Coverage 1 within radius0 of the centre, falling linearly to 0 at radius1. Extent: the
// square of half side ceil(k·radius1) / k, k = 8 when anti-aliased, else 1.
[[nodiscard]] ci::Image qik_roundBrushTip(const ci::Color& color, double radius0, double radius1, bool antiAliased);
// The anti-aliased round tip already placed by `placement` (squeezed, turned, moved), its
// coverage taken in each destination pixel directly: what qik_roundBrushTip(…, true)
// transformed by `placement` shows, without rendering the tip and resampling it. The extent
// is that transformed image's. `placement` must be invertible.
[[nodiscard]] ci::Image qik_placedRoundBrushTip(const ci::Color& color, double radius0, double radius1,
                                                const cg::AffineTransform& placement);
// The same from the tip and extent computed beforehand.
[[nodiscard]] ci::Image qik_placedRoundBrushTip(const ci::Color& color, const detail::PlacedRoundTip& tip,
                                                const cg::Rect& extent);
// The equilateral triangle whose corners lie `radius` from the origin, apex down.
[[nodiscard]] ci::Image qik_triangleBrushTip(const ci::Color& color, double radius, bool antiAliased);
// A square of half side `radius` with corners of radius radius / 2, its edge softened over
// ±blurRadius.
[[nodiscard]] ci::Image qik_roundedRectBrushTip(const ci::Color& color, double radius, double blurRadius,
                                                bool antiAliased);

// The "roundBrush" kernel applied as qik_roundBrushTip does, for tips that place several
// discs: arguments (colour, radius0, radius1, samples a side: 8 or 1).
[[nodiscard]] const ci::ColorKernel& roundBrushKernel();

namespace detail {
// The numbers of a placed anti-aliased round tip: the rim from inner to outer, sub-samples a
// side, the inverse placement (destination to tip) and how far a pixel reaches in the tip.
struct PlacedRoundTip {
    double inner;
    double outer;
    double samples;
    double a, b, c, d, tx, ty;
    double reach;
};
// The tip of qik_placedRoundBrushTip(…, radius0, radius1, placement), and its extent.
[[nodiscard]] PlacedRoundTip placedRoundTip(double radius0, double radius1, const cg::AffineTransform& placement);
[[nodiscard]] cg::Rect placedRoundTipExtent(double radius1, const cg::AffineTransform& placement);
// The tip's coverage of pixels (x, y) … (x + count − 1, y), each a function of its own pixel
// alone (however a render cuts the rows), into cover: what the placed tip's kernel shows,
// divided by the colour.
void placedRoundCoverage(const PlacedRoundTip& tip, std::int64_t x, std::int64_t y, std::int64_t count, float* cover);
// Pixels (x, y) … (x + count − 1, y) of a row, their coverage into cover.
struct PlacedRoundRow {
    std::int64_t x, y, count;
    float* cover;
};
// placedRoundCoverage for each of the rows, to the bit; quicker than one row at a time where
// few pixels of each row need sub-samples (small dabs). The rows' covers must not overlap.
void placedRoundCoverageRows(const PlacedRoundTip& tip, std::span<const PlacedRoundRow> rows);
// The same with the vector lanes of `width` (see placedSoftSubSampleSums), each to the bit.
void placedRoundCoverageRows(ci::lanes::Width width, const PlacedRoundTip& tip, std::span<const PlacedRoundRow> rows);
// How a soft tip's sub-sample sums (and, where outer · perRim is at most 16, the rim values
// of the pixels taken at their centre) are taken: in doubles, every width to the reference's
// bit; or, where the processor has AVX2, in single precision eight pixels a vector, each
// pixel's coverage within 2^-16 of the doubles' (about 1e-6 in practice; the tip's 8 × 8 mean,
// which ends in a float, needs no more) and the same whichever rows a caller cuts. Elsewhere
// singles are the doubles. The placed tip's kernel and the stroke's writer take singles, so
// the two stay the same to the bit.
enum class SubSampleSums { doubles, singles };
void placedRoundCoverageRows(SubSampleSums sums, const PlacedRoundTip& tip, std::span<const PlacedRoundRow> rows);
void placedRoundCoverageRows(ci::lanes::Width width, SubSampleSums sums, const PlacedRoundTip& tip,
                             std::span<const PlacedRoundRow> rows);
// Several tips' coverage, each tip's rows as placedRoundCoverageRows(SubSampleSums::singles,
// tip, rows) gives them, to the bit; the sub-sampled pixels of tips that take the same sums
// (a stroke's dabs of one size) share the vectors' lanes. A pixel's coverage may be written
// only at finish() (or when the object goes), so the covers must stay until then; the rows
// themselves need not outlive add(). The stroke's writer takes its dabs' coverage this way.
struct GatheredSubSamples;
class PlacedRoundCoverages {
public:
    PlacedRoundCoverages();
    ~PlacedRoundCoverages();
    PlacedRoundCoverages(const PlacedRoundCoverages&) = delete;
    PlacedRoundCoverages& operator=(const PlacedRoundCoverages&) = delete;
    void add(const PlacedRoundTip& tip, std::span<const PlacedRoundRow> rows);
    // Every pixel added so far has its coverage.
    void finish();

private:
    std::unique_ptr<GatheredSubSamples> m_gathered;
};
// placedRoundCoverageRows(sums, tip, rows) with each run's centres, rim values and pixels to
// sub-sample taken in passes one after another: the route that the one pass over a run of a
// soft tip (singles, AVX2) is held to, to the bit.
void placedRoundCoverageRowsInPasses(SubSampleSums sums, const PlacedRoundTip& tip,
                                     std::span<const PlacedRoundRow> rows);
// The pixels of row y within [x0, x1) that the tip may cover; every other pixel of the row
// has coverage 0 from placedRoundCoverage. The whole range where that cannot be told.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> placedRoundRowReach(const PlacedRoundTip& tip, std::int64_t y,
                                                                        std::int64_t x0, std::int64_t x1);
// placedRoundRowReach for many rows of one tip, what the tip alone gives taken once: the
// stroke's writer asks it of every row of every dab.
class PlacedRoundRowReach {
public:
    explicit PlacedRoundRowReach(const PlacedRoundTip& tip);
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> operator()(std::int64_t y, std::int64_t x0,
                                                                   std::int64_t x1) const;
    // The same for rows y … y + count − 1 into reaches, four rows a vector where the processor
    // has AVX2.
    void rows(std::int64_t y, std::size_t count, std::int64_t x0, std::int64_t x1,
              std::pair<std::int64_t, std::int64_t>* reaches) const;

private:
    double m_a = 0, m_b = 0, m_c = 0, m_d = 0, m_tx = 0, m_ty = 0;
    double m_limit2 = 0, m_perAlong = 0;
    // Whether the rows can be told at all, and whether the tip reaches any pixel.
    bool m_told = false, m_reaches = false;
};
// The sum, in order, of a soft placed tip's sub-samples, clamp((outer − √q) · perRim, 0, 1)
// each (q the squared distance, perRim the inverse of outer − inner), on the grid from
// (su, sw) by (du, dw) along a row and (eu, ew) down, samples × samples of them. skipWhole
// lets sub-samples that surely give 0 or 1 skip their root; the placed tip's kernel takes it.
[[nodiscard]] double placedSoftSubSampleSum(double su, double sw, double du, double dw, double eu, double ew,
                                            int samples, double inner, double outer, double perRim, bool skipWhole);
// placedSoftSubSampleSum(su[i], sw[i], …, skipWhole = true) for each of `count` pixels, into
// sums[i], to the bit, several pixels at a time: the widest lanes the processor runs.
void placedSoftSubSampleSums(const double* su, const double* sw, std::size_t count, double du, double dw, double eu,
                             double ew, int samples, double inner, double outer, double perRim, double* sums);
// The same in lanes of `width`: eight, four doubles a vector (AVX2, when the processor has it,
// else as four); four, two doubles a vector; reference, one pixel after another.
void placedSoftSubSampleSums(ci::lanes::Width width, const double* su, const double* sw, std::size_t count, double du,
                             double dw, double eu, double ew, int samples, double inner, double outer, double perRim,
                             double* sums);
// The sums of clamp((outer − d) · perRim, 0, 1) over the same grids in single precision,
// eight pixels a vector, into sums; false, with nothing written, without AVX2 or for numbers
// it does not take (more than 16 samples a side, a rim that is not positive, a value of the
// tip's or of a grid's past 1e15, which floats could not carry through the squares).
[[nodiscard]] bool placedSoftSubSampleSumsInSingles(const double* su, const double* sw, std::size_t count, double du,
                                                    double dw, double eu, double ew, int samples, double outer,
                                                    double perRim, float* sums);
} // namespace detail

} // namespace qik
