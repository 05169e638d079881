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
AdjustmentKind built(qio::PSDAdjustmentLayerType psdKind) {
    return {F::filterName, psdKind, [] { return std::shared_ptr<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::shared_ptr<Filter>(F::decode(d)); }};
}

} // namespace

std::span<const AdjustmentKind> adjustmentKinds() {
    using K = qio::PSDAdjustmentLayerType;
    static const std::array<AdjustmentKind, 16> kinds{
        built<BrightnessContrastFilter>(K::brightnessContrast),
        built<LevelsFilter>(K::levels),
        built<CurvesFilter>(K::curves),
        built<ExposureGammaFilter>(K::exposure),
        built<VibranceFilter>(K::vibrance),
        built<HueSaturationFilter>(K::hueSaturation),
        built<ColorBalanceFilter>(K::colorBalance),
        built<BlackWhiteFilter>(K::blackAndWhite),
        built<PhotoFilter>(K::photoFilter),
        built<ChannelMixerFilter>(K::channelMixer),
        built<ColorLookupFilter>(K::colorLookup),
        built<InvertFilter>(K::invert),
        built<PosterizeFilter>(K::posterize),
        built<ThresholdFilter>(K::threshold),
        built<GradientMapFilter>(K::gradientMap),
        built<SelectiveColorFilter>(K::selectiveColor),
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
