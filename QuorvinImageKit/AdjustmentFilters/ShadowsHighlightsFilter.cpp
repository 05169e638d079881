/*
 * Lightens dark areas and darkens light ones by drawing a curved copy of the image through a
 * blurred luminosity mask, one pass for each side. filteredImage() makes the input opaque, then
 * builds a mask and a curved copy for each side whose amount is above 0 and composites them over
 * the result so far. Both masks come from luminosityMask(), which the sides call with their own
 * bias and inversion.
 */
#include "QuorvinImageKit/AdjustmentFilters/ShadowsHighlightsFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

using F = ShadowsHighlightsFilter;
// The order gives the parameter indexes used by the accessors: shadowsAmount() reads 0 and
// highlightsRadius() reads 5. An entry moved here needs its accessors moved too.
constexpr std::array<FilterParameter, 6> shadowsHighlightsParameters{{
    {.key = "shadowsAmount",
     .minimum = F::amountMin,
     .maximum = F::amountMax,
     .defaultValue = 0.3,
     .presetKey = "Shadows Amount",
     .title = "Shadows Amount"},
    {.key = "shadowsRange",
     .minimum = F::rangeMin,
     .maximum = F::rangeMax,
     .defaultValue = 0.5,
     .presetKey = "Shadows Range",
     .title = "Shadows Range"},
    {.key = "shadowsRadius",
     .minimum = F::radiusMin,
     .maximum = F::radiusMax,
     .defaultValue = 30,
     .presetKey = "Shadows Radius",
     .sliderMaximum = F::radiusSliderMax,
     .movesReach = true,
     .title = "Shadows Radius"},
    {.key = "highlightsAmount",
     .minimum = F::amountMin,
     .maximum = F::amountMax,
     .presetKey = "Highlights Amount",
     .title = "Highlights Amount"},
    {.key = "highlightsRange",
     .minimum = F::rangeMin,
     .maximum = F::rangeMax,
     .defaultValue = 0.5,
     .presetKey = "Highlights Range",
     .title = "Highlights Range"},
    {.key = "highlightsRadius",
     .minimum = F::radiusMin,
     .maximum = F::radiusMax,
     .defaultValue = 30,
     .presetKey = "Highlights Radius",
     .sliderMaximum = F::radiusSliderMax,
     .movesReach = true,
     .title = "Highlights Radius"},
}};

} // namespace

ShadowsHighlightsFilter::ShadowsHighlightsFilter() : Filter(shadowsHighlightsParameters) {}

namespace {

// The point is added to those a new gray curve already holds, so they continue to shape the
// result.
CurvesData onePointCurve(double x, double y) {
    CurvesData curves;
    CurvesData::Points points = curves.grayControlPoints();
    points.push_back({x, y, false});
    curves.setPoints(CurvesData::Curve::gray, std::move(points));
    return curves;
}

ci::Image curved(const ci::Image& image, const CurvesData& curves) {
    const auto& map = curves.grayMap();
    // The table is a view of the map and not a copy, so the map must stay alive until mapped()
    // returns. The same table serves red, green and blue; if mapping yields nothing, the image is
    // returned unchanged.
    const std::span<const double> table{map.data(), map.size()};
    return qic::mapped(image, table, table, table).value_or(image);
}

// The luminosity scaled and shifted into every colour channel, alpha 1, clamped, inverted
// for the shadows, then blurred with the edges repeated.
ci::Image luminosityMask(const ci::Image& image, double range, double radius, double bias, bool invert) {
    // Avoids the division by zero below; a black mask lets none of the curved copy through. The
    // declared minimum is 0.01, but the public mask methods accept any number.
    if (range == 0) {
        return ci::Image::black().cropped(image.extent());
    }
    // Only the red channel of the luminosity image is read, and it is copied into all three
    // colours.
    const ci::Vector row{1 / range, 0, 0, 0};
    ci::Image mask = qik_luminosityImage(image).applyingFilter(
        "CIColorMatrix", {{std::string(ci::kInputRVectorKey), row},
                          {std::string(ci::kInputGVectorKey), row},
                          {std::string(ci::kInputBVectorKey), row},
                          {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0}},
                          {std::string(ci::kInputBiasVectorKey), ci::Vector{bias, bias, bias, 1}}});
    // The clamp must come before the inversion and the blur. With range 0.5 a luminosity of 0.9
    // gives 1.8, which would invert to −0.8 and spread into neighbouring pixels.
    mask = mask.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                                                {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}});
    if (invert) {
        mask = mask.applyingFilter("CIColorInvert");
    }
    if (radius > 0) {
        // Without the repeated edges the blur would mix in the empty area outside the image and
        // weaken the mask along its border. The blurred mask has no finite extent.
        mask = mask.clampedToExtent().applyingFilter("CIGaussianBlur", {{std::string(ci::kInputRadiusKey), radius}});
    }
    return mask;
}

} // namespace

std::shared_ptr<ShadowsHighlightsFilter> ShadowsHighlightsFilter::make() {
    auto filter = std::shared_ptr<ShadowsHighlightsFilter>(new ShadowsHighlightsFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// An amount of 0.3 moves the point from 0.25 up to 0.4; an amount of 0 leaves it on the diagonal.
CurvesData ShadowsHighlightsFilter::shadowsCurve(double amount) { return onePointCurve(0.25, 0.25 + 0.5 * amount); }

// The mirror of the shadows: an amount of 1 pulls 0.75 down to 0.25.
CurvesData ShadowsHighlightsFilter::highlightsCurve(double amount) { return onePointCurve(0.75, 0.75 - 0.5 * amount); }

ci::Image ShadowsHighlightsFilter::shadowsMask(const ci::Image& image, double range, double radius) {
    // With range 0.5 a luminosity of 0.2 gives 0.4, inverted to 0.6; from 0.5 upwards the mask is
    // 0 before the blur.
    return luminosityMask(image, range, radius, 0, true);
}

ci::Image ShadowsHighlightsFilter::highlightsMask(const ci::Image& image, double range, double radius) {
    // The bias makes the mask start at 1 − range. With range 0.25 the bias is −3, so a luminosity
    // of 0.9 gives 3.6 − 3 = 0.6 and 0.75 gives 0.
    return luminosityMask(image, range, radius, range == 0 ? 0 : -(1 - range) / range, false);
}

// The framework hands this filter an opaque input and multiplies the input's alpha back
// into the result (a colour-only filter), so only the opaque form is made here.
ci::Image ShadowsHighlightsFilter::filteredImage(const ci::Image& input) const {
    const ci::Image opaque = qik_transparencyRemoved(input);
    ci::Image result = opaque;
    if (shadowsAmount() > 0) {
        const ci::Image mask = shadowsMask(opaque, shadowsRange(), shadowsRadius());
        const ci::Image lifted = curved(opaque, shadowsCurve(shadowsAmount()));
        result = qic::compositedAtop(qic::masked(lifted, mask), opaque);
    }
    if (highlightsAmount() > 0) {
        const ci::Image mask = highlightsMask(opaque, highlightsRange(), highlightsRadius());
        const ci::Image darkened = curved(opaque, highlightsCurve(highlightsAmount()));
        // Composited over the result and not over the opaque input, so the lifted shadows remain
        // where this mask is 0.
        result = qic::compositedAtop(qic::masked(darkened, mask), result);
    }
    return result;
}

} // namespace qik
