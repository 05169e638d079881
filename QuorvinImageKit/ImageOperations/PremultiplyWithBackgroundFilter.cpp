/*
 * A single colour kernel does the work: its row function passes both inputs to
 * multiplyByAlphaOfRow, and qik_premultiplied wraps the filter for callers that hold the two
 * images.
 */
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <cstdint>
#include <mutex>
#include <optional>

namespace qik {

namespace {

constexpr std::string_view kPremultiplyFilterName = "QIKPremultiplyWithBackgroundFilter";

void multipliedWithBackgroundAlphaRow(const ci::ColorKernelRow& row) {
    multiplyByAlphaOfRow(row.inputs[0], row.inputs[1], row.output, row.count);
}

std::optional<ci::Image> premultipliedWithBackground(const ci::Filter& f) {
    const auto image = f.image(ci::kInputImageKey);
    const auto background = f.image(ci::kInputBackgroundImageKey);
    if (!image || !background) {
        return std::nullopt;
    }
    static const KernelUnit unit("QuorvinImageKit/QIKPremultiplyWithBackgroundFilter",
                                 {{"multipliedWithBackgroundAlpha", multipliedWithBackgroundAlphaRow}});
    // Taken from unit, so it must stay declared after it.
    static const auto kernel = unit.colorKernel("multipliedWithBackgroundAlpha");
    const cg::Rect extent = image->extent().intersection(background->extent());
    // Images that do not overlap give an empty image; nullopt is kept for an unset input.
    if (extent.isNull() || extent.isEmpty()) {
        return ci::Image::empty();
    }
    // The list order sets row.inputs: the image is 0, the background whose alpha is read is 1.
    return kernel->apply(extent, {*image, *background});
}

} // namespace

void multiplyByAlphaOfRow(const float* in, const float* alphaOf, float* out, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        // With alpha 0.5, (0.8, 0.4, 0.2, 1) becomes (0.4, 0.2, 0.1, 0.5).
        const float a = alphaOf[4 * i + 3];
        for (int k = 0; k < 4; ++k) {
            out[4 * i + k] = in[4 * i + k] * a;
        }
    }
}

std::shared_ptr<ci::Filter> premultiplyWithBackgroundFilter() {
    static std::once_flag once;
    // Registration must finish before the lookup by name; concurrent first callers wait here.
    std::call_once(
        once, [] { ci::Filter::registerFilter(std::string(kPremultiplyFilterName), {}, premultipliedWithBackground); });
    return ci::Filter::named(kPremultiplyFilterName);
}

ci::Image qik_premultiplied(const ci::Image& image, const ci::Image& alphaOf) {
    auto f = premultiplyWithBackgroundFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputBackgroundImageKey, alphaOf);
    return f->outputImage().value_or(ci::Image::empty());
}

} // namespace qik
