// Emboss and Find Edges (declared in StylizeFilters.hpp).
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"

#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace qik {

// The relief kernel class of DistortionKernels.hpp, declared here rather than included: that
// header names its input keys like ImageOperations' headers do, which cannot share a unity
// translation unit with StylizeFilters.cpp.
[[nodiscard]] std::shared_ptr<ci::Filter> pseudoEmbossFilter();

namespace {

// Spelled out here because the header that names the kernel's inputs is not included;
// filteredImage() sets its values under these names, so they have to match what the kernel class
// takes.
constexpr std::string_view kEmbossOffsetInput = "inputOffset";
constexpr std::string_view kEmbossIntensityInput = "inputIntensity";

// The constructor hands this table to the base. The three sliders carry their own ranges, while
// the monochrome toggle gives none and starts at 0, which is off.
constexpr std::array<FilterParameter, 4> kEmbossParameters{{
    {.key = EmbossFilter::angleSetting,
     .minimum = 0,
     .maximum = 360,
     .defaultValue = 135,
     .presetKey = "Angle",
     .movesReach = true,
     .title = "Angle"},
    {.key = EmbossFilter::heightSetting,
     .minimum = 1,
     .maximum = 100,
     .defaultValue = 6,
     .presetKey = "Height",
     .title = "Height"},
    {.key = EmbossFilter::amountSetting,
     .minimum = 0.01,
     .maximum = 5,
     .defaultValue = 2.25,
     .presetKey = "Amount",
     .title = "Amount"},
    {.key = EmbossFilter::monochromeSetting,
     .type = FilterParameter::Type::toggle,
     .defaultValue = 0,
     .presetKey = "Monochrome",
     .title = "Monochrome"},
}};

constexpr std::array<FilterParameter, 1> kFindEdgesParameters{{
    {.key = FindEdgesFilter::monochromeSetting,
     .type = FilterParameter::Type::toggle,
     .defaultValue = 0,
     .presetKey = "Monochrome",
     .title = "Monochrome"},
}};

} // namespace

EmbossFilter::EmbossFilter() : Filter(kEmbossParameters) {}

// Defaults are set up before creation is finished, the same order every maker here keeps.
std::shared_ptr<EmbossFilter> EmbossFilter::make() {
    auto filter = std::shared_ptr<EmbossFilter>(new EmbossFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image EmbossFilter::filteredImage(const ci::Image& input) const {
    // The angle runs clockwise from the x axis; the image's y runs up.
    const double theta = 2 * std::numbers::pi - angle() * std::numbers::pi / 180;
    // The offset is a vector half the height long. With the defaults, angle 135 gives theta = 225
    // degrees and height 6 gives reach 3, so the offset is about (-2.12, -2.12): left and down in
    // an image whose y runs up.
    const double reach = height() / 2;
    auto emboss = pseudoEmbossFilter();
    emboss->setValue(ci::kInputImageKey, input);
    emboss->setValue(kEmbossOffsetInput, ci::Vector{reach * std::cos(theta), reach * std::sin(theta)});
    emboss->setValue(kEmbossIntensityInput, amount());
    const auto output = emboss->outputImage();
    // A missing image is fatal here, not replaced by the input; the dereferences below rely on
    // this branch not going on.
    if (!output) {
        QTK_FATAL("The emboss gave no image.");
    }
    // Colour is removed from the finished relief, not from the input, so the kernel works on the
    // colours in both modes.
    return isMonochrome() ? qik_desaturated(*output) : *output;
}

FindEdgesFilter::FindEdgesFilter() : Filter(kFindEdgesParameters) {}

std::shared_ptr<FindEdgesFilter> FindEdgesFilter::make() {
    auto filter = std::shared_ptr<FindEdgesFilter>(new FindEdgesFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image FindEdgesFilter::filteredImage(const ci::Image& input) const {
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    const auto edges = sobel.outputImage();
    if (!edges) {
        QTK_FATAL("The Sobel edges gave no image.");
    }
    // Inverting turns a component of 0 into 1 and one of 0.8 into 0.2, so strong edges come out
    // dark on a light ground. It comes before the optional desaturation, which then sees the
    // inverted colours.
    const ci::Image inverted = edges->applyingFilter("CIColorInvert");
    return isMonochrome() ? qik_desaturated(inverted) : inverted;
}

} // namespace qik
