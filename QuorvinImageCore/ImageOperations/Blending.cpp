/*
 * Builds the recipe for one image over another by one of three routes: the dissolve filter, plain
 * source over, or the filter looked up for the mode.
 */
#include "QuorvinImageCore/ImageOperations/Blending.hpp"

#include "Platform/ci/Fatal.hpp"
#include "QuorvinImageCore/CoreFilters/QICBlendModeFilters.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"

#include <string>

namespace qic {

ci::Image dissolved(const ci::Image& top, const ci::Image& over, double fraction) {
    QICDissolveBlendMode f;
    f.setValue(ci::kInputImageKey, top);
    f.setValue(ci::kInputBackgroundImageKey, over);
    f.setValue(inputOpacityKey, fraction);
    auto out = f.outputImage();
    if (!out) {
        CI_FATAL("The dissolve filter gave no image.");
    }
    return *out;
}

ci::Image blended(const ci::Image& top, const ci::Image& over, BlendMode mode, double opacity) {
    // Tested before the opacity is applied to the alpha. Otherwise dissolve at 0.5 would halve the
    // top's alpha and then use 0.5 again as its fraction.
    if (mode == BlendMode::dissolve) {
        return dissolved(top, over, opacity);
    }
    // An opacity above 1 acts as 1 here, and the top then enters the graph without an extra
    // opacity step.
    const ci::Image source = opacity >= 1 ? top : applying(top, opacity);
    if (mode == BlendMode::normal) {
        // The normal mode's filter is source over: the same graph, without a filter object (a
        // stroke's recipe blends on the main thread).
        return source.compositedOver(over);
    }
    const auto f = filter(mode);
    f->setValue(ci::kInputImageKey, source);
    f->setValue(ci::kInputBackgroundImageKey, over);
    auto out = f->outputImage();
    if (!out) {
        CI_FATAL("The filter of blend mode " + std::string(name(mode)) + " gave no image.");
    }
    return *out;
}

} // namespace qic
