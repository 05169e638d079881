/*
 * Synchronous adjustments for image canvases: two driven by the automatic analysis and two with a
 * fixed effect. Each reads the source in pixel-buffer space, computes a result, limits it to the
 * selection if there is one, and stores it through the base class setPixels at the page's bit
 * depth. Page and source are checked first, so a missing one throws before any change.
 */
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AdjustmentFrame_p.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AutoAdjustment.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

namespace qik {

using namespace adjustments;

namespace {

// The proposed filters run in order; none when nothing is proposed or a filter gives no output.
std::optional<ci::Image> runChain(const ci::Image& start, const AutoAdjustmentOptions& options) {
    // The analysis runs once, on the starting image; the later filters are not re-tuned to what
    // the earlier ones produced.
    const auto filters = autoAdjustmentFilters(start, options);
    if (filters.empty()) {
        return std::nullopt;
    }
    ci::Image current = start;
    for (const auto& filter : filters) {
        filter->setValue(ci::kInputImageKey, current);
        auto output = filter->outputImage();
        if (!output) {
            // A single failing filter drops the whole chain, so a half-corrected image is never
            // returned.
            return std::nullopt;
        }
        current = *output;
    }
    return current;
}

} // namespace

// When nothing is proposed the canvas keeps its pixels and no action name is set.
void PaintableImageCanvas::autoEnhance(const PaintableMaskCanvas* mask) {
    const auto page = requirePage(*this);
    const ci::Image source = requireSource(*this, ImageKitErrorKind::unknownError);
    const auto selection = selectionInBufferSpace(*this, mask);
    // With a selection only the selected pixels are analysed.
    const ci::Image analysed = selection ? qik_masked(source, *selection) : source;
    const auto result = runChain(analysed, {.enhance = true, .redEye = false});
    if (!result) {
        return;
    }
    // The analysed image was already cut to the selection, so laying the result atop the source
    // brings the unselected pixels back.
    const ci::Image output = selection ? atop(*result, source) : *result;
    PaintableCanvas::setPixels(output, output.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Auto Enhance");
}

// Returns false, with the canvas untouched, when no correction was made, so the caller can tell
// that case apart.
bool PaintableImageCanvas::reduceRedEye(const PaintableMaskCanvas* mask) {
    const auto page = requirePage(*this);
    const ci::Image source = requireSource(*this, ImageKitErrorKind::unknownError);
    const auto selection = selectionInBufferSpace(*this, mask);
    // Faces are looked for in the whole image; the selection only limits the change.
    const auto result = runChain(source, {.enhance = false, .redEye = true});
    if (!result) {
        return false;
    }
    // Here the mask is applied after the filters, unlike in autoEnhance, because they ran on the
    // complete image.
    const ci::Image output = selection ? atop(qik_masked(*result, *selection), source) : *result;
    PaintableCanvas::setPixels(output, output.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Reduce Red-Eye");
    return true;
}

void PaintableImageCanvas::desaturate(const PaintableMaskCanvas* mask) {
    const auto page = requirePage(*this);
    const ci::Image source = requireSource(*this, ImageKitErrorKind::unknownError);
    const ci::Image grey = qik_desaturated(source);
    const auto selection = selectionInBufferSpace(*this, mask);
    const ci::Image output = selection ? atop(qik_masked(grey, *selection), source) : grey;
    PaintableCanvas::setPixels(output, output.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Desaturate");
}

// For an opaque pixel a channel of 0.8 has the inverse 0.2 and becomes 0.2, while 0.3 has the
// inverse 0.7 and stays 0.3. The result never exceeds 0.5.
void PaintableImageCanvas::solarize(const PaintableMaskCanvas* mask) {
    const auto page = requirePage(*this);
    const ci::Image source = requireBoundedSource(*this);
    // The darker of each channel and its inverse: tones above the middle fold back down.
    ci::Image result = qic::blended(qic::inverted(source), source, qic::BlendMode::darken, 1);
    if (const auto selection = selectionInBufferSpace(*this, mask)) {
        // Masking may alter the extent; this restores the source's, which is also the rectangle
        // passed to setPixels.
        result = qic::bySettingExtent(qik_masked(result, *selection), source.extent());
    }
    PaintableCanvas::setPixels(atop(result, source), source.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Solarize");
}

} // namespace qik
