/*
 * Replaces the colours along the soft edge of an image with colours synthesised from just inside
 * that edge. The call collects its inputs on the calling thread, builds and renders the result on
 * a background queue, then returns to the main queue to set the pixels and the action name. Just
 * images, the bit depth and the token feed the background work; the canvas itself is not read
 * there. A failure at any stage travels as an exception pointer to the completion, which gets a
 * null pointer on success.
 */
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AdjustmentFrame_p.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AsyncAdjustment_p.hpp"

#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <cmath>

namespace qik {

using namespace adjustments;

namespace {

// One filter object serves several erosions, so all three inputs are set on each call and nothing
// carries over from the previous one. Throws when the filter yields no image.
ci::Image eroded(ci::Filter& minimum, const ci::Image& image, std::int64_t radius) {
    minimum.setValue(ci::kInputImageKey, image);
    minimum.setValue(ci::kInputRadiusKey, static_cast<double>(radius));
    minimum.setValue(kInputCircularKey, 0.0);
    auto output = minimum.outputImage();
    if (!output) {
        throw error(ImageKitErrorKind::unknown);
    }
    return *output;
}

// Rounds the extent outward to whole pixels, so partly covered border pixels are included: 0.5 to
// 10.5 becomes origin 0 and width 11. After that, truncating and ceiling merely convert the type.
qic::IntegralRect outputExtent(const cg::Rect& extent) {
    const cg::Rect r = extent.integral();
    return {static_cast<std::int64_t>(std::trunc(r.minX())), static_cast<std::int64_t>(std::trunc(r.minY())),
            static_cast<std::int64_t>(std::ceil(r.width())), static_cast<std::int64_t>(std::ceil(r.height()))};
}

// The re-synthesised edge colours of the source, before the selection and the final composite.
ci::Image defringed(const ci::Image& source, std::int64_t radius, int bitDepth, qtk::ProgressIndicator* progress,
                    const qtk::CancellationToken& token) {
    // Edge colours are compared without their alpha; premultiplied ones would look darker the more
    // transparent the pixel is.
    const ci::Image unpremultiplied = source.unpremultiplied();
    const ci::Image alpha = qic::maskFromTransparency(unpremultiplied);
    const ci::Image core = qic::threshold(alpha, 0.5);
    auto minimum = minimumFilter();
    const ci::Image erodedCore = eroded(*minimum, core, radius);
    const ci::Image interior = qic::masked(unpremultiplied, erodedCore);
    // The tiny threshold counts even barely covered pixels as part of the image, while the core
    // above starts at half coverage.
    const ci::Image footprint = qic::threshold(alpha, 0.000001);
    // What is re-coloured: every covered pixel outside the shrunk core.
    const ci::Image fringe = qic::blended(erodedCore, footprint, qic::BlendMode::subtract, 1);
    // Erodes the already shrunk core again, so its edge lies three radii inside the original core.
    // With radius 3 the fringe reaches 3 pixels into the core and the band runs from 3 to 9 pixels
    // deep.
    const ci::Image innerCore = eroded(*minimum, erodedCore, 2 * radius);
    // Where colours come from: the band of twice the radius just inside the shrunk core.
    const ci::Image band = qic::blended(innerCore, erodedCore, qic::BlendMode::subtract, 1);

    TextureSynthesis synthesis(outputExtent(source.extent()));
    synthesis.maxPatchNeighbors = 9;
    synthesis.randomSearchesCount = 4096;
    return synthesis
        .createTexture(qic::Image::image(unpremultiplied), source.extent(), qic::Image::mask(band),
                       qic::Image::image(interior), qic::Image::mask(fringe), bitDepth, progress, &token)
        .ciImage();
}

} // namespace

// `progressIndicator` is a raw pointer used by the background work, so it must outlive that work.
// The canvas and the mask are held by shared pointers until the main-queue block is finished.
void PaintableImageCanvas::defringe(std::int64_t radius, const std::shared_ptr<PaintableMaskCanvas>& mask,
                                    qtk::ProgressIndicator* progressIndicator, const qtk::CancellationToken& token,
                                    AdjustmentCompletion completion) {
    if (progressIndicator) {
        progressIndicator->setMinValue(0);
        // Doubled as a floating-point value, so even a radius that the check below refuses cannot
        // overflow here.
        progressIndicator->setMaxValue(2 * static_cast<double>(radius));
        progressIndicator->setDoubleValue(0);
    }
    AdjustmentInputs inputs;
    try {
        // Twice the radius must still be an integer.
        if (radius < -(std::int64_t{1} << 62) || radius > (std::int64_t{1} << 62) - 1) {
            throw error(ImageKitErrorKind::unknownError);
        }
        inputs = gatherInputs(*this, mask.get());
    } catch (...) {
        completeLater(std::move(completion), std::current_exception());
        return;
    }
    // Named copies rather than structured bindings: clang 14 cannot capture bindings.
    const ci::Image source = inputs.source;
    const std::optional<ci::Image> selection = inputs.selection;
    const int bitDepth = inputs.bitDepth;
    // Holding the canvas through a shared pointer keeps it alive even if its owner drops it during
    // the run.
    auto self = std::static_pointer_cast<PaintableImageCanvas>(shared_from_this());
    dispatch::globalQueue(dispatch::QoS::userInitiated)
        ->async([self, mask, token, source, selection, bitDepth, radius, progressIndicator,
                 completion = std::move(completion)]() mutable {
            std::optional<RenderedAdjustment> rendered;
            try {
                ci::Image result = defringed(source, radius, bitDepth, progressIndicator, token);
                if (selection) {
                    result = qik_masked(result, *selection);
                }
                // Every pixel keeps the source's alpha.
                rendered = renderOffMainThread(atop(result, source), bitDepth, token);
            } catch (...) {
                // The completion is moved away here, so the return must follow: the main-queue
                // block below would otherwise run with an emptied one.
                completeLater(std::move(completion), std::current_exception());
                return;
            }
            dispatch::mainQueue()->async(
                [self, mask, token, rendered = std::move(*rendered), bitDepth, completion = std::move(completion)] {
                    std::exception_ptr failure;
                    try {
                        // A cancel that came while the result travelled here still holds.
                        token.checkCancellation();
                        // The qualified name calls the base class version directly, bypassing any
                        // override.
                        self->PaintableCanvas::setPixels(rendered.image, rendered.extent, CoordinateSpace::pixelBuffer,
                                                         bitDepth);
                        self->setActionName("Defringe");
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    // Called outside the try block, so an exception thrown by the completion is
                    // not mistaken for a failed adjustment and reported to it a second time.
                    completion(failure);
                });
        });
}

} // namespace qik
