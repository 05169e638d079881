/*
 * Builds lazy colour lookups and selection masks by handing an image and its parameters to three
 * core kernels, whose row bodies do the arithmetic. Curves are packed into float bytes by
 * curveData on the way, while a gradient brings its own finished table. selectionMask chains a
 * distance, an inversion, a threshold and optional edge smoothing; the filter class is a front to
 * the three-curve lookup.
 */
#include "QuorvinImageCore/Gradients/ColorMap.hpp"

#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageCore/Kernels/ColorMapKernels.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"

#include <cstring>

namespace qic {

namespace {

// Each kernel is fetched once and kept; a missing one is fatal in the library.
const ci::ColorKernel& colorMapColorKernel() {
    static const auto k = coreColorKernel(colorMapKernel);
    return *k;
}
const ci::ColorKernel& gradientMapColorKernel() {
    static const auto k = coreColorKernel(gradientMapKernel);
    return *k;
}
const ci::ColorKernel& distanceColorKernel() {
    static const auto k = coreColorKernel(maxChannelDistanceKernel);
    return *k;
}

} // namespace

// Entries are narrowed from double to float, and memcpy writes them without treating the byte
// buffer as floats. Three entries give 12 bytes, with curve[1] at offset 4; an empty curve gives
// an empty buffer.
std::vector<std::byte> curveData(std::span<const double> curve) {
    std::vector<std::byte> bytes(curve.size() * sizeof(float));
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const auto v = static_cast<float>(curve[i]);
        std::memcpy(bytes.data() + i * sizeof(float), &v, sizeof(float));
    }
    return bytes;
}

std::optional<ci::Image> mapped(const ci::Image& image, std::span<const double> redMap,
                                std::span<const double> greenMap, std::span<const double> blueMap) {
    return colorMapColorKernel().apply(image.extent(),
                                       {image, curveData(redMap), curveData(greenMap), curveData(blueMap)});
}

std::optional<ci::Image> mapped(const ci::Image& image, const ColorGradient& gradient) {
    const std::vector<std::byte>& table = gradient.mappingData();
    // 256 entries of four 32-bit floats make 4096 bytes; a table of another size never reaches the
    // kernel.
    if (table.size() != ColorGradient::mappingDataSize) {
        return std::nullopt;
    }
    const ci::Image clamped = saturated(image);
    return gradientMapColorKernel().apply(clamped.extent(), {clamped, table});
}

ci::Image maxDistanceMask(const ci::Image& image, const ci::Color& color) {
    return distanceColorKernel().apply(image.extent(), {image, color});
}

ci::Image selectionMask(const ci::Image& image, const ci::Color& selecting, double tolerance,
                        EdgeAntiAliasing antiAliasing) {
    // Similarity 1 − distance: at or above 1 − t exactly where the distance is at most t.
    const ci::Image similarity = inverted(maxDistanceMask(image, selecting));
    // With a tolerance of 0.25 the cut lies at similarity 0.75: a pixel at distance 0.1
    // (similarity 0.9) is selected, one at 0.4 (similarity 0.6) is not.
    const ci::Image hard = threshold(similarity, 1.0 - tolerance);
    if (antiAliasing == EdgeAntiAliasing::off) {
        return hard;
    }
    return antiAliasEdges(hard, similarity, tolerance);
}

QICColorMapFilter::QICColorMapFilter() : ci::Filter("QICColorMapFilter", {}, nullptr) {}

void QICColorMapFilter::setInputImage(const std::optional<ci::Image>& image) {
    setValue(ci::kInputImageKey, image ? std::any(*image) : std::any());
}

std::optional<ci::Image> QICColorMapFilter::outputImage() const {
    const auto input = inputImage();
    if (!input) {
        return std::nullopt;
    }
    // One missing curve bypasses all three channels. A curve that is set but empty still goes to
    // the kernel, which leaves just that component unchanged.
    if (!m_redMap || !m_greenMap || !m_blueMap) {
        return input;
    }
    return mapped(*input, *m_redMap, *m_greenMap, *m_blueMap);
}

} // namespace qic
