/*
 * Smooths skin tones while keeping fine texture, with blur sizes that follow the size of the faces
 * found. The inputs are collected on the calling thread, face search and rendering run on a
 * background queue, and the main queue sets the pixels. The completion receives a null pointer on
 * success and the exception otherwise, including when the token is cancelled before the pixels are
 * set.
 */
#include "QuorvinImageKit/Canvases/Adjustments/AdjustmentFrame_p.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AsyncAdjustment_p.hpp"

#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <algorithm>

namespace qik {

using namespace adjustments;

namespace adjustments {

// Everything grows in proportion to the face, so the effect looks alike at different resolutions.
// A face 600 pixels wide gives 4, 12 and 3; the middle value stops at 25, reached at a width of
// 1250.
SkinSofteningScales skinSofteningScales(double faceSize) {
    return {faceSize / 150, std::min(faceSize / 50, 25.0), faceSize / 200};
}

// The widest face sets the scale for the whole image. With no face found, half the shorter side
// stands in: 3000 by 2000 pixels gives 1000.
double skinSofteningFaceSize(const std::vector<cg::Rect>& faces, const cg::Size& size) {
    if (faces.empty()) {
        return std::min(size.width, size.height) * 0.5;
    }
    double widest = 0;
    for (const cg::Rect& face : faces) {
        widest = std::max(widest, face.width());
    }
    return widest;
}

// Splits the image into a blurred layer and the remaining detail, smooths the first where the mask
// finds skin, and adds the detail back. Where the mask is black the blend returns `coarse`
// unchanged, and coarse plus detail is the source again, so other areas keep their look.
ci::Image softenedSkin(const ci::Image& source, double faceSize) {
    const SkinSofteningScales scales = skinSofteningScales(faceSize);
    // Repeats the border pixels outward without end, so the blurs do not mix in transparency at
    // the edges. The final crop brings the extent back.
    const ci::Image clamped = source.clampedToExtent();
    // Coarse and detail layers: only the coarse one is smoothed, and only on skin.
    const ci::Image coarse = clamped.applyingGaussianBlur(scales.coarseSigma);
    const ci::Image detail = qik_subtracted(clamped, coarse);
    auto bilateral = bilateralBoxBlurFilter();
    bilateral->setValue(ci::kInputImageKey, coarse);
    bilateral->setValue(ci::kInputRadiusKey, scales.bilateralRadius);
    bilateral->setValue(kInputThresholdKey, 0.25);
    const ci::Image smoothed = *bilateral->outputImage();
    const ci::Image skin =
        qik_hsvMask(clamped, 0, 30, 5, 0.3, 0.7, 0.2, 0.2, 1.2, 0.2).applyingGaussianBlur(scales.maskSigma);
    auto blend = ci::Filter::named("CIBlendWithMask");
    blend->setValue(ci::kInputImageKey, smoothed);
    blend->setValue(ci::kInputBackgroundImageKey, coarse);
    blend->setValue(ci::kInputMaskImageKey, skin);
    return qik_added(detail, *blend->outputImage()).cropped(source.extent());
}

} // namespace adjustments

void PaintableImageCanvas::softenSkin(const std::shared_ptr<PaintableMaskCanvas>& mask,
                                      const qtk::CancellationToken& token, AdjustmentCompletion completion) {
    AdjustmentInputs inputs;
    try {
        inputs = gatherInputs(*this, mask.get());
    } catch (...) {
        completeLater(std::move(completion), std::current_exception());
        return;
    }
    // Named copies rather than structured bindings: clang 14 cannot capture bindings.
    const ci::Image source = inputs.source;
    const std::optional<ci::Image> selection = inputs.selection;
    const int bitDepth = inputs.bitDepth;
    const cg::Rect extent = source.extent();
    const double shorter = std::min(extent.width(), extent.height());
    // An image with a side under 10 pixels is not processed: it beeps and completes without an
    // error, so the caller cannot tell this from success by the completion alone.
    if (shorter < 10) {
        systemBeep();
        completeLater(std::move(completion), nullptr);
        return;
    }
    auto self = std::static_pointer_cast<PaintableImageCanvas>(shared_from_this());
    dispatch::globalQueue(dispatch::QoS::userInitiated)
        ->async([self, mask, token, source, selection, bitDepth, completion = std::move(completion)]() mutable {
            std::optional<RenderedAdjustment> rendered;
            try {
                // Both the face search and the render look at the token as they go, so a cancel
                // ends the run within a scale of the search or a few tiles of the render.
                std::vector<cg::Rect> faces;
                for (const FaceFeature& face : detectFaces(source, {}, token)) {
                    faces.push_back(face.bounds);
                }
                // Just the widths of the faces matter from here on; where they lie does not limit
                // the smoothing, which follows the colour mask.
                const double faceSize = skinSofteningFaceSize(faces, source.extent().size);
                // Stops a run cancelled during the search before the filters are set up.
                token.checkCancellation();
                const ci::Image result = softenedSkin(source, faceSize);
                // softenedSkin already crops to the source's extent, so without a selection its
                // result can be rendered as it is.
                const ci::Image output = selection ? atop(qik_masked(result, *selection), source) : result;
                rendered = renderOffMainThread(output, bitDepth, token);
            } catch (...) {
                completeLater(std::move(completion), std::current_exception());
                return;
            }
            dispatch::mainQueue()->async(
                [self, mask, token, rendered = std::move(*rendered), bitDepth, completion = std::move(completion)] {
                    std::exception_ptr failure;
                    try {
                        // The canvas is still unchanged at this point, so a cancel noticed here
                        // leaves nothing to undo.
                        token.checkCancellation();
                        // Lives until the end of the try block, so the pixel change and its action
                        // name both happen while the group exists.
                        const fnd::UndoGroup group(self->undoManager());
                        self->PaintableCanvas::setPixels(rendered.image, rendered.extent, CoordinateSpace::pixelBuffer,
                                                         bitDepth);
                        self->setActionName("Soften Skin");
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    completion(failure);
                });
        });
}

} // namespace qik
