/*
 * Applies up to three adjustments in a fixed order: texture, clarity, then dehaze. An amount of 0
 * skips its step, so with all three at 0 the input comes back untouched. Dehaze works on the
 * result of the steps before it.
 */
#include "QuorvinImageKit/EffectFilters/TextureFilter.hpp"

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

// Only texture has a preset key, and it is spelled "Radius"; renaming it would break the match
// with existing presets.
constexpr std::array<FilterParameter, 3> textureParameters{{
    {.key = "texture",
     .minimum = TextureFilter::amountMin,
     .maximum = TextureFilter::amountMax,
     .defaultValue = 0,
     .presetKey = "Radius",
     .movesReach = true,
     .takesAnyNumber = true,
     .title = "Texture"},
    {.key = "clarity",
     .minimum = TextureFilter::amountMin,
     .maximum = TextureFilter::amountMax,
     .defaultValue = 0,
     .movesReach = true,
     .takesAnyNumber = true,
     .title = "Clarity"},
    {.key = "dehaze",
     .minimum = TextureFilter::amountMin,
     .maximum = TextureFilter::amountMax,
     .defaultValue = 0,
     .movesReach = true,
     .takesAnyNumber = true,
     .title = "Dehaze"},
}};

} // namespace

TextureFilter::TextureFilter() : Filter(textureParameters) {}

std::shared_ptr<TextureFilter> TextureFilter::make() {
    auto filter = std::shared_ptr<TextureFilter>(new TextureFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

CurvesData TextureFilter::clarityCurve(double clarity) {
    const bool raise = clarity >= 0;
    CurvesData curves;
    curves.setPoints(CurvesData::Curve::gray,
                     {{0, 0}, {0.25, raise ? 0.1 : 0.4}, {0.5, 0.5}, {0.75, raise ? 0.9 : 0.6}, {1, 1}});
    return curves;
}

ci::Image TextureFilter::filteredImage(const ci::Image& input) const {
    ci::Image current = input;
    if (texture() != 0) {
        auto f = textureFilter();
        f->setValue(ci::kInputImageKey, input);
        // The sign is kept: 0.5 gives a radius of 5, -0.5 gives -5.
        f->setValue(ci::kInputRadiusKey, texture() * 10);
        current = f->outputImage().value_or(current);
    }
    if (clarity() != 0) {
        // Keep this a named local, as `map` may refer into it.
        const CurvesData curves = clarityCurve(clarity());
        const auto& map = curves.grayMap();
        const auto toned = qic::mapped(input, map, map, map);
        if (!toned) {
            return input;
        }
        // The direction is already in the curve, so -0.5 blends the flattening curve at 0.5.
        current = qic::blended(*toned, current, qic::BlendMode::luminosity, std::abs(clarity()));
    }
    if (dehaze() != 0) {
        // The kernel needs the page's extent, so a filter on no page skips dehaze even when its
        // amount is set.
        if (const auto page = this->page()) {
            auto f = dehazeFilter();
            f->setValue(ci::kInputImageKey, current);
            f->setValue(kInputIntensityKey, dehaze());
            const qic::IntegralSize size = page->size();
            f->setValue(kInputDehazeExtentKey, ci::Vector::fromRect(cg::Rect{0, 0, static_cast<double>(size.width),
                                                                             static_cast<double>(size.height)}));
            current = f->outputImage().value_or(current);
        }
    }
    return current;
}

} // namespace qik
