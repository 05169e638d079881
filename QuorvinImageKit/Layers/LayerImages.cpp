/*
 * Prepares the images between a layer's content and what is drawn from it: a group's own colour
 * without its backdrop, an image as a mask, and content cut by a mask. MaskedContentNode joins the
 * last step into the render graph. It holds its image, mask and layer weakly, so each query locks
 * them anew: without an image the result is empty, without a mask the content passes uncut.
 * Changes only travel on as broadcasts, while pixels are worked out when outputImage is asked.
 * Extent and image both choose the extended fill through reachingFill, which keeps them in
 * agreement.
 */
#include "QuorvinImageKit/Layers/LayerImages_p.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffect.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cstdint>

namespace qik::detail {

namespace {

// passThroughCoveredColor per pixel: every input read before the output is written (the
// first input's row may be the output's).
void passThroughCoveredRow(const ci::ColorKernelRow& row) {
    const float* passed = row.inputs[0];
    const float* below = row.inputs[1];
    const float* coverage = row.inputs[2];
    for (std::int64_t i = 0; i < row.count; ++i) {
        // The coverage is a grey mask, so its red channel is enough. Clamping keeps the backdrop's
        // share, 1 - s, between 0 and 1.
        const float s = std::clamp(coverage[4 * i], 0.0f, 1.0f);
        float out[4];
        for (int k = 0; k < 4; ++k) {
            const float p = passed[4 * i + k];
            // With p 0.5, backdrop 0.2 and s 0.5 this gives (0.5 - 0.1) / 0.5 = 0.8. With p 0.05
            // it would be -0.1, which is raised to 0. The test on s avoids a division by zero.
            out[k] = s > 0 ? std::max(0.0f, (p - (1 - s) * below[4 * i + k]) / s) : p;
        }
        // A premultiplied colour never exceeds its alpha.
        out[3] = std::min(out[3], 1.0f);
        // Alpha had to be limited first, because the colours are held to the limited value: colour
        // 1.05 with alpha 1.1 ends as 1 and 1.
        for (int k = 0; k < 4; ++k) {
            row.output[4 * i + k] = k < 3 ? std::min(out[k], out[3]) : out[3];
        }
    }
}

} // namespace

qic::Image passThroughCoveredColor(const qic::Image& passedThrough, const qic::Image& below,
                                   const qic::Image& coverage) {
    // Unit and kernel are built once, on the first call; the name asked for below must match the
    // one in this table.
    static const KernelUnit unit("QuorvinImageKit/QIKPassThroughCoveredColor",
                                 {{"passThroughCoveredColor", passThroughCoveredRow}});
    static const auto kernel = unit.colorKernel("passThroughCoveredColor");
    // Coverage adds nothing to the extent, as it only weighs the two pictures.
    const cg::Rect extent = passedThrough.ciImage().extent().unionWith(below.ciImage().extent());
    return {kernel->apply(extent, {passedThrough.ciImage(), below.ciImage(), coverage.ciImage()}),
            passedThrough.intent()};
}

qic::Image maskRepresentation(const qic::Image& image) {
    switch (image.intent()) {
    case qic::Image::Intent::mask:
        return image;
    case qic::Image::Intent::data:
        QTK_FATAL("Cannot create mask from data.");
    case qic::Image::Intent::image:
        break;
    }
    const ci::Image& source = image.ciImage();
    // Each colour channel takes the source's alpha, and alpha itself becomes 0 plus the bias of 1:
    // a pixel of alpha 0.3 turns into opaque grey 0.3.
    const ci::Image grey =
        source.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 0, 1}},
                                                {std::string(ci::kInputGVectorKey), ci::Vector{0, 0, 0, 1}},
                                                {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 0, 1}},
                                                {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0}},
                                                {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 1}}});
    // The bias would make the area outside the source opaque too, so the grey is cropped back
    // before black is laid under it.
    return qic::Image::mask(grey.cropped(source.extent()).compositedOver(ci::Image::black()));
}

qic::Image masked(const qic::Image& image, const qic::Image& mask) {
    return {qic::maskedByRedMask(image.ciImage(), mask.ciImage()), image.intent()};
}

// The node must already be owned by a shared_ptr, as shared_from_this needs one. A new input can
// change the picture anywhere, hence the infinite rectangle.
void MaskedContentNode::setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    qic::moveImageConsumer(shared_from_this(), m_image, provider);
    broadcastOutputImageChange(cg::Rect::infinite());
}

void MaskedContentNode::setInputMaskProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    qic::moveImageConsumer(shared_from_this(), m_mask, provider);
    broadcastOutputImageChange(cg::Rect::infinite());
}

// Beyond the page as far as a layer effect reads the shape.
constexpr double kShapeReachPastThePage = LayerEffect::maximumRadius + 1;

// Gives a fill only while the layer exists and its mask is present and turned on. The pointer is
// borrowed from the image, so the caller must keep its lock on that for as long as it uses the
// result.
const FillCanvas* MaskedContentNode::reachingFill(const qic::ImageProvider& image) const {
    const auto layer = m_layer.lock();
    if (!layer || !layer->hasLayerMask() || !layer->isMaskTurnedOn()) {
        return nullptr;
    }
    return dynamic_cast<const FillCanvas*>(&image);
}

void MaskedContentNode::maskUseDidChange() {
    const auto image = m_image.lock();
    // Only a fill switches between its ordinary and its extended shape here, so other content has
    // nothing to announce.
    if (image && dynamic_cast<const FillCanvas*>(image.get())) {
        broadcastOutputImageChange(cg::Rect::infinite());
    }
}

cg::Rect MaskedContentNode::outputImageExtent() const {
    const auto image = m_image.lock();
    if (!image) {
        return cg::Rect::null();
    }
    const FillCanvas* fill = reachingFill(*image);
    return fill ? fill->extentReaching(kShapeReachPastThePage) : image->outputImageExtent();
}

qic::Image MaskedContentNode::outputImage(const qic::RenderContext& context) const {
    const auto image = m_image.lock();
    if (!image) {
        return qic::Image::empty();
    }
    // The shape is the content alone: a pass-through group drawn over a backdrop would
    // otherwise hand the whole backdrop in as its shape.
    qic::RenderContext isolated = context;
    isolated.background = qic::Image::empty();
    const FillCanvas* fill = reachingFill(*image);
    // Three cases: content that is no reaching fill renders as usual; for an outline, plain white
    // stands in for the fill, so its own transparency does not count; otherwise the fill itself is
    // rendered past the page.
    const qic::Image content =
        !fill ? image->outputImage(isolated)
              : (m_outline ? qic::Image::image(ci::Image::white().cropped(fill->extentReaching(kShapeReachPastThePage)))
                           : fill->outputImageReaching(isolated, kShapeReachPastThePage));
    const auto mask = m_mask.lock();
    // The mask is rendered with the caller's context, not the isolated one, which is meant for the
    // content.
    return mask ? masked(content, mask->outputImage(context)) : content;
}

void MaskedContentNode::invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) {
    // Masking moves no pixels, so a change in either input touches the same rectangle of the
    // output.
    broadcastOutputImageChange(rect);
}

} // namespace qik::detail
