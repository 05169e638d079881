/*
 * Turns a raster into vector outlines by reducing it to a black and white mask, rendering that
 * mask to bytes and tracing it. The result is looked up in the raster's cache first and stored
 * there after a successful trace, so the costly render and trace are normally done once per
 * raster.
 */
#include "QuorvinImageCore/ImageOperations/PixelBufferOutline.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/Paths/OutlineTracing.hpp"

#include <cstdint>
#include <exception>
#include <span>
#include <string>

namespace qic {

namespace {

// The outlines of an image's visible pixels: for colour, alpha becomes the grey level (and
// alpha 1); thresholded at one half into an 8-bit grey mask and traced. None when the mask
// cannot be rendered.
std::optional<std::vector<Path>> outlinePathsOf(const ci::Image& image, bool colour) {
    ci::Image mask = image;
    // A grey raster is its own coverage and goes straight to the threshold; only colour needs its
    // alpha moved into the grey channels.
    if (colour) {
        mask = image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 0, 1}},
                                                      {std::string(ci::kInputGVectorKey), ci::Vector{0, 0, 0, 1}},
                                                      {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 0, 1}},
                                                      {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0}},
                                                      {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 1}}});
    }
    mask = threshold(mask, 0.5);
    std::optional<PixelBuffer<PixelGray8>> grey;
    try {
        // Creating the buffer renders the mask, the one step whose failure is caught and reported
        // as an absent result.
        grey.emplace(mask, image.extent(), std::string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto width = static_cast<std::size_t>(grey->size().width);
    const auto height = static_cast<std::size_t>(grey->size().height);
    const auto bytesPerRow = static_cast<std::size_t>(grey->bytesPerRow());
    return grey->withUnsafeBuffer([&](std::span<const PixelGray8> pixels) {
        // The cast below views pixels as bytes, which holds only while a grey pixel is exactly one
        // byte. The row stride is passed along with the width because the two may differ.
        static_assert(sizeof(PixelGray8) == 1);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size());
        return traceOutlinePaths(bytes, width, height, bytesPerRow);
    });
}

} // namespace

template <Pixel Element>
std::optional<std::vector<Path>> outlinePath(const PixelBuffer<Element>& buffer) {
    auto& cache = buffer.outlinePathCache();
    if (const auto& cached = cache.value()) {
        return *cached;
    }
    auto traced = outlinePathsOf(buffer.image(), Element::model == cg::ColorSpaceModel::rgb);
    // Only a success is stored, so a failed render is tried again on the next call. An empty list
    // of paths counts as a success and is cached.
    if (traced) {
        cache.setValue(*traced);
    }
    return traced;
}

// The template body lives in this source file, so these instantiations are what other sources link
// against; a further pixel type needs its own line here.
template std::optional<std::vector<Path>> outlinePath(const PixelBuffer<PixelARGB8>&);
template std::optional<std::vector<Path>> outlinePath(const PixelBuffer<PixelRGBA16>&);
template std::optional<std::vector<Path>> outlinePath(const PixelBuffer<PixelRGBA32>&);
template std::optional<std::vector<Path>> outlinePath(const PixelBuffer<PixelGray8>&);
template std::optional<std::vector<Path>> outlinePath(const PixelBuffer<PixelGray16>&);
template std::optional<std::vector<Path>> outlinePath(const PixelBuffer<PixelGray32>&);

} // namespace qic
