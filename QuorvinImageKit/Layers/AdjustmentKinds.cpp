#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"

#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"

#include <algorithm>
#include <array>

namespace qik {

namespace {

template <typename F>
AdjustmentKind built(qio::PSDAdjustmentLayerType psdKind, std::string_view layerActionID) {
    return {F::filterName, psdKind, layerActionID, [] { return std::shared_ptr<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::shared_ptr<Filter>(F::decode(d)); }};
}

} // namespace

std::span<const AdjustmentKind> adjustmentKinds() {
    using K = qio::PSDAdjustmentLayerType;
    static const std::array<AdjustmentKind, 16> kinds{
        built<BrightnessContrastFilter>(K::brightnessContrast, "addBrightnessAndContrastLayer"),
        built<LevelsFilter>(K::levels, "addLevelsLayer"),
        built<CurvesFilter>(K::curves, "addCurvesLayer"),
        built<ExposureGammaFilter>(K::exposure, "addExposureAndGammaLayer"),
        built<VibranceFilter>(K::vibrance, "addVibranceLayer"),
        built<HueSaturationFilter>(K::hueSaturation, "addHueSaturationLayer"),
        built<ColorBalanceFilter>(K::colorBalance, "addColorBalanceLayer"),
        built<BlackWhiteFilter>(K::blackAndWhite, "addBlackAndWhiteLayer"),
        built<PhotoFilter>(K::photoFilter, "addPhotoFilterLayer"),
        built<ChannelMixerFilter>(K::channelMixer, "addChannelMixerLayer"),
        built<ColorLookupFilter>(K::colorLookup, "addColorLookupLayer"),
        built<InvertFilter>(K::invert, "addInvertLayer"),
        built<PosterizeFilter>(K::posterize, "addPosterizeLayer"),
        built<ThresholdFilter>(K::threshold, "addThresholdLayer"),
        built<GradientMapFilter>(K::gradientMap, "addGradientMapLayer"),
        built<SelectiveColorFilter>(K::selectiveColor, "addSelectiveColorLayer"),
    };
    return kinds;
}

const AdjustmentKind* adjustmentKindNamed(std::string_view name) {
    const auto kinds = adjustmentKinds();
    const auto it = std::ranges::find(kinds, name, &AdjustmentKind::name);
    return it == kinds.end() ? nullptr : &*it;
}

const AdjustmentKind* adjustmentKindForPSD(qio::PSDAdjustmentLayerType kind) {
    const auto kinds = adjustmentKinds();
    const auto it = std::ranges::find(kinds, kind, &AdjustmentKind::psdKind);
    return it == kinds.end() ? nullptr : &*it;
}

} // namespace qik
