/*
 * Builds histograms in two ways, both ending in the constructor, which checks the length of all
 * four channels. areaHistogram has an accumulator render the region, waits for it, then tallies
 * the pixels row by row. The demo needs no image: demoChannel shapes each colour channel so that
 * its counts add up to the same pixel total, and demo() keeps the one result, which its callers
 * share and may overwrite.
 */
#include "QuorvinImageCore/CoreFilters/Histogram.hpp"

#include "Platform/ci/Fatal.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"

#include <cmath>
#include <numeric>
#include <span>

namespace qic {

namespace {

// One demo channel: a broad bell around the peak level below `top` (exclusive), scaled to
// the total, plus fixed counts at the top levels; the peak gets exactly its count and stays
// the largest.
std::vector<std::uint64_t> demoChannel(std::size_t peakLevel, std::uint64_t peakCount, std::uint64_t total,
                                       double width, std::size_t top, std::vector<std::uint64_t> topCounts) {
    std::vector<std::uint64_t> counts(Histogram::levelCount, 0);
    for (std::size_t i = 0; i < topCounts.size(); ++i) {
        counts[top + i] = topCounts[i];
    }
    // The subtraction is unsigned, so the peak and top counts together must not exceed the total.
    // For red, 220,480 − 3,057 − 23 leaves 217,400 to spread.
    const std::uint64_t rest =
        total - peakCount - std::accumulate(topCounts.begin(), topCounts.end(), std::uint64_t(0));
    std::vector<double> weights(top, 0);
    double weightSum = 0;
    for (std::size_t i = 0; i < top; ++i) {
        if (i == peakLevel) {
            continue;
        }
        const double d = (static_cast<double>(i) - static_cast<double>(peakLevel)) / width;
        // The 0.08 keeps levels far from the peak from emptying out: one width away the weight is
        // about 0.61 + 0.08, at red level 0 it is almost 0.08 alone.
        weights[i] = std::exp(-0.5 * d * d) + 0.08;
        weightSum += weights[i];
    }
    std::uint64_t placed = 0;
    for (std::size_t i = 0; i < top; ++i) {
        // Rounding down loses less than one count per level, so the loop below tops up a level at
        // most once.
        counts[i] = static_cast<std::uint64_t>(std::floor(static_cast<double>(rest) * weights[i] / weightSum));
        placed += counts[i];
    }
    // The rounding remainder, one each from level 0 up.
    for (std::size_t i = 0; placed < rest; i = (i + 1) % top) {
        // The peak is passed over because its count is assigned last; a count added here would be
        // overwritten and the total would fall short.
        if (i != peakLevel) {
            ++counts[i], ++placed;
        }
    }
    counts[peakLevel] = peakCount;
    return counts;
}

Histogram makeDemo() {
    constexpr std::uint64_t pixels = 220'480;
    // Red: 23 counts in the top 16 levels, 19 of them at 255.
    std::vector<std::uint64_t> redTop(16, 0);
    redTop[0] = redTop[1] = redTop[2] = redTop[3] = 1;
    // Index 15 lands on level 240 + 15 = 255.
    redTop[15] = 19;
    std::vector<std::uint64_t> alpha(Histogram::levelCount, 0);
    alpha[255] = pixels;
    return Histogram(demoChannel(189, 3'057, pixels, 40, 240, redTop), demoChannel(131, 2'639, pixels, 45, 240, {}),
                     demoChannel(125, 2'453, pixels, 48, 240, {}), std::move(alpha));
}

} // namespace

Histogram::Histogram(std::vector<std::uint64_t> r, std::vector<std::uint64_t> g, std::vector<std::uint64_t> b,
                     std::vector<std::uint64_t> a)
    : red(std::move(r)), green(std::move(g)), blue(std::move(b)), alpha(std::move(a)) {
    // The members are tested, not the parameters, which have been moved from by now.
    if (red.size() != levelCount || green.size() != levelCount || blue.size() != levelCount ||
        alpha.size() != levelCount) {
        CI_FATAL("A histogram has 256 levels per channel.");
    }
}

Histogram& Histogram::demo() {
    static Histogram demo = makeDemo();
    return demo;
}

Histogram areaHistogram(const ci::Image& image, const cg::Rect& extent) {
    if (extent.isEmpty() || extent.isInfinite()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    auto accumulator = SurfaceImageAccumulator<PixelARGB8>::make(extent);
    if (!accumulator) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    accumulator->setImage(image.unpremultiplied(), extent);
    // The buffer may be read only once the render into it has finished.
    accumulator->waitUntilCompleted();

    std::vector<std::uint64_t> channels[4];
    for (auto& c : channels) {
        c.assign(Histogram::levelCount, 0);
    }
    accumulator->withUnsafeBuffer(
        [&](const PixelARGB8* first, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow) {
            for (std::int64_t y = 0; y < height; ++y) {
                // Rows start pixelsPerRow apart but only width pixels are visited, so row padding
                // is not counted.
                for (const PixelARGB8& p : std::span(first + y * pixelsPerRow, static_cast<std::size_t>(width))) {
                    ++channels[3][p.alphaComponent];
                    // Alpha is counted before this test, so its counts add up to the whole area
                    // while each colour's add up to the pixels with alpha above 0: of 100 pixels
                    // with 30 transparent, 100 and 70.
                    if (p.alphaComponent == 0) {
                        continue;
                    }
                    ++channels[0][p.redComponent], ++channels[1][p.greenComponent], ++channels[2][p.blueComponent];
                }
            }
        });
    return Histogram(std::move(channels[0]), std::move(channels[1]), std::move(channels[2]), std::move(channels[3]));
}

} // namespace qic
