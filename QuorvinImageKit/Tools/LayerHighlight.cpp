#include "QuorvinImageKit/Tools/LayerHighlight.hpp"

#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"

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
    const ci::Image d1 = dilated(m, lineWidth).value_or(m);
    const ci::Image d2 = dilated(m, 2 * lineWidth).value_or(m);
    const ci::Image outside = qic::inverted(m);
    const ci::Image yellow = qik_masked(qik_masked(ci::Image::constant(ci::Color{1, 1, 0, 1}), d1), outside);
    const ci::Image black = qik_masked(qik_masked(ci::Image::black(), d2), outside);
    return yellow.compositedOver(black);
}

} // namespace qik
