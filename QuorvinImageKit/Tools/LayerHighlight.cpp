/*
 * Builds a two-coloured outline from an image's coverage and paints it into a view's overlay. The
 * drawing function turns the layer's output into a hard page mask, converts that to view space and
 * only then asks for the outline, so the bands keep their width at any zoom. The result is
 * rendered into a memory buffer limited to the visible part and drawn as one picture.
 */
#include "QuorvinImageKit/Tools/LayerHighlight.hpp"

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

namespace qik {

ci::Image layerHighlightImage(const qic::Image& image, double lineWidth) {
    if (image.intent() == qic::Image::Intent::data) {
        return ci::Image::empty();
    }
    // Beyond a mask's extent nothing is covered: black there, so the band outside it shows.
    const ci::Image source = image.intent() == qic::Image::Intent::image
                                 ? qic::maskFromTransparency(image.ciImage())
                                 : image.ciImage().compositedOver(ci::Image::black());
    const ci::Image m = qic::threshold(source, 0.5);
    // When dilation gives no image the mask itself stands in; cut by its own inverse it leaves an
    // empty band, so the outline is missing but nothing fails.
    const ci::Image d1 = dilated(m, lineWidth).value_or(m);
    const ci::Image d2 = dilated(m, 2 * lineWidth).value_or(m);
    const ci::Image outside = qic::inverted(m);
    const ci::Image yellow = qik_masked(qik_masked(ci::Image::constant(ci::Color{1, 1, 0, 1}), d1), outside);
    const ci::Image black = qik_masked(qik_masked(ci::Image::black(), d2), outside);
    // The black band also covers the yellow one's area, so the order matters. With width 1, yellow
    // shows from 0 to 1 and black from 1 to 2.
    return yellow.compositedOver(black);
}

void drawLayerHighlight(ImageKitView& view, cg::BitmapContext& context, const ImageLayer& layer) {
    const qic::Image image = layer.outputImage(ImageLayer::hitTestRenderContext());
    ci::Image mask =
        image.intent() == qic::Image::Intent::mask ? image.ciImage() : qic::maskFromTransparency(image.ciImage());
    // The low threshold counts nearly transparent pixels as part of the layer, and nearest
    // sampling keeps the edge hard when the view enlarges it.
    mask = qic::threshold(mask, 0.001).samplingNearest();
    const ci::Image viewMask = view.convertImageFromPage(mask, true);
    const cg::Rect extent = layer.contentExtent();
    if (extent.isNull() || extent.isInfinite() || extent.isEmpty()) {
        return;
    }
    // The margin of 2 is twice the line width of 1 passed below; a wider line needs a larger
    // margin or its black edge is cut off.
    const cg::Rect rect = view.convertRectFromPage(extent).insetBy(-2, -2).integral().intersection(view.visibleRect());
    if (rect.isNull() || rect.isEmpty()) {
        return;
    }
    const ci::Image outline = layerHighlightImage(qic::Image::mask(viewMask), 1).cropped(rect);
    const auto w = static_cast<std::size_t>(rect.width());
    const auto h = static_cast<std::size_t>(rect.height());
    auto pixels = std::make_shared<std::vector<std::byte>>(w * h * 4);
    try {
        // Made at first use and never destroyed, so redraws share one context and no destructor
        // runs at exit.
        static const ci::Context& renderer = *new ci::Context(ci::ContextOptions{.cacheIntermediates = false});
        renderer.render(outline, rect,
                        ci::RenderDestination::memory(pixels->data(), static_cast<std::int64_t>(w),
                                                      static_cast<std::int64_t>(h), w * 4, ci::Format::ARGB8));
    } catch (const std::exception&) {
        return; // an outline that cannot be drawn is left out
    }
    const auto picture = cg::Image::make(w, h, cg::PixelFormat::argb8(), w * 4, cg::ColorSpace::sRGB(),
                                         cg::ImageData::sharing(std::move(pixels)));
    if (picture) {
        context.draw(*picture, rect);
    }
}

} // namespace qik
