/*
 * Shared input helpers for the adjustments, and two adjustments built on them: an equalisation and
 * a mix of four shifted copies. Both check the page and the source before touching anything, so a
 * failed check throws with the canvas unchanged. They work in pixel-buffer space, bring the
 * selection into that space as well, and finish with setPixels followed by the action name.
 */
#include "QuorvinImageKit/Canvases/Adjustments/AdjustmentFrame_p.hpp"

#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

namespace adjustments {

std::shared_ptr<CanvasPage> requirePage(const PaintableCanvas& canvas) {
    auto page = canvas.page();
    if (!page) {
        throw error(ImageKitErrorKind::internalInconsistency);
    }
    return page;
}

// `missing` is the error thrown when there is no image, so each caller decides how that case is
// reported.
ci::Image requireSource(const PaintableCanvas& canvas, ImageKitErrorKind missing) {
    auto image = canvas.pixelBufferImage(CoordinateSpace::pixelBuffer);
    if (!image) {
        throw error(missing);
    }
    return *image;
}

// For adjustments that use the source's extent as their output rectangle: an empty or infinite one
// is refused here, before it can reach setPixels.
ci::Image requireBoundedSource(const PaintableCanvas& canvas) {
    ci::Image source = requireSource(canvas, ImageKitErrorKind::internalInconsistency);
    const cg::Rect extent = source.extent();
    if (extent.isEmpty() || extent.isInfinite()) {
        throw error(ImageKitErrorKind::internalInconsistency);
    }
    return source;
}

// A null mask, an empty mask or, with `excludingCanvas`, the canvas itself gives nullopt, which
// callers treat as "change the whole image". The mask is rendered in page space; the inverse
// transform moves it onto the buffer's pixels, without which it would select the wrong place on a
// canvas that is moved or scaled.
std::optional<ci::Image> selectionInBufferSpace(const PaintableCanvas& canvas, const PaintableMaskCanvas* mask,
                                                bool excludingCanvas) {
    if (!mask || mask->isEmpty() || (excludingCanvas && static_cast<const PaintableCanvas*>(mask) == &canvas)) {
        return std::nullopt;
    }
    const ci::Image onPage = mask->outputImage(qic::RenderContext::defaultContext()).ciImage();
    return canvas.pixelBufferTransform().inverseTransform(onPage);
}

// The page is checked before the image, so a canvas lacking both reports internalInconsistency
// rather than unknownError.
AdjustmentInputs gatherInputs(const PaintableCanvas& canvas, const PaintableMaskCanvas* mask) {
    const int bitDepth = requirePage(canvas)->bitDepth();
    ci::Image source = requireSource(canvas, ImageKitErrorKind::unknownError);
    return {std::move(source), selectionInBufferSpace(canvas, mask), bitDepth};
}

ci::Image atop(const ci::Image& image, const ci::Image& background) { return qic::compositedAtop(image, background); }

} // namespace adjustments

using namespace adjustments;

void PaintableCanvas::equalize(qic::BlendMode mode, const PaintableMaskCanvas* mask) {
    if (mode != qic::BlendMode::normal && mode != qic::BlendMode::luminosity) {
        throw error(ImageKitErrorKind::unknownError);
    }
    const auto page = requirePage(*this);
    const ci::Image source = requireBoundedSource(*this);
    const auto selection = selectionInBufferSpace(*this, mask, true);
    std::int64_t buckets = 0;
    // One bucket per level of an 8-bit or 16-bit channel; 32-bit pages share the 16-bit count.
    switch (page->bitDepth()) {
    case 8:
        buckets = 256;
        break;
    case 16:
    case 32:
        buckets = 65536;
        break;
    default:
        QTK_FATAL("Unsupported bit depth.");
    }
    if (mode == qic::BlendMode::luminosity && !selection) {
        // The same steps in one, a row at a time: the page is read twice rather than five times,
        // an 8-bit page's levels where they lie. It is rendered at once, before anything changes them.
        setPixels(qic::equalizedByLuminosityNow(source, buckets), source.extent(), CoordinateSpace::pixelBuffer,
                  page->bitDepth());
    } else {
        // Levels are counted on unpremultiplied colour: a channel of 0.8 at alpha 0.5 is stored as
        // 0.4 and would otherwise land in the wrong bucket.
        ci::Image result = qic::equalized(source.unpremultiplied(), buckets).premultiplied();
        if (mode == qic::BlendMode::luminosity) {
            result = qic::blended(result, source, qic::BlendMode::luminosity, 1);
        }
        if (selection) {
            result = qic::bySettingExtent(qik_masked(result, *selection), source.extent());
        }
        setPixels(atop(result, source), source.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    }
    // Named as the two menu items are.
    setActionName(mode == qic::BlendMode::normal ? "Equalize Channels" : "Equalize");
}

// Mixes four copies shifted 4 pixels along both diagonals. For opaque pixels the final weights are
// 0.328 for `a` and `b` (0.5 × 0.75 × 0.875), 0.219 for `c` (0.25 × 0.875) and 0.125 for `d`,
// which add up to 1.
void PaintableCanvas::fragment(const PaintableMaskCanvas* mask) {
    const auto page = requirePage(*this);
    const ci::Image source = requireBoundedSource(*this);
    const ci::Image a = source.offset(-4, -4);
    const ci::Image b = source.offset(-4, 4);
    const ci::Image c = source.offset(4, -4);
    const ci::Image d = source.offset(4, 4);
    // Each copy goes over the mix so far at half the opacity before it.
    ci::Image result = qic::blended(b, a, qic::BlendMode::normal, 0.5);
    result = qic::blended(c, result, qic::BlendMode::normal, 0.25);
    result = qic::blended(d, result, qic::BlendMode::normal, 0.125);
    if (const auto selection = selectionInBufferSpace(*this, mask, true)) {
        result = qic::bySettingExtent(qik_masked(result, *selection), source.extent());
    }
    // The shifted copies reach 4 pixels past the source; laying them atop it keeps the source's
    // alpha, so nothing spills outside.
    setPixels(atop(result, source), source.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Fragment");
}

} // namespace qik
